#include "faces/face_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace velmora::faces {

namespace {

constexpr double kPi = 3.14159265358979323846;
// Below this the nose reaches the outline: a profile, whose far side would be drawn over the
// nose. The model fits faces turned by 30 degrees at 0.15 and more, and some at 45 still at 0.1.
constexpr double kMinSideRatio = 0.04;
// The mouth lies at least this far below the eyes on any face the model can fit.
constexpr double kMinMouthDepth = 0.4;

struct Point {
  double x, y;
};

double cross(Point o, Point a, Point b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

bool segmentsCross(Point a, Point b, Point c, Point d) {
  const double d1 = cross(c, d, a), d2 = cross(c, d, b), d3 = cross(a, b, c), d4 = cross(a, b, d);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Convex hull (anticlockwise in a y-up sense), Andrew's monotone chain.
std::vector<Point> hull(std::vector<Point> p) {
  std::sort(p.begin(), p.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
  std::vector<Point> h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i-- > 0;) {
    while (k >= t && cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  h.resize(k > 1 ? k - 1 : k);
  return h;
}

bool inside(const std::vector<Point>& convex, Point q) {
  if (convex.size() < 3) return false;
  for (std::size_t i = 0; i < convex.size(); ++i) {
    if (cross(convex[i], convex[(i + 1) % convex.size()], q) <= 0) return false;
  }
  return true;
}

}  // namespace

std::string fixed2(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

FaceMeasures measureFace(const std::array<float, kLandmarks68Floats>& points, double tiltDegrees) {
  // The points turned back by the face's tilt, so that its eyes lie level.
  const double a = -tiltDegrees * kPi / 180, c = std::cos(a), s = std::sin(a);
  std::vector<Point> p(68);
  for (int i = 0; i < 68; ++i) {
    const double x = points[2 * i], y = points[2 * i + 1];
    p[i] = {c * x - s * y, s * x + c * y};
  }
  auto mean = [&](int from, int to) {
    Point m{0, 0};
    for (int i = from; i < to; ++i) m.x += p[i].x, m.y += p[i].y;
    return Point{m.x / (to - from), m.y / (to - from)};
  };
  const Point left = mean(36, 42), right = mean(42, 48), mouth = mean(48, 68);
  FaceMeasures m;
  m.eyeDistance = std::hypot(right.x - left.x, right.y - left.y);
  const double d = std::max(m.eyeDistance, 1e-6);
  const double leftWidth = p[30].x - p[2].x, rightWidth = p[14].x - p[30].x;
  m.sideRatio = std::min(leftWidth, rightWidth) / std::max({leftWidth, rightWidth, 1e-6});
  m.mouthDepth = (mouth.y - (left.y + right.y) / 2) / d;
  for (int i = 0; i < 16; ++i) {
    for (int j = i + 2; j < 16; ++j) m.outlineCrossings += segmentsCross(p[i], p[i + 1], p[j], p[j + 1]);
  }
  std::vector<Point> features(p.begin() + 27, p.begin() + 68);
  const std::vector<Point> core = hull(features);
  for (int i = 0; i <= 16; ++i) m.outlinePointsInside += inside(core, p[i]);
  return m;
}

SkinColour skinColour(const ImageView& picture, const std::array<float, kLandmarks68Floats>& points) {
  auto at = [&](int i) { return Point{points[2 * i], points[2 * i + 1]}; };
  auto between = [](Point a, Point b, double t) {
    return Point{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
  };
  const Point leftEye = between(at(36), at(39), 0.5), rightEye = between(at(42), at(45), 0.5);
  const double eyes = std::hypot(rightEye.x - leftEye.x, rightEye.y - leftEye.y);
  // Halfway from each eye's lower lid to the mouth's corner, and the nose between the eyes.
  const Point spots[] = {between(at(41), at(48), 0.5), between(at(46), at(54), 0.5),
                         between(at(28), at(29), 0.5)};
  const int radius = std::max(1, static_cast<int>(eyes / 6));
  double r = 0, g = 0, b = 0;
  long n = 0;
  for (const Point& spot : spots) {
    const long cx = std::lround(spot.x), cy = std::lround(spot.y);
    for (long y = cy - radius; y <= cy + radius; ++y) {
      for (long x = cx - radius; x <= cx + radius; ++x) {
        if (x < 0 || y < 0 || x >= picture.width || y >= picture.height) continue;
        const std::uint8_t* p = picture.pixels + static_cast<std::size_t>(y) * picture.rowStride +
                                static_cast<std::size_t>(x) * kBytesPerPixel;
        r += p[0], g += p[1], b += p[2];
        ++n;
      }
    }
  }
  SkinColour colour;
  if (n == 0) return colour;
  r /= n, g /= n, b /= n;
  const double high = std::max({r, g, b}), low = std::min({r, g, b});
  colour.saturation = high > 0 ? (high - low) / high : 0;
  // The hue angle of the colour's chroma (r - (g+b)/2, (g-b) sqrt(3)/2).
  colour.hue = std::atan2((g - b) * std::sqrt(3.0) / 2, r - (g + b) / 2) * 180 / kPi;
  return colour;
}

double pictureSaturation(const ImageView& picture) {
  constexpr int kSamples = 64;
  double sum = 0;
  int n = 0;
  for (int j = 0; j < kSamples; ++j) {
    const int y = static_cast<int>((j + 0.5) * picture.height / kSamples);
    for (int i = 0; i < kSamples; ++i) {
      const int x = static_cast<int>((i + 0.5) * picture.width / kSamples);
      const std::uint8_t* p = picture.pixels + static_cast<std::size_t>(y) * picture.rowStride +
                              static_cast<std::size_t>(x) * kBytesPerPixel;
      const int high = std::max({p[0], p[1], p[2]}), low = std::min({p[0], p[1], p[2]});
      sum += high > 0 ? static_cast<double>(high - low) / high : 0;
      ++n;
    }
  }
  return n > 0 ? sum / n : 0;
}

bool mayBeSkin(const SkinColour& colour, double pictureSaturation) {
  // Below this a picture is grey (or nearly): no colour to judge by.
  constexpr double kGreyPicture = 0.05;
  // In a picture with colour, skin shows at least this much.
  constexpr double kSkinSaturation = 0.08;
  constexpr double kRedmost = -45, kYellowmost = 75;
  if (pictureSaturation < kGreyPicture) return true;
  return colour.saturation >= kSkinSaturation && colour.hue > kRedmost && colour.hue < kYellowmost;
}

FaceRefusal checkFace(const FaceMeasures& m, std::string& why) {
  why.clear();
  if (m.sideRatio < kMinSideRatio) {
    why = "turned too far: the nose reaches the outline (side ratio " + fixed2(m.sideRatio) + ", at least " +
          fixed2(kMinSideRatio) + " needed)";
    return FaceRefusal::kTurnedTooFar;
  }
  if (m.mouthDepth < kMinMouthDepth || m.outlineCrossings > 0 || m.outlinePointsInside > 0) {
    why = "the outline folds (" + std::to_string(m.outlineCrossings) + " crossings, " +
          std::to_string(m.outlinePointsInside) + " outline points among the eyes, nose and mouth, mouth " +
          fixed2(m.mouthDepth) + " eye distances below the eyes)";
    return FaceRefusal::kFoldedOutline;
  }
  return FaceRefusal::kNone;
}

}  // namespace velmora::faces
