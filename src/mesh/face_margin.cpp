/*
 * Frames the face with a padded rectangle turned to the face's own direction and writes its
 * corners over far points 96 to 99. Only basePoints is measured, while both copies receive the
 * same corners. Call it after completeMeshPoints, which would overwrite the corners, and before
 * emitMesh, which reads them.
 */
#include "mesh/face_margin.h"

#include <algorithm>
#include <cmath>

namespace velmora::mesh {

namespace {

constexpr int kContourStart = 0;
constexpr int kContourEnd = 18;
constexpr int kCentreA = 63;
constexpr int kCentreB = 74;
// The frame completion's axis: from the centre towards the mouth.
constexpr int kAxisA = 87;
constexpr int kAxisB = 91;
constexpr int kFacePoints = 95;
constexpr int kFarLeftUp = 96;  // on point 0's side, against the axis; as the completion places them
constexpr int kFarRightUp = 97;
constexpr int kFarLeftDown = 98;
constexpr int kFarRightDown = 99;

struct Vec {
  double x, y;
};

Vec at(const float* points, int i) { return {points[2 * i], points[2 * i + 1]}; }

void put(float* points, int i, const Vec& v) {
  points[2 * i] = static_cast<float>(v.x);
  points[2 * i + 1] = static_cast<float>(v.y);
}

}  // namespace

void ringWithMargin(FaceMesh& mesh) {
  const float* base = mesh.basePoints;
  const Vec a = at(base, kCentreA), b = at(base, kCentreB);
  const Vec centre = {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
  const Vec p0 = at(base, kContourStart), p18 = at(base, kContourEnd);
  Vec across = {p18.x - p0.x, p18.y - p0.y};
  double length = std::hypot(across.x, across.y);
  // When points 0 and 18 coincide, the image's x axis stands in, avoiding a division by zero; the
  // negated test also catches NaN.
  if (!(length > 0.0)) {
    across = {1.0, 0.0};
    length = 1.0;
  }
  across = {across.x / length, across.y / length};
  Vec along = {-across.y, across.x};
  const Vec m0 = at(base, kAxisA), m1 = at(base, kAxisB);
  const Vec axis = {(m0.x + m1.x) / 2.0 - centre.x, (m0.y + m1.y) / 2.0 - centre.y};
  // A perpendicular can point either way. Turning it towards the mouth makes minY the side against
  // the axis, as points 96 and 97 require.
  if (along.x * axis.x + along.y * axis.y < 0.0) along = {-along.x, -along.y};

  // Starting from zero does not enlarge the box: the centre is the midpoint of two landmarks, so
  // it lies within their extent anyway.
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;
  for (int i = 0; i < kFacePoints; ++i) {
    const Vec p = at(base, i);
    const double x = (p.x - centre.x) * across.x + (p.y - centre.y) * across.y;
    const double y = (p.x - centre.x) * along.x + (p.y - centre.y) * along.y;
    minX = std::min(minX, x);
    maxX = std::max(maxX, x);
    minY = std::min(minY, y);
    maxY = std::max(maxY, y);
  }
  // A box 200 across and 300 along gets a margin of about 180 on all four sides.
  const double margin = kFaceMarginFraction * std::max(maxX - minX, maxY - minY);
  const auto corner = [&](double x, double y) {
    return Vec{centre.x + x * across.x + y * along.x, centre.y + x * across.y + y * along.y};
  };
  const Vec corners[4] = {corner(minX - margin, minY - margin), corner(maxX + margin, minY - margin),
                          corner(minX - margin, maxY + margin), corner(maxX + margin, maxY + margin)};
  // Must stay in the same order as corners, or the far points swap places and their triangles
  // cross.
  const int indices[4] = {kFarLeftUp, kFarRightUp, kFarLeftDown, kFarRightDown};
  for (int k = 0; k < 4; ++k) {
    put(mesh.livePoints, indices[k], corners[k]);
    put(mesh.basePoints, indices[k], corners[k]);
  }
}

}  // namespace velmora::mesh
