/*
 * Runs a sequence of frames through one chosen engine call, saves every so many of them and
 * reports the time taken. runFrames first settles the source, the lookup image and every output
 * path, then sets up the engine and its shape files, and only then touches frames left by an
 * earlier run. In the loop each frame is read, its landmarks are optionally smoothed, and the
 * camera session draws it through a callback that picks the engine call. The names planned at the
 * start serve both for the saved files and for the list kept in the output folder.
 */
#include "frames_command.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>

#include "camera_session.h"
#include "engine_setup.h"
#include "frame_source.h"
#include "image_input.h"
#include "image_output.h"
#include "message_text.h"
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
  // A synthetic count of 0 means that the inputs are the frames themselves; otherwise only the
  // first input is read, as the picture to move.
  if (args.synthetic == 0) return FrameSource::files(args.inputs, args.landmarks, args.layout);
  return FrameSource::synthetic(readImage(args.inputs.front()), args.synthetic, args.width, args.height,
                                args.landmarks, args.layout);
}

void loadShapeFiles(Engine& engine, const FramesArgs& args) {
  // Pairs each optional path with the engine method that loads it, so both get the same checks and
  // messages. The paths are references into args, which outlives the table.
  const struct {
    const std::string& path;
    const char* what;
    Result (Engine::*load)(const std::string&);
  } files[] = {{args.model, "model file", &Engine::loadShapeModel},
               {args.faceFile, "face file", &Engine::setShapeFace}};
  for (const auto& file : files) {
    if (file.path.empty()) continue;
    const std::string problem = fileProblem(file.path, file.what);
    if (!problem.empty()) throw ToolError(ExitCode::kFile, problem);
    if ((engine.*file.load)(file.path) != Status::kOk) {
      throw ToolError(ExitCode::kFile, "cannot load the " + std::string(file.what) + " " + file.path +
                                           ": it holds 95 \"x y\" points of a 480 x 640 frame");
    }
  }
}

// The frames a run wrote into its folder, one name a line, so that a later run with --overwrite
// can clear exactly those and nothing else of the folder.
constexpr char kFrameListName[] = ".velmora-frames";

// A name this command writes as a frame: NAME.png in the folder itself.
bool isFrameName(const std::string& name) {
  // Names come back from a file in the folder, so they are checked before anything is removed:
  // "a.png" passes, while ".png", "../a.png" and "notes.txt" do not.
  return name.size() > 4 && name[0] != '.' && name.find('/') == std::string::npos &&
         name.compare(name.size() - 4, 4, ".png") == 0;
}

// Removes the frames an earlier run listed that this run does not write again, then lists this
// run's. Throws ToolError (ExitCode::kFile) when the list cannot be written.
void replaceFrameList(const std::string& dir, const std::set<std::string>& written, bool overwrite) {
  const std::string listPath = (fs::path(dir) / kFrameListName).string();
  // The old list has to be read before the new one is written over it below. A missing list simply
  // yields no names.
  if (overwrite) {
    std::ifstream list(listPath);
    for (std::string name; std::getline(list, name);) {
      if (!isFrameName(name) || written.count(name) > 0) continue;
      const fs::path old = fs::path(dir) / name;
      std::error_code error;
      // symlink_status looks at the entry itself, so a link or a folder that has taken a listed
      // name is left alone. Removal errors are ignored, and such a file stays behind.
      if (fs::symlink_status(old, error).type() == fs::file_type::regular) fs::remove(old, error);
    }
  }
  std::string names;
  for (const std::string& name : written) names += name + "\n";
  // The list is always replaced, whatever the policy for the frames themselves.
  const OutputTarget target = planOutput(listPath, {}, OutputPolicy{false, true});
  writeSafely(target, [&](int fd) {
    if (write(fd, names.data(), names.size()) != static_cast<ssize_t>(names.size())) {
      throw ToolError(ExitCode::kFile, "cannot write " + listPath + ": " + std::strerror(errno));
    }
  });
}

