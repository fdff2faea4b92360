#pragma once

// Where the command finds what it ships with: the bundled assets, in the source tree it was built
// from unless the environment names another place.

#include <string>

namespace velmora::tool {

// VELMORA_ASSETS_DIR, or the assets installed with the program: <prefix>/share/velmora for
// <prefix>/bin/velmora, wherever the prefix has been moved.
std::string assetsDir();
// A file of the bundled assets ("lut/whitening.png"). Throws ToolError (ExitCode::kMissingTool)
// when it is not there, naming where it was looked for.
std::string assetPath(const std::string& name);
// "velmora 0.0.1 (engine 0.0.1.0)": the command's version and the engine's.
std::string versionLine();

}  // namespace velmora::tool
