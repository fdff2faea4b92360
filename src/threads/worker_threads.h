#pragma once

// Work shared out over threads: the face finder's searches and fits, the bands of rows the photo's
// face warp checks and measures on the CPU.

#include <functional>

namespace velmora::threads {

// Runs `work` on `count` threads at once, this one among them, and returns once every one has
// ended; on fewer when the system gives no more threads. `work` takes its share itself (from an
// atomic counter). The first exception any of them threw is thrown here, after all have ended.
void runOnThreads(int count, const std::function<void()>& work);

}  // namespace velmora::threads
