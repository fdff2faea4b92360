#pragma once

#include "command_line.h"

namespace velmora::tool {

// velmora frames: camera frames drawn through an engine slot on the tool's own GL context, each
// uploaded as an external OES texture, written into --out DIR as NAME.png, and the engine's speed
// printed. Every output is checked before the first frame is drawn. Needs a VipsSession. Throws
// ToolError.
void runFrames(const FramesArgs& args);

}  // namespace velmora::tool
