#include "mesh/fold_guard.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "mesh/face_triangles.h"

namespace velmora::mesh {

namespace {

// Twice a triangle's area below this share of its longest edge squared is flat: neither way up.
constexpr double kFlatness = 1e-6;
// The base's own folds take the whole warp away when they cover this share of the measured area.
constexpr double kFoldedAreaLimit = 0.02;

struct Vec {
  double x, y;
};

double cross(Vec a, Vec b) { return a.x * b.y - a.y * b.x; }

Vec pointOf(const float* points, int i) { return {points[2 * i], points[2 * i + 1]}; }

Vec minus(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }

double length2(Vec v) { return v.x * v.x + v.y * v.y; }

// The first s in (0, 1] at which a + b s + c s^2 turns negative, or 2 when it does not.
double firstNegative(double a, double b, double c) {
  constexpr double kNone = 2.0;
  const double scale = std::max({std::fabs(a), std::fabs(b), std::fabs(c)});
  if (scale == 0.0) return kNone;
  double roots[2];
  int count = 0;
  if (std::fabs(c) <= 1e-12 * scale) {
    if (b != 0.0) roots[count++] = -a / b;
  } else {
    const double disc = b * b - 4.0 * a * c;
    if (disc < 0.0) return kNone;
    const double q = -0.5 * (b + std::copysign(std::sqrt(disc), b));
    roots[count++] = q / c;
    if (q != 0.0) roots[count++] = a / q;
  }
  double first = kNone;
  for (int i = 0; i < count; ++i) {
    const double s = roots[i];
    // Only where the area goes down through zero; a touching double root turns nothing over.
    if (s >= 0.0 && s <= 1.0 && b + 2.0 * c * s < 0.0) first = std::min(first, s);
  }
  return first;
}

// Folds shallower than these, in pixels of the landmark frame, cannot be seen: a quarter pixel in
// the face; one pixel in the far triangles, thousands of pixels long and thin, where a small turn
// of the outline's end turns one over along a sliver that tapers away from the face.
constexpr float kFaceFoldTolerance = 0.25f;
constexpr float kFrameFoldTolerance = 1.0f;

// Rows of kFaceTriangles wound against the others: in a flat layout their area has the other sign.
constexpr int kReversedFaceRow = 169;

// The face rows: those that do not reach the far corners 96..99.
std::array<uint8_t, kFaceTriangleCount> faceRows() {
  std::array<uint8_t, kFaceTriangleCount> rows{};
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    rows[k] = kFaceTriangles[k][0] < 96 && kFaceTriangles[k][1] < 96 && kFaceTriangles[k][2] < 96;
  }
  return rows;
}

// In a face layout that tiles the plane, the rows' area has the sign opposite to that of the
// far quadrilateral 96, 97, 99, 98 (x right, y down) and row 169 the same sign.
std::array<int8_t, kFaceTriangleCount> faceRowOrientation(double quadSign) {
  std::array<int8_t, kFaceTriangleCount> orientation{};
  const int8_t usual = quadSign > 0 ? -1 : 1;
  orientation.fill(usual);
  orientation[kReversedFaceRow] = static_cast<int8_t>(-usual);
  return orientation;
}

}  // namespace

