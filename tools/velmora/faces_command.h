#pragma once

#include "command_line.h"

namespace velmora::tool {

// velmora faces: every face the finder finds in IN, one line each (box, score, tilt, accepted or
// why not), and with --show a picture of them. Needs a VipsSession. Returns the exit code: 0 when
// a face is accepted, 4 (no face) when none is.
int runFaces(const FacesArgs& args);

}  // namespace velmora::tool
