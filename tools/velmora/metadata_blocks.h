#pragma once

// The metadata blocks carried from input to output where libvips 8.14 does not carry them: EXIF
// and IPTC into TIFF (libvips writes neither), and IPTC as JPEG holds it whatever the input held.

#include <cstdint>
#include <string>
#include <vector>

#include "rgba_image.h"

namespace velmora::tool {

// Starts and stops exiv2, which writes the TIFF blocks, for the length of a VipsSession: its
// XMP parser is set up once, before any thread uses it, and its warnings are kept from the
// terminal.
void startMetadataLibrary();
void stopMetadataLibrary();

// The IPTC block as a JPEG file's APP13 segment holds it ("Photoshop 3.0" resources), from a
// block read from a JPEG (as it is) or a TIFF (bare IPTC records); empty for an empty block.
std::vector<std::uint8_t> iptcForJpeg(const std::vector<std::uint8_t>& iptc);

// The EXIF block of a TIFF file (which libvips 8.14 does not read) as JPEG files hold it
// ("Exif" and a TIFF structure of its own), without the tags of the file's layout; empty when it
// has none or it cannot be read.
std::vector<std::uint8_t> exifOfTiff(const std::string& path);

// Adds the EXIF (orientation 1, the picture's size, no thumbnail), IPTC and XMP blocks of
// `metadata` to the TIFF file just written to `fd` (a regular file, rewritten in place), leaving
// its pixels, colour profile and resolution as they are. A picture `width` x `height`. Throws
// ToolError (ExitCode::kFile) when the file cannot be rewritten; blocks that cannot be read are
// left out.
void addTiffMetadata(int fd, const ImageMetadata& metadata, int width, int height);

}  // namespace velmora::tool
