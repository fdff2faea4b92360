/*
 * Checks a picture's size before allocating its zeroed pixels.
 */
#include "rgba_image.h"

#include <stdexcept>

namespace velmora::tool {

namespace {

// Both sides become size_t before the product, so 50000 x 50000 is refused instead of overflowing
// int.
int checkedSide(int side, int other) {
  if (side <= 0 || other <= 0 ||
      static_cast<std::size_t>(side) * static_cast<std::size_t>(other) > RgbaImage::kMaxPixels) {
    throw std::invalid_argument("picture size " + std::to_string(side) + " x " + std::to_string(other) +
                                " is not between 1 pixel and " + std::to_string(RgbaImage::kMaxPixels) +
                                " pixels");
  }
  return side;
}

}  // namespace

// pixels_ is initialised last: byteSize() needs both sides set.
RgbaImage::RgbaImage(int width, int height)
    : width_(checkedSide(width, height)),
      height_(checkedSide(height, width)),
      pixels_(new std::uint8_t[byteSize()]()) {}

}  // namespace velmora::tool
