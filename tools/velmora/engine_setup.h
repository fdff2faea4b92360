#pragma once

// The engine as every command sets it up: its log, the lookup image, its failures as exit codes.

#include <memory>
#include <string>

#include "rgba_image.h"
#include "velmora/engine.h"

namespace velmora::tool {

// An engine whose own messages are written (to standard error) only when VELMORA_LOG is set; its
// shader build errors always are.
std::unique_ptr<Engine> makeEngine();

// The lookup image of --lut, or the bundled assets/lut/whitening.png when `lut` is empty. Throws
// ToolError (ExitCode::kFile) for a file that cannot be read or is not 512 x 512.
RgbaImage readLookupImage(const std::string& lut);

// Throws ToolError (ExitCode::kEngine) naming the call when the engine did not return kOk.
void checkEngine(Status status, const std::string& call);

}  // namespace velmora::tool
