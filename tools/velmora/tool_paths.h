#pragma once

// Where the command finds what it ships with: the bundled assets and the landmark finder, in the
// source tree it was built from unless the environment names other places.

#include <string>

namespace velmora::tool {

// VELMORA_ASSETS_DIR, or assets/ of the source tree.
std::string assetsDir();
// A file of the bundled assets ("lut/whitening.png").
std::string assetPath(const std::string& name);
// VELMORA_FINDER_DIR, or tools/landmarks/ of the source tree: find-mesh.js and its packages.
std::string finderDir();
// VELMORA_NODE, or "node" (looked up in PATH).
std::string nodeProgram();

}  // namespace velmora::tool
