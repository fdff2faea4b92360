#include "vips_session.h"

#include <cstdio>
#include <sstream>
#include <vector>
#include <vips/vips8>

#include "metadata_blocks.h"
#include "tool_error.h"

namespace velmora::tool {

namespace {

void writeWarning(const gchar*, GLogLevelFlags, const gchar* message, gpointer) {
  std::fprintf(stderr, "velmora: libvips: %s\n", message);
}

void dropWarning(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

}  // namespace

VipsSession::VipsSession(const char* programName, bool showWarnings) {
  g_log_set_handler("VIPS", G_LOG_LEVEL_WARNING, showWarnings ? writeWarning : dropWarning, nullptr);
  if (VIPS_INIT(programName) != 0) {
    const std::string why = vipsErrorText(vips_error_buffer());
    vips_error_clear();
    throw ToolError(ExitCode::kMissingTool, "cannot start libvips: " + why);
  }
  // Each file is read once: a cache would only hold memory, and could hand back the old pixels of
  // a file replaced in place.
  vips_cache_set_max(0);
  // Loaders that libvips itself does not trust with hostile files (ImageMagick, PDF, ...) stay off.
  vips_block_untrusted_set(TRUE);
  startMetadataLibrary();
}

VipsSession::~VipsSession() {
  stopMetadataLibrary();
  vips_shutdown();
}

std::mutex& vipsErrorBufferLock() {
  static std::mutex lock;
  return lock;
}

std::string vipsErrorText(const std::string& what) {
  std::vector<std::string> lines;
  std::istringstream in(what);
  std::string line;
  while (std::getline(in, line)) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    // "VipsJpeg: Premature end of input file": the class that said it means nothing to a user.
    const std::size_t colon = line.find(": ");
    if (colon != std::string::npos && line.find(' ') > colon) line.erase(0, colon + 2);
    if (!line.empty()) lines.push_back(line);
  }
  if (lines.empty()) return "unknown libvips error";
  // A failed write says why in the system's words ("No space left on device") among lines about
  // the layers it passed through.
  for (const std::string& l : lines) {
    if (l.compare(0, 12, "unix error: ") == 0 && l.find("Unknown error") == std::string::npos)
      return l.substr(12);
  }
  return lines.front();
}

}  // namespace velmora::tool
