#pragma once

// Work shared out over threads: the searches of the turned copies, the faces' fits, the bands of
// a grey copy.

#include <functional>

namespace velmora::faces {

// Runs `work` on `count` threads at once, this one among them, and returns once every one has
// ended; on fewer when the system gives no more threads. `work` takes its share itself (from an
// atomic counter). The first exception any of them threw is thrown here, after all have ended.
void runOnThreads(int count, const std::function<void()>& work);

}  // namespace velmora::faces
