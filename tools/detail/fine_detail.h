#pragma once

// Fine detail, the one measure of how much texture a filter leaves: the energy of a small luma
// high-pass. For a pixel, high = Y - the mean of Y over the 5 x 5 block around it (held inside the
// picture), with Y = 0.299 R + 0.587 G + 0.114 B in 8-bit levels; the fine detail of a region is
// the sum of high^2 over its pixels. A filter keeps detail after / detail before of a region (the
// same pixels of the picture before and after it).

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace finedetail {

inline constexpr int kHighPassRadius = 2;

// RGBA rows, top first, width * 4 bytes each.
struct Picture {
  const uint8_t* rgba = nullptr;
  int width = 0;
  int height = 0;
};

// The squared high-pass at (x, y).
inline double highPassEnergy(const Picture& p, int x, int y) {
  auto luma = [&p](int px, int py) {
    px = std::clamp(px, 0, p.width - 1);
    py = std::clamp(py, 0, p.height - 1);
    const uint8_t* c = p.rgba + (static_cast<size_t>(py) * p.width + px) * 4;
    return 0.299 * c[0] + 0.587 * c[1] + 0.114 * c[2];
  };
  constexpr int kSide = 2 * kHighPassRadius + 1;
  double mean = 0.0;
  for (int dy = -kHighPassRadius; dy <= kHighPassRadius; ++dy) {
    for (int dx = -kHighPassRadius; dx <= kHighPassRadius; ++dx) mean += luma(x + dx, y + dy);
  }
  const double high = luma(x, y) - mean / (kSide * kSide);
  return high * high;
}

// Fine detail of the pixels [x0, x1) x [y0, y1), held inside the picture.
inline double fineDetail(const Picture& p, int x0, int y0, int x1, int y1) {
  double energy = 0.0;
  for (int y = std::max(y0, 0); y < std::min(y1, p.height); ++y) {
    for (int x = std::max(x0, 0); x < std::min(x1, p.width); ++x) energy += highPassEnergy(p, x, y);
  }
  return energy;
}

// A region as a list of pixel indices (y * width + x).
inline double fineDetail(const Picture& p, const std::vector<int>& pixels) {
  double energy = 0.0;
  for (int i : pixels) energy += highPassEnergy(p, i % p.width, i / p.width);
  return energy;
}

// after / before, 1 when before has no detail.
inline double kept(double before, double after) { return before > 0.0 ? after / before : 1.0; }

}  // namespace finedetail
