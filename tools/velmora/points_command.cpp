/*
 * Draws a face's landmarks as numbered dots on a square, darkened crop of the photo and saves the
 * result. runPoints settles the output before it reads anything. drawLandmarkPicture then
 * resamples the square that faceSquare gives and maps each landmark by the same offset and scale,
 * so that the dots land on the features they mark. The group table gives each index its colour and
 * the side its label goes to.
 */
#include "points_command.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "drawing.h"
#include "image_input.h"
#include "image_output.h"
#include "landmark_file.h"
#include "message_text.h"

namespace velmora::tool {

namespace {

// The landmark groups: first and last index, colour, and whether the labels go outside the group
// (away from its centre) or inside it.
struct Group {
  int first;
  int last;
  Rgb colour;
  bool labelsOutside;
};
// The ranges run from 0 to 94 without gap or overlap, which groupOf relies on: an index in no
// range would be drawn as face outline.
constexpr Group kGroups[] = {
    {0, 18, 0xffd000, true},    // face outline
    {19, 28, 0xff8c00, true},   // brow rings
    {29, 38, 0xff8c00, true},   //
    {39, 50, 0x00e5ff, true},   // eye rings
    {51, 62, 0x00e5ff, true},   //
    {63, 74, 0x7cff4f, true},   // nose outline
    {75, 86, 0xff4fd8, true},   // outer lip ring
    {87, 94, 0xff4fd8, false},  // inner lip ring
};
constexpr int kGroupCount = static_cast<int>(sizeof kGroups / sizeof kGroups[0]);
constexpr double kMargin = 0.12;
constexpr int kTextScale = 2;
// The photo at this share of its brightness, so that the dots and numbers stand out.
constexpr int kDimNumerator = 3;
constexpr int kDimDenominator = 5;
// Dots grow with the picture, never below a few pixels.
constexpr int kMinDot = 3;
// Integer division: a width of 1040 gives a dot of 4, and anything narrower stays at kMinDot.
constexpr int kWidthPerDotPixel = 260;

int groupOf(int index) {
  for (int g = 0; g < kGroupCount; ++g) {
    if (index >= kGroups[g].first && index <= kGroups[g].last) return g;
  }
  return 0;
}

void shadowedText(RgbaImage& image, const std::string& text, int x, int y, Rgb colour) {
  // Nine black copies, shifted by up to one pixel each way, make the outline; the coloured text
  // goes last to stay on top.
  for (int dy = -1; dy <= 1; ++dy) {
    for (int dx = -1; dx <= 1; ++dx) drawText(image, text, x + dx, y + dy, kTextScale, 0x000000);
  }
  drawText(image, text, x, y, kTextScale, colour);
}

}  // namespace

FaceSquare faceSquare(const Landmarks& points, double margin) {
  float minX = std::numeric_limits<float>::max();
  float minY = minX;
  // The lowest float, as numeric_limits<float>::min() would be the smallest positive one.
  float maxX = -minX;
  float maxY = -minX;
  for (int i = 0; i < kLandmarkCount; ++i) {
    minX = std::min(minX, points[2 * i]);
    maxX = std::max(maxX, points[2 * i]);
    minY = std::min(minY, points[2 * i + 1]);
    maxY = std::max(maxY, points[2 * i + 1]);
  }
  // Bounds of 200 by 300 with a margin of 0.12 give a side of 300 * 1.24 = 372.
  const double side = std::max(maxX - minX, maxY - minY) * (1 + 2 * margin);
  return {(minX + maxX) / 2.0 - side / 2, (minY + maxY) / 2.0 - side / 2, side};
}

RgbaImage drawLandmarkPicture(const RgbaImage& image, const Landmarks& points, int width) {
  const FaceSquare square = faceSquare(points, kMargin);
  const double scale = width / square.side;
  RgbaImage out = resample(image, square.left, square.top, square.side, square.side, width, width);
  for (std::size_t i = 0; i < out.byteSize(); i += kBytesPerPixel) {
    for (int c = 0; c < 3; ++c)
      out.data()[i + c] = static_cast<std::uint8_t>(out.data()[i + c] * kDimNumerator / kDimDenominator);
    out.data()[i + 3] = 255;
  }
  const int dot = std::max(kMinDot, width / kWidthPerDotPixel);
  // Mean of each group's points, still in pixels of the photo; the label step below maps it into
  // the crop.
  double centres[kGroupCount][2] = {};
  for (int g = 0; g < kGroupCount; ++g) {
    const int count = kGroups[g].last - kGroups[g].first + 1;
    for (int n = kGroups[g].first; n <= kGroups[g].last; ++n) {
      centres[g][0] += points[2 * n] / count;
      centres[g][1] += points[2 * n + 1] / count;
    }
  }
  for (int n = 0; n < kLandmarkCount; ++n) {
    const double x = (points[2 * n] - square.left) * scale;
    const double y = (points[2 * n + 1] - square.top) * scale;
    const int g = groupOf(n);
    const Rgb colour = kGroups[g].colour;
    fillDisc(out, x, y, dot + 1, 0x000000);
    fillDisc(out, x, y, dot, colour);
    // The label sits beside its dot, away from (or towards) the group's centre.
    const double sign = kGroups[g].labelsOutside ? 1 : -1;
    double dx = sign * (x - (centres[g][0] - square.left) * scale);
    double dy = sign * (y - (centres[g][1] - square.top) * scale);
    const double length = std::hypot(dx, dy);
    // A landmark at its group's centre gives no direction to divide by, so its label goes to the
    // right.
    if (length < 1e-6) {
      dx = 1;
      dy = 0;
    } else {
      dx /= length;
      dy /= length;
    }
    const std::string label = std::to_string(n);
    const int textW = textWidth(label, kTextScale);
    const int textH = kGlyphHeight * kTextScale;
    const double reach = dot + 3 + textH * 0.6;
    // The last term lets the text clear the dot sideways: with dx = 1 its left edge is at x +
    // reach, with dx = -1 its right edge is at x - reach, and with dx = 0 it is centred.
    const double lx = x + dx * reach - textW / 2.0 + dx * textW / 2.0;
    const double ly = y + dy * reach - textH / 2.0;
    shadowedText(out, label, static_cast<int>(std::lround(lx)), static_cast<int>(std::lround(ly)), colour);
  }
  return out;
}

void runPoints(const PointsArgs& args) {
  const ImageFormat format = outputFormat(args.output);
  // The landmark file counts as an input too, so without the in-place policy planOutput refuses to
  // write over it.
  const OutputTarget target = planOutput(args.output, {args.input, args.landmarks}, args.policy);
  const RgbaImage image = readImage(args.input);
  const Landmarks points = readLandmarkFile(args.landmarks, args.layout);
  checkLandmarksFit(points, image, args.landmarks);
  saveImage(drawLandmarkPicture(image, points, args.width), target, format, EncodeOptions{});
  std::printf("%s\n", printableLine("wrote " + args.output).c_str());
}

}  // namespace velmora::tool
