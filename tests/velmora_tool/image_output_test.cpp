// Writing pictures: every format keeps the pixels, the alpha where it can, the metadata, and
// reports a failed write.

#include "image_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "image_input.h"
#include "image_io.h"
#include "tool_error.h"
#include "tool_test_support.h"

namespace {

using tooltest::asRaw;
using tooltest::fixture;
using tooltest::RawPicture;
using tooltest::readRaw;
using velmora::tool::EncodeOptions;
using velmora::tool::ExitCode;
using velmora::tool::ImageFormat;
using velmora::tool::outputFormat;
using velmora::tool::readImage;
using velmora::tool::RgbaImage;
using velmora::tool::ToolError;

// Writes the picture to a new file of the test's own, named `name`.
std::string save(const RgbaImage& image, const std::string& name, int quality = 92) {
  const std::string path = testsupport::scratchPath(name);
  std::remove(path.c_str());
  velmora::tool::saveImage(image, velmora::tool::planOutput(path, {}, {}), outputFormat(path),
                           EncodeOptions{quality});
  return path;
}

struct FormatCase {
  const char* extension;
  bool keepsAlpha;
  // Mean |difference| of colour and of alpha after the round trip.
  double colourTolerance;
  double alphaTolerance;
};

const FormatCase kFormats[] = {
    {".png", true, 0, 0},      {".tif", true, 0, 0},    {".webp", true, 2.5, 0},
    {".heic", true, 2.5, 1.0}, {".jpg", false, 3.0, 0},
};

// A picture written and read again is the picture: exactly for PNG and TIFF, within the lossy
// encoders' error for the others. Alpha is kept where the format has it, and the file has an alpha
// channel only then; JPEG shows the transparent parts on white.
TEST(ImageOutput, RoundTripsKeepPixelsAndAlpha) {
  for (const char* input : {"rgb.png", "alpha.png"}) {
    const RgbaImage image = readImage(fixture(input));
    for (const FormatCase& format : kFormats) {
      SCOPED_TRACE(std::string(input) + " as " + format.extension);
      const std::string path = save(image, std::string("out") + format.extension);
      const bool alphaKept = image.hasAlpha() && format.keepsAlpha;
      EXPECT_EQ(readRaw(path).bands, alphaKept ? 4 : 3);
      const RgbaImage back = readImage(path);
      EXPECT_EQ(back.hasAlpha(), alphaKept);
      RawPicture expected = asRaw(image);
      if (image.hasAlpha() && !format.keepsAlpha) {
        for (size_t i = 0; i < expected.values.size(); i += 4) {
          const int alpha = expected.values[i + 3];
          for (int c = 0; c < 3; ++c) {
            expected.values[i + c] = (expected.values[i + c] * alpha + 255 * (255 - alpha) + 127) / 255;
          }
          expected.values[i + 3] = 255;
        }
      }
      const RawPicture read = asRaw(back);
      EXPECT_LE(tooltest::meanAbsDifference(read, expected, 3), format.colourTolerance);
      RawPicture readAlpha = read;
      RawPicture expectedAlpha = expected;
      for (RawPicture* p : {&readAlpha, &expectedAlpha}) {
        for (size_t i = 0; i < p->values.size(); i += 4) p->values[i] = p->values[i + 3];
      }
      EXPECT_LE(tooltest::meanAbsDifference(readAlpha, expectedAlpha, 1), format.alphaTolerance);
    }
  }
}

// A grey photo written again gives back its grey levels: R = G = B = the stored grey, exactly in a
// PNG, within JPEG's error in a JPEG (a grey taken for linear light comes back 20 to 60 levels
// brighter).
TEST(ImageOutput, GreyPhotoGivesBackItsGreyLevels) {
  const RawPicture stored = readRaw(fixture("grey.jpg"));
  const RgbaImage image = readImage(fixture("grey.jpg"));
  struct Case {
    const char* name;
    int tolerance;
  };
  for (const Case& c : {Case{"grey.png", 0}, Case{"grey.jpg", 2}}) {
    SCOPED_TRACE(c.name);
    const RawPicture written = readRaw(save(image, c.name, 100));
    ASSERT_EQ(written.bands, 3);
    RawPicture expected = written;
    for (int y = 0; y < written.height; ++y) {
      for (int x = 0; x < written.width; ++x) {
        for (int b = 0; b < 3; ++b)
          expected.values[(static_cast<size_t>(y) * written.width + x) * 3 + b] = stored.at(x, y, 0);
      }
    }
    EXPECT_LE(tooltest::maxAbsDifference(written, expected, 3), c.tolerance);
  }
}

// --quality reaches the lossy encoders (on the full portrait, so that the pixels outweigh the
// metadata).
TEST(ImageOutput, QualitySetsTheCompression) {
  const RgbaImage image = readImage(testsupport::assetPath("portrait.png"));
  for (const char* extension : {".jpg", ".webp", ".heic"}) {
    SCOPED_TRACE(extension);
    const auto low = tooltest::fileBytes(save(image, std::string("low") + extension, 20)).size();
    const auto high = tooltest::fileBytes(save(image, std::string("high") + extension, 98)).size();
    EXPECT_LT(low * 3 / 2, high);
  }
}

// The sideways phone photo's metadata reaches every format that can hold it: the orientation is 1
// (the pixels are stored upright now), the EXIF date and camera, XMP and IPTC are those of the
// input, and the colour profile is sRGB, which the pixels are. IPTC has a place in JPEG and TIFF
// only. Each file is read back by a reader other than the writer: libvips for what it reads,
// libtiff for a TIFF's EXIF and IPTC, libheif for a HEIC's XMP.
TEST(ImageOutput, MetadataIsCarriedOver) {
  const std::string input = fixture("exif-6.jpg");
  const RgbaImage image = readImage(input);
  ASSERT_FALSE(image.metadata().iptc.empty());
  struct Case {
    const char* extension;
    bool iptc;
  };
  for (const Case& c : {Case{".jpg", true}, Case{".png", false}, Case{".webp", false}, Case{".tif", true},
                        Case{".heic", false}}) {
    SCOPED_TRACE(c.extension);
    const std::string path = save(image, std::string("meta") + c.extension);
    const RawPicture stored = readRaw(path);
    EXPECT_EQ(stored.width, 64);
    EXPECT_EQ(stored.height, 48);
    EXPECT_EQ(tooltest::metadataBlob(path, "icc-profile-data"), tooltest::srgbProfile());
    const tooltest::WrittenMetadata written = tooltest::writtenMetadata(path);
    // HEIC turns its pictures by a property of its own; its EXIF block then says nothing of it.
    EXPECT_EQ(written.orientation, std::string(c.extension) == ".heic" ? "" : "1");
    EXPECT_EQ(written.dateTimeOriginal, "2021:06:07 08:09:10");
    EXPECT_EQ(written.make, "Velmora");
    EXPECT_EQ(written.xmp, std::string(image.metadata().xmp.begin(), image.metadata().xmp.end()));
    EXPECT_EQ(written.iptcCaption, c.iptc ? "Velmora test portrait" : "");
  }
  // The TIFF's pixels are those written, exactly, after its blocks were added.
  EXPECT_EQ(tooltest::maxAbsDifference(readRaw(testsupport::scratchPath("meta.tif")), asRaw(image), 3), 0);
  // A TIFF's EXIF and IPTC (bare records) go into a JPEG as JPEG files hold them.
  const RgbaImage fromTiff = readImage(testsupport::scratchPath("meta.tif"));
  const std::string jpeg = save(fromTiff, "from-tiff.jpg");
  EXPECT_EQ(tooltest::writtenMetadata(jpeg).iptcCaption, "Velmora test portrait");
  EXPECT_EQ(tooltest::writtenMetadata(jpeg).make, "Velmora");
  EXPECT_EQ(tooltest::writtenMetadata(jpeg).dateTimeOriginal, "2021:06:07 08:09:10");
  EXPECT_EQ(tooltest::writtenMetadata(jpeg).orientation, "1");
}

// A write that fails (here: a full device) is an error of the encoder call, never a short file
// taken for done.
TEST(ImageOutput, FailedWritesAreErrors) {
  const RgbaImage image = readImage(fixture("alpha.png"));
  for (ImageFormat format :
       {ImageFormat::kJpeg, ImageFormat::kPng, ImageFormat::kWebp, ImageFormat::kTiff, ImageFormat::kHeic}) {
    SCOPED_TRACE(static_cast<int>(format));
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    try {
      velmora::tool::encodeImage(image, format, EncodeOptions{}, fd);
      ADD_FAILURE() << "encoded into a full device without an error";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.code(), ExitCode::kFile);
      EXPECT_NE(std::string(e.what()).find("No space left on device"), std::string::npos) << e.what();
    }
    close(fd);
  }
}

