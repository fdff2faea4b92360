// Inputs a user can bring that libvips alone reads wrongly or not at all: pictures of many bands,
// samples that are no numbers, 64-bit samples; and arguments and files that are not what they
// say: sizes past any int, runaway landmark lines, named pipes.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tiffio.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

#include "image_input.h"
#include "tool_error.h"
#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using tooltest::RawPicture;
using tooltest::RunResult;
using velmora::tool::ExitCode;
using velmora::tool::readImage;
using velmora::tool::RgbaImage;
using velmora::tool::ToolError;

constexpr int kWidth = 8;
constexpr int kHeight = 6;

// A TIFF of kWidth x kHeight with `samples` samples a pixel of `bits` bits (unsigned bytes, or
// IEEE floats of 32 or 64 bits), RGB, its samples after the third described by `extras`
// (EXTRASAMPLE_*); sample s of pixel i is value(i, s).
template <typename Value>
void writeTiff(const std::string& path, int samples, const std::vector<std::uint16_t>& extras, Value value) {
  TIFF* tiff = TIFFOpen(path.c_str(), "w");
  ASSERT_NE(tiff, nullptr);
  using Sample = decltype(value(0, 0));
  const int bits = static_cast<int>(sizeof(Sample) * 8);
  TIFFSetField(tiff, TIFFTAG_IMAGEWIDTH, kWidth);
  TIFFSetField(tiff, TIFFTAG_IMAGELENGTH, kHeight);
  TIFFSetField(tiff, TIFFTAG_SAMPLESPERPIXEL, samples);
  TIFFSetField(tiff, TIFFTAG_BITSPERSAMPLE, bits);
  TIFFSetField(tiff, TIFFTAG_SAMPLEFORMAT, bits == 8 ? SAMPLEFORMAT_UINT : SAMPLEFORMAT_IEEEFP);
  TIFFSetField(tiff, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(tiff, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(tiff, TIFFTAG_ROWSPERSTRIP, kHeight);
  if (!extras.empty())
    TIFFSetField(tiff, TIFFTAG_EXTRASAMPLES, static_cast<int>(extras.size()), extras.data());
  std::vector<Sample> row(static_cast<std::size_t>(kWidth * samples));
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      for (int s = 0; s < samples; ++s)
        row[static_cast<std::size_t>(x * samples + s)] = value(y * kWidth + x, s);
    }
    ASSERT_EQ(TIFFWriteScanline(tiff, row.data(), static_cast<std::uint32_t>(y), 0), 1);
  }
  TIFFClose(tiff);
}

// Distinct levels per band, so that a band taken for another shows.
std::uint8_t level(int pixel, int band) { return static_cast<std::uint8_t>(20 + 25 * band + pixel % 7); }

RgbaImage read(const std::string& path) {
  try {
    return readImage(path);
  } catch (const ToolError& e) {
    ADD_FAILURE() << e.what();
    return RgbaImage(1, 1);
  }
}

// Of more than 4 bands the first 3 are the colour; the 4th is alpha only when the file says so.
TEST(OddInputs, ManyBandsGiveTheirColourAndOnlyTheAlphaTheFileNames) {
  struct Case {
    const char* name;
    int samples;
    std::vector<std::uint16_t> extras;
    bool alpha;
  };
  const std::vector<Case> cases = {
      {"nine bands, extras unspecified", 9, std::vector<std::uint16_t>(6, EXTRASAMPLE_UNSPECIFIED), false},
      {"nine bands, no ExtraSamples kinds said", 9, {}, false},
      {"five bands, the first extra alpha", 5, {EXTRASAMPLE_UNASSALPHA, EXTRASAMPLE_UNSPECIFIED}, true},
      {"six bands, the first extra premultiplied alpha", 6, {EXTRASAMPLE_ASSOCALPHA, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = testsupport::scratchPath("bands.tif");
    // Opaque where alpha: premultiplied colour is then the colour itself.
    writeTiff(path, c.samples, c.extras, [&](int pixel, int band) {
      return band == 3 && c.alpha ? std::uint8_t{255} : level(pixel, band);
    });
    const RgbaImage image = read(path);
    ASSERT_EQ(image.width(), kWidth);
    EXPECT_EQ(image.hasAlpha(), c.alpha);
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const std::uint8_t* p = image.row(y) + 4 * x;
        for (int band = 0; band < 3; ++band) wrong += std::abs(p[band] - level(y * kWidth + x, band)) > 1;
        wrong += p[3] != 255;
      }
    }
    EXPECT_EQ(wrong, 0);
  }
}

