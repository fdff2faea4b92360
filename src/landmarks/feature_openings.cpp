// Shared by both adapters.

#include "landmarks/feature_openings.h"

#include <cmath>

namespace velmora::landmarks {
namespace {

// Moves an upper and a lower point apart along the down direction until the lower one lies at
// least `opening` below the upper one.
void openPair(DownDirection down, Points95& out, int upper, int lower, double opening) {
  // The signed distance from upper to lower along down, negative when the two have crossed. With a
  // gap of -1 and an opening of 3, each point moves by 2 and the gap becomes 3; this relies on
  // down having length 1.
  const double gap =
      (out[2 * lower] - out[2 * upper]) * down.x + (out[2 * lower + 1] - out[2 * upper + 1]) * down.y;
  if (gap >= opening) return;
  const double half = (opening - gap) / 2;
  out[2 * upper] -= half * down.x;
  out[2 * upper + 1] -= half * down.y;
  out[2 * lower] += half * down.x;
  out[2 * lower + 1] += half * down.y;
}

void insetCorner(Points95& out, int inner, int outer, double cx, double cy, double inset) {
  double dx = cx - out[2 * outer];
  double dy = cy - out[2 * outer + 1];
  const double d = std::hypot(dx, dy);
  // An outer corner on the centre gives no direction to move in.
  if (d == 0) return;
  dx /= d;
  dy /= d;
  // Only the part of the distance towards the centre counts, and only that part is changed below;
  // any sideways offset stays.
  const double along =
      (out[2 * inner] - out[2 * outer]) * dx + (out[2 * inner + 1] - out[2 * outer + 1]) * dy;
  if (along >= inset) return;
  out[2 * inner] += (inset - along) * dx;
  out[2 * inner + 1] += (inset - along) * dy;
}

}  // namespace

void openEye(DownDirection down, Points95& out, int first, double eyeWidth) {
  for (int k = 1; k <= 5; ++k) {
    // The least opening follows a parabola: all of it at k = 3, 5/9 of it at k = 1 and 5. Upper
    // point first + 1 faces lower point first + 11.
    const double t = k / 6.0;
    openPair(down, out, first + k, first + 12 - k, kMinEyeOpening * eyeWidth * 4 * t * (1 - t));
  }
}

void openMouth(DownDirection down, Points95& out, double mouthWidth, double centreX, double centreY) {
  insetCorner(out, 87, 75, centreX, centreY, kMinLipCornerInset * mouthWidth);
  insetCorner(out, 91, 81, centreX, centreY, kMinLipCornerInset * mouthWidth);
  // For a mouth 100 wide the three pairs open to at least 3, 4 and 3.
  openPair(down, out, 88, 94, 0.75 * kMinMouthOpening * mouthWidth);
  openPair(down, out, 89, 93, kMinMouthOpening * mouthWidth);
  openPair(down, out, 90, 92, 0.75 * kMinMouthOpening * mouthWidth);
}

}  // namespace velmora::landmarks