float foldFreeShare(const TriangleWarp& warp) {
  bool moves = false;
  for (int k = 0; k < warp.triangleCount && !moves; ++k) {
    for (int v = 0; v < 3; ++v) {
      const int i = warp.triangles[k][v];
      moves = moves || warp.live[2 * i] != warp.base[2 * i] || warp.live[2 * i + 1] != warp.base[2 * i + 1];
    }
  }
  if (!moves) return 1.0f;  // nothing to take back, whatever the points are
  double first = 2.0;
  double folded = 0.0;
  double area = 0.0;
  for (int k = 0; k < warp.triangleCount; ++k) {
    const int32_t* row = warp.triangles[k];
    const Vec a = pointOf(warp.base, row[0]);
    const Vec b = pointOf(warp.base, row[1]);
    const Vec c = pointOf(warp.base, row[2]);
    const Vec da = minus(pointOf(warp.live, row[0]), a);
    const Vec db = minus(pointOf(warp.live, row[1]), b);
    const Vec dc = minus(pointOf(warp.live, row[2]), c);
    const Vec e1 = minus(b, a);
    const Vec e2 = minus(c, a);
    const Vec f1 = minus(db, da);
    const Vec f2 = minus(dc, da);
    const double sign = warp.orientation != nullptr ? warp.orientation[k] : 1.0;
    // Twice the signed area at share s: a0 + a1 s + a2 s^2, the right way up when positive.
    const double a0 = sign * cross(e1, e2);
    const double a1 = sign * (cross(e1, f2) + cross(f1, e2));
    const double a2 = sign * cross(f1, f2);
    if (!std::isfinite(a0) || !std::isfinite(a1) || !std::isfinite(a2)) return 0.0f;
    const double longest = std::max({length2(e1), length2(e2), length2(minus(c, b))});
    const bool measured = warp.measured == nullptr || warp.measured[k] != 0;
    if (measured) area += std::fabs(a0);
    // Twice the area of a triangle turned over by the tolerance: its lowest corner that far
    // beyond the longest edge.
    const double allowance =
        2.0 * (measured ? warp.foldTolerance : warp.frameFoldTolerance) * std::sqrt(longest);
    if (a0 < -allowance && std::fabs(a0) > kFlatness * longest) {
      if (measured) folded -= a0;
      continue;  // turned over as delivered: no share of the warp draws it right
    }
    first = std::min(first, firstNegative(a0 + allowance, a1, a2));
  }
  if (!(area > 0.0) || !std::isfinite(area)) return 0.0f;
  const double input = std::max(0.0, 1.0 - folded / (kFoldedAreaLimit * area));
  // Halfway between the first fold and half of it at deep folds, all of it at the first fold
  // itself: continuous, and the triangle that folds first keeps some of its area.
  const double warpShare = first > 1.0 ? 1.0 : first * (1.0 + first) / 2.0;
  return static_cast<float>(input * warpShare);
}

void scaleDisplacement(const float* base, float* live, int pointCount, float share) {
  for (int i = 0; i < 2 * pointCount; ++i) live[i] = base[i] + share * (live[i] - base[i]);
}

float faceWarpFoldFreeShare(const float* basePoints, const float* livePoints) {
  const Vec p96 = pointOf(basePoints, 96), p97 = pointOf(basePoints, 97);
  const Vec p98 = pointOf(basePoints, 98), p99 = pointOf(basePoints, 99);
  // The far quadrilateral must be convex, each of its corners turning the same way.
  const double turns[4] = {cross(minus(p97, p96), minus(p99, p97)), cross(minus(p99, p97), minus(p98, p99)),
                           cross(minus(p98, p99), minus(p96, p98)), cross(minus(p96, p98), minus(p97, p96))};
  const bool positive = turns[0] > 0.0;
  for (double turn : turns) {
    if (!(turn != 0.0 && (turn > 0.0) == positive)) return 0.0f;
  }
  const std::array<int8_t, kFaceTriangleCount> orientation = faceRowOrientation(turns[0]);
  TriangleWarp warp;
  warp.base = basePoints;
  warp.live = livePoints;
  warp.triangles = kFaceTriangles;
  warp.triangleCount = kFaceTriangleCount;
  warp.orientation = orientation.data();
  const std::array<uint8_t, kFaceTriangleCount> measured = faceRows();
  warp.measured = measured.data();
  warp.foldTolerance = kFaceFoldTolerance;
  warp.frameFoldTolerance = kFrameFoldTolerance;
  return foldFreeShare(warp);
}

}  // namespace velmora::mesh
