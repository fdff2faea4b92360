/*
 * Reads TIFF files through libtiff directly, in two passes that each open the file anew with the
 * same helper. The first gathers the tags that describe the samples; the second decodes lines of
 * doubles, narrows them to floats and hands libvips a picture with its metadata. The second takes
 * its sample count and interpretation from the facts passed in, so these must come from the same
 * file.
 */
#include "tiff_facts.h"

#include <tiffio.h>

#include <cstdint>
#include <memory>
#include <new>
#include <vector>

#include "rgba_image.h"
#include "tool_error.h"

namespace velmora::tool {

namespace {

// The first message libtiff gave, instead of standard error.
int keepMessage(TIFF*, void* data, const char*, const char* format, va_list args) {
  auto* message = static_cast<std::string*>(data);
  // A null `data`, as the warning handler gets, drops the message.
  if (message != nullptr && message->empty()) {
    char text[256];
    std::vsnprintf(text, sizeof text, format, args);
    *message = text;
  }
  // Nonzero tells libtiff the message is dealt with, so its global handler, which prints to
  // standard error, is not called.
  return 1;
}

struct TiffCloser {
  void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};
using TiffFile = std::unique_ptr<TIFF, TiffCloser>;

// libtiff keeps the `error` pointer for the life of the handle and also reports later reads there,
// so the string must outlive the returned file.
TiffFile openQuietly(const std::string& path, std::string* error) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetErrorHandlerExtR(options, keepMessage, error);
  TIFFOpenOptionsSetWarningHandlerExtR(options, keepMessage, nullptr);
  TiffFile tiff(TIFFOpenExt(path.c_str(), "r", options));
  TIFFOpenOptionsFree(options);
  return tiff;
}

int colourSamplesOf(std::uint16_t photometric, int samples) {
  switch (photometric) {
    case PHOTOMETRIC_MINISBLACK:
    case PHOTOMETRIC_MINISWHITE:
    case PHOTOMETRIC_PALETTE:
      return 1;
    case PHOTOMETRIC_SEPARATED:
      // Samples beyond the fourth are extras: five samples give 4 here, while a file with fewer
      // never claims more colours than it has.
      return std::min(samples, 4);
    default:
      return std::min(samples, 3);
  }
}

}  // namespace

std::optional<TiffFacts> readTiffFacts(const std::string& path) {
  const TiffFile tiff = openQuietly(path, nullptr);
  if (!tiff) return std::nullopt;
  std::uint16_t samples = 1, bits = 1, format = SAMPLEFORMAT_UINT, photometric = PHOTOMETRIC_MINISBLACK;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLESPERPIXEL, &samples);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_BITSPERSAMPLE, &bits);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_SAMPLEFORMAT, &format);
  // This tag has no default in libtiff; when it is absent, the grey value set above stands.
  TIFFGetField(tiff.get(), TIFFTAG_PHOTOMETRIC, &photometric);
  TiffFacts facts;
  facts.samplesPerPixel = samples;
  facts.bitsPerSample = bits;
  facts.floatingPoint = format == SAMPLEFORMAT_IEEEFP;
  facts.colourSamples = colourSamplesOf(photometric, samples);
  std::uint16_t extras = 0;
  std::uint16_t* kinds = nullptr;
  // The tag is believed only when colours and extras add up to all samples: RGB with 4 samples and
  // 1 extra passes, as 4 - 1 = 3. Otherwise the flag stays false.
  if (TIFFGetField(tiff.get(), TIFFTAG_EXTRASAMPLES, &extras, &kinds) == 1 && extras > 0 &&
      kinds != nullptr && samples - extras == facts.colourSamples) {
    facts.firstExtraIsAlpha = kinds[0] == EXTRASAMPLE_ASSOCALPHA || kinds[0] == EXTRASAMPLE_UNASSALPHA;
  }
  return facts;
}

