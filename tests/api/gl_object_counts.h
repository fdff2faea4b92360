#pragma once

#include <atomic>

// Counts of the EGL and GL objects made and freed in this test program. Every call the library
// makes to the functions below resolves to the test program's pass-throughs first (the
// executable precedes the system libraries), so nothing escapes the count.
struct ObjectCounts {
  std::atomic<long> contextsMade{0}, contextsFreed{0};
  std::atomic<long> surfacesMade{0}, surfacesFreed{0};
  std::atomic<long> terminations{0};
  std::atomic<long> texturesMade{0}, texturesFreed{0};
  std::atomic<long> framebuffersMade{0}, framebuffersFreed{0};
  std::atomic<long> programsMade{0}, programsFreed{0};
};

ObjectCounts& glObjectCounts();
