#include "image_input.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <limits>
#include <optional>
#include <vips/vips8>

#include "message_text.h"
#include "metadata_blocks.h"
#include "tiff_facts.h"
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
  // Truncated or damaged data fails the read instead of leaving grey rows. Random access decodes
  // into memory: libvips would otherwise decode a large picture into a temporary file of its own,
  // which an interrupt would leave behind.
  return VImage::new_from_source(source, "",
                                 VImage::option()
                                     ->set("access", access)
                                     ->set("fail_on", VIPS_FAIL_ON_ERROR)
                                     ->set("memory", access == VIPS_ACCESS_RANDOM));
}

bool isFloat(const VImage& image) {
  const VipsBandFormat format = image.format();
  return format == VIPS_FORMAT_FLOAT || format == VIPS_FORMAT_DOUBLE || format == VIPS_FORMAT_COMPLEX ||
         format == VIPS_FORMAT_DPCOMPLEX;
}

// Whether a sample is NaN or infinite (which no colour conversion can make a pixel of).
bool hasNonFiniteSamples(const VImage& image) {
  const VImage notANumber = image != image;
  const VImage infinite = image.abs() > std::numeric_limits<double>::max();
  return (notANumber | infinite).max() > 0;
}

// The bands that make the picture: its colour and, when it has one, its alpha. Up to 4 bands are
// read as libvips reads them (grey, grey and alpha, RGB, RGBA, CMYK); of more, the colour bands
// come first and the next one is alpha only when the file says so (a TIFF's ExtraSamples).
VImage pictureBands(const VImage& image, const std::optional<TiffFacts>& tiff) {
  if (image.bands() <= 4) return image;
  const VipsInterpretation kind = vips_image_guess_interpretation(image.get_image());
  int colour = kind == VIPS_INTERPRETATION_CMYK                                        ? 4
               : kind == VIPS_INTERPRETATION_B_W || kind == VIPS_INTERPRETATION_GREY16 ? 1
                                                                                       : 3;
  bool alpha = kind == VIPS_INTERPRETATION_CMYK && image.bands() == 5;
  if (tiff) {
    colour = tiff->colourSamples;
    alpha = tiff->firstExtraIsAlpha;
  }
  VImage bands = image.extract_band(0, VImage::option()->set("n", colour + (alpha ? 1 : 0)));
  if (colour == 3 && (kind == VIPS_INTERPRETATION_MULTIBAND || kind == VIPS_INTERPRETATION_B_W)) {
    const bool wide = image.format() == VIPS_FORMAT_USHORT;
    bands = bands.copy(VImage::option()->set("interpretation", isFloat(image) ? VIPS_INTERPRETATION_scRGB
                                                               : wide         ? VIPS_INTERPRETATION_RGB16
                                                                              : VIPS_INTERPRETATION_sRGB));
  }
  return bands;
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

// The libvips loader for the file's content ("VipsForeignLoadJpegSource"), "" for none; holds
// vipsErrorBufferLock(). Throws vips::VError when the file cannot be opened.
std::string loaderOf(const std::string& path) {
  VSource probe = VSource::new_from_file(path.c_str());
  const char* loader = vips_foreign_find_load_source(probe.get_source());
  vips_error_clear();
  return loader != nullptr ? loader : "";
}

}  // namespace

bool isPictureFile(const std::string& path) {
  if (!fileProblem(path, "picture", "file").empty()) return false;
  const std::lock_guard<std::mutex> lock(vipsErrorBufferLock());
  try {
    return !loaderOf(path).empty();
  } catch (const vips::VError&) {
    vips_error_clear();
    return false;
  }
}

RgbaImage readImage(const std::string& path) {
  const std::string problem = fileProblem(path, "picture", "file");
  if (!problem.empty()) throw ToolError(ExitCode::kFile, problem);
  const std::lock_guard<std::mutex> lock(vipsErrorBufferLock());
  try {
    const std::string loader = loaderOf(path);
    if (loader.empty()) throw ToolError(ExitCode::kFile, path + " is not a picture that libvips can read");
    const std::optional<TiffFacts> tiff =
        loader.find("Tiff") != std::string::npos ? readTiffFacts(path) : std::nullopt;
    const bool doubles = tiff && tiff->floatingPoint && tiff->bitsPerSample == 64;
    VImage image = doubles ? readDoubleTiff(path, *tiff) : open(path, VIPS_ACCESS_SEQUENTIAL);
    const int orientation =
        image.get_typeof(VIPS_META_ORIENTATION) != 0 ? image.get_int(VIPS_META_ORIENTATION) : 1;
    if (!doubles && isFloat(image) && hasNonFiniteSamples(open(path, VIPS_ACCESS_SEQUENTIAL))) {
      throw ToolError(ExitCode::kFile, path + " holds samples that are not numbers (NaN or infinity)");
    }
    if (doubles && hasNonFiniteSamples(image)) {
      throw ToolError(ExitCode::kFile, path + " holds samples that are not numbers (NaN or infinity)");
    }
    if (!doubles && needsRandomAccess(orientation)) image = open(path, VIPS_ACCESS_RANDOM);
    image = pictureBands(image, tiff);

    ImageMetadata metadata;
    metadata.exif = blob(image, VIPS_META_EXIF_NAME);
    if (tiff && metadata.exif.empty()) metadata.exif = exifOfTiff(path);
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
