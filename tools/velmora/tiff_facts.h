#pragma once

// What a TIFF file says about its samples, where libvips 8.14 does not tell or cannot read them:
// which extra sample is alpha, and 64-bit floating-point samples.

#include <optional>
#include <string>
#include <vips/vips8>

namespace velmora::tool {

struct TiffFacts {
  int samplesPerPixel = 0;
  int bitsPerSample = 0;
  bool floatingPoint = false;
  // Colour samples by the photometric interpretation: 1 (grey), 3 (RGB, YCbCr, CIELab), 4 (CMYK).
  int colourSamples = 0;
  // Whether the first sample after the colour samples is alpha (associated or not), as the file's
  // ExtraSamples tag says.
  bool firstExtraIsAlpha = false;
};

// The facts of the first page of the TIFF file at `path`, or nothing when it is no TIFF file that
// libtiff can open. libtiff's messages are kept from standard error.
std::optional<TiffFacts> readTiffFacts(const std::string& path);

// The first page of a TIFF file of 64-bit floating-point samples (which libvips 8.14 refuses), as a
// picture of 32-bit floats in memory with the interpretation libvips gives such a file of 32-bit
// samples (scRGB or grey), its orientation, resolution, colour profile and XMP. Throws ToolError
// (ExitCode::kFile) for a file that cannot be read.
vips::VImage readDoubleTiff(const std::string& path, const TiffFacts& facts);

}  // namespace velmora::tool