vips::VImage readDoubleTiff(const std::string& path, const TiffFacts& facts) {
  std::string error;
  const TiffFile tiff = openQuietly(path, &error);
  // libtiff's own message, when there is one, takes precedence over `why`.
  const auto fail = [&](const std::string& why) {
    return ToolError(ExitCode::kFile, "cannot read " + path + ": " + (error.empty() ? why : error));
  };
  if (!tiff) throw fail("not a TIFF file");
  std::uint32_t width = 0, height = 0;
  std::uint16_t planar = PLANARCONFIG_CONTIG;
  TIFFGetField(tiff.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tiff.get(), TIFFTAG_IMAGELENGTH, &height);
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_PLANARCONFIG, &planar);
  const auto samples = static_cast<std::size_t>(facts.samplesPerPixel);
  // Widening before multiplying keeps the product from wrapping at 32 bits.
  if (width == 0 || height == 0 || static_cast<std::size_t>(width) * height > RgbaImage::kMaxPixels ||
      samples == 0 || samples > 64) {
    throw fail("a size or sample count out of range");
  }
  if (TIFFIsTiled(tiff.get())) throw fail("tiled 64-bit samples are not supported");
  const tmsize_t lineBytes = TIFFScanlineSize(tiff.get());
  // For RGB 100 pixels wide, an interleaved line holds 300 values, a line of separate planes 100.
  const std::size_t perLine = planar == PLANARCONFIG_CONTIG ? samples * width : width;
  // This keeps the loop below within the decoded data: 300 values need 2400 bytes, and a file of
  // 32-bit samples offers only 1200.
  if (lineBytes < 0 || static_cast<std::size_t>(lineBytes) < perLine * sizeof(double)) {
    throw fail("a line shorter than its samples");
  }
  // The extra element covers a byte count that eight does not divide: 2404 bytes need 301 doubles,
  // not 300.
  std::vector<double> line(static_cast<std::size_t>(lineBytes) / sizeof(double) + 1);
  std::vector<float> pixels(samples * width * height);
  const std::size_t planes = planar == PLANARCONFIG_CONTIG ? 1 : samples;
  for (std::size_t plane = 0; plane < planes; ++plane) {
    for (std::uint32_t y = 0; y < height; ++y) {
      if (TIFFReadScanline(tiff.get(), line.data(), y, static_cast<std::uint16_t>(plane)) != 1) {
        throw fail("a damaged line");
      }
      float* row = pixels.data() + static_cast<std::size_t>(y) * width * samples;
      for (std::size_t i = 0; i < perLine; ++i) {
        // Separate planes are interleaved here: with three samples, pixel 5 of plane 1 lands at 5
        // * 3 + 1 = 16.
        const std::size_t at = planes == 1 ? i : i * samples + plane;
        row[at] = static_cast<float>(line[i]);
      }
    }
  }
  // libvips gets its own copy because `pixels` is freed on return.
  VipsImage* copy =
      vips_image_new_from_memory_copy(pixels.data(), pixels.size() * sizeof(float), static_cast<int>(width),
                                      static_cast<int>(height), static_cast<int>(samples), VIPS_FORMAT_FLOAT);
  if (copy == nullptr) throw std::bad_alloc();
  vips::VImage image(copy);
  std::uint16_t unit = RESUNIT_INCH;
  float xres = 0, yres = 0;
  TIFFGetFieldDefaulted(tiff.get(), TIFFTAG_RESOLUTIONUNIT, &unit);
  TIFFGetField(tiff.get(), TIFFTAG_XRESOLUTION, &xres);
  TIFFGetField(tiff.get(), TIFFTAG_YRESOLUTION, &yres);
  // libvips counts pixels per millimetre: 300 per inch becomes about 11.81. A file without an
  // absolute unit gives 0, and its resolution is not passed on.
  const double perMillimetre = unit == RESUNIT_CENTIMETER ? 0.1 : unit == RESUNIT_INCH ? 1 / 25.4 : 0;
  vips::VOption* header = vips::VImage::option()->set(
      "interpretation", facts.colourSamples >= 3 ? VIPS_INTERPRETATION_scRGB : VIPS_INTERPRETATION_B_W);
  if (perMillimetre > 0 && xres > 0 && yres > 0) {
    header->set("xres", xres * perMillimetre)->set("yres", yres * perMillimetre);
  }
  image = image.copy(header);
  std::uint16_t orientation = ORIENTATION_TOPLEFT;
  if (TIFFGetField(tiff.get(), TIFFTAG_ORIENTATION, &orientation) == 1) {
    image.set(VIPS_META_ORIENTATION, static_cast<int>(orientation));
  }
  std::uint32_t length = 0;
  void* data = nullptr;
  // `data` points into memory libtiff frees on closing, so the blob is copied.
  if (TIFFGetField(tiff.get(), TIFFTAG_ICCPROFILE, &length, &data) == 1 && length > 0) {
    vips_image_set_blob_copy(image.get_image(), VIPS_META_ICC_NAME, data, length);
  }
  if (TIFFGetField(tiff.get(), TIFFTAG_XMLPACKET, &length, &data) == 1 && length > 0) {
    vips_image_set_blob_copy(image.get_image(), VIPS_META_XMP_NAME, data, length);
  }
  return image;
}

}  // namespace velmora::tool
