/*
 * Lists the faces found in one picture and, on request, saves a copy with them marked. runFaces
 * checks for the model file and settles the output before it reads the picture, so that a failure
 * in either costs no search. One vector of faces then feeds the printed lines, the drawing and the
 * exit code, and its order gives the numbers shown in both list and picture.
 */
#include "faces_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "drawing.h"
#include "face_finder.h"
#include "image_input.h"
#include "image_output.h"
#include "progress.h"
#include "tool_error.h"

namespace velmora::tool {

namespace {

constexpr Rgb kAccepted = 0x20e040;
constexpr Rgb kRefused = 0xff3030;

std::string faceLine(std::size_t index, const FoundFace& face) {
  char line[200];
  std::snprintf(line, sizeof line, "face %zu: box %.0f %.0f %.0f %.0f, score %.2f, tilt %.0f, ", index,
                face.box[0], face.box[1], face.box[2], face.box[3], face.score, face.tilt);
  // The reason is joined on as a string, outside the fixed buffer, so the buffer's size cannot cut
  // it short.
  return line + (face.accepted() ? std::string("reshaped") : "refused: " + face.why);
}

// The box is x, y, width, height, and the outline lies just outside it. With thickness 4, a box at
// (100, 50) of 200 x 100 gets bars 208 wide at (96, 46) and (96, 150); the side bars fit between
// them.
void outline(RgbaImage& image, const std::array<float, 4>& box, int thickness, Rgb colour) {
  const int x = static_cast<int>(std::lround(box[0])), y = static_cast<int>(std::lround(box[1]));
  const int w = static_cast<int>(std::lround(box[2])), h = static_cast<int>(std::lround(box[3]));
  fillRect(image, x - thickness, y - thickness, w + 2 * thickness, thickness, colour);
  fillRect(image, x - thickness, y + h, w + 2 * thickness, thickness, colour);
  fillRect(image, x - thickness, y, thickness, h, colour);
  fillRect(image, x + w, y, thickness, h, colour);
}

// The faces drawn over the picture, each numbered as in the list; lines and dots grow with the
// picture so that they can be seen at any size.
void drawFaces(RgbaImage& image, const std::vector<FoundFace>& faces) {
  const int side = std::max(image.width(), image.height());
  const int thickness = std::max(1, side / 500);
  const int textScale = std::max(1, side / 400);
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const FoundFace& face = faces[i];
    const Rgb colour = face.accepted() ? kAccepted : kRefused;
    outline(image, face.box, thickness, colour);
    if (face.accepted()) {
      const double radius = std::max(1.0, face.box[2] / 80.0);
      for (int p = 0; p < 68; ++p)
        fillDisc(image, face.points68[2 * p], face.points68[2 * p + 1], radius, colour);
    }
    // Two empty font rows separate the number from the outline. For a side of 2000, thickness is 4
    // and textScale 5, so a box top at 100 puts the text at 100 - 4 - 45 = 51. Near the upper edge
    // it is held at 0 and may cover the outline.
    const int textY = static_cast<int>(face.box[1]) - thickness - (kGlyphHeight + 2) * textScale;
    drawText(image, std::to_string(i + 1), static_cast<int>(face.box[0]), std::max(0, textY), textScale,
             colour);
  }
}

}  // namespace

int runFaces(const FacesArgs& args) {
  FaceFinding finding;
  if (!finding.available()) throw ToolError(ExitCode::kMissingTool, finding.whyMissing());
  OutputTarget target;
  ImageFormat format = ImageFormat::kPng;
  if (!args.show.empty()) {
    format = outputFormat(args.show);
    target = planOutput(args.show, {args.image}, args.policy);
  }
  Progress stages(0, "");
  stages.stage("reading " + args.image);
  RgbaImage image = readImage(args.image);
  stages.stage("finding faces in " + args.image);
  const std::vector<FoundFace> faces = finding.find(image);
  stages.finish();
  std::printf("%s: %d x %d, %s\n", args.image.c_str(), image.width(), image.height(),
              describeFaces(faces).c_str());
  for (std::size_t i = 0; i < faces.size(); ++i) std::printf("%s\n", faceLine(i + 1, faces[i]).c_str());
  if (!args.show.empty()) {
    // Drawing changes the picture itself, so it has to come after the search.
    drawFaces(image, faces);
    saveImage(image, target, format, EncodeOptions{});
    std::printf("wrote %s\n", args.show.c_str());
  }
  return acceptedFaces(faces).empty() ? static_cast<int>(ExitCode::kNoFace) : 0;
}

}  // namespace velmora::tool
