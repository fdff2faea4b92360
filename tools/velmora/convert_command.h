#pragma once

#include "command_line.h"

namespace velmora::tool {

// velmora convert: reads the input and writes the output through the same paths as photo, with
// nothing done to the pixels. Prints one line about what it wrote. Needs a VipsSession. Throws
// ToolError.
void runConvert(const ConvertArgs& args);

}  // namespace velmora::tool
