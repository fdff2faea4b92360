#pragma once

namespace velmora::platform {

// Selects Mesa's surfaceless EGL platform when no display server is configured; runs by itself
// when the library holding it is loaded.
void chooseHeadlessEglPlatform();

}  // namespace velmora::platform
