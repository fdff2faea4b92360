#include "engine_setup.h"

#include <cstdlib>

#include "image_input.h"
#include "tool_error.h"
#include "tool_paths.h"

namespace velmora::tool {

namespace {

// 8 x 8 tiles of 64 x 64 texels.
constexpr int kLookupSide = 512;

}  // namespace

std::unique_ptr<Engine> makeEngine() {
  EngineOptions options;
  // Every draw call is traced: the terminal is the tool's unless the user asks for the trace.
  options.logging = std::getenv("VELMORA_LOG") != nullptr;
  return std::make_unique<Engine>(options);
}

RgbaImage readLookupImage(const std::string& lut) {
  const std::string path = lut.empty() ? assetPath("lut/whitening.png") : lut;
  RgbaImage image = readImage(path);
  if (image.width() != kLookupSide || image.height() != kLookupSide) {
    throw ToolError(ExitCode::kFile, "lookup image " + path + " is " + std::to_string(image.width()) + " x " +
                                         std::to_string(image.height()) +
                                         "; it must be 512 x 512 (8 x 8 tiles of "
                                         "64 x 64)");
  }
  return image;
}

void checkEngine(Status status, const std::string& call) {
  if (status != Status::kOk) {
    throw ToolError(ExitCode::kEngine, call + " failed: " + describe(status) + " (engine status " +
                                           std::to_string(toInt(status)) + ")");
  }
}

}  // namespace velmora::tool
