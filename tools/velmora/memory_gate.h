#pragma once

// The memory a batch's photos hold at once, bounded whatever --jobs is: each photo reserves what
// it will need at its peak before it is decoded and gives it back once written; a photo that does
// not fit waits until others are done.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace velmora::tool {

class MemoryGate {
 public:
  explicit MemoryGate(std::uint64_t budgetBytes);

  // What one photo holds, given back when the hold ends.
  class Hold {
   public:
    Hold(MemoryGate* gate, std::uint64_t bytes) : gate_(gate), bytes_(bytes) {}
    Hold(Hold&& other) noexcept : gate_(other.gate_), bytes_(other.bytes_) { other.gate_ = nullptr; }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;
    Hold& operator=(Hold&&) = delete;
    ~Hold();

   private:
    MemoryGate* gate_;
    std::uint64_t bytes_;
  };

  // Waits until `bytes` fit beside what is held; a photo larger than the whole budget goes alone.
  Hold reserve(std::uint64_t bytes);

  std::uint64_t budget() const { return budget_; }

 private:
  void release(std::uint64_t bytes);

  std::uint64_t budget_;
  std::uint64_t held_ = 0;
  std::mutex mutex_;
  std::condition_variable freed_;
};

// The budget of a batch: VELMORA_MEMORY_MIB when set, else half of the memory available when the
// command starts (MemAvailable), at least 1 GiB.
std::uint64_t batchMemoryBudget();

// What photoing a picture of that size holds at its peak: the decoded picture and its alpha, the
// engine's copies and tiles, the face search's copies.
std::uint64_t photoPeakBytes(std::uint64_t width, std::uint64_t height);

// photoPeakBytes of the picture in `path`, from its header alone (nothing decoded); that of a
// 12-megapixel photo when the header cannot be read (the decode then says why).
std::uint64_t photoPeakBytes(const std::string& path);

}  // namespace velmora::tool
