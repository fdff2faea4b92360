/*
 * Keeps one status line on standard error and lets other output pass above it. The text last drawn
 * stays in line_, under the mutex, so that print can put it back; draw and clear expect the caller
 * to hold that mutex.
 */
#include "progress.h"

#include <unistd.h>

namespace velmora::tool {

namespace {

constexpr int kBarWidth = 30;

}  // namespace

Progress::Progress(int total, std::string unit)
    : total_(total), unit_(std::move(unit)), enabled_(isatty(STDERR_FILENO) == 1) {}

Progress::~Progress() { finish(); }

void Progress::update(int done, const std::string& detail) {
  if (!enabled_) return;
  // 7 of 20 fills 7 * 30 / 20 = 10 cells; a total of 0 shows a full bar and avoids the division.
  const int filled = total_ > 0 ? done * kBarWidth / total_ : kBarWidth;
  std::string bar = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                    std::string(static_cast<std::size_t>(kBarWidth - filled), '.') + "] " +
                    std::to_string(done) + "/" + std::to_string(total_) + " " + unit_;
  if (!detail.empty()) bar += ", " + detail;
  const std::lock_guard<std::mutex> lock(mutex_);
  draw(bar);
}

void Progress::stage(const std::string& what) {
  if (!enabled_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  draw(what + " ...");
}

void Progress::print(std::FILE* stream, const std::string& line) {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (enabled_ && !line_.empty()) std::fputs("\r\033[K", stderr);
  // Flushed before the write to stream, so that on a shared terminal the erasure comes first.
  std::fflush(stderr);
  std::fputs((line + "\n").c_str(), stream);
  std::fflush(stream);
  if (enabled_ && !line_.empty()) std::fputs(line_.c_str(), stderr);
  std::fflush(stderr);
}

void Progress::finish() {
  if (!enabled_) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  clear();
}

void Progress::draw(const std::string& text) {
  line_ = text;
  std::fputs(("\r\033[K" + line_).c_str(), stderr);
  std::fflush(stderr);
}

void Progress::clear() {
  // finish may run twice, by hand and from the destructor; the second call finds line_ empty.
  if (line_.empty()) return;
  std::fputs("\r\033[K", stderr);
  std::fflush(stderr);
  line_.clear();
}

}  // namespace velmora::tool
