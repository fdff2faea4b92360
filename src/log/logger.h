#pragma once

#include <atomic>
#include <cstdarg>

#include "velmora/log.h"

namespace velmora {

// Tag of the engine's own messages, written only while logging is on.
inline constexpr const char* kEngineLogTag = "velmora";
// Tag of the GL helpers' shader build messages, written whatever the switch says.
inline constexpr const char* kGlLogTag = "velmora-gl";

// The tags a log writes its messages with.
struct LogTags {
  const char* engine = kEngineLogTag;
  const char* gl = kGlLogTag;
};

// The engine's one way out for messages: printf-style texts with a priority and a tag, handed to
// a sink. Safe to use from several threads at once.
class Logger {
 public:
  explicit Logger(LogSink sink, bool enabled = true, LogTags tags = {});
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

  void setEnabled(bool on) { enabled_.store(on, std::memory_order_relaxed); }
  bool enabled() const { return enabled_.load(std::memory_order_relaxed); }

  // Engine messages, gated by the switch.
  void debug(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void info(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  void error(const char* format, ...) const __attribute__((format(printf, 2, 3)));
  // Shader build messages, always written.
  void glError(const char* format, ...) const __attribute__((format(printf, 2, 3)));

 private:
  void write(LogPriority priority, const char* tag, const char* format, va_list args) const;

  LogSink sink_;
  std::atomic<bool> enabled_;
  LogTags tags_;
};

}  // namespace velmora
