#include "glasses.h"

#include <algorithm>
#include <cmath>

namespace testsupport {

namespace {

struct Vec {
  double x, y;
};

Vec at(const velmora::Landmarks& face, int i) { return {face[2 * i], face[2 * i + 1]}; }
Vec mid(Vec a, Vec b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Lenses of 0.84 by 0.6 eye distances round each eye, a little below its centre; the bridge
// joins them above the eye line. In eye distances, in the eyes' frame (x along the eye line,
// y towards the mouth).
constexpr double kLensHalfWidth = 0.42;
constexpr double kLensHalfHeight = 0.3;
constexpr double kLensDrop = 0.04;
constexpr double kBridgeY = -0.1;
// Skin below the eyes clear of the eyes' own hold-back, down to the cheekbone.
constexpr double kSkinTop = 0.3;
constexpr double kSkinBottom = 0.5;
constexpr double kSkinHalfWidth = 0.35;
constexpr unsigned char kRimColour[3] = {38, 36, 40};

}  // namespace

DrawnGlasses drawGlasses(Image& picture, const velmora::Landmarks& face, double width, double clear) {
  const Vec eyes[2] = {mid(at(face, 39), at(face, 45)), mid(at(face, 51), at(face, 57))};
  const double e = std::hypot(eyes[1].x - eyes[0].x, eyes[1].y - eyes[0].y);
  const Vec across = {(eyes[1].x - eyes[0].x) / e, (eyes[1].y - eyes[0].y) / e};
  const Vec down = {-across.y, across.x};
  const Vec centre = mid(eyes[0], eyes[1]);
  const double a = kLensHalfWidth * e, b = kLensHalfHeight * e;
  // Signed distance in pixels to the nearest rim line, and which eye's frame a pixel is in.
  auto rimDistance = [&](double x, double y, double* eyeY, double* eyeX) {
    const double dx = x - centre.x, dy = y - centre.y;
    const double u = (dx * across.x + dy * across.y), v = (dx * down.x + dy * down.y);
    double best = 1e9;
    for (int side = 0; side < 2; ++side) {
      const double du = u - (side == 0 ? -0.5 : 0.5) * e, dv = v - kLensDrop * e;
      const double f = std::sqrt((du / a) * (du / a) + (dv / b) * (dv / b));
      const double gradient = std::hypot(du / (a * a), dv / (b * b)) / std::max(f, 1e-9);
      best = std::min(best, std::fabs((f - 1.0) / std::max(gradient, 1e-9)));
      if ((side == 0) == (u < 0)) {
        *eyeX = du / e;
        *eyeY = v / e;
      }
    }
    const double inner = (0.5 - kLensHalfWidth) * e;
    const double along = std::clamp(u, -inner, inner);
    best = std::min(best, std::hypot(u - along, v - kBridgeY * e));
    return best;
  };
  DrawnGlasses drawn;
  const int x0 = std::max(0, static_cast<int>(centre.x - 1.2 * e)),
            x1 = std::min(picture.width, static_cast<int>(centre.x + 1.2 * e));
  const int y0 = std::max(0, static_cast<int>(centre.y - 1.2 * e)),
            y1 = std::min(picture.height, static_cast<int>(centre.y + 1.2 * e));
  for (int y = y0; y < y1; ++y) {
    for (int x = x0; x < x1; ++x) {
      double eyeX = 0, eyeY = 0;
      const double d = rimDistance(x + 0.5, y + 0.5, &eyeY, &eyeX);
      const double cover = std::clamp(width / 2 + 0.5 - d, 0.0, 1.0);
      uint8_t* p = picture.pixel(x, y);
      for (int c = 0; c < 3; ++c)
        p[c] = static_cast<uint8_t>(std::lround(p[c] * (1 - cover) + kRimColour[c] * cover));
      const int index = y * picture.width + x;
      if (cover >= 0.5) drawn.rims.push_back(index);
      if (d > clear + width / 2 && eyeY > kSkinTop && eyeY < kSkinBottom &&
          std::fabs(eyeX) < kSkinHalfWidth) {
        drawn.lensSkin.push_back(index);
      }
    }
  }
  return drawn;
}

}  // namespace testsupport
