// The face-mesh adapter: the engine's 95 points from the 468-point mesh of the common mobile face
// tracker. Contours are taken from the mesh's own points, resampled by arc length where the
// counts differ.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <initializer_list>
#include <vector>

#include "landmarks/feature_openings.h"
#include "landmarks/point_checks.h"
#include "landmarks/sound_layout.h"
#include "velmora/landmarks.h"

namespace velmora {
namespace {

constexpr int kMeshPoints = 468;
// How far inside the mesh's outer boundary an outline point may lie, as a share of the eye
// distance, before the boundary is taken as the face's edge.
constexpr double kSilhouetteMargin = 0.05;

// Mesh points. "Image-left" is the eye with corners 33 and 133 (the subject's right eye on an
// unmirrored picture).
constexpr int kChin = 152;
// Silhouette from the image-left temple (at eye height) down to the chin, and from the chin up
// to the image-right temple.
constexpr std::initializer_list<int> kOutlineLeft = {127, 234, 93,  132, 58,  172,
                                                     136, 150, 149, 176, 148, kChin};
constexpr std::initializer_list<int> kOutlineRight = {kChin, 377, 400, 378, 379, 365,
                                                      397,   288, 361, 323, 454, 356};
// Brows, upper and lower edge, each from the brow's outer end inwards.
constexpr std::initializer_list<int> kLeftBrowUpper = {70, 63, 105, 66, 107};
constexpr std::initializer_list<int> kLeftBrowLower = {46, 53, 52, 65, 55};
constexpr std::initializer_list<int> kRightBrowUpper = {300, 293, 334, 296, 336};
constexpr std::initializer_list<int> kRightBrowLower = {276, 283, 282, 295, 285};
// Lids, corner to corner: the image-left eye from its outer corner 33, the image-right eye from its
// inner corner 362.
constexpr std::initializer_list<int> kLeftUpperLid = {33, 246, 161, 160, 159, 158, 157, 173, 133};
constexpr std::initializer_list<int> kLeftLowerLid = {33, 7, 163, 144, 145, 153, 154, 155, 133};
constexpr std::initializer_list<int> kRightUpperLid = {362, 398, 384, 385, 386, 387, 388, 466, 263};
constexpr std::initializer_list<int> kRightLowerLid = {362, 382, 381, 380, 374, 373, 390, 249, 263};
// Engine points 63..74 (nose outline), 75..86 (outer lip ring), 87..94 (inner lip ring): mesh
// points that sit where the engine's layout puts them, each pair mirror images in the mesh.
constexpr int kNose[12] = {193, 196, 51, 115, 75, 20, 250, 305, 344, 281, 419, 417};
constexpr int kOuterLip[12] = {61, 39, 37, 0, 267, 269, 291, 321, 314, 17, 84, 91};
constexpr int kInnerLip[8] = {78, 82, 13, 312, 308, 317, 14, 87};
constexpr int kLeftEyeCorners[2] = {33, 133};
constexpr int kRightEyeCorners[2] = {263, 362};
constexpr int kOuterLipCorners[2] = {61, 291};
constexpr int kInnerLipMiddle[2] = {13, 14};
// Brow ends: the mesh points of the upper and the lower edge between which each end lies.
constexpr int kLeftBrowOuterEnd[2] = {70, 46};
constexpr int kLeftBrowInnerEnd[2] = {107, 55};
constexpr int kRightBrowInnerEnd[2] = {336, 285};
constexpr int kRightBrowOuterEnd[2] = {300, 276};

using Out = landmarks::Points95;

struct Point {
  double x;
  double y;
};

struct Mesh {
  const float* xy;
  double acrossX = 1.0, acrossY = 0.0, downX = 0.0, downY = 1.0;
  double eyeDistance = 0.0;

  explicit Mesh(const float* points) : xy(points) {
    const double lx = (x(kLeftEyeCorners[0]) + x(kLeftEyeCorners[1])) / 2;
    const double ly = (y(kLeftEyeCorners[0]) + y(kLeftEyeCorners[1])) / 2;
    const double rx = (x(kRightEyeCorners[0]) + x(kRightEyeCorners[1])) / 2;
    const double ry = (y(kRightEyeCorners[0]) + y(kRightEyeCorners[1])) / 2;
    const double d = std::hypot(rx - lx, ry - ly);
    eyeDistance = d;
    if (d > 0) {
      acrossX = (rx - lx) / d;
      acrossY = (ry - ly) / d;
    }
    downX = -acrossY;
    downY = acrossX;
  }

