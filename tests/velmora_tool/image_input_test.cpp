// Reading the awkward pictures of real use: each comes out upright, in sRGB, 8 bits, with its
// alpha, or is refused.

#include "image_input.h"

#include <gtest/gtest.h>

#include "image_io.h"
#include "tool_error.h"
#include "tool_test_support.h"

namespace {

using tooltest::asRaw;
using tooltest::fixture;
using tooltest::RawPicture;
using tooltest::readRaw;
using velmora::tool::ExitCode;
using velmora::tool::readImage;
using velmora::tool::RgbaImage;
using velmora::tool::ToolError;

// libpng's own expansion of a PNG to 8-bit RGBA: an independent reader for 8-bit PNGs.
RawPicture pngAsRgba(const std::string& path) {
  const testsupport::Image png = testsupport::loadPng(path);
  RawPicture raw;
  raw.width = png.width;
  raw.height = png.height;
  raw.bands = 4;
  raw.values.assign(png.rgba.begin(), png.rgba.end());
  return raw;
}

// Grey files: R, G and B are the stored grey level itself (a grey taken for linear light comes
// out about 52 levels brighter in the mid-tones), alpha is kept.
TEST(ImageInput, GreyLevelsAreCopiedToRedGreenAndBlue) {
  struct Case {
    const char* file;
    bool alpha;
  };
  for (const Case& c : {Case{"grey.jpg", false}, Case{"grey.png", false}, Case{"grey-alpha.png", true}}) {
    SCOPED_TRACE(c.file);
    const RawPicture stored = readRaw(fixture(c.file));
    ASSERT_EQ(stored.bands, c.alpha ? 2 : 1);
    const RgbaImage image = readImage(fixture(c.file));
    EXPECT_EQ(image.hasAlpha(), c.alpha);
    const RawPicture read = asRaw(image);
    ASSERT_EQ(read.width, stored.width);
    ASSERT_EQ(read.height, stored.height);
    int wrong = 0;
    for (int y = 0; y < read.height; ++y) {
      for (int x = 0; x < read.width; ++x) {
        const int grey = stored.at(x, y, 0);
        const int alpha = c.alpha ? stored.at(x, y, 1) : 255;
        wrong += read.at(x, y, 0) != grey || read.at(x, y, 1) != grey || read.at(x, y, 2) != grey ||
                 read.at(x, y, 3) != alpha;
      }
    }
    EXPECT_EQ(wrong, 0) << "pixels whose grey or alpha changed";
  }
}

// 16-bit files become 8-bit by scale (65535 is 255), alpha included.
TEST(ImageInput, SixteenBitSamplesAreScaledToEightBits) {
  for (const char* file : {"grey16.png", "alpha16.png"}) {
    SCOPED_TRACE(file);
    const RawPicture stored = readRaw(fixture(file));
    ASSERT_TRUE(stored.sixteenBit);
    const RgbaImage image = readImage(fixture(file));
    const RawPicture read = asRaw(image);
    EXPECT_EQ(image.hasAlpha(), stored.bands == 4);
    RawPicture expected = read;
    for (int y = 0; y < read.height; ++y) {
      for (int x = 0; x < read.width; ++x) {
        for (int c = 0; c < 4; ++c) {
          const int band = stored.bands == 1 ? (c < 3 ? 0 : -1) : c;
          const int value = band < 0 ? 65535 : stored.at(x, y, band);
          expected.values[(static_cast<size_t>(y) * read.width + x) * 4 + c] = (value + 128) / 257;
        }
      }
    }
    EXPECT_LE(tooltest::maxAbsDifference(read, expected, 4), 1);
  }
}

// 8-bit colour PNGs, a palette with transparent entries among them, are read exactly as libpng
// expands them.
TEST(ImageInput, EightBitPngsMatchLibpng) {
  struct Case {
    const char* file;
    bool alpha;
  };
  for (const Case& c : {Case{"rgb.png", false}, Case{"alpha.png", true}, Case{"palette.png", true}}) {
    SCOPED_TRACE(c.file);
    const RgbaImage image = readImage(fixture(c.file));
    EXPECT_EQ(image.hasAlpha(), c.alpha);
    EXPECT_EQ(tooltest::maxAbsDifference(asRaw(image), pngAsRgba(fixture(c.file)), 4), 0);
  }
}

// The stored pixels of exif-N.jpg put upright by hand, by what orientation N means: row 0 of the
// stored picture is the top (1, 2), bottom (3, 4), left (5, 8) or right side (6, 7) of the
// upright one, and its column 0 the left (1, 4), right (2, 3), top (5, 6) or bottom side (7, 8).
RawPicture uprightByHand(const RawPicture& stored, int orientation) {
  const bool turned = orientation >= 5;
  RawPicture upright;
  upright.width = turned ? stored.height : stored.width;
  upright.height = turned ? stored.width : stored.height;
  upright.bands = stored.bands;
  upright.values.resize(stored.values.size());
  for (int y = 0; y < upright.height; ++y) {
    for (int x = 0; x < upright.width; ++x) {
      int sx = 0;
      int sy = 0;
      switch (orientation) {
        case 2:
          sx = stored.width - 1 - x;
          sy = y;
          break;
        case 3:
          sx = stored.width - 1 - x;
          sy = stored.height - 1 - y;
          break;
        case 4:
          sx = x;
          sy = stored.height - 1 - y;
          break;
        case 5:
          sx = y;
          sy = x;
          break;
        case 6:
          sx = y;
          sy = stored.height - 1 - x;
          break;
        case 7:
          sx = stored.width - 1 - y;
          sy = stored.height - 1 - x;
          break;
        case 8:
          sx = stored.width - 1 - y;
          sy = x;
          break;
        default:
          sx = x;
          sy = y;
      }
      for (int c = 0; c < stored.bands; ++c) {
        upright.values[(static_cast<size_t>(y) * upright.width + x) * upright.bands + c] =
            stored.at(sx, sy, c);
      }
    }
  }
  return upright;
}

// Phone photos stored sideways or mirrored come out upright: exactly their stored pixels turned
// by hand, and close to the upright original they were made from (which a turn the wrong way
// would not be).
TEST(ImageInput, ExifOrientationIsApplied) {
  const RawPicture original = readRaw(fixture("rgb.png"));
  for (int orientation = 2; orientation <= 8; ++orientation) {
    const std::string file = "exif-" + std::to_string(orientation) + ".jpg";
    SCOPED_TRACE(file);
    const RawPicture stored = readRaw(fixture(file));
    ASSERT_EQ(stored.width, orientation >= 5 ? original.height : original.width);
    const RawPicture read = asRaw(readImage(fixture(file)));
    const RawPicture byHand = uprightByHand(stored, orientation);
    ASSERT_EQ(read.width, original.width);
    ASSERT_EQ(read.height, original.height);
    EXPECT_EQ(tooltest::maxAbsDifference(read, byHand, 3), 0);
    EXPECT_LT(tooltest::meanAbsDifference(read, original, 3), 3.0);
  }
}

// Colour profiles: a wide-gamut (Display P3) photo, a CMYK photo with a profile of its own and an
// untagged CMYK photo are all brought to sRGB. Their channel means are those of the sRGB original
// they were made from (means, so that JPEG's own noise cancels), where the P3 file's own numbers
// are up to 3.1 levels off and the CMYK file read through the standard CMYK profile instead of its
// own up to 7.3.
TEST(ImageInput, ColourProfilesAreConvertedToSrgb) {
  const RawPicture original = readRaw(fixture("rgb.png"));
  struct Case {
    const char* file;
    double channelMeanTolerance;
  };
  for (const Case& c : {Case{"p3.jpg", 1.0}, Case{"cmyk.jpg", 3.0}, Case{"cmyk-untagged.jpg", 4.0}}) {
    SCOPED_TRACE(c.file);
    const RawPicture read = asRaw(readImage(fixture(c.file)));
    for (int band = 0; band < 3; ++band) {
      SCOPED_TRACE("band " + std::to_string(band));
      EXPECT_NEAR(tooltest::meanOf(read, band), tooltest::meanOf(original, band), c.channelMeanTolerance);
    }
    // Every pixel close, not just the means: JPEG's noise and the profiles' tables leave this.
    EXPECT_LT(tooltest::meanAbsDifference(read, original, 3), 8.0);
  }
  // The fixture shows the fault: its stored numbers are not sRGB.
  const RawPicture p3 = readRaw(fixture("p3.jpg"));
  EXPECT_GT(std::abs(tooltest::meanOf(p3, 0) - tooltest::meanOf(original, 0)), 2.5);
}

// The other formats of cameras and the web read as the original they were written from.
TEST(ImageInput, WebpHeicAndTiffAreRead) {
  struct Case {
    const char* file;
    double meanTolerance;
  };
  const RawPicture original = pngAsRgba(fixture("rgb.png"));
  for (const Case& c : {Case{"rgb.tif", 0.0}, Case{"rgb.webp", 4.0}, Case{"rgb.heic", 4.0}}) {
    SCOPED_TRACE(c.file);
    const RgbaImage image = readImage(fixture(c.file));
    EXPECT_FALSE(image.hasAlpha());
    EXPECT_LE(tooltest::meanAbsDifference(asRaw(image), original, 4), c.meanTolerance);
  }
}

// GIF keeps transparency as on or off: the clear corners stay clear, the middle opaque, and the
// opaque pixels have the original's colours up to the palette's steps.
TEST(ImageInput, GifIsReadWithItsTransparency) {
  const RgbaImage image = readImage(fixture("alpha.gif"));
  EXPECT_TRUE(image.hasAlpha());
  const RawPicture gif = asRaw(image);
  const RawPicture original = pngAsRgba(fixture("alpha.png"));
  ASSERT_EQ(gif.width, original.width);
  ASSERT_EQ(gif.height, original.height);
  EXPECT_EQ(gif.at(0, 0, 3), 0);
  EXPECT_EQ(gif.at(gif.width / 2, gif.height / 2, 3), 255);
  double sum = 0;
  int opaque = 0;
  for (int y = 0; y < gif.height; ++y) {
    for (int x = 0; x < gif.width; ++x) {
      if (gif.at(x, y, 3) != 255) continue;
      ++opaque;
      for (int c = 0; c < 3; ++c) sum += std::abs(gif.at(x, y, c) - original.at(x, y, c));
    }
  }
  ASSERT_GT(opaque, gif.width * gif.height / 3);
  EXPECT_LT(sum / (opaque * 3.0), 6.0);
}

// Metadata of the file comes along for the output: EXIF (with its date), XMP, IPTC.
TEST(ImageInput, MetadataBlocksAreKept) {
  const RgbaImage image = readImage(fixture("exif-6.jpg"));
  const velmora::tool::ImageMetadata& metadata = image.metadata();
  EXPECT_EQ(metadata.exif, tooltest::metadataBlob(fixture("exif-6.jpg"), "exif-data"));
  EXPECT_FALSE(metadata.exif.empty());
  EXPECT_EQ(metadata.xmp, tooltest::metadataBlob(fixture("exif-6.jpg"), "xmp-data"));
  EXPECT_FALSE(metadata.xmp.empty());
  EXPECT_EQ(metadata.iptc, tooltest::metadataBlob(fixture("exif-6.jpg"), "iptc-data"));
  EXPECT_FALSE(metadata.iptc.empty());
}

// Broken and wrong files are refused with a file error that names them, never read as a
// half-grey picture. The truncated PNG is read several times: the failure is raised on one of
// libvips's worker threads, which can end a read without failing it.
TEST(ImageInput, BrokenFilesAreRefused) {
  const std::string empty = testsupport::scratchPath("empty.jpg");
  tooltest::writeFile(empty, "");
  const std::string folder = tooltest::freshFolder("folder.png");
  struct Case {
    std::string path;
    const char* says;
  };
  const std::vector<Case> cases = {
      {fixture("truncated.jpg"), "Premature end"},
      {fixture("truncated.png"), "read error"},
      {fixture("corrupt.png"), "read error"},
      {fixture("not-an-image.png"), "not a picture"},
      {empty, "not a picture"},
      {fixture("missing.jpg"), "no such file"},
      {folder, "is a folder"},
      {fixture("huge.png"), "30000 x 30000 pixels, more than the 268435456 pixels"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    for (int attempt = 0; attempt < 8; ++attempt) {
      try {
        readImage(c.path);
        ADD_FAILURE() << "read without an error";
      } catch (const ToolError& e) {
        EXPECT_EQ(e.code(), ExitCode::kFile);
        EXPECT_NE(std::string(e.what()).find(c.path), std::string::npos) << e.what();
        EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
      }
    }
  }
}

}  // namespace
