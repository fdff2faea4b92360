// The velmora command's arguments as a user may type them: the bytes are the arguments, apart at
// each NUL byte (at most kMaxArguments). A parse either refuses with a usage error or gives
// values inside the ranges the command documents; nothing else may come out of it. (The files
// of convert are the file layer's to refuse, an empty name included.)

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "command_line.h"
#include "fuzz_input.h"
#include "level_options.h"
#include "tool_error.h"

namespace {

using namespace velmora::tool;

// Aborting is what makes the fuzzer record the input as a crash, so a failed check ends the run
// and never returns to its caller.
void fail(const char* what) {
  std::fprintf(stderr, "accepted out of range: %s\n", what);
  std::abort();
}

void checkLevel(float value, LevelRange range, const char* name) {
  // The test is negated so that NaN fails too: each comparison with NaN is false, whereas value <
  // min || value > max would let it through. Both ends of the range are accepted.
  if (!(value >= range.min && value <= range.max)) fail(name);
}

void checkBeauty(const velmora::BeautyLevels& beauty) {
  checkLevel(beauty.soften, kBeautyRange, "soften");
  checkLevel(beauty.whiten, kBeautyRange, "whiten");
  checkLevel(beauty.blurRatio, kBlurRatioRange, "ratio");
}

void checkLayout(int layout) {
  // The by-line-count choice passes beside the two explicit layouts, as the parser may leave the
  // decision until the file is read.
  if (layout != kLayoutByLineCount && layout != 68 && layout != 95) fail("layout");
}

void checkFlag(int flag) {
  if (flag != kFlagByLandmarks && (flag < 0 || flag > 3)) fail("flag");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Starts with one empty argument for back() to append to, so empty input parses as a single
  // empty string. The bytes a, NUL, NUL, b give three arguments: "a", "" and "b".
  std::vector<std::string> args(1);
  for (size_t i = 0; i < size && args.size() <= velmorafuzz::kMaxArguments; ++i) {
    if (data[i] == 0) {
      args.emplace_back();
    } else {
      args.back() += static_cast<char>(data[i]);
    }
  }
  // The 64th NUL opens a 65th argument and stops the loop before anything is added to it, so this
  // drops only an empty string.
  if (args.size() > velmorafuzz::kMaxArguments) args.resize(velmorafuzz::kMaxArguments);
  ParseResult result;
  try {
    // Only ToolError is caught; an exception of another type escapes and counts as a crash.
    result = parseCommandLine(args);
  } catch (const ToolError& e) {
    if (e.code() != ExitCode::kUsage) fail("a refusal that is not a usage error");
    return 0;
  }
  if (result.help) return 0;
  const CommandLine& line = result.commandLine;
  switch (line.command) {
    case Command::kPhoto: {
      const PhotoArgs& a = line.photo;
      checkBeauty(a.beauty);
      checkLevel(a.reshape.face, kReshapeRange, "face");
      checkLevel(a.reshape.eye, kReshapeRange, "eye");
      checkLayout(a.layout);
      checkFlag(a.flag);
      if (a.quality < 1 || a.quality > 100) fail("quality");
      if (a.jobs < 1 || a.jobs > 256) fail("jobs");
      if (a.inputs.empty()) fail("photo without inputs");
      break;
    }
    case Command::kFrames: {
      const FramesArgs& a = line.frames;
      checkBeauty(a.beauty);
      // These eight levels share one range, so the failure message names the group and not the
      // level.
      for (float level : {a.reshape.face, a.reshape.eye, a.regions.outline, a.regions.faceSize,
                          a.regions.nose, a.regions.forehead, a.regions.eyeBulge, a.caricature}) {
        checkLevel(level, kReshapeRange, "a reshape level of frames");
      }
      checkLevel(a.filterSettings.smoothing, kFilterRange, "smoothing");
      checkLevel(a.filterSettings.responsiveness, kFilterRange, "responsiveness");
      checkLayout(a.layout);
      checkFlag(a.flag);
      // Zero passes here, and for the frame size below; only negative counts fail.
      if (a.synthetic < 0 || a.writeEvery < 0) fail("frame counts");
      if (a.width < 0 || a.height < 0 || a.width > 8192 || a.height > 8192) fail("frame size");
      if (a.inputs.empty() || a.outDir.empty()) fail("frames without inputs or output");
      break;
    }
    case Command::kLandmarks:
      // Stricter than checkLayout: the layout must be 68 or 95 itself.
      if (line.landmarks.layout != 68 && line.landmarks.layout != 95) fail("landmarks layout");
      // Equal emptiness means both sources or neither were given; exactly one must be set.
      if (line.landmarks.image.empty() == line.landmarks.from.empty()) fail("landmarks input");
      break;
    case Command::kPoints:
      checkLayout(line.points.layout);
      if (line.points.width < 64 || line.points.width > 8192) fail("points width");
      break;
    case Command::kDemo:
      checkLayout(line.demo.layout);
      break;
    case Command::kConvert:
      if (line.convert.quality < 1 || line.convert.quality > 100) fail("convert quality");
      break;
    case Command::kVersion:
      break;
  }
  return 0;
}
