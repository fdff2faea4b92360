#pragma once

/// @file
/// Views of RGBA pictures in client memory.

#include <cstddef>
#include <cstdint>

namespace velmora {

/// Bytes of one RGBA pixel: red, green, blue, alpha, 8 bits each.
inline constexpr int kBytesPerPixel = 4;

/// A read-only RGBA picture: `height` rows of `width` pixels, the top row first, each row
/// `rowStride` bytes after the previous one (at least `width` * 4). The view owns nothing.
struct ImageView {
  const std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t rowStride = 0;
};

/// A writable RGBA picture, laid out as ImageView. The view owns nothing.
struct MutableImageView {
  std::uint8_t* pixels = nullptr;
  int width = 0;
  int height = 0;
  std::size_t rowStride = 0;

  /// The same pixels, read-only.
  operator ImageView() const { return ImageView{pixels, width, height, rowStride}; }
};

}  // namespace velmora
