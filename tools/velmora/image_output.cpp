#include "image_output.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <vips/vips8>

#include "metadata_blocks.h"
#include "tool_error.h"
#include "vips_session.h"

namespace velmora::tool {

namespace {

using vips::VImage;
using vips::VOption;
using vips::VTarget;

struct FormatInfo {
  const char* name;
  // The libvips operation that writes it; a libvips built without the format lacks it.
  const char* saver;
  bool keepsAlpha;
};

FormatInfo info(ImageFormat format) {
  switch (format) {
    case ImageFormat::kJpeg:
      return {"JPEG", "jpegsave_target", false};
    case ImageFormat::kPng:
      return {"PNG", "pngsave_target", true};
    case ImageFormat::kWebp:
      return {"WebP", "webpsave_target", true};
    case ImageFormat::kTiff:
      return {"TIFF", "tiffsave_target", true};
    case ImageFormat::kHeic:
      return {"HEIC", "heifsave_target", true};
  }
  return {"?", "", false};
}

const std::map<std::string, ImageFormat>& formatsByExtension() {
  static const std::map<std::string, ImageFormat> formats = {
      {".jpg", ImageFormat::kJpeg},  {".jpeg", ImageFormat::kJpeg}, {".jpe", ImageFormat::kJpeg},
      {".png", ImageFormat::kPng},   {".webp", ImageFormat::kWebp}, {".tif", ImageFormat::kTiff},
      {".tiff", ImageFormat::kTiff}, {".heic", ImageFormat::kHeic}, {".heif", ImageFormat::kHeic}};
  return formats;
}

// JPEG has no alpha: what was transparent is shown on white, as on a page.
const std::vector<double> kFlattenBackground = {255, 255, 255};

void setBlob(VImage& image, const char* name, const std::vector<std::uint8_t>& bytes) {
  if (!bytes.empty()) vips_image_set_blob_copy(image.get_image(), name, bytes.data(), bytes.size());
}

// The pixels as the file will hold them, with the metadata carried over.
VImage prepare(const RgbaImage& image, ImageFormat format) {
  // libvips only reads the pixels; the image does not outlive this call's encoder.
  VImage rgba = VImage::new_from_memory(const_cast<std::uint8_t*>(image.data()), image.byteSize(),
                                        image.width(), image.height(), kBytesPerPixel, VIPS_FORMAT_UCHAR);
  VImage out;
  if (!image.hasAlpha()) {
    out = rgba.extract_band(0, VImage::option()->set("n", 3));
  } else if (!info(format).keepsAlpha) {
    out = rgba.flatten(VImage::option()->set("background", kFlattenBackground)).cast(VIPS_FORMAT_UCHAR);
  } else {
    out = rgba;
  }
  const ImageMetadata& metadata = image.metadata();
  VOption* header = VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB);
  if (metadata.xResolution > 0 && metadata.yResolution > 0) {
    header->set("xres", metadata.xResolution)->set("yres", metadata.yResolution);
  }
  out = out.copy(header);
  // TIFF gets its blocks afterwards (addTiffMetadata): libvips writes no EXIF into TIFF, and its
  // IPTC there is cut short.
  if (format != ImageFormat::kTiff) {
    // Setting the EXIF block makes libvips read its tags into exif-* fields, from which the
    // writers rebuild the block: the orientation is reset there, after the block, as the pixels
    // are upright.
    setBlob(out, VIPS_META_EXIF_NAME, metadata.exif);
    out.set(VIPS_META_ORIENTATION, 1);
    if (!metadata.exif.empty()) out.set("exif-ifd0-Orientation", "1");
    setBlob(out, VIPS_META_XMP_NAME, metadata.xmp);
  } else {
    out.set(VIPS_META_ORIENTATION, 1);
  }
  // PNG, WebP and HEIC have no place for IPTC.
  if (format == ImageFormat::kJpeg) setBlob(out, VIPS_META_IPTC_NAME, iptcForJpeg(metadata.iptc));
  // The profile of the written pixels, so that colour-managed viewers show what was read.
  VipsBlob* srgb = VImage::profile_load("srgb");
  std::size_t length = 0;
  const void* profile = vips_blob_get(srgb, &length);
  vips_image_set_blob_copy(out.get_image(), VIPS_META_ICC_NAME, profile, length);
  vips_area_unref(VIPS_AREA(srgb));
  return out;
}

// Throws vips::VError.
void encode(const RgbaImage& image, ImageFormat format, const EncodeOptions& options, int fd) {
  const std::lock_guard<std::mutex> lock(vipsErrorBufferLock());
  vips_error_clear();
  const VImage out = prepare(image, format);
  const VTarget target = VTarget::new_to_descriptor(fd);
  switch (format) {
    case ImageFormat::kJpeg:
      out.jpegsave_target(target, VImage::option()->set("Q", options.quality));
      break;
    case ImageFormat::kPng:
      out.pngsave_target(target);
      break;
    case ImageFormat::kWebp:
      out.webpsave_target(target, VImage::option()->set("Q", options.quality));
      break;
    case ImageFormat::kTiff:
      out.tiffsave_target(target, VImage::option()
                                      ->set("compression", VIPS_FOREIGN_TIFF_COMPRESSION_DEFLATE)
                                      ->set("predictor", VIPS_FOREIGN_TIFF_PREDICTOR_HORIZONTAL));
      if (vips_error_buffer()[0] == '\0')
        addTiffMetadata(fd, image.metadata(), image.width(), image.height());
      break;
    case ImageFormat::kHeic:
      out.heifsave_target(target, VImage::option()
                                      ->set("Q", options.quality)
                                      ->set("compression", VIPS_FOREIGN_HEIF_COMPRESSION_HEVC));
      break;
  }
  const std::string missed = vips_error_buffer();
  vips_error_clear();
  if (!missed.empty()) throw vips::VError(missed);
}

}  // namespace

ImageFormat outputFormat(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  const auto found = formatsByExtension().find(extension);
  if (found == formatsByExtension().end()) {
    throw ToolError(ExitCode::kUsage, "cannot tell the picture type of " + path +
                                          " by its name: use .jpg, .png, .webp, .tif or .heic");
  }
  const FormatInfo format = info(found->second);
  if (vips_type_find("VipsOperation", format.saver) == 0) {
    throw ToolError(ExitCode::kMissingTool, std::string("this libvips cannot write ") + format.name + " (" +
                                                path + "); choose another type, e.g. .jpg or .png");
  }
  return found->second;
}

void encodeImage(const RgbaImage& image, ImageFormat format, const EncodeOptions& options, int fd) {
  try {
    encode(image, format, options, fd);
  } catch (const vips::VError& e) {
    throw ToolError(ExitCode::kFile, std::string("cannot write the ") + info(format).name +
                                         " picture: " + vipsErrorText(e.what()));
  }
}

void saveImage(const RgbaImage& image, const OutputTarget& target, ImageFormat format,
               const EncodeOptions& options) {
  writeSafely(target, [&](int fd) {
    try {
      encode(image, format, options, fd);
    } catch (const vips::VError& e) {
      throw ToolError(ExitCode::kFile, "cannot write " + target.name() + ": " + vipsErrorText(e.what()));
    }
  });
}

}  // namespace velmora::tool