// The output's name says its format; anything else is a wrong argument naming the choices.
TEST(ImageOutput, FormatComesFromTheName) {
  struct Case {
    const char* name;
    ImageFormat format;
  };
  for (const Case& c : {Case{"a.jpg", ImageFormat::kJpeg}, Case{"a.JPEG", ImageFormat::kJpeg},
                        Case{"dir.png/a.jpe", ImageFormat::kJpeg}, Case{"a.png", ImageFormat::kPng},
                        Case{"a.webp", ImageFormat::kWebp}, Case{"a.tif", ImageFormat::kTiff},
                        Case{"a.TIFF", ImageFormat::kTiff}, Case{"a.heic", ImageFormat::kHeic},
                        Case{"a.heif", ImageFormat::kHeic}}) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(outputFormat(c.name), c.format);
  }
  for (const char* name : {"a.bmp", "a", "a.jpg.txt", "png"}) {
    SCOPED_TRACE(name);
    try {
      outputFormat(name);
      ADD_FAILURE() << "accepted";
    } catch (const ToolError& e) {
      EXPECT_EQ(e.code(), ExitCode::kUsage);
      EXPECT_NE(std::string(e.what()).find(".jpg, .png, .webp, .tif or .heic"), std::string::npos)
          << e.what();
    }
  }
}

}  // namespace
