/*
 * Compares pictures pixel by pixel and moves landmark lists to and from text. The difference
 * measures rest on channelDiff, which reduces a pixel to its largest colour change and leaves
 * alpha to a separate check. Boxes are half-open, so x1 and y1 lie just outside, and they are not
 * clipped to the picture.
 */
#include "picture_checks.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <sstream>

namespace tooltest {

using testsupport::Image;

int channelDiff(const Image& a, const Image& b, int x, int y) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c])));
  return d;
}

int maxDiff(const Image& a, const Image& b, Box box) {
  int d = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) d = std::max(d, channelDiff(a, b, x, y));
  return d;
}

// Averages each pixel's largest channel change, not all three channels; the box must not be empty,
// since its area is the divisor.
double meanDiff(const Image& a, const Image& b, Box box) {
  double sum = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) sum += channelDiff(a, b, x, y);
  return sum / ((box.x1 - box.x0) * (box.y1 - box.y0));
}

int maxAlphaDiff(const Image& a, const Image& b) {
  int d = 0;
  for (size_t i = 3; i < a.rgba.size() && i < b.rgba.size(); i += 4)
    d = std::max(d, std::abs(a.rgba[i] - b.rgba[i]));
  // 256 is one more than two bytes can differ, so a size mismatch exceeds any real difference.
  return a.rgba.size() == b.rgba.size() ? d : 256;
}

double meanLuma(const Image& image, Box box) {
  double sum = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) {
      const uint8_t* p = image.pixel(x, y);
      sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
  return sum / ((box.x1 - box.x0) * (box.y1 - box.y0));
}

double detailEnergy(const Image& image, Box box) {
  auto luma = [&](int x, int y) {
    const uint8_t* p = image.pixel(x, y);
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  };
  double sum = 0;
  // The box's rim is skipped because each pixel reads its four neighbours: a 16 x 16 box sums 14 x
  // 14 pixels.
  for (int y = box.y0 + 1; y < box.y1 - 1; ++y)
    for (int x = box.x0 + 1; x < box.x1 - 1; ++x) {
      // Flat areas and even gradients give 0; a lone pixel 10 brighter than its neighbours gives
      // 40 and adds 1600.
      const double l = 4 * luma(x, y) - luma(x - 1, y) - luma(x + 1, y) - luma(x, y - 1) - luma(x, y + 1);
      sum += l * l;
    }
  return sum;
}

Changes changes(const Image& a, const Image& b, Box box) {
  Changes c;
  double sumX = 0;
  double sumY = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      if (channelDiff(a, b, x, y) <= kChangedThreshold) continue;
      if (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) {
        ++c.inside;
        sumX += x;
        sumY += y;
      } else {
        ++c.outside;
      }
    }
  // With no change inside, the means stay 0 instead of dividing by zero.
  if (c.inside) {
    c.meanX = sumX / c.inside;
    c.meanY = sumY / c.inside;
  }
  return c;
}

Image mirrored(const Image& image) {
  Image m = image;
  // Reads from the untouched source, as swapping within one buffer would overwrite pixels still
  // needed.
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) std::copy_n(image.pixel(image.width - 1 - x, y), 4, m.pixel(x, y));
  return m;
}

Box wholeOf(const Image& image) { return {0, 0, image.width, image.height}; }

std::vector<float> portraitPoints68(float left, float top, float scale) {
  std::vector<float> xy = testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt"));
  for (size_t i = 0; i + 1 < xy.size(); i += 2) {
    // With left 170 and scale 2, x = 222 becomes 104.
    xy[i] = (xy[i] - left) * scale;
    xy[i + 1] = (xy[i + 1] - top) * scale;
  }
  return xy;
}

std::vector<float> numbersIn(const std::string& text) {
  std::vector<float> values;
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  // Stops at the first token that is not a number and drops the rest.
  for (float v; in >> v;) values.push_back(v);
  return values;
}

void writePoints(const std::string& path, const std::vector<float>& xy) {
  std::ofstream out(path);
  out.imbue(std::locale::classic());
  // Nine significant digits bring a float back exactly when read again.
  out << std::setprecision(9);
  for (size_t i = 0; i + 1 < xy.size(); i += 2) out << xy[i] << ' ' << xy[i + 1] << '\n';
}

}  // namespace tooltest
