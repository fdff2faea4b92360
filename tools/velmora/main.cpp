// velmora: the engine on photos and camera frames from a shell.

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <new>
#include <string>
#include <vector>

#include "command_line.h"
#include "convert_command.h"
#include "safe_output.h"
#include "tool_error.h"
#include "vips_session.h"

namespace {

using velmora::tool::Command;
using velmora::tool::ExitCode;
using velmora::tool::ToolError;

const char* commandName(Command command) {
  switch (command) {
    case Command::kPhoto:
      return "photo";
    case Command::kFrames:
      return "frames";
    case Command::kLandmarks:
      return "landmarks";
    case Command::kPoints:
      return "points";
    case Command::kDemo:
      return "demo";
    case Command::kConvert:
      return "convert";
    case Command::kVersion:
      return "version";
  }
  return "?";
}

int run(const char* programName, const std::vector<std::string>& args) {
  const velmora::tool::ParseResult parsed = velmora::tool::parseCommandLine(args);
  if (parsed.help) {
    std::cout << *parsed.help;
    return 0;
  }
  const velmora::tool::CommandLine& line = parsed.commandLine;
  if (line.command == Command::kConvert) {
    const velmora::tool::VipsSession vips(programName, std::getenv("VELMORA_LOG") != nullptr);
    velmora::tool::runConvert(line.convert);
    return 0;
  }
  if (line.command == Command::kPhoto) {
    // This build has no landmark finder.
    velmora::tool::checkPhotoReshape(line.photo, false);
  }
  throw ToolError(ExitCode::kEngine,
                  std::string("'") + commandName(line.command) +
                      "' needs the engine's C++ library, which this build of velmora does not "
                      "link yet (the Java tool in tools/cli has it)");
}

}  // namespace

int main(int argc, char** argv) {
  // A file size limit then fails the write, which is reported and cleaned up, instead of killing
  // the process with a half-written temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  velmora::tool::removeTemporaryFilesOnInterrupt();
  int code = 0;
  try {
    code = run(argv[0], std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ToolError& e) {
    std::cerr << "velmora: " << e.what() << "\n";
    code = static_cast<int>(e.code());
  } catch (const std::bad_alloc&) {
    std::cerr << "velmora: out of memory (a picture too large for this machine?)\n";
    code = static_cast<int>(ExitCode::kFile);
  } catch (const std::exception& e) {
    std::cerr << "velmora: internal error: " << e.what() << "\n";
    code = 1;
  }
  std::cout.flush();
  return code;
}
