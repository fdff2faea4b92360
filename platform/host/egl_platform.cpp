#include <cstdlib>

namespace {

// Mesa picks its EGL platform from the environment. With neither an X nor a Wayland display to
// talk to, the default display only works on the surfaceless platform, so choose it before the
// first EGL call; a caller's own choice is left alone.
__attribute__((constructor)) void chooseHeadlessEglPlatform() {
  if (std::getenv("EGL_PLATFORM") == nullptr && std::getenv("DISPLAY") == nullptr &&
      std::getenv("WAYLAND_DISPLAY") == nullptr) {
    setenv("EGL_PLATFORM", "surfaceless", 0);
  }
}

}  // namespace
