#pragma once

#include "command_line.h"

namespace velmora::tool {

// velmora landmarks: the landmarks of the largest face the finder accepts in IN (or of every one,
// --all), the engine's 95 or with --layout 68 the model's own 68, or of a 68-point file (--from),
// as "x y" lines on standard output or in --out FILE. Needs a VipsSession. Throws ToolError:
// ExitCode::kNoFace when no face is accepted.
void runLandmarks(const LandmarksArgs& args);

}  // namespace velmora::tool
