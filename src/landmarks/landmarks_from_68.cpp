// The 68-point adapter, computed in double precision and rounded to floats once.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <vector>

#include "landmarks/feature_openings.h"
#include "landmarks/point_checks.h"
#include "landmarks/sound_layout.h"
#include "velmora/landmarks.h"

namespace velmora {
namespace {

constexpr int kSourcePoints = 68;

// Brow thickness as a fraction of the distance between the eye centres, at most half the gap
// between the brow and the upper lid.
constexpr double kBrowThickness = 0.09;
constexpr double kBrowMaxGapShare = 0.5;
constexpr double kMinBrowThickness = 0.02;
// The nose root lies this far from the inner eye corners towards the inner brow ends.
constexpr double kNoseRootRise = 0.4;
// Half-widths of the nose outline as fractions of half the nose base width.
constexpr double kNoseRootHalfWidth = 0.45;
constexpr double kNoseBridgeHalfWidth = 0.5;
constexpr double kNoseLowerBridgeHalfWidth = 0.6;
constexpr double kNoseWingOutset = 0.3;
// The wing sits this share of the way from the lower bridge down to the nose base.
constexpr double kNoseWingRise = 0.65;
constexpr double kMinNoseHalfBase = 0.05;
constexpr double kNoseBaseDrop = 0.1;
using Out = landmarks::Points95;

struct Point {
  double x;
  double y;
};

// The 68 source points with a face frame: "across" runs from the image-left eye to the
// image-right eye, "down" from the eyes towards the mouth.
struct Face {
  std::array<double, kSourcePoints> x{};
  std::array<double, kSourcePoints> y{};
  double acrossX = 1.0, acrossY = 0.0, downX = 0.0, downY = 1.0;
  double eyeDistance = 1.0;

  explicit Face(const float* xy) {
    for (int i = 0; i < kSourcePoints; ++i) {
      x[i] = xy[2 * i];
      y[i] = xy[2 * i + 1];
    }
    const double lx = mean(36, 41, x), ly = mean(36, 41, y);
    const double rx = mean(42, 47, x), ry = mean(42, 47, y);
    const double d = std::hypot(rx - lx, ry - ly);
    eyeDistance = d > 0 ? d : 1.0;
    acrossX = d > 0 ? (rx - lx) / d : 1.0;
    acrossY = d > 0 ? (ry - ly) / d : 0.0;
    downX = -acrossY;
    downY = acrossX;
  }

  static double mean(int first, int last, const std::array<double, kSourcePoints>& v) {
    double s = 0;
    for (int i = first; i <= last; ++i) s += v[i];
    return s / (last - first + 1);
  }

