#include "memory_gate.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <vips/vips8>

#include "vips_session.h"

namespace velmora::tool {

namespace {

constexpr std::uint64_t kMiB = 1024 * 1024;
// The engine's tiles (its photo budget, 160 MiB), its GL and the face search's turned copies.
constexpr std::uint64_t kFixedPeak = 320 * kMiB;
// Bytes per pixel at the peak: the RGBA picture, and a second picture's worth (the engine's read
// back, the alpha carried through, the encoder's rows).
constexpr std::uint64_t kBytesPerPixelAtPeak = 8;
constexpr std::uint64_t kUnknownPixels = 4000 * 3000;

std::uint64_t availableBytes() {
  std::ifstream meminfo("/proc/meminfo");
  for (std::string line; std::getline(meminfo, line);) {
    std::istringstream fields(line);
    std::string name;
    std::uint64_t kib = 0;
    if (fields >> name >> kib && name == "MemAvailable:") return kib * 1024;
  }
  return 4096 * kMiB;
}

}  // namespace

MemoryGate::MemoryGate(std::uint64_t budgetBytes) : budget_(budgetBytes) {}

MemoryGate::Hold::~Hold() {
  if (gate_ != nullptr) gate_->release(bytes_);
}

MemoryGate::Hold MemoryGate::reserve(std::uint64_t bytes) {
  std::unique_lock<std::mutex> lock(mutex_);
  freed_.wait(lock, [&] { return held_ == 0 || held_ + bytes <= budget_; });
  held_ += bytes;
  return Hold(this, bytes);
}

void MemoryGate::release(std::uint64_t bytes) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    held_ -= bytes;
  }
  freed_.notify_all();
}

std::uint64_t batchMemoryBudget() {
  const char* mib = std::getenv("VELMORA_MEMORY_MIB");
  if (mib != nullptr && *mib != '\0') {
    char* end = nullptr;
    const unsigned long long value = std::strtoull(mib, &end, 10);
    if (end != mib && *end == '\0' && value > 0) return value * kMiB;
  }
  return std::max<std::uint64_t>(availableBytes() / 2, 1024 * kMiB);
}

std::uint64_t photoPeakBytes(std::uint64_t width, std::uint64_t height) {
  return width * height * kBytesPerPixelAtPeak + kFixedPeak;
}

std::uint64_t photoPeakBytes(const std::string& path) {
  std::uint64_t pixels = kUnknownPixels;
  // libvips's error buffer is shared: the batch's decodes hold the same lock.
  const std::lock_guard<std::mutex> lock(vipsErrorBufferLock());
  VipsImage* header = vips_image_new_from_file(path.c_str(), nullptr);
  if (header != nullptr) {
    pixels = static_cast<std::uint64_t>(vips_image_get_width(header)) *
             static_cast<std::uint64_t>(vips_image_get_height(header));
    g_object_unref(header);
  } else {
    vips_error_clear();
  }
  return photoPeakBytes(pixels, 1);
}

}  // namespace velmora::tool