// Floating-point samples: 64-bit ones are read as their 32-bit twins are; NaN or infinity is
// refused with a message, never a black picture.
TEST(OddInputs, FloatSamplesAreReadOrRefusedWhenNotNumbers) {
  const std::string floats = testsupport::scratchPath("float.tif");
  const std::string doubles = testsupport::scratchPath("double.tif");
  const auto linear = [](int pixel, int band) { return 0.05 + 0.3 * band + 0.01 * (pixel % 9); };
  writeTiff(floats, 3, {}, [&](int pixel, int band) { return static_cast<float>(linear(pixel, band)); });
  writeTiff(doubles, 3, {}, [&](int pixel, int band) { return linear(pixel, band); });
  const RgbaImage fromFloats = read(floats);
  const RgbaImage fromDoubles = read(doubles);
  EXPECT_EQ(tooltest::maxAbsDifference(tooltest::asRaw(fromFloats), tooltest::asRaw(fromDoubles), 4), 0);
  // Linear light, as libvips reads float TIFF: a mean of 0.39 is about 167 in sRGB.
  EXPECT_NEAR(tooltest::meanOf(tooltest::asRaw(fromDoubles), 1), 167, 3);

  for (const double bad :
       {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    SCOPED_TRACE(bad);
    for (const bool wide : {false, true}) {
      const std::string path = testsupport::scratchPath(wide ? "bad-double.tif" : "bad-float.tif");
      const auto withBad = [&](int pixel, int band) {
        return pixel == 20 && band == 1 ? bad : linear(pixel, band);
      };
      if (wide) {
        writeTiff(path, 3, {}, withBad);
      } else {
        writeTiff(path, 3, {}, [&](int pixel, int band) { return static_cast<float>(withBad(pixel, band)); });
      }
      const RunResult run =
          tooltest::runVelmora({"convert", path, testsupport::scratchPath("bad.png"), "--overwrite"});
      EXPECT_EQ(run.exitCode, 3);
      EXPECT_NE(run.err.find("holds samples that are not numbers (NaN or infinity)"), std::string::npos)
          << run.err;
      EXPECT_FALSE(fs::exists(testsupport::scratchPath("bad.png")));
    }
  }
}

// Frame sizes are two whole numbers from 1 to 8192: a number past any int is no size.
TEST(OddInputs, FrameSizesAreCheckedWhole) {
  for (const char* size : {"4294967297x100", "100x4294967396", "-5x100", "+5x100", "8193x100", "0x100",
                           "100x", "x100", "100 x 100", "100x100x1", "1e3x100", "100X"}) {
    SCOPED_TRACE(size);
    const RunResult run =
        tooltest::runVelmora({"frames", testsupport::assetPath("portrait.png"), "--synthetic", "2", "--size",
                              size, "--out", testsupport::scratchPath("f")});
    EXPECT_EQ(run.exitCode, 2);
    EXPECT_NE(run.err.find("--size wants WIDTHxHEIGHT (1 to 8192 each)"), std::string::npos) << run.err;
    EXPECT_EQ(run.errLines(), 1) << run.err;
  }
}

// What the command quotes of a file is cut short and its control bytes are escaped: a runaway
// line never floods the terminal or drives it.
TEST(OddInputs, QuotedLinesAreShortAndPrintable) {
  const std::string folder = tooltest::freshFolder("quoted");
  struct Case {
    const char* name;
    std::string content;
    const char* says;
  };
  const std::vector<Case> cases = {
      {"a 20 MB line", std::string(20 << 20, '7'), "line 1 is longer than 4096 bytes: \"7777777777"},
      {"escape sequences", "1 2\n\x1b]0;owned\x07\x1b[2J 5\n",
       "line 2: expected \"x y\", found \"\\x1b]0;owned\\x07\\x1b[2J 5\""},
      {"a C1 control and bad UTF-8",
       "\xc2\x9b"
       "31m \xff\xfe\n",
       "found \"\\xc2\\x9b31m \\xff\\xfe\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string marks = folder + "/marks.txt";
    tooltest::writeFile(marks, c.content);
    const RunResult run = tooltest::runVelmora(
        {"points", testsupport::assetPath("portrait.png"), folder + "/p.png", "--landmarks", marks});
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.errLines(), 1);
    EXPECT_LT(run.err.size(), 300u);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    for (const char byte : run.err.substr(0, run.err.size() - 1)) {
      EXPECT_TRUE(static_cast<unsigned char>(byte) >= 0x20 && byte != 0x7f) << static_cast<int>(byte);
    }
  }
}

// Each kind of file is named as what it is: a named pipe is neither missing nor read (which would
// wait for a writer for ever).
TEST(OddInputs, FileKindsAreNamed) {
  const std::string folder = tooltest::freshFolder("kinds");
  const std::string fifo = folder + "/pipe";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  const std::string portrait = testsupport::assetPath("portrait.png");
  const std::string marks = testsupport::assetPath("portrait.ibug68.txt");
  struct Case {
    std::vector<std::string> args;
    std::string says;
  };
  const std::vector<Case> cases = {
      {{"photo", portrait, folder + "/a.png", "--landmarks", fifo},
       fifo + " is a named pipe (FIFO), not a landmark file"},
      {{"photo", portrait, folder + "/a.png", "--landmarks", folder},
       folder + " is a folder, not a landmark file"},
      {{"photo", portrait, folder + "/a.png", "--landmarks", "/dev/null"},
       "/dev/null is a device, not a landmark file"},
      {{"photo", fifo, folder + "/a.png"}, fifo + " is a named pipe (FIFO), not a picture"},
      {{"photo", portrait, folder + "/a.png", "--lut", fifo},
       fifo + " is a named pipe (FIFO), not a picture"},
      {{"frames", portrait, "--landmarks", fifo, "--out", folder + "/f"},
       fifo + " is a named pipe (FIFO), not a landmark file"},
      {{"frames", portrait, "--landmarks", marks, "--model", fifo, "--out", folder + "/f"},
       fifo + " is a named pipe (FIFO), not a model file"},
      {{"frames", fifo, "--out", folder + "/f"}, fifo + " is a named pipe (FIFO), not a picture"},
  };
  tooltest::RunOptions noFinder;
  noFinder.environment = {tooltest::kNoFinder};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const RunResult run = tooltest::runVelmora(c.args, noFinder);
    EXPECT_EQ(run.exitCode, 3);
    EXPECT_EQ(run.err, "velmora: " + c.says + "\n");
  }
}

}  // namespace
