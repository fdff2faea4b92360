#pragma once

// What the velmora command ends with: its exit codes, and the one failure a user is told about.

#include <stdexcept>
#include <string>

namespace velmora::tool {

enum class ExitCode : int {
  kDone = 0,
  // Wrong arguments, or arguments that would lose a file (an output that exists, the input).
  kUsage = 2,
  // A file that is missing, cannot be read or written, or is no picture.
  kFile = 3,
  kNoFace = 4,
  // The engine or GL refused.
  kEngine = 5,
  // Something the command needs is not installed (an encoder, the landmark finder).
  kMissingTool = 6,
};

// A failure the user can act on: printed as one line, without a trace.
class ToolError : public std::runtime_error {
 public:
  ToolError(ExitCode code, const std::string& message) : std::runtime_error(message), code_(code) {}
  ExitCode code() const { return code_; }

 private:
  ExitCode code_;
};

}  // namespace velmora::tool
