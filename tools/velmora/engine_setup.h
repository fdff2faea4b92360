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

// The process's default EGL display, up for the length of a command. The engine's photo calls
// terminate the display only when they brought it up themselves, so Mesa's driver is loaded once
// for the command instead of around every photo, and the command's own camera context shares it.
// The driver's modules stay loaded until the process ends: blocks the driver keeps would otherwise
// outlive the code that owns them, and leak checkers could not tell whose they are. Without EGL
// this holds nothing (the engine's calls then say what is wrong).
class EglDisplayHold {
 public:
  EglDisplayHold();
  ~EglDisplayHold();
  EglDisplayHold(const EglDisplayHold&) = delete;
  EglDisplayHold& operator=(const EglDisplayHold&) = delete;

 private:
  void* display_ = nullptr;
};

// The lookup image of --lut, or the bundled assets/lut/whitening.png when `lut` is empty. Throws
// ToolError (ExitCode::kFile) for a file that cannot be read or is not 512 x 512.
RgbaImage readLookupImage(const std::string& lut);

// Throws ToolError (ExitCode::kEngine) naming the call, with the engine's message, when the engine
// did not return kOk.
void checkEngine(const Result& result, const std::string& call);

}  // namespace velmora::tool
