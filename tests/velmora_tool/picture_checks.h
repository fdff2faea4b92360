#pragma once

// Measures of what the engine did to a picture, for the command's tests: where pixels changed,
// how much, how much fine detail is left. On RGBA pictures of equal size.

#include <string>
#include <vector>

#include "image_io.h"

namespace tooltest {

struct Box {
  int x0, y0, x1, y1;
};

// The bundled portrait (512 x 512): its face, a block of cheek skin and the middle of the eyes.
inline constexpr Box kPortraitFace = {170, 80, 275, 180};
inline constexpr Box kPortraitCheek = {190, 118, 206, 134};
inline constexpr float kPortraitEyesX = 222.0f;
inline constexpr float kPortraitEyesY = 102.0f;

// The largest difference of R, G or B at one pixel.
int channelDiff(const testsupport::Image& a, const testsupport::Image& b, int x, int y);
int maxDiff(const testsupport::Image& a, const testsupport::Image& b, Box box);
double meanDiff(const testsupport::Image& a, const testsupport::Image& b, Box box);
// The largest difference of the alpha channels.
int maxAlphaDiff(const testsupport::Image& a, const testsupport::Image& b);
double meanLuma(const testsupport::Image& image, Box box);
// Energy of the luma Laplacian: what smoothing takes away from skin texture.
double detailEnergy(const testsupport::Image& image, Box box);

// A pixel counts as changed when a channel moved by more than this.
inline constexpr int kChangedThreshold = 24;
struct Changes {
  int inside = 0;    // changed pixels inside the box
  int outside = 0;   // changed pixels elsewhere
  double meanX = 0;  // mean column of the changed pixels inside the box
  double meanY = 0;  // mean row of the changed pixels inside the box
};
Changes changes(const testsupport::Image& a, const testsupport::Image& b, Box box);

// The picture mirrored left to right.
testsupport::Image mirrored(const testsupport::Image& image);
Box wholeOf(const testsupport::Image& image);

// The bundled portrait's 68 landmarks, moved and scaled: (x - left) * scale, (y - top) * scale.
std::vector<float> portraitPoints68(float left = 0, float top = 0, float scale = 1);
// The numbers of a text ("x y" lines), read in the classic locale.
std::vector<float> numbersIn(const std::string& text);
// "x y" lines of the pairs, written to `path`.
void writePoints(const std::string& path, const std::vector<float>& xy);

}  // namespace tooltest
