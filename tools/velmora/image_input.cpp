#include "image_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <vips/vips8>

#include "tool_error.h"
#include "vips_session.h"

namespace velmora::tool {

namespace {

using vips::VImage;
using vips::VSource;

// EXIF orientations 3 to 8 turn or flip the picture upside down: rows are then read out of order,
// which a streaming read cannot do.
bool needsRandomAccess(int orientation) { return orientation >= 3 && orientation <= 8; }

// Through a source rather than a file name, so that names with "[" are not read as load options.
VImage open(const std::string& path, VipsAccess access) {
  VSource source = VSource::new_from_file(path.c_str());
  // Truncated or damaged data fails the read instead of leaving grey rows.
  return VImage::new_from_source(source, "",
                                 VImage::option()->set("access", access)->set("fail_on", VIPS_FAIL_ON_ERROR));
}

std::vector<std::uint8_t> blob(const VImage& image, const char* name) {
  if (image.get_typeof(name) == 0) return {};
  std::size_t length = 0;
  const auto* data = static_cast<const std::uint8_t*>(image.get_blob(name, &length));
  return std::vector<std::uint8_t>(data, data + length);
}

// Any colour space, depth and band layout to 8-bit sRGB, alpha (if any) last.
VImage toSrgb8(VImage image) {
  // Loaders and writers label bands loosely; the guess is libvips's own reading of a label that
  // does not fit the format or band count (a 16-bit "sRGB" file is RGB16).
  const VipsInterpretation kind = vips_image_guess_interpretation(image.get_image());
  if (kind != image.interpretation()) image = image.copy(VImage::option()->set("interpretation", kind));
  const bool tagged = image.get_typeof(VIPS_META_ICC_NAME) != 0;
  if (kind == VIPS_INTERPRETATION_CMYK || tagged) {
    // The embedded profile when there is one; an untagged CMYK file gets the standard CMYK one.
    image = image.icc_transform("srgb",
                                VImage::option()
                                    ->set("embedded", true)
                                    ->set("input_profile", kind == VIPS_INTERPRETATION_CMYK ? "cmyk" : "srgb")
                                    ->set("depth", 8));
  } else if (kind != VIPS_INTERPRETATION_sRGB) {
    // Grey is gamma-encoded like sRGB: its levels are copied to R, G and B unchanged.
    image = image.colourspace(VIPS_INTERPRETATION_sRGB);
  }
  if (image.format() != VIPS_FORMAT_UCHAR) image = image.cast(VIPS_FORMAT_UCHAR);
  return image;
}

std::string fileProblem(const std::string& path) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    return errno == ENOENT ? "no such file: " + path : "cannot read " + path + ": " + std::strerror(errno);
  }
  if (S_ISDIR(info.st_mode)) return path + " is a folder, not a picture";
  if (!S_ISREG(info.st_mode)) return path + " is not a regular file";
  return "";
}

// Whether libvips has a loader for the file's content; holds vipsErrorBufferLock(). Throws
// vips::VError when the file cannot be opened.
bool hasLoader(const std::string& path) {
  VSource probe = VSource::new_from_file(path.c_str());
  const bool found = vips_foreign_find_load_source(probe.get_source()) != nullptr;
  vips_error_clear();
  return found;
}

}  // namespace

bool isPictureFile(const std::string& path) {
  if (!fileProblem(path).empty()) return false;
  const std::lock_guard<std::mutex> lock(vipsErrorBufferLock());
  try {
    return hasLoader(path);
  } catch (const vips::VError&) {
    vips_error_clear();
    return false;
  }
}

RgbaImage readImage(const std::string& path) {
  const std::string problem = fileProblem(path);
  if (!problem.empty()) throw ToolError(ExitCode::kFile, problem);
  const std::lock_guard<std::mutex> lock(vipsErrorBufferLock());
  try {
    if (!hasLoader(path)) throw ToolError(ExitCode::kFile, path + " is not a picture that libvips can read");
    VImage image = open(path, VIPS_ACCESS_SEQUENTIAL);
    const int orientation =
        image.get_typeof(VIPS_META_ORIENTATION) != 0 ? image.get_int(VIPS_META_ORIENTATION) : 1;
    if (needsRandomAccess(orientation)) image = open(path, VIPS_ACCESS_RANDOM);

    ImageMetadata metadata;
    metadata.exif = blob(image, VIPS_META_EXIF_NAME);
    metadata.xmp = blob(image, VIPS_META_XMP_NAME);
    metadata.iptc = blob(image, VIPS_META_IPTC_NAME);
    metadata.xResolution = image.xres();
    metadata.yResolution = image.yres();
    metadata.storedOrientation = orientation >= 1 && orientation <= 8 ? orientation : 1;

    image = toSrgb8(image.autorot());
    const bool hasAlpha = image.bands() >= 4;
    image = hasAlpha ? image.extract_band(0, VImage::option()->set("n", 4)) : image.bandjoin_const({255});
    if (static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(image.height()) >
        RgbaImage::kMaxPixels) {
      throw ToolError(ExitCode::kFile, path + " is " + std::to_string(image.width()) + " x " +
                                           std::to_string(image.height()) + " pixels, more than the " +
                                           std::to_string(RgbaImage::kMaxPixels) + " pixels the tool takes");
    }

    RgbaImage result(image.width(), image.height());
    result.setHasAlpha(hasAlpha);
    result.metadata() = std::move(metadata);
    // Decoded straight into the result's rows: no second copy of a large picture.
    VImage target = VImage::new_from_memory(result.data(), result.byteSize(), result.width(), result.height(),
                                            kBytesPerPixel, VIPS_FORMAT_UCHAR);
    // A decoder error on one of libvips's worker threads can end the write without failing it, and
    // only the error buffer tells. Opening may leave harmless errors there (the HEIF reader's
    // probe past the end of the file), so only the decoding is judged by it.
    vips_error_clear();
    image.write(target);
    const std::string missed = vips_error_buffer();
    if (!missed.empty())
      throw ToolError(ExitCode::kFile, "cannot read " + path + ": " + vipsErrorText(missed));
    return result;
  } catch (const vips::VError& e) {
    vips_error_clear();
    throw ToolError(ExitCode::kFile, "cannot read " + path + ": " + vipsErrorText(e.what()));
  }
}

}  // namespace velmora::tool
