#include <cstdio>
#include <cstring>
#include <mutex>

#include "host/egl_platform.h"
#include "velmora/log.h"

namespace velmora {

namespace {

char priorityLetter(LogPriority priority) {
  switch (priority) {
    case LogPriority::kDebug:
      return 'D';
    case LogPriority::kInfo:
      return 'I';
    case LogPriority::kWarn:
      return 'W';
    case LogPriority::kError:
      return 'E';
  }
  return '?';
}

}  // namespace

LogSink platformLogSink() {
  // Also links the headless EGL choice, which runs at load, into every program using the engine.
  platform::chooseHeadlessEglPlatform();
  return [](LogPriority priority, const char* tag, const char* message) {
    // One line per message, in the short logcat form, whole even when photo threads log at once.
    static std::mutex mutex;
    size_t length = std::strlen(message);
    while (length > 0 && message[length - 1] == '\n') --length;
    std::lock_guard<std::mutex> guard(mutex);
    std::fprintf(stderr, "%c/%s: %.*s\n", priorityLetter(priority), tag, static_cast<int>(length), message);
  };
}

}  // namespace velmora