  double x(int i) const { return xy[2 * i]; }
  double y(int i) const { return xy[2 * i + 1]; }
  double distance(int a, int b) const { return std::hypot(x(a) - x(b), y(a) - y(b)); }
  landmarks::DownDirection downDirection() const { return {downX, downY}; }
};

void set(Out& out, int i, Point p) {
  out[2 * i] = p.x;
  out[2 * i + 1] = p.y;
}

void copy(const Mesh& m, Out& out, int engine, int source) { set(out, engine, {m.x(source), m.y(source)}); }

// The point a share `fraction` (0..1) of the way along the polyline through the mesh points
// `line`, measured by length.
Point along(const Mesh& m, std::initializer_list<int> line, double fraction) {
  const int* p = line.begin();
  const int n = static_cast<int>(line.size());
  double total = 0;
  for (int i = 1; i < n; ++i) total += m.distance(p[i - 1], p[i]);
  double remaining = fraction * total;
  for (int i = 1; i < n; ++i) {
    const double length = m.distance(p[i - 1], p[i]);
    if (remaining <= length && length > 0) {
      const double t = remaining / length;
      return {m.x(p[i - 1]) + (m.x(p[i]) - m.x(p[i - 1])) * t,
              m.y(p[i - 1]) + (m.y(p[i]) - m.y(p[i - 1])) * t};
    }
    remaining -= length;
  }
  return {m.x(p[n - 1]), m.y(p[n - 1])};
}

Point midpoint(const Mesh& m, const int (&ab)[2]) {
  return {(m.x(ab[0]) + m.x(ab[1])) / 2, (m.y(ab[0]) + m.y(ab[1])) / 2};
}

// 0..9 along the image-left half of the silhouette, 9..18 along the image-right half.
void outline(const Mesh& m, Out& out) {
  for (int k = 0; k <= 9; ++k) {
    set(out, k, along(m, kOutlineLeft, k / 9.0));
    set(out, 9 + k, along(m, kOutlineRight, k / 9.0));
  }
}

// The convex hull of the mesh's 468 points in the face's frame (across, down), counter-clockwise.
std::vector<Point> hullInFaceFrame(const Mesh& m) {
  std::vector<Point> p(kMeshPoints);
  for (int i = 0; i < kMeshPoints; ++i) {
    p[i] = {m.x(i) * m.acrossX + m.y(i) * m.acrossY, m.x(i) * m.downX + m.y(i) * m.downY};
  }
  std::sort(p.begin(), p.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  const auto turn = [](Point o, Point a, Point b) {
    return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
  };
  std::vector<Point> hull(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && turn(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
    hull[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, lower = k + 1; i > 0; --i) {
    while (k >= lower && turn(hull[k - 2], hull[k - 1], p[i - 1]) <= 0) --k;
    hull[k++] = p[i - 1];
  }
  hull.resize(k - 1);
  return hull;
}

// On a face turned away, the tracker's outline of the far side lies behind the cheek, the eye and
// the nose; the face's edge seen in the picture is the mesh's own outer boundary. Each outline
// point deeper inside that boundary than the margin (measured across the face, on its own side)
// is moved out to the margin's depth, so that a face that is not turned keeps its outline.
void visibleSilhouette(const Mesh& m, Out& out) {
  const std::vector<Point> hull = hullInFaceFrame(m);
  const double margin = kSilhouetteMargin * m.eyeDistance;
  for (int k = 0; k <= 18; ++k) {
    if (k == 9) continue;  // the chin, on the boundary's lowest part
    const double across = out[2 * k] * m.acrossX + out[2 * k + 1] * m.acrossY;
    const double down = out[2 * k] * m.downX + out[2 * k + 1] * m.downY;
    // Where the boundary crosses this point's height on its side of the face.
    bool found = false;
    double edge = across;
    for (std::size_t i = 0; i < hull.size(); ++i) {
      const Point a = hull[i];
      const Point b = hull[(i + 1) % hull.size()];
      if ((a.y - down) * (b.y - down) > 0 || a.y == b.y) continue;
      const double x = a.x + (b.x - a.x) * (down - a.y) / (b.y - a.y);
      if (!found || (k < 9 ? x < edge : x > edge)) edge = x;
      found = true;
    }
    if (!found) continue;
    const double depth = k < 9 ? across - edge : edge - across;
    if (depth <= margin) continue;
    const double move = (depth - margin) * (k < 9 ? -1 : 1);
    out[2 * k] += move * m.acrossX;
    out[2 * k + 1] += move * m.acrossY;
  }
}

// The image-left brow ring runs from its outer end along the upper edge inwards and back along
// the lower edge; the image-right ring from its inner end outwards and back. Ends lie between the
// two edges' ends; each lower point sits under the upper point at the same share of the way.
void brows(const Mesh& m, Out& out) {
  set(out, 19, midpoint(m, kLeftBrowOuterEnd));
  set(out, 24, midpoint(m, kLeftBrowInnerEnd));
  set(out, 29, midpoint(m, kRightBrowInnerEnd));
  set(out, 34, midpoint(m, kRightBrowOuterEnd));
  for (int k = 1; k <= 4; ++k) {
    const double share = k / 5.0;
    set(out, 19 + k, along(m, kLeftBrowUpper, share));
    set(out, 29 - k, along(m, kLeftBrowLower, share));
    // The image-right edges are listed from the outer end; this ring starts at the inner end.
    set(out, 29 + k, along(m, kRightBrowUpper, 1 - share));
    set(out, 39 - k, along(m, kRightBrowLower, 1 - share));
  }
}

// An eye ring of 12 from the lids: corner, five along the upper lid, the other corner, five back
// along the lower lid, each lower point facing its upper partner.
void eye(const Mesh& m, Out& out, std::initializer_list<int> upper, std::initializer_list<int> lower,
         int first, const int (&corners)[2]) {
  copy(m, out, first, *upper.begin());
  copy(m, out, first + 6, *(upper.end() - 1));
  for (int k = 1; k <= 5; ++k) {
    set(out, first + k, along(m, upper, k / 6.0));
    set(out, first + 12 - k, along(m, lower, k / 6.0));
  }
  landmarks::openEye(m.downDirection(), out, first, m.distance(corners[0], corners[1]));
}

void noseAndLips(const Mesh& m, Out& out) {
  for (int k = 0; k < 12; ++k) copy(m, out, 63 + k, kNose[k]);
  for (int k = 0; k < 12; ++k) copy(m, out, 75 + k, kOuterLip[k]);
  for (int k = 0; k < 8; ++k) copy(m, out, 87 + k, kInnerLip[k]);
  landmarks::openMouth(m.downDirection(), out, m.distance(kOuterLipCorners[0], kOuterLipCorners[1]),
                       (m.x(kInnerLipMiddle[0]) + m.x(kInnerLipMiddle[1])) / 2,
                       (m.y(kInnerLipMiddle[0]) + m.y(kInnerLipMiddle[1])) / 2);
}

}  // namespace

Status landmarksFromMesh(const float* xy, std::size_t floatCount, Landmarks& out) {
  if (xy == nullptr ||
      (floatCount != static_cast<std::size_t>(kMeshLandmarks468Floats) &&
       floatCount != static_cast<std::size_t>(kMeshLandmarks478Floats)) ||
      !landmarks::allFinite(xy, 2 * kMeshPoints)) {
    return Status::kInvalidInput;
  }
  const Mesh m(xy);
  Out result{};
  outline(m, result);
  visibleSilhouette(m, result);
  brows(m, result);
  eye(m, result, kLeftUpperLid, kLeftLowerLid, 39, kLeftEyeCorners);
  eye(m, result, kRightUpperLid, kRightLowerLid, 51, kRightEyeCorners);
  noseAndLips(m, result);
  if (!landmarks::mendLayout(result, landmarks::faceSize(result))) return Status::kNoFace;
  for (int i = 0; i < kLandmarkFloats; ++i) out[i] = static_cast<float>(result[i]);
  return Status::kOk;
}

}  // namespace velmora
