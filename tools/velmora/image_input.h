#pragma once

// Reading pictures: any file libvips reads, as upright 8-bit sRGB RGBA.

#include <string>

#include "rgba_image.h"

namespace velmora::tool {

// Reads the picture at `path` (JPEG, PNG, WebP, TIFF, HEIC, GIF, ...: the first page or frame)
// and returns it upright (its EXIF orientation applied), in sRGB (through its embedded colour
// profile, or the standard CMYK profile for an untagged CMYK file), 8 bits a channel, with its
// alpha channel if it had one and its EXIF, XMP and IPTC blocks. Pictures are streamed from the
// file where their orientation allows, so that only the result is held in memory. Needs a
// VipsSession. Throws ToolError (ExitCode::kFile) for a file that is missing, no picture,
// truncated, damaged or larger than RgbaImage::kMaxPixels.
RgbaImage readImage(const std::string& path);

// Whether `path` is a regular file that libvips has a loader for, judged by its first bytes (not
// whether the whole file can be decoded). Needs a VipsSession.
bool isPictureFile(const std::string& path);

}  // namespace velmora::tool
