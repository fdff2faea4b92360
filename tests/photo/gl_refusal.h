#pragma once

#include <atomic>

// Makes the GL refuse texture storage above a size, as a driver out of memory does: glTexImage2D
// without pixels then allocates nothing and glGetError reports GL_OUT_OF_MEMORY. Every other call
// goes to the real driver (the test program's definitions come first for the engine's calls).
struct GlRefusal {
  // Texels above which storage is refused; negative: nothing is refused.
  std::atomic<long> refuseAbove{-1};
  std::atomic<long> refusals{0};
};

GlRefusal& glRefusal();
