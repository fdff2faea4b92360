#pragma once

// Where the command finds what it ships with: the bundled assets beside its own program, and the
// landmark finder, unless the environment names other places.

#include <string>

namespace velmora::tool {

// VELMORA_ASSETS_DIR, or the assets installed with the program: <prefix>/share/velmora for
// <prefix>/bin/velmora, wherever the prefix has been moved.
std::string assetsDir();
// A file of the bundled assets ("lut/whitening.png"). Throws ToolError (ExitCode::kMissingTool)
// when it is not there, naming where it was looked for.
std::string assetPath(const std::string& name);
// VELMORA_FINDER_DIR, or tools/landmarks/ of the source tree: find-mesh.js and its packages.
std::string finderDir();
// VELMORA_NODE, or "node" (looked up in PATH).
std::string nodeProgram();
// "velmora 0.0.1 (engine 0.0.1.0)": the command's version and the engine's.
std::string versionLine();

}  // namespace velmora::tool
