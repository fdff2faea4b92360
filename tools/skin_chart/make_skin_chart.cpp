// Writes the skin-tone test chart (skin_chart.h) as a PNG: make_skin_chart OUT.png
//
// The texture added to every swatch: noise of deviation 6 levels (a sum of four uniform
// variates, held within +-9 so that the lightest swatch does not clip) and dark pores, discs of
// radius 1.5 pixels, 30 levels deep, 45 to a swatch. The same offset goes to red, green and blue,
// so the texture changes luma only. Raw Mersenne Twister output keeps the chart the same on every
// standard library.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>
#include <vips/vips8>

#include "skin_chart.h"

namespace {

constexpr unsigned kSeed = 16;
constexpr double kNoiseDeviation = 6.0;
constexpr double kNoiseLimit = 9.0;
constexpr int kPoresPerSwatch = 45;
constexpr double kPoreRadius = 1.5;
constexpr double kPoreDepth = 30.0;

// One swatch's texture: an offset in levels per pixel.
std::vector<double> swatchTexture() {
  std::mt19937 rng(kSeed);
  auto uniform = [&rng] { return static_cast<double>(rng()) / 4294967296.0; };
  constexpr int n = skinchart::kSwatchSize;
  std::vector<double> offsets(static_cast<size_t>(n) * n);
  // A sum of four uniforms on -1..1 has deviation sqrt(4 / 3).
  const double scale = kNoiseDeviation / std::sqrt(4.0 / 3.0);
  for (double& v : offsets) {
    double sum = 0.0;
    for (int k = 0; k < 4; ++k) sum += 2.0 * uniform() - 1.0;
    v = std::clamp(sum * scale, -kNoiseLimit, kNoiseLimit);
  }
  for (int p = 0; p < kPoresPerSwatch; ++p) {
    const double cx = uniform() * n;
    const double cy = uniform() * n;
    for (int y = 0; y < n; ++y) {
      for (int x = 0; x < n; ++x) {
        if (std::hypot(x + 0.5 - cx, y + 0.5 - cy) <= kPoreRadius)
          offsets[static_cast<size_t>(y) * n + x] -= kPoreDepth;
      }
    }
  }
  return offsets;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_skin_chart OUT.png\n");
    return 2;
  }
  if (VIPS_INIT(argv[0]) != 0) {
    std::fprintf(stderr, "make_skin_chart: libvips did not start\n");
    return 5;
  }
  const std::vector<double> texture = swatchTexture();
  std::vector<uint8_t> rgb(static_cast<size_t>(skinchart::kChartWidth) * skinchart::kChartHeight * 3);
  for (size_t i = 0; i < skinchart::kSwatches.size(); ++i) {
    const int x0 = static_cast<int>(i % skinchart::kColumns) * skinchart::kSwatchSize;
    const int y0 = static_cast<int>(i / skinchart::kColumns) * skinchart::kSwatchSize;
    for (int y = 0; y < skinchart::kSwatchSize; ++y) {
      for (int x = 0; x < skinchart::kSwatchSize; ++x) {
        const double offset = texture[static_cast<size_t>(y) * skinchart::kSwatchSize + x];
        uint8_t* px = &rgb[(static_cast<size_t>(y0 + y) * skinchart::kChartWidth + x0 + x) * 3];
        for (int c = 0; c < 3; ++c) {
          px[c] = static_cast<uint8_t>(
              std::clamp(std::lround(skinchart::kSwatches[i].rgb[c] + offset), 0L, 255L));
        }
      }
    }
  }
  try {
    vips::VImage image = vips::VImage::new_from_memory(rgb.data(), rgb.size(), skinchart::kChartWidth,
                                                       skinchart::kChartHeight, 3, VIPS_FORMAT_UCHAR);
    image.pngsave(argv[1]);
  } catch (const vips::VError& error) {
    std::fprintf(stderr, "make_skin_chart: %s\n", error.what());
    return 3;
  }
  vips_shutdown();
  return 0;
}