  double across(int i) const { return x[i] * acrossX + y[i] * acrossY; }
  double down(int i) const { return x[i] * downX + y[i] * downY; }
  double distance(int a, int b) const { return std::hypot(x[a] - x[b], y[a] - y[b]); }
  landmarks::DownDirection downDirection() const { return {downX, downY}; }
};

void set(Out& out, int i, double x, double y) {
  out[2 * i] = x;
  out[2 * i + 1] = y;
}

void copy(const Face& f, Out& out, int engine, int source) { set(out, engine, f.x[source], f.y[source]); }

double catmullRom(const double (&p)[4], double t) {
  const double t2 = t * t;
  const double t3 = t2 * t;
  return 0.5 * (2 * p[1] + (p[2] - p[0]) * t + (2 * p[0] - 5 * p[1] + 4 * p[2] - p[3]) * t2 +
                (3 * p[1] - p[0] - 3 * p[2] + p[3]) * t3);
}

// Point on the Catmull-Rom curve through source points idx[0..n-1] at parameter s in 0..n-1; the
// ends continue straight.
Point curve(const Face& f, const std::vector<int>& idx, double s) {
  const int n = static_cast<int>(idx.size());
  const int seg = std::min(static_cast<int>(std::floor(s)), n - 2);
  const double t = s - seg;
  double px[4];
  double py[4];
  for (int k = 0; k < 4; ++k) {
    const int j = seg - 1 + k;
    if (j < 0) {
      px[k] = 2 * f.x[idx[0]] - f.x[idx[1]];
      py[k] = 2 * f.y[idx[0]] - f.y[idx[1]];
    } else if (j >= n) {
      px[k] = 2 * f.x[idx[n - 1]] - f.x[idx[n - 2]];
      py[k] = 2 * f.y[idx[n - 1]] - f.y[idx[n - 2]];
    } else {
      px[k] = f.x[idx[j]];
      py[k] = f.y[idx[j]];
    }
  }
  return {catmullRom(px, t), catmullRom(py, t)};
}

std::vector<int> range(int first, int last) {
  const int step = first <= last ? 1 : -1;
  std::vector<int> r(static_cast<std::size_t>(std::abs(last - first) + 1));
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = first + static_cast<int>(i) * step;
  return r;
}

// 19 outline points from the 17 jaw points; the chin stays the middle point.
void outline(const Face& f, Out& out) {
  const std::vector<int> jaw = range(0, 16);
  for (int k = 0; k <= 18; ++k) {
    const Point p = curve(f, jaw, 16.0 * k / 18.0);
    set(out, k, p.x, p.y);
  }
}

// A brow ring: the upper edge follows the 68-point brow line, the lower edge comes back below it,
// thickest in the middle, as thick as the gap to the upper lid allows.
void brow(const Face& f, Out& out, const std::vector<int>& line, int firstUpper, int firstLower,
          int sourceMiddle, double lidDown) {
  const double gap = std::max(lidDown - f.down(sourceMiddle), 0.0);
  double thickness = std::min(kBrowThickness * f.eyeDistance, kBrowMaxGapShare * gap);
  thickness = std::max(thickness, kMinBrowThickness * f.eyeDistance);
  const double last = static_cast<double>(line.size() - 1);
  for (int k = 0; k <= 5; ++k) {
    const Point p = curve(f, line, last * k / 5.0);
    set(out, firstUpper + k, p.x, p.y);
  }
  for (int j = 0; j < 4; ++j) {
    const double t = (4 - j) / 5.0;
    const Point p = curve(f, line, last * t);
    const double drop = thickness * 4 * t * (1 - t);
    set(out, firstLower + j, p.x + drop * f.downX, p.y + drop * f.downY);
  }
}

void brows(const Face& f, Out& out) {
  brow(f, out, range(17, 21), 19, 25, 19, (f.down(37) + f.down(38)) / 2);
  brow(f, out, range(22, 26), 29, 35, 24, (f.down(43) + f.down(44)) / 2);
}

// An eye ring of 12: corner, five along the upper lid, corner, five back along the lower lid; the
// 68-point lid points fall on every second ring point.
void eye(const Face& f, Out& out, const std::vector<int>& upper, const std::vector<int>& lower, int first) {
  copy(f, out, first, upper[0]);
  copy(f, out, first + 6, upper[3]);
  for (int k = 1; k <= 5; ++k) {
    const Point u = curve(f, upper, 0.5 * k);
    set(out, first + k, u.x, u.y);
    const Point l = curve(f, lower, 0.5 * k);
    set(out, first + 6 + k, l.x, l.y);
  }
  landmarks::openEye(f.downDirection(), out, first, f.distance(upper[0], upper[3]));
}

void eyes(const Face& f, Out& out) {
  eye(f, out, {36, 37, 38, 39}, {39, 40, 41, 36}, 39);
  eye(f, out, {42, 43, 44, 45}, {45, 46, 47, 42}, 51);
}

void setInFrame(const Face& f, Out& out, int i, double across, double down) {
  set(out, i, across * f.acrossX + down * f.downX, across * f.acrossY + down * f.downY);
}

// The nose outline 63..74, placed by the face's proportions; symmetric pairs (63, 74) .. (68, 69).
void nose(const Face& f, Out& out) {
  const double halfBase =
      std::max(std::fabs(f.across(35) - f.across(31)) / 2, kMinNoseHalfBase * f.eyeDistance);
  const double cornerDown = (f.down(39) + f.down(42)) / 2;
  const double browDown = (f.down(21) + f.down(22)) / 2;
  const double rootDown = cornerDown + kNoseRootRise * (browDown - cornerDown);
  const double wingDown = f.down(29) + kNoseWingRise * (f.down(31) + f.down(35) - 2 * f.down(29)) / 2;
  const double sides[3][3] = {
      {f.across(27), rootDown, kNoseRootHalfWidth},
      {f.across(28), f.down(28), kNoseBridgeHalfWidth},
      {f.across(29), f.down(29), kNoseLowerBridgeHalfWidth},
  };
  for (int k = 0; k < 3; ++k) {
    const double half = sides[k][2] * halfBase;
    setInFrame(f, out, 63 + k, sides[k][0] - half, sides[k][1]);
    setInFrame(f, out, 74 - k, sides[k][0] + half, sides[k][1]);
  }
  setInFrame(f, out, 66, f.across(31) - kNoseWingOutset * halfBase, wingDown);
  setInFrame(f, out, 71, f.across(35) + kNoseWingOutset * halfBase, wingDown);
  setInFrame(f, out, 67, f.across(31), f.down(31) + kNoseBaseDrop * halfBase);
  setInFrame(f, out, 70, f.across(35), f.down(35) + kNoseBaseDrop * halfBase);
  copy(f, out, 68, 32);
  copy(f, out, 69, 34);
}

// The outer lip ring as it stands; the inner ring with its corners inside the outer ones and a
// thin opening when the mouth is shut.
void lips(const Face& f, Out& out) {
  for (int k = 0; k < 12; ++k) copy(f, out, 75 + k, 48 + k);
  for (int k = 0; k < 8; ++k) copy(f, out, 87 + k, 60 + k);
  landmarks::openMouth(f.downDirection(), out, f.distance(48, 54), (f.x[62] + f.x[66]) / 2,
                       (f.y[62] + f.y[66]) / 2);
}

}  // namespace

Status landmarksFrom68(const float* xy, std::size_t floatCount, Landmarks& out) {
  if (xy == nullptr || floatCount < static_cast<std::size_t>(kLandmarks68Floats) ||
      !landmarks::allFinite(xy, kLandmarks68Floats)) {
    return Status::kInvalidInput;
  }
  const Face f(xy);
  Out result{};
  outline(f, result);
  brows(f, result);
  eyes(f, result);
  nose(f, result);
  lips(f, result);
  if (!landmarks::mendLayout(result, landmarks::faceSize(result))) return Status::kNoFace;
  for (int i = 0; i < kLandmarkFloats; ++i) out[i] = static_cast<float>(result[i]);
  return Status::kOk;
}

}  // namespace velmora
