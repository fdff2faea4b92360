#include "host/egl_platform.h"

#include <cstdlib>

namespace velmora::platform {

// Mesa picks its EGL platform from the environment. With neither an X nor a Wayland display to
// talk to, the default display only works on the surfaceless platform, so choose it before the
// first EGL call; a caller's own choice is left alone.
void chooseHeadlessEglPlatform() {
  if (std::getenv("EGL_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("EGL_PLATFORM", "surfaceless", 0);
  }
}

namespace {

// Before any code of the program makes its first EGL call.
__attribute__((constructor)) void chooseAtLoad() { chooseHeadlessEglPlatform(); }

}  // namespace

}  // namespace velmora::platform
