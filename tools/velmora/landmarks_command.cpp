#include "landmarks_command.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>

#include "face_finder.h"
#include "image_input.h"
#include "landmark_file.h"
#include "progress.h"
#include "tool_error.h"

namespace velmora::tool {

namespace {

constexpr int kPoints68 = 68;

void writeAll(int fd, const std::string& text, const std::string& name) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) throw ToolError(ExitCode::kFile, "cannot write " + name);
    done += static_cast<std::size_t>(n);
  }
}

std::vector<float> foundPoints(const LandmarksArgs& args) {
  const FaceFinder finder = FaceFinder::locate();
  // Before the picture is read: a missing finder is the first thing to hear about.
  if (!finder.available()) throw ToolError(ExitCode::kMissingTool, finder.whyMissing());
  Progress stages(0, "");
  stages.stage("reading " + args.image);
  const RgbaImage image = readImage(args.image);
  stages.stage("finding faces in " + args.image);
  const FinderResult result = finder.find(image, args.layout == kPoints68);
  stages.finish();
  if (result.faces.empty()) {
    throw ToolError(ExitCode::kNoFace, "no face found in " + args.image + refusedFaces(result));
  }
  const auto largest = std::max_element(
      result.faces.begin(), result.faces.end(),
      [](const FoundFace& a, const FoundFace& b) { return a.box[2] * a.box[3] < b.box[2] * b.box[3]; });
  if (result.faces.size() > 1) {
    std::fprintf(stderr, "velmora: %s: %s; these are the largest one's points\n", args.image.c_str(),
                 describeFaces(result).c_str());
  }
  if (args.layout == kPoints68) {
    if (largest->points68.empty()) {
      throw ToolError(ExitCode::kNoFace, "the 68-point model finds no face in " + args.image +
                                             " (the engine's 95 points can be had without --layout 68)");
    }
    return largest->points68;
  }
  return std::vector<float>(largest->landmarks.begin(), largest->landmarks.end());
}

std::vector<float> convertedPoints(const LandmarksArgs& args) {
  const std::vector<float> xy = readPointPairs(args.from);
  if (xy.size() != static_cast<std::size_t>(kLandmarks68Floats)) {
    throw ToolError(ExitCode::kFile,
                    args.from + " holds " + std::to_string(xy.size() / 2) + " points, not 68");
  }
  if (args.layout == kPoints68) return xy;
  Landmarks points{};
  if (landmarksFrom68(xy.data(), xy.size(), points) != Status::kOk) {
    throw ToolError(ExitCode::kFile, args.from + ": the 68 points cannot be converted");
  }
  return std::vector<float>(points.begin(), points.end());
}

}  // namespace

void runLandmarks(const LandmarksArgs& args) {
  const std::string source = args.from.empty() ? args.image : args.from;
  OutputTarget target;
  if (!args.out.empty()) target = planOutput(args.out, {source}, args.policy);
  const std::string text = formatPointPairs(args.from.empty() ? foundPoints(args) : convertedPoints(args));
  if (args.out.empty()) {
    writeAll(STDOUT_FILENO, text, "standard output");
    return;
  }
  writeSafely(target, [&](int fd) { writeAll(fd, text, args.out); });
}

}  // namespace velmora::tool
