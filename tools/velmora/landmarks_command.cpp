/*
 * Produces landmark text, from the faces found in a picture or from a 68-point file, and writes it
 * to standard output or to a file. A file target is planned before the points are found or
 * converted. The whole text is built before its first byte is written, so a failed search or
 * conversion leaves no partial output.
 */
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

// write may take fewer bytes than it is given, so each round continues at the first unwritten
// byte.
void writeAll(int fd, const std::string& text, const std::string& name) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = write(fd, text.data() + done, text.size() - done);
    if (n < 0) throw ToolError(ExitCode::kFile, "cannot write " + name);
    done += static_cast<std::size_t>(n);
  }
}

// Any layout other than 68 gets the engine's 95 points.
std::vector<float> pointsOf(const FoundFace& face, int layout) {
  if (layout == kPoints68) return std::vector<float>(face.points68.begin(), face.points68.end());
  return std::vector<float>(face.landmarks.begin(), face.landmarks.end());
}

std::string boxLine(std::size_t index, const FoundFace& face) {
  char line[160];
  std::snprintf(line, sizeof line, "# face %zu: %.1f %.1f %.1f %.1f\n", index, face.box[0], face.box[1],
                face.box[2], face.box[3]);
  return line;
}

std::string foundPoints(const LandmarksArgs& args) {
  // The model loads while the picture is decoded; a missing model is the first thing to hear about.
  FaceFinding finding;
  if (!finding.available()) throw ToolError(ExitCode::kMissingTool, finding.whyMissing());
  Progress stages(0, "");
  stages.stage("reading " + args.image);
  const RgbaImage image = readImage(args.image);
  stages.stage("finding faces in " + args.image);
  const std::vector<FoundFace> faces = finding.find(image);
  stages.finish();
  // The accepted entries are pointers to FoundFace, so faces is kept alive until the text is
  // built.
  const std::vector<const FoundFace*> accepted = acceptedFaces(faces);
  // This check also guards the max_element below, whose result could not be dereferenced for an
  // empty list.
  if (accepted.empty()) {
    throw ToolError(ExitCode::kNoFace, "no face found in " + args.image + refusedFaces(faces));
  }
  if (args.all) {
    std::string text;
    for (std::size_t i = 0; i < accepted.size(); ++i) {
      // Faces are numbered from 1, and each block of points follows its own box line.
      text += boxLine(i + 1, *accepted[i]) + formatPointPairs(pointsOf(*accepted[i], args.layout));
    }
    return text;
  }
  // Size is the box's area, box[2] times box[3]: 100 by 120 (12000) beats 90 by 130 (11700). Of
  // equal areas the earlier face wins.
  const FoundFace* largest = *std::max_element(
      accepted.begin(), accepted.end(),
      [](const FoundFace* a, const FoundFace* b) { return a->box[2] * a->box[3] < b->box[2] * b->box[3]; });
  // The notice goes to stderr because standard output may be carrying the points.
  if (accepted.size() > 1) {
    std::fprintf(stderr, "velmora: %s: %s; these are the largest one's points (--all gives every face's)\n",
                 args.image.c_str(), describeFaces(faces).c_str());
  }
  return formatPointPairs(pointsOf(*largest, args.layout));
}

std::vector<float> convertedPoints(const LandmarksArgs& args) {
  const std::vector<float> xy = readPointPairs(args.from);
  // The size counts floats, two a point, so 68 points are 136 values; a 95-point file with its 190
  // is refused, whatever layout was asked for.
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
  // When args.from is set it decides the source, and no face finder is created.
  const std::string text = args.from.empty() ? foundPoints(args) : formatPointPairs(convertedPoints(args));
  if (args.out.empty()) {
    writeAll(STDOUT_FILENO, text, "standard output");
    return;
  }
  writeSafely(target, [&](int fd) { writeAll(fd, text, args.out); });
}

}  // namespace velmora::tool
