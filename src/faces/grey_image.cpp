#include "faces/grey_image.h"

#include <dlib/image_transforms/interpolation.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

#include "threads/worker_threads.h"

namespace velmora::faces {

namespace {

// The grey level dlib gives an RGB pixel, so that the detector and the model see what they were
// trained on.
inline unsigned char grey(const std::uint8_t* rgba) {
  return static_cast<unsigned char>((rgba[0] + rgba[1] + rgba[2]) / 3);
}

// Block means of `factor` x `factor` pixels over columns x0.. and rows y0.. (the last blocks may
// be cut short by the picture's edge and average what they have). A 48-megapixel picture is read
// whole for the search's copy and again for a large face's cut-outs: bands of rows go to threads
// of their own, and each block's pixels are summed in one run.
GreyImage blockMeans(const ImageView& picture, long x0, long y0, long columns, long rows, int factor,
                     int threads) {
  GreyImage out(rows, columns);
  const long xEnd = std::min<long>(picture.width, x0 + columns * factor);
  // Bands of at least a megapixel each: below that a thread costs more than it saves.
  constexpr long kPixelsPerThread = 1L << 20;
  const long pixels = rows * factor * std::max(0L, xEnd - x0);
  const long bands = std::clamp<long>(pixels / kPixelsPerThread, 1, std::max(1, threads));
  // Each band's column sums, made here so that no thread allocates.
  std::vector<std::vector<unsigned>> bandSums(static_cast<std::size_t>(bands),
                                              std::vector<unsigned>(static_cast<std::size_t>(columns)));
  const auto band = [&](long b) {
    std::vector<unsigned>& sums = bandSums[static_cast<std::size_t>(b)];
    const long r0 = rows * b / bands, r1 = rows * (b + 1) / bands;
    for (long r = r0; r < r1; ++r) {
      std::fill(sums.begin(), sums.end(), 0u);
      const long yStart = y0 + r * factor;
      const long yEnd = std::min<long>(picture.height, yStart + factor);
      for (long y = yStart; y < yEnd; ++y) {
        const std::uint8_t* row = picture.pixels + static_cast<std::size_t>(y) * picture.rowStride;
        for (long c = 0; c < columns; ++c) {
          const long xa = x0 + c * factor, xb = std::min(xEnd, xa + factor);
          unsigned sum = 0;
          for (long x = xa; x < xb; ++x) sum += grey(row + static_cast<std::size_t>(x) * kBytesPerPixel);
          sums[static_cast<std::size_t>(c)] += sum;
        }
      }
      const long height = std::max(0L, yEnd - yStart);
      for (long c = 0; c < columns; ++c) {
        const long xa = x0 + c * factor;
        const auto n = static_cast<unsigned>(height * std::max(0L, std::min(xEnd, xa + factor) - xa));
        out[r][c] = static_cast<unsigned char>(n == 0 ? 0 : (sums[static_cast<std::size_t>(c)] + n / 2) / n);
      }
    }
  };
  std::atomic<long> next{0};
  velmora::threads::runOnThreads(static_cast<int>(bands), [&] {
    for (long b = next++; b < bands; b = next++) band(b);
  });
  return out;
}

}  // namespace

GreyImage scaledGrey(const ImageView& picture, int longerSide, double& scale, int threads) {
  const int longer = std::max(picture.width, picture.height);
  // Block means first, by the largest whole factor that keeps the copy at least as large as
  // wanted; the bilinear step after it then never shrinks by 2 or more, so no detail aliases.
  const int factor = std::max(1, longer / std::max(1, longerSide));
  GreyImage reduced = blockMeans(picture, 0, 0, (picture.width + factor - 1) / factor,
                                 (picture.height + factor - 1) / factor, factor, threads);
  scale = static_cast<double>(longerSide) / longer;
  const long columns = std::max(1L, std::lround(picture.width * scale));
  const long rows = std::max(1L, std::lround(picture.height * scale));
  if (columns == reduced.nc() && rows == reduced.nr()) return reduced;
  GreyImage out(rows, columns);
  dlib::resize_image(reduced, out, dlib::interpolate_bilinear());
  return out;
}

GreyImage regionGrey(const ImageView& picture, const dlib::drectangle& area, int factor,
                     dlib::point_transform_affine& toPicture, int threads) {
  const long x0 = std::clamp<long>(std::lround(std::floor(area.left())), 0, picture.width - 1);
  const long y0 = std::clamp<long>(std::lround(std::floor(area.top())), 0, picture.height - 1);
  const long x1 = std::clamp<long>(std::lround(std::ceil(area.right())) + 1, x0 + 1, picture.width);
  const long y1 = std::clamp<long>(std::lround(std::ceil(area.bottom())) + 1, y0 + 1, picture.height);
  const long columns = (x1 - x0 + factor - 1) / factor;
  const long rows = (y1 - y0 + factor - 1) / factor;
  // Copy pixel (c, r) is the mean of picture pixels x0 + c*f .. x0 + c*f + f-1: its centre.
  const double half = (factor - 1) / 2.0;
  toPicture = dlib::point_transform_affine(dlib::identity_matrix<double>(2) * factor,
                                           dlib::dpoint(x0 + half, y0 + half));
  return blockMeans(picture, x0, y0, columns, rows, factor, threads);
}

}  // namespace velmora::faces