// "4 frames of 720 x 1280", or the range of their sizes when they differ.
std::string frameSizes(int count, int minWidth, int minHeight, int maxWidth, int maxHeight) {
  const std::string smallest = std::to_string(minWidth) + " x " + std::to_string(minHeight);
  const std::string largest = std::to_string(maxWidth) + " x " + std::to_string(maxHeight);
  // With differing sizes this reads, for example, "4 frames of several sizes, 640 x 480 to 1280 x
  // 720".
  return std::to_string(count) + " frames of " +
         (smallest == largest ? smallest : "several sizes, " + smallest + " to " + largest);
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
  // Indexed by frame number, not by output number; entries of frames that are not saved stay
  // empty.
  std::vector<OutputTarget> targets(static_cast<std::size_t>(source.count()));
  std::set<std::string> names;
  // With 10 frames and writeEvery 3 this plans frames 0, 3, 6 and 9, the same ones the test in the
  // drawing loop saves. With writeEvery 0 it plans none.
  for (int i = 0; args.writeEvery > 0 && i < source.count(); i += args.writeEvery) {
    const std::string name = source.name(i) + ".png";
    // Inputs such as a/1.jpg and b/1.png share the name "1", and the second would replace the
    // first. Only frames that are to be saved are compared.
    if (!names.insert(name).second) {
      throw ToolError(ExitCode::kUsage,
                      "two frames are named " + source.name(i) + ": each is written as NAME.png");
    }
    targets[static_cast<std::size_t>(i)] =
        planOutput((fs::path(args.outDir) / name).string(), source.inputFiles(), args.policy);
  }

  const std::unique_ptr<Engine> engine = makeEngine();
  loadShapeFiles(*engine, args);
  const int flag = resolvedFlag(args.flag, !args.landmarks.empty());
  const char* name = callName(args.call);
  LandmarkFilter filter(args.filterSettings);
  Progress progress(source.count(), "frames");
  // Declared after the engine it refers to, so it is destroyed first.
  CameraSession session(*engine, lookup);
  // Left until the setup above has succeeded: an exception before this point leaves an earlier
  // run's frames in place. It comes before the drawing, so the list also covers the files of a run
  // that stops halfway. A run that saves nothing leaves the old list and frames untouched.
  if (!names.empty()) replaceFrameList(args.outDir, names, args.policy.overwrite);
  int minWidth = 0, minHeight = 0, maxWidth = 0, maxHeight = 0;
  for (int i = 0; i < source.count(); ++i) {
    const RgbaImage frame = source.frame(i);
    // Sizes are ranked by area, multiplied as long long so that large sides do not overflow int.
    const long long pixels = static_cast<long long>(frame.width()) * frame.height();
    if (i == 0 || pixels < static_cast<long long>(minWidth) * minHeight) {
      minWidth = frame.width();
      minHeight = frame.height();
    }
    if (i == 0 || pixels > static_cast<long long>(maxWidth) * maxHeight) {
      maxWidth = frame.width();
      maxHeight = frame.height();
    }
    std::optional<Landmarks> points = source.landmarks(i);
    // One filter serves the whole run and is given rising times: frame 15 is at 0.5 s. The view
    // below is made from the points after this step, and they stay alive until the draw is over.
    if (points && args.filter) filter.filter(*points, i / kFramesPerSecond);
    const LandmarkView view = points ? LandmarkView(*points) : LandmarkView();
    // The callback returns the engine's own result to the session. The region call is the one that
    // takes no flag.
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
    // The first test also keeps the remainder from dividing by zero.
    if (args.writeEvery > 0 && i % args.writeEvery == 0) {
      saveImage(out, targets[static_cast<std::size_t>(i)], ImageFormat::kPng, EncodeOptions{});
    }
    char detail[48];
    std::snprintf(detail, sizeof detail, "%.1f ms/frame", session.engineMilliseconds() / session.drawn());
    progress.update(i + 1, detail);
  }
  progress.finish();
  const int n = source.count();
  // Both rates come from the session's engine time: 50 ms over 10 frames prints as 5.00 ms per
  // frame and 200.0 frames per second.
  const double ms = session.engineMilliseconds();
  std::printf(
      "%s through %s: %.2f ms per frame, %.1f frames per second (engine work %.1f ms in all, first frame "
      "%.1f ms)\n",
      frameSizes(n, minWidth, minHeight, maxWidth, maxHeight).c_str(), name, ms / n, 1000.0 * n / ms, ms,
      session.firstMilliseconds());
  if (args.writeEvery > 0) {
    std::printf("%s\n", printableLine("frames written to " + args.outDir).c_str());
  } else {
    std::printf("no frames written (--write-every 0)\n");
  }
}

}  // namespace velmora::tool
