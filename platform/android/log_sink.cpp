/*
 * Hands engine messages to the Android log.
 */
#include <android/log.h>

#include "velmora/log.h"

namespace velmora {

LogSink platformLogSink() {
  return [](LogPriority priority, const char* tag, const char* message) {
    // Passed through "%s", percent signs in the message stay literal.
    __android_log_print(static_cast<int>(priority), tag, "%s", message);
  };
}

}  // namespace velmora
