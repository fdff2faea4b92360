#include "tool_paths.h"

#include <cstdlib>

namespace velmora::tool {

namespace {

std::string fromEnvironment(const char* name, const char* fallback) {
  const char* value = std::getenv(name);
  return value != nullptr && *value != '\0' ? value : fallback;
}

}  // namespace

std::string assetsDir() { return fromEnvironment("VELMORA_ASSETS_DIR", VELMORA_SOURCE_ASSETS_DIR); }

std::string assetPath(const std::string& name) { return assetsDir() + "/" + name; }

std::string finderDir() { return fromEnvironment("VELMORA_FINDER_DIR", VELMORA_SOURCE_FINDER_DIR); }

std::string nodeProgram() { return fromEnvironment("VELMORA_NODE", "node"); }

}  // namespace velmora::tool
