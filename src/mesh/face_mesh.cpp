/*
 * Turns a set of face landmarks into vertex arrays for drawing a warped picture. setLandmarks
 * fills both point copies, completeMeshPoints derives the last five points of an array, and a warp
 * then moves livePoints. emitMesh comes last: it limits the displacement, expands the points
 * through the triangle table and converts pixels to clip space and texture units. buildTriangles
 * and toPointList give the same points and triangles as pixel lists instead.
 */
#include "mesh/face_mesh.h"

#include <cstring>

#include "mesh/fold_guard.h"

namespace velmora::mesh {

namespace {

constexpr float kSpreadFactor = 500.0f;
constexpr float kAxisFactor = 2000.0f;

struct Vec2 {
  float x, y;
};

Vec2 pointAt(const float* points, int i) { return {points[2 * i], points[2 * i + 1]}; }

void setPoint(float* points, int i, float x, float y) {
  points[2 * i] = x;
  points[2 * i + 1] = y;
}

}  // namespace

void FaceMesh::init(int32_t frameWidth, int32_t frameHeight, bool mirrorX, bool mirrorY) {
  width = frameWidth;
  height = frameHeight;
  flipX = mirrorX;
  flipY = mirrorY;
}

// Points 95 to 99 keep their earlier values here, so both copies need completing again before the
// mesh is emitted.
void FaceMesh::setLandmarks(const float* landmarks) {
  std::memcpy(livePoints, landmarks, sizeof(float) * kLandmarkFloats);
  std::memcpy(basePoints, landmarks, sizeof(float) * kLandmarkFloats);
}

void completeMeshPoints(float* points, MeshCompletion variant) {
  const Vec2 p63 = pointAt(points, 63);
  const Vec2 p74 = pointAt(points, 74);
  const Vec2 c = {(p63.x + p74.x) / 2.0f, (p63.y + p74.y) / 2.0f};
  const bool reference = variant == MeshCompletion::Reference;
  const Vec2 a0 = pointAt(points, reference ? 68 : 87);
  const Vec2 a1 = pointAt(points, reference ? 69 : 91);
  const Vec2 a = {(a0.x + a1.x) / 2.0f, (a0.y + a1.y) / 2.0f};
  // U and P95 are formed in double precision from single-precision values, each rounded back
  // to single: P95 sees U as rounded.
  const Vec2 u = {static_cast<float>(static_cast<double>(a.x) - c.x),
                  static_cast<float>(static_cast<double>(a.y) - c.y)};
  // Point 95 lies on the other side of the centre from the axis. With c.y = 100 and u.y = 50, its
  // y is 0 for Reference and 75 for Frame; Frame's x mirrors point 9 at half its distance.
  if (reference) {
    setPoint(points, 95, static_cast<float>(c.x - 2.0 * u.x), static_cast<float>(c.y - 2.0 * u.y));
  } else {
    const Vec2 p9 = pointAt(points, 9);
    setPoint(points, 95, static_cast<float>(c.x - 0.5 * (static_cast<double>(p9.x) - c.x)),
             static_cast<float>(c.y - 0.5 * u.y));
  }
  const Vec2 p0 = pointAt(points, 0);
  const Vec2 p18 = pointAt(points, 18);
  // The far points scale with the face, not with the frame. For c = (100, 100), p0 = (60, 100) and
  // u = (0, 50), spread0 is (-19900, 100), point 96 is (-19900, -99900) and point 98 is (-19900,
  // 100100).
  const Vec2 spread0 = {c.x + kSpreadFactor * (p0.x - c.x), c.y + kSpreadFactor * (p0.y - c.y)};
  const Vec2 spread18 = {c.x + kSpreadFactor * (p18.x - c.x), c.y + kSpreadFactor * (p18.y - c.y)};
  setPoint(points, 96, spread0.x - kAxisFactor * u.x, spread0.y - kAxisFactor * u.y);
  setPoint(points, 97, spread18.x - kAxisFactor * u.x, spread18.y - kAxisFactor * u.y);
  setPoint(points, 98, spread0.x + kAxisFactor * u.x, spread0.y + kAxisFactor * u.y);
  setPoint(points, 99, spread18.x + kAxisFactor * u.x, spread18.y + kAxisFactor * u.y);
}

void FaceMesh::emitMesh() {
  drawnShare = faceWarpFoldFreeShare(basePoints, livePoints);
  // The live points stay as the warp left them; only what is drawn is taken back.
  const float* drawn = livePoints;
  float scaled[kMeshPointFloats];
  // At share 0, positions and texture coordinates come from the same points, so the picture is
  // drawn unwarped.
  if (drawnShare == 0.0f) {
    drawn = basePoints;
  } else if (drawnShare < 1.0f) {
    std::memcpy(scaled, livePoints, sizeof(scaled));
    scaleDisplacement(basePoints, scaled, kMeshPointCount, drawnShare);
    drawn = scaled;
  }
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    for (int v = 0; v < 3; ++v) {
      const int point = kFaceTriangles[k][v];
      // Triangles share no vertices: each takes six floats, so corner 1 of triangle 2 starts at
      // 14.
      const int out = 6 * k + 2 * v;
      positions[out] = drawn[2 * point];
      positions[out + 1] = drawn[2 * point + 1];
      texCoords[out] = basePoints[2 * point];
      texCoords[out + 1] = basePoints[2 * point + 1];
    }
  }
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  // Converts the pixel values in place. An unmoved point keeps position = 2 * texture coordinate -
  // 1 under either flip, so it draws where it reads: with w = 400, x = 100 gives -0.5 and 0.25, or
  // 0.5 and 0.75 when flipX is set.
  for (int i = 0; i < kMeshVertexCount; ++i) {
    float& x = positions[2 * i];
    float& y = positions[2 * i + 1];
    float& s = texCoords[2 * i];
    float& t = texCoords[2 * i + 1];
    if (flipX) {
      x = 1.0f - 2.0f * x / w;
      s = 1.0f - s / w;
    } else {
      x = 2.0f * x / w - 1.0f;
      s = s / w;
    }
    // Pixel rows count downwards but clip space and t count upwards, so y is inverted even without
    // flipY.
    y = 1.0f - 2.0f * y / h;
    t = 1.0f - t / h;
    if (flipY) {
      y = -y;
      t = 1.0f - t;
    }
  }
}

std::vector<MeshTriangle> buildTriangles(const PointList& points) {
  std::vector<MeshTriangle> triangles;
  triangles.reserve(kFaceTriangleCount);
  for (const auto& row : kFaceTriangles) {
    // The index is not bounds-checked, so a shorter list would be read past its end.
    const cv::Point2f& a = points[row[0]];
    const cv::Point2f& b = points[row[1]];
    const cv::Point2f& c = points[row[2]];
    triangles.push_back({a.x, a.y, b.x, b.y, c.x, c.y});
  }
  return triangles;
}

PointList toPointList(const float* points) {
  PointList list;
  list.reserve(kMeshPointCount);
  for (int i = 0; i < kMeshPointCount; ++i) {
    list.emplace_back(points[2 * i], points[2 * i + 1]);
  }
  return list;
}

}  // namespace velmora::mesh
