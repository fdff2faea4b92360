/*
 * Locates the folder of bundled assets, from the environment or else relative to the running
 * program, and builds checked paths into it. The folder is worked out anew on each call, with
 * nothing cached.
 */
#include "tool_paths.h"

#include <cstdlib>
#include <filesystem>

#include "tool_error.h"
#include "velmora/engine.h"

namespace velmora::tool {

namespace {

namespace fs = std::filesystem;

// The folder of the running program, through its links: a link to the program in another folder
// still finds the assets installed beside the program itself.
fs::path programFolder() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  // When the link cannot be read, the search starts from the working directory.
  return error ? fs::path(".") : program.parent_path();
}

}  // namespace

std::string assetsDir() {
  const char* named = std::getenv("VELMORA_ASSETS_DIR");
  if (named != nullptr && *named != '\0') return named;
  // Normalising works on the text alone: /opt/bin/../share becomes /opt/share, which also reads
  // better in the error message.
  return (programFolder() / VELMORA_ASSETS_FROM_PROGRAM).lexically_normal().string();
}

std::string assetPath(const std::string& name) {
  const std::string dir = assetsDir();
  const std::string path = dir + "/" + name;
  std::error_code error;
  // With `error` passed, a path that cannot be examined counts as missing instead of throwing a
  // filesystem exception.
  if (!fs::is_regular_file(path, error)) {
    const char* named = std::getenv("VELMORA_ASSETS_DIR");
    throw ToolError(ExitCode::kMissingTool,
                    "the command's assets are not complete: no " + path +
                        (named != nullptr && *named != '\0'
                             ? " (VELMORA_ASSETS_DIR names that folder)"
                             : " (they are installed beside the program, in " VELMORA_ASSETS_FROM_PROGRAM
                               "; VELMORA_ASSETS_DIR names another folder)"));
  }
  return path;
}

std::string versionLine() {
  return std::string("velmora ") + VELMORA_COMMAND_VERSION + " (engine " + Engine::version() + ")";
}

}  // namespace velmora::tool
