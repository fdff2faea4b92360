// velmora: the engine on photos and camera frames from a shell.

#include <malloc.h>

#include <csignal>
#include <cstdlib>
#include <iostream>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "convert_command.h"
#include "demo_command.h"
#include "engine_setup.h"
#include "faces_command.h"
#include "frames_command.h"
#include "landmarks_command.h"
#include "message_text.h"
#include "photo_command.h"
#include "points_command.h"
#include "safe_output.h"
#include "tool_error.h"
#include "tool_paths.h"
#include "vips_session.h"

namespace {

using velmora::tool::Command;
using velmora::tool::ExitCode;
using velmora::tool::ToolError;

int run(const char* programName, const std::vector<std::string>& args) {
  const velmora::tool::ParseResult parsed = velmora::tool::parseCommandLine(args);
  if (parsed.help) {
    std::cout << *parsed.help;
    return 0;
  }
  const velmora::tool::CommandLine& line = parsed.commandLine;
  if (line.command == Command::kVersion) {
    std::cout << velmora::tool::versionLine() << "\n";
    return 0;
  }
  const velmora::tool::VipsSession vips(programName, std::getenv("VELMORA_LOG") != nullptr);
  const bool usesGl =
      line.command == Command::kPhoto || line.command == Command::kFrames || line.command == Command::kDemo;
  const std::optional<velmora::tool::EglDisplayHold> gl =
      usesGl ? std::make_optional<velmora::tool::EglDisplayHold>() : std::nullopt;
  switch (line.command) {
    case Command::kPhoto:
      return velmora::tool::runPhoto(line.photo);
    case Command::kFrames:
      velmora::tool::runFrames(line.frames);
      return 0;
    case Command::kLandmarks:
      velmora::tool::runLandmarks(line.landmarks);
      return 0;
    case Command::kFaces:
      return velmora::tool::runFaces(line.faces);
    case Command::kPoints:
      velmora::tool::runPoints(line.points);
      return 0;
    case Command::kDemo:
      velmora::tool::runDemo(line.demo);
      return 0;
    case Command::kConvert:
      velmora::tool::runConvert(line.convert);
      return 0;
    case Command::kVersion:
      break;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // glibc gives each thread that meets another in malloc a heap of its own, up to 8 a core, and
  // freed memory stays in each: the face finder's searches, libvips's and the driver's threads
  // spread one photo over a dozen, and a 48-megapixel photo's peak grows by 50 to 70 MB. Four
  // heaps hold it without a slower photo or batch (MALLOC_ARENA_MAX still decides when set).
  if (std::getenv("MALLOC_ARENA_MAX") == nullptr) mallopt(M_ARENA_MAX, 4);
  // A file size limit then fails the write, which is reported and cleaned up, instead of killing
  // the process with a half-written temporary file left behind.
  std::signal(SIGXFSZ, SIG_IGN);
  velmora::tool::removeTemporaryFilesOnInterrupt();
  int code = 0;
  try {
    code = run(argv[0], std::vector<std::string>(argv + 1, argv + argc));
  } catch (const ToolError& e) {
    std::cerr << "velmora: " << velmora::tool::printableLine(e.what()) << "\n";
    code = static_cast<int>(e.code());
  } catch (const std::bad_alloc&) {
    std::cerr << "velmora: out of memory (a picture too large for this machine?)\n";
    code = static_cast<int>(ExitCode::kFile);
  } catch (const std::exception& e) {
    std::cerr << "velmora: internal error: " << velmora::tool::printableLine(e.what()) << "\n";
    code = 1;
  }
  std::cout.flush();
  return code;
}
