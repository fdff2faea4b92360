#include "frames_command.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include "camera_session.h"
#include "engine_setup.h"
#include "frame_source.h"
#include "image_input.h"
#include "image_output.h"
#include "progress.h"
#include "tool_error.h"

namespace velmora::tool {

namespace {

namespace fs = std::filesystem;

// The rate the landmark filter takes the frames at: a camera's.
constexpr double kFramesPerSecond = 30.0;

const char* callName(FrameCall call) {
  switch (call) {
    case FrameCall::kRegionFrame:
      return "drawFrameV2";
    case FrameCall::kCaricatureFrame:
      return "drawOverstateFrame";
    case FrameCall::kFrame:
      break;
  }
  return "drawFrame";
}

FrameSource frameSource(const FramesArgs& args) {
  if (args.synthetic == 0) return FrameSource::files(args.inputs, args.landmarks, args.layout);
  return FrameSource::synthetic(readImage(args.inputs.front()), args.synthetic, args.width, args.height,
                                args.landmarks, args.layout);
}

void loadShapeFiles(Engine& engine, const FramesArgs& args) {
  const struct {
    const std::string& path;
    const char* what;
    Status (Engine::*load)(const std::string&);
  } files[] = {{args.model, "model file", &Engine::loadShapeModel},
               {args.faceFile, "face file", &Engine::setShapeFace}};
  for (const auto& file : files) {
    if (file.path.empty()) continue;
    std::error_code error;
    if (!fs::is_regular_file(file.path, error))
      throw ToolError(ExitCode::kFile, std::string("no such ") + file.what + ": " + file.path);
    if ((engine.*file.load)(file.path) != Status::kOk) {
      throw ToolError(ExitCode::kFile, "cannot load the " + std::string(file.what) + " " + file.path +
                                           ": it holds 95 \"x y\" points of a 480 x 640 frame");
    }
  }
}

}  // namespace

void runFrames(const FramesArgs& args) {
  const FrameSource source = frameSource(args);
  const RgbaImage lookup = readLookupImage(args.lut);
  // Every output is checked before the first frame is drawn.
  std::error_code error;
  fs::create_directories(args.outDir, error);
  if (error || !fs::is_directory(args.outDir)) {
    throw ToolError(ExitCode::kFile,
                    "cannot make folder " + args.outDir + (error ? ": " + error.message() : ""));
  }
  std::vector<OutputTarget> targets(static_cast<std::size_t>(source.count()));
  std::set<std::string> names;
  for (int i = 0; args.writeEvery > 0 && i < source.count(); i += args.writeEvery) {
    if (!names.insert(source.name(i)).second) {
      throw ToolError(ExitCode::kUsage,
                      "two frames are named " + source.name(i) + ": each is written as NAME.png");
    }
    targets[static_cast<std::size_t>(i)] = planOutput(
        (fs::path(args.outDir) / (source.name(i) + ".png")).string(), source.inputFiles(), args.policy);
  }

  const std::unique_ptr<Engine> engine = makeEngine();
  loadShapeFiles(*engine, args);
  const int flag = resolvedFlag(args.flag, !args.landmarks.empty());
  const char* name = callName(args.call);
  LandmarkFilter filter(args.filterSettings);
  Progress progress(source.count(), "frames");
  CameraSession session(*engine, lookup);
  int width = 0;
  int height = 0;
  for (int i = 0; i < source.count(); ++i) {
    const RgbaImage frame = source.frame(i);
    width = frame.width();
    height = frame.height();
    std::optional<Landmarks> points = source.landmarks(i);
    if (points && args.filter) filter.filter(*points, i / kFramesPerSecond);
    const LandmarkView view = points ? LandmarkView(*points) : LandmarkView();
    const RgbaImage out = session.draw(frame, name, [&](int slot, const FrameInput& input) {
      switch (args.call) {
        case FrameCall::kRegionFrame:
          return engine->drawRegionFrame(slot, input, view, args.beauty, args.regions);
        case FrameCall::kCaricatureFrame:
          return engine->drawCaricatureFrame(slot, input, flag, view, args.beauty, args.caricature);
        case FrameCall::kFrame:
          break;
      }
      return engine->drawFrame(slot, input, flag, view, args.beauty, args.reshape);
    });
    if (args.writeEvery > 0 && i % args.writeEvery == 0) {
      saveImage(out, targets[static_cast<std::size_t>(i)], ImageFormat::kPng, EncodeOptions{});
    }
    char detail[48];
    std::snprintf(detail, sizeof detail, "%.1f ms/frame", session.engineMilliseconds() / session.drawn());
    progress.update(i + 1, detail);
  }
  progress.finish();
  const int n = source.count();
  const double ms = session.engineMilliseconds();
  std::printf(
      "%d frames of %d x %d through %s: %.2f ms per frame, %.1f frames per second (engine work %.1f ms in "
      "all, "
      "first frame %.1f ms)\n",
      n, width, height, name, ms / n, 1000.0 * n / ms, ms, session.firstMilliseconds());
  if (args.writeEvery > 0) {
    std::printf("frames written to %s\n", args.outDir.c_str());
  } else {
    std::printf("no frames written (--write-every 0)\n");
  }
}

}  // namespace velmora::tool
