/*
 * Lays scaled copies of the portrait's landmarks out on a grid, and measures how far a pixel lies
 * from a box turned with the face. faceBox() and distance() project onto the same two axes, so a
 * sign changed in one must change in the other.
 */
#include "face_collage.h"

#include <algorithm>
#include <cmath>

#include "image_io.h"

namespace testsupport {

namespace {

constexpr int kPortraitSide = 512;

velmora::Landmarks portraitLandmarks() {
  const std::vector<float> points68 = loadPointPairs(assetPath("portrait.ibug68.txt"));
  velmora::Landmarks face{};
  velmora::landmarksFrom68(points68.data(), points68.size(), face);
  return face;
}

}  // namespace

velmora::Landmarks portraitFace(float scale, float dx, float dy) {
  // The static reads the point file on the first call only; later calls transform a copy.
  static const velmora::Landmarks portrait = portraitLandmarks();
  velmora::Landmarks face = portrait;
  for (int i = 0; i < velmora::kLandmarkFloats; i += 2) {
    face[i] = face[i] * scale + dx;
    face[i + 1] = face[i + 1] * scale + dy;
  }
  return face;
}

std::vector<velmora::Landmarks> collageFaces(int columns, int rows, int cellWidth, int cellHeight) {
  std::vector<velmora::Landmarks> faces;
  // The smaller side decides, so the square picture fits: a 256 x 300 cell gives 256 / 512 = 0.5.
  const float scale = static_cast<float>(std::min(cellWidth, cellHeight)) / kPortraitSide;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) {
      faces.push_back(
          portraitFace(scale, static_cast<float>(c * cellWidth), static_cast<float>(r * cellHeight)));
    }
  }
  return faces;
}

double FaceBox::size() const { return std::max(maxX - minX, maxY - minY); }

double FaceBox::distance(double x, double y) const {
  const double u = (x - centreX) * acrossX + (y - centreY) * acrossY;
  const double v = -(x - centreX) * acrossY + (y - centreY) * acrossX;
  // Inside the box's range the result is 0. With u 3 past maxX and v 4 past maxY, the distance is
  // 5.
  const double du = std::max({minX - u, 0.0, u - maxX});
  const double dv = std::max({minY - v, 0.0, v - maxY});
  return std::hypot(du, dv);
}

FaceBox faceBox(const velmora::Landmarks& face) {
  FaceBox box;
  box.centreX = (face[2 * 63] + face[2 * 74]) / 2.0;
  box.centreY = (face[2 * 63 + 1] + face[2 * 74 + 1]) / 2.0;
  const double ax = face[2 * 18] - face[0], ay = face[2 * 18 + 1] - face[1];
  const double length = std::hypot(ax, ay);
  // If points 0 and 18 coincide, the default axis (1, 0) stays and a division by zero is avoided.
  if (length > 0.0) {
    box.acrossX = ax / length;
    box.acrossY = ay / length;
  }
  // Starting from the infinities lets the first landmark set all four limits; the struct's zeros
  // would force the centre into the box.
  box.minX = box.minY = INFINITY;
  box.maxX = box.maxY = -INFINITY;
  for (int i = 0; i < velmora::kLandmarkCount; ++i) {
    const double x = face[2 * i] - box.centreX, y = face[2 * i + 1] - box.centreY;
    const double u = x * box.acrossX + y * box.acrossY;
    const double v = -x * box.acrossY + y * box.acrossX;
    box.minX = std::min(box.minX, u);
    box.maxX = std::max(box.maxX, u);
    box.minY = std::min(box.minY, v);
    box.maxY = std::max(box.maxY, v);
  }
  return box;
}

}  // namespace testsupport
