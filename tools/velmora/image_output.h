#pragma once

// Writing pictures: JPEG, PNG, WebP, TIFF or HEIC, chosen by the file name.

#include <string>

#include "rgba_image.h"
#include "safe_output.h"

namespace velmora::tool {

enum class ImageFormat { kJpeg, kPng, kWebp, kTiff, kHeic };

struct EncodeOptions {
  // 1..100, for JPEG, WebP and HEIC.
  int quality = 92;
};

// The format an output name asks for by its extension (case ignored): .jpg .jpeg .jpe .png
// .webp .tif .tiff .heic .heif. Throws ToolError: ExitCode::kUsage for any other name,
// ExitCode::kMissingTool when this libvips has no encoder for the format. Needs a VipsSession.
ImageFormat outputFormat(const std::string& path);

// Encodes the picture into the open file `fd` (written from its current position, not closed):
// 8-bit sRGB with the sRGB profile embedded; alpha where the input had it and the format keeps
// it (JPEG: blended onto white); the EXIF block with its orientation set to 1, XMP, IPTC (JPEG
// and TIFF: the others have no place for it) and the resolution. A TIFF's blocks are added to the
// file once it is written, so `fd` must then be a regular file. Throws ToolError
// (ExitCode::kFile) when the encoder or a write fails.
void encodeImage(const RgbaImage& image, ImageFormat format, const EncodeOptions& options, int fd);

// Encodes the picture into the file `target` stands for, through writeSafely.
void saveImage(const RgbaImage& image, const OutputTarget& target, ImageFormat format,
               const EncodeOptions& options);

}  // namespace velmora::tool
