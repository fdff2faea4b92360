#pragma once

// The engine's own CPU work of one camera frame, without GL: the mesh, the warps and the shape
// transfer, called as the draw calls call them and timed natively.

#include <string>

#include "velmora/landmarks.h"

namespace bench {

struct CpuTimes {
  double faceEyeMicros = 0;     // drawFrame flags 2/3: mesh, face and eye warp, emit
  double caricatureMicros = 0;  // drawOverstateFrame: mesh, caricature, emit
  double regionMicros = 0;      // drawFrameV2: mesh, four region warps, shape transfer, emit, bulges
};

// Median of `rounds` rounds of `perRound` frames each, in microseconds per frame. The region
// figure includes the shape transfer when both files load.
CpuTimes timeCpuWork(const velmora::Landmarks& face, int width, int height, const std::string& modelPath,
                     const std::string& facePath, int rounds, int perRound);

}  // namespace bench
