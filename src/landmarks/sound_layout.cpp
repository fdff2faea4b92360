#include "landmarks/sound_layout.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "mesh/face_mesh.h"
#include "mesh/face_triangles.h"

namespace velmora::landmarks {
namespace {

using mesh::kFaceTriangleCount;
using mesh::kFaceTriangles;

constexpr int kFirstDerived = 95;  // 95..99 come from the completion, not from the adapter
constexpr int kFirstFarCorner = 96;
constexpr int kReversedRow = 169;  // wound against the other rows of the table
// What the mending aims for: twice the least height, so that small warps keep the mesh sound.
constexpr double kTargetHeight = 2 * kMinTriangleHeight;
constexpr int kMaxRounds = 200;
// The most a point may move, as a share of the eye distance, before the face counts as unfollowable.
constexpr double kMaxMove = 0.15;

constexpr mesh::MeshCompletion kCompletions[2] = {mesh::MeshCompletion::Reference,
                                                  mesh::MeshCompletion::Frame};

struct Vec {
  double x, y;
};

using Completed = std::array<float, mesh::kMeshPointFloats>;

Completed completed(const Points95& points, mesh::MeshCompletion variant) {
  Completed p{};
  for (int i = 0; i < kLandmarkFloats; ++i) p[i] = static_cast<float>(points[i]);
  mesh::completeMeshPoints(p.data(), variant);
  return p;
}

Vec at(const Completed& p, int i) { return {p[2 * i], p[2 * i + 1]}; }
double cross(Vec o, Vec a, Vec b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }
double length2(Vec a, Vec b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

// The sign of a row's area in a layout that tiles the plane, or 0 when the far corners span no
// quadrilateral.
double quadSign(const Completed& p) {
  const double twice = cross(at(p, 96), at(p, 97), at(p, 99)) + cross(at(p, 96), at(p, 99), at(p, 98));
  return twice > 0 ? -1.0 : twice < 0 ? 1.0 : 0.0;
}

// How far a row is from its least height: twice its area, the right way up, less what the least
// height needs (negative: too flat or turned over). A row with a far corner is measured by the
// sine of the turn at its face corners.
double slack(const Completed& p, int row, double sign, double height) {
  const int32_t* t = kFaceTriangles[row];
  const Vec a = at(p, t[0]), b = at(p, t[1]), c = at(p, t[2]);
  const double twice = sign * (row == kReversedRow ? -1.0 : 1.0) * cross(a, b, c);
  const Vec v[3] = {a, b, c};
  int far = 0;
  for (int k = 0; k < 3; ++k) far += t[k] >= kFirstFarCorner;
  if (far == 0) {
    return twice - height * std::max({length2(a, b), length2(b, c), length2(c, a)});
  }
  if (far == 2) return twice;  // a face corner against a far edge: only its way up counts
  // One far corner: the face edge times the longer edge to the far corner (squared lengths here).
  double face = 0, toFar = 0;
  for (int k = 0; k < 3; ++k) {
    const int n = (k + 1) % 3;
    const bool touchesFar = t[k] >= kFirstFarCorner || t[n] >= kFirstFarCorner;
    if (touchesFar) {
      toFar = std::max(toFar, length2(v[k], v[n]));
    } else {
      face = length2(v[k], v[n]);
    }
  }
  return twice - height * std::sqrt(face * toFar);
}

// One round of moves: every row short of `height` has the corners the adapter owns moved along
// the gradient of its area until, to first order, it has enough (the completion is brought up to
// date once per round). Returns whether any row was short.
bool mendRound(Points95& points, double height) {
  bool moved = false;
  for (mesh::MeshCompletion variant : kCompletions) {
    Completed q = completed(points, variant);
    const double sign = quadSign(q);
    if (sign == 0) return true;
    for (int row = 0; row < kFaceTriangleCount; ++row) {
      const double s = slack(q, row, sign, height);
      if (s >= 0) continue;
      const int32_t* t = kFaceTriangles[row];
      const double rowSign = sign * (row == kReversedRow ? -1.0 : 1.0);
      Vec gradient[3];
      double norm = 0;
      for (int k = 0; k < 3; ++k) {
        const Vec b = at(q, t[(k + 1) % 3]), c = at(q, t[(k + 2) % 3]);
        gradient[k] = {rowSign * (b.y - c.y), rowSign * (c.x - b.x)};
        if (t[k] < kFirstDerived) norm += gradient[k].x * gradient[k].x + gradient[k].y * gradient[k].y;
      }
      if (norm == 0) continue;
      const double step = -s / norm;
      for (int k = 0; k < 3; ++k) {
        if (t[k] >= kFirstDerived) continue;
        for (int axis = 0; axis < 2; ++axis) {
          points[2 * t[k] + axis] += step * (axis == 0 ? gradient[k].x : gradient[k].y);
          q[2 * t[k] + axis] = static_cast<float>(points[2 * t[k] + axis]);
        }
      }
      moved = true;
    }
  }
  return moved;
}

bool soundWithHeight(const Points95& points, double height) {
  for (mesh::MeshCompletion variant : kCompletions) {
    const Completed p = completed(points, variant);
    for (float v : p) {
      if (!std::isfinite(v)) return false;
    }
    const double sign = quadSign(p);
    if (sign == 0) return false;
    for (int row = 0; row < kFaceTriangleCount; ++row) {
      if (!(slack(p, row, sign, height) >= 0)) return false;
    }
  }
  return true;
}

}  // namespace

double faceSize(const Points95& points) {
  const auto mean = [&points](int first, int last, int axis) {
    double sum = 0;
    for (int i = first; i <= last; ++i) sum += points[2 * i + axis];
    return sum / (last - first + 1);
  };
  const double lx = mean(39, 50, 0), ly = mean(39, 50, 1);
  const double rx = mean(51, 62, 0), ry = mean(51, 62, 1);
  const double mx = mean(87, 94, 0), my = mean(87, 94, 1);
  return std::max(std::hypot(rx - lx, ry - ly), std::hypot(mx - (lx + rx) / 2, my - (ly + ry) / 2));
}

bool layoutIsSound(const Points95& points) { return soundWithHeight(points, kMinTriangleHeight); }

bool mendLayout(Points95& points, double faceSize) {
  if (soundWithHeight(points, kMinTriangleHeight)) return true;
  const Points95 delivered = points;
  const auto largestMove = [&] {
    double largest = 0;
    for (int i = 0; i < kLandmarkCount; ++i) {
      largest = std::max(
          largest, std::hypot(points[2 * i] - delivered[2 * i], points[2 * i + 1] - delivered[2 * i + 1]));
    }
    return largest;
  };
  // Points that have had to move past the limit are taken as no face, without more rounds.
  bool withinReach = true;
  for (int round = 0; round < kMaxRounds && withinReach && mendRound(points, kTargetHeight); ++round) {
    withinReach = !(largestMove() > kMaxMove * faceSize);
  }
  if (!withinReach || largestMove() > kMaxMove * faceSize || !soundWithHeight(points, kMinTriangleHeight)) {
    points = delivered;
    return false;
  }
  return true;
}

}  // namespace velmora::landmarks
