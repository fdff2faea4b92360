#pragma once

#include "command_line.h"

namespace velmora::tool {

// velmora demo: every effect of the engine on the portrait (the bundled one unless --portrait),
// as a labelled contact sheet DIR/contact-sheet.png, and its 95 landmarks numbered in
// DIR/landmarks95.png; both replace those of an earlier run. Needs a VipsSession. Throws ToolError.
void runDemo(const DemoArgs& args);

}  // namespace velmora::tool
