/*
 * Formats printf-style messages and passes each finished text to the sink. The public methods
 * differ only in priority, tag and whether the switch gates them; each wraps its arguments and
 * leaves the work to write.
 */
#include "log/logger.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "text/c_locale.h"

namespace velmora {

Logger::Logger(LogSink sink, bool enabled, LogTags tags)
    : sink_(sink ? std::move(sink) : platformLogSink()), enabled_(enabled), tags_(tags) {}

void Logger::write(LogPriority priority, const char* tag, const char* format, va_list args) const {
  const text::CLocaleScope cLocale;
  va_list copy;
  // A va_list is used up by one pass, so the measuring pass takes a copy and leaves args whole for
  // the second pass.
  va_copy(copy, args);
  char small[512];
  const int length = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (length < 0) {
    return;
  }
  // The returned length excludes the terminator: 511 characters fit in small, while 512 go to the
  // heap.
  if (static_cast<size_t>(length) < sizeof small) {
    sink_(priority, tag, small);
    return;
  }
  // One extra byte holds the terminator; the resize below drops it again.
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(&text[0], text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  sink_(priority, tag, text.c_str());
}

void Logger::debug(const char* format, ...) const {
  if (!enabled()) return;
  va_list args;
  va_start(args, format);
  write(LogPriority::kDebug, tags_.engine, format, args);
  va_end(args);
}

void Logger::info(const char* format, ...) const {
  if (!enabled()) return;
  va_list args;
  va_start(args, format);
  write(LogPriority::kInfo, tags_.engine, format, args);
  va_end(args);
}

void Logger::error(const char* format, ...) const {
  if (!enabled()) return;
  va_list args;
  va_start(args, format);
  write(LogPriority::kError, tags_.engine, format, args);
  va_end(args);
}

void Logger::glError(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  write(LogPriority::kError, tags_.gl, format, args);
  va_end(args);
}

}  // namespace velmora
