#pragma once

// A picture as the engine takes it: 8-bit RGBA rows, with what its file said about it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "velmora/image.h"

namespace velmora::tool {

// Metadata carried from the input file to the output file. The pixels it describes are upright
// sRGB, whatever the input was; its colour profile is therefore not kept.
struct ImageMetadata {
  // Blocks as the file held them: EXIF (its orientation is reset on writing), XMP, IPTC.
  std::vector<std::uint8_t> exif;
  std::vector<std::uint8_t> xmp;
  std::vector<std::uint8_t> iptc;
  // Resolution in pixels per millimetre; 0 when the file gave none.
  double xResolution = 0;
  double yResolution = 0;
  // The EXIF orientation the file was stored with (1..8), already applied to the pixels.
  int storedOrientation = 1;
};

// Owns width x height RGBA pixels, 8 bits a channel, top row first, rows packed (rowStride() is
// width * 4). Moves, never copies by accident.
class RgbaImage {
 public:
  // Largest picture the tool takes: 2^28 pixels (1 GiB of RGBA), beyond any camera's.
  static constexpr std::size_t kMaxPixels = std::size_t{1} << 28;

  // Pixels set to 0. Throws std::invalid_argument for a size that is not positive or beyond
  // kMaxPixels, std::bad_alloc when the memory cannot be had.
  RgbaImage(int width, int height);
  RgbaImage(RgbaImage&&) noexcept = default;
  RgbaImage& operator=(RgbaImage&&) noexcept = default;
  RgbaImage(const RgbaImage&) = delete;
  RgbaImage& operator=(const RgbaImage&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  std::size_t rowStride() const { return static_cast<std::size_t>(width_) * kBytesPerPixel; }
  std::size_t byteSize() const { return rowStride() * static_cast<std::size_t>(height_); }

  std::uint8_t* data() { return pixels_.get(); }
  const std::uint8_t* data() const { return pixels_.get(); }
  std::uint8_t* row(int y) { return pixels_.get() + rowStride() * static_cast<std::size_t>(y); }
  const std::uint8_t* row(int y) const { return pixels_.get() + rowStride() * static_cast<std::size_t>(y); }

  // The pixels for the engine's photo call, which works on them in place.
  MutableImageView view() { return MutableImageView{data(), width_, height_, rowStride()}; }
  ImageView view() const { return ImageView{data(), width_, height_, rowStride()}; }

  // Whether the input had an alpha channel; without one every alpha value is 255 and the output
  // is written without alpha.
  bool hasAlpha() const { return hasAlpha_; }
  void setHasAlpha(bool hasAlpha) { hasAlpha_ = hasAlpha; }

  ImageMetadata& metadata() { return metadata_; }
  const ImageMetadata& metadata() const { return metadata_; }

 private:
  int width_;
  int height_;
  std::unique_ptr<std::uint8_t[]> pixels_;
  bool hasAlpha_ = false;
  ImageMetadata metadata_;
};

}  // namespace velmora::tool
