#pragma once

#include "command_line.h"

namespace velmora::tool {

// velmora photo. IN OUT: one photo, every failure a ToolError. IN... --out DIR and IN...
// --in-place: a batch, folders expanded to their files, --jobs photos at once; each photo that
// cannot be done is reported on its own line and the batch goes on. Returns the exit code: 0 when
// no photo failed (skipped ones included), else the exit code of the first photo that failed, in
// the order of the inputs. Needs a VipsSession.
int runPhoto(const PhotoArgs& args);

}  // namespace velmora::tool
