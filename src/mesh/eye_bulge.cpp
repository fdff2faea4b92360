#include "mesh/eye_bulge.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "mesh/face_triangles.h"

namespace velmora::mesh {

namespace {

struct EyeBulgePoints {
  int cornerA, cornerB;  // the centre is their midpoint
  int rim;               // the radius reaches this point
};
constexpr EyeBulgePoints kFirstEye = {42, 48, 45};
constexpr EyeBulgePoints kSecondEye = {54, 60, 51};
constexpr double kRadiusScale = 1.5;

// Midpoint in texture units, as the face mesh maps a point under the flips, and the radius in
// frame widths.
void eyeBulge(const float* p, const EyeBulgePoints& eye, float w, float h, bool flipX, bool flipY,
              float* centre, float* radius) {
  const float mx = ((p[2 * eye.cornerA] + p[2 * eye.cornerB]) / w) * 0.5f;
  const float my = ((p[2 * eye.cornerA + 1] + p[2 * eye.cornerB + 1]) / h) * 0.5f;
  const double dx = static_cast<double>(w * mx) - p[2 * eye.rim];
  const double dy = static_cast<double>(h * my) - p[2 * eye.rim + 1];
  *radius = static_cast<float>(kRadiusScale * std::sqrt(dx * dx + dy * dy) / w);
  centre[0] = flipX ? 1.0f - mx : mx;
  centre[1] = flipY ? my : 1.0f - my;
}

// Pixels of margin around a box: a pixel whose centre lies just outside a triangle's bounds can
// still take the triangle's coverage.
constexpr int kBoxMargin = 1;

}  // namespace

namespace {

// A mesh vertex: texture coordinate (s, t) and position (x, y).
struct MeshVertex {
  float s, t, x, y;
};

// Clips a convex polygon (n vertices, at most 7 after four clips of a triangle) to the side of
// one texture coordinate bound, interpolating the positions along.
int clipPolygon(const MeshVertex* in, int n, MeshVertex* out, bool alongS, float bound, bool keepBelow) {
  auto inside = [&](const MeshVertex& v) {
    const float value = alongS ? v.s : v.t;
    return keepBelow ? value <= bound : value >= bound;
  };
  int count = 0;
  for (int i = 0; i < n; ++i) {
    const MeshVertex& a = in[i];
    const MeshVertex& b = in[i + 1 < n ? i + 1 : 0];
    if (inside(a)) out[count++] = a;
    if (inside(a) != inside(b)) {
      const float va = alongS ? a.s : a.t, vb = alongS ? b.s : b.t;
      const float f = (bound - va) / (vb - va);
      out[count++] = {a.s + f * (b.s - a.s), a.t + f * (b.t - a.t), a.x + f * (b.x - a.x),
                      a.y + f * (b.y - a.y)};
    }
  }
  return count;
}

// Whether the box [s0, s1] x [t0, t1] lies wholly outside the triangle of texture coordinates t
// (three (s, t) pairs): beyond one of its edges. A flat triangle draws nothing and counts as outside.
bool boxOutsideTriangle(const float* t, float s0, float s1, float t0, float t1) {
  const float area = (t[2] - t[0]) * (t[5] - t[1]) - (t[4] - t[0]) * (t[3] - t[1]);
  if (area == 0.0f) return true;
  const float corners[4][2] = {{s0, t0}, {s1, t0}, {s0, t1}, {s1, t1}};
  for (int e = 0; e < 3; ++e) {
    const float* a = t + 2 * e;
    const float* b = t + 2 * ((e + 1) % 3);
    bool allOutside = true;
    for (const auto& q : corners) {
      const float side = (b[0] - a[0]) * (q[1] - a[1]) - (b[1] - a[1]) * (q[0] - a[0]);
      allOutside = allOutside && (area > 0.0f ? side < 0.0f : side > 0.0f);
    }
    if (allOutside) return true;
  }
  return false;
}

}  // namespace

void bulgeOutputBoxes(const BulgeMeshParams& params, int width, int height, PixelBox* boxes) {
  boxes[0] = boxes[1] = PixelBox{};
  if (!params.hasMesh || params.positions == nullptr || params.texCoords == nullptr || params.scale == 0.0f ||
      !(params.aspectRatio > 0.0f)) {
    return;
  }
  // A bulge moves texture coordinates within its radius of its centre, the vertical distance
  // counted aspectRatio times: inside this box of texture coordinates.
  struct Reach {
    bool active;
    float s0, s1, t0, t1;
    float x0, y0, x1, y1;  // clip space of what reads inside
  } reach[2];
  for (int eye = 0; eye < 2; ++eye) {
    const float radius = eye == 0 ? params.radius1 : params.radius2;
    const float* centre = eye == 0 ? params.center1 : params.center2;
    reach[eye] = {radius > 0.0f,
                  centre[0] - radius,
                  centre[0] + radius,
                  centre[1] - radius / params.aspectRatio,
                  centre[1] + radius / params.aspectRatio,
                  1.0f,
                  1.0f,
                  -1.0f,
                  -1.0f};
  }
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    const float* t = params.texCoords + 6 * k;
    const float* p = params.positions + 6 * k;
    const float sMin = std::min(std::min(t[0], t[2]), t[4]), sMax = std::max(std::max(t[0], t[2]), t[4]);
    const float tMin = std::min(std::min(t[1], t[3]), t[5]), tMax = std::max(std::max(t[1], t[3]), t[5]);
    for (Reach& r : reach) {
      if (!r.active || sMax < r.s0 || sMin > r.s1 || tMax < r.t0 || tMin > r.t1) continue;
      if (sMin >= r.s0 && sMax <= r.s1 && tMin >= r.t0 && tMax <= r.t1) {
        // Wholly inside: all of it is read.
        r.x0 = std::min(std::min(std::min(r.x0, p[0]), p[2]), p[4]);
        r.x1 = std::max(std::max(std::max(r.x1, p[0]), p[2]), p[4]);
        r.y0 = std::min(std::min(std::min(r.y0, p[1]), p[3]), p[5]);
        r.y1 = std::max(std::max(std::max(r.y1, p[1]), p[3]), p[5]);
        continue;
      }
      if (boxOutsideTriangle(t, r.s0, r.s1, r.t0, r.t1)) continue;
      // The part of the triangle whose texture coordinates fall in the box, and where it is drawn;
      // only the box's sides that cut the triangle clip it.
      MeshVertex a[8] = {{t[0], t[1], p[0], p[1]}, {t[2], t[3], p[2], p[3]}, {t[4], t[5], p[4], p[5]}};
      MeshVertex b[8];
      MeshVertex* in = a;
      MeshVertex* out = b;
      int n = 3;
      const struct {
        bool cuts, alongS;
        float bound;
        bool keepBelow;
      } sides[4] = {{sMin < r.s0, true, r.s0, false},
                    {sMax > r.s1, true, r.s1, true},
                    {tMin < r.t0, false, r.t0, false},
                    {tMax > r.t1, false, r.t1, true}};
      for (const auto& side : sides) {
        if (!side.cuts) continue;
        n = clipPolygon(in, n, out, side.alongS, side.bound, side.keepBelow);
        std::swap(in, out);
      }
      const MeshVertex* kept = in;
      for (int i = 0; i < n; ++i) {
        r.x0 = std::min(r.x0, kept[i].x);
        r.x1 = std::max(r.x1, kept[i].x);
        r.y0 = std::min(r.y0, kept[i].y);
        r.y1 = std::max(r.y1, kept[i].y);
      }
    }
  }
  auto pixel = [](float clip, int size, bool upper) {
    const float v = (std::clamp(clip, -1.0f, 1.0f) + 1.0f) * 0.5f * static_cast<float>(size);
    return upper ? std::min(size, static_cast<int>(std::ceil(v)) + kBoxMargin)
                 : std::max(0, static_cast<int>(std::floor(v)) - kBoxMargin);
  };
  for (int eye = 0; eye < 2; ++eye) {
    const Reach& r = reach[eye];
    if (!(r.x1 > r.x0 && r.y1 > r.y0)) continue;
    boxes[eye] = {pixel(r.x0, width, false), pixel(r.y0, height, false), pixel(r.x1, width, true),
                  pixel(r.y1, height, true)};
  }
}

void computeEyeBulge(const float* landmarks, int width, int height, BulgeMeshParams& params, bool flipX,
                     bool flipY) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  eyeBulge(landmarks, kFirstEye, w, h, flipX, flipY, params.center1, &params.radius1);
  eyeBulge(landmarks, kSecondEye, w, h, flipX, flipY, params.center2, &params.radius2);
  params.aspectRatio = static_cast<float>(static_cast<double>(height) / width);
}

}  // namespace velmora::mesh
