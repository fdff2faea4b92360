// velmora photo on the awkward inputs of real photo collections, one output file each: the right
// picture, its metadata and transparency, or one plain line and nothing written. Landmarks come
// from files here; the finder's one step is tested in one_step_test.cpp.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <vips/vips8>

#include "image_io.h"
#include "picture_checks.h"
#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Image;
using tooltest::fixture;
using tooltest::listFolder;
using tooltest::RawPicture;
using tooltest::readRaw;
using tooltest::RunResult;
using tooltest::runVelmora;

const std::string kPortrait = testsupport::assetPath("portrait.png");
const std::string kPortrait68 = testsupport::assetPath("portrait.ibug68.txt");

// The fixtures are the portrait's face cut out at (128, 40), 192 x 144, shrunk by three.
std::vector<float> fixturePoints68() { return tooltest::portraitPoints68(128, 40, 1.0f / 3); }

void expectOneLine(const RunResult& run) {
  EXPECT_EQ(run.errLines(), 1) << run.err;
  EXPECT_EQ(run.err.rfind("velmora: ", 0), 0u) << run.err;
  EXPECT_EQ(run.err.find(" at "), std::string::npos) << run.err;
}

RunResult photo(std::vector<std::string> args, tooltest::RunOptions options = {}) {
  args.insert(args.begin(), "photo");
  // The finder is tested on its own: here the landmarks are the test's.
  options.environment.push_back(tooltest::kNoFinder);
  return runVelmora(args, options);
}

// Black-and-white photos keep their levels: --flag 0 gives back the stored grey in R, G and B
// (and the stored alpha), where a grey taken for linear light came out some 52 levels brighter.
TEST(PhotoCommand, GreyPhotosKeepTheirLevels) {
  const std::string folder = tooltest::freshFolder("grey");
  for (const char* file : {"grey.jpg", "grey.png", "grey-alpha.png", "grey16.png"}) {
    SCOPED_TRACE(file);
    const std::string out = folder + "/" + std::string(file) + ".png";
    const RunResult run = photo({fixture(file), out, "--flag", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const RawPicture stored = readRaw(fixture(file));
    const RawPicture written = readRaw(out);
    ASSERT_EQ(written.width, stored.width);
    ASSERT_EQ(written.height, stored.height);
    ASSERT_EQ(written.bands, stored.bands == 2 ? 4 : 3);
    int worst = 0;
    for (int y = 0; y < stored.height; ++y) {
      for (int x = 0; x < stored.width; ++x) {
        const int level = stored.sixteenBit ? (stored.at(x, y, 0) * 255 + 32767) / 65535 : stored.at(x, y, 0);
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(written.at(x, y, c) - level));
        if (stored.bands == 2) worst = std::max(worst, std::abs(written.at(x, y, 3) - stored.at(x, y, 1)));
      }
    }
    // 16 bits become 8 by a rounding of libvips's own.
    EXPECT_LE(worst, stored.sixteenBit ? 1 : 0);
  }
}

// A CMYK photo, with its own profile or none, comes out in the colours of the sRGB original it was
// made from (where the unconverted numbers were pale and greenish: mean 114 against 164).
TEST(PhotoCommand, CmykPhotosComeOutInTheirColours) {
  const RawPicture original = readRaw(fixture("rgb.png"));
  const std::string folder = tooltest::freshFolder("cmyk");
  for (const char* file : {"cmyk.jpg", "cmyk-untagged.jpg"}) {
    SCOPED_TRACE(file);
    const std::string out = folder + "/" + std::string(file) + ".png";
    const RunResult run = photo({fixture(file), out, "--flag", "0"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    const RawPicture written = readRaw(out);
    for (int band = 0; band < 3; ++band) {
      EXPECT_NEAR(tooltest::meanOf(written, band), tooltest::meanOf(original, band), 4.0) << "band " << band;
    }
    EXPECT_LT(tooltest::meanAbsDifference(written, original, 3), 8.0);
  }
}

// The phone photo stored sideways is beautified upright: its output is that of the same photo
// turned upright by hand, exactly, and it is written upright with orientation 1, its EXIF date,
// XMP and IPTC, and the sRGB profile of its pixels.
TEST(PhotoCommand, SidewaysPhotoIsBeautifiedUprightWithItsMetadata) {
  const Image byHand = tooltest::turnedUpright6(readRaw(fixture("exif-6.jpg")));
  const std::string folder = tooltest::freshFolder("sideways");
  testsupport::savePng(folder + "/by-hand.png", byHand);
  const std::string points = folder + "/face.txt";
  tooltest::writePoints(points, fixturePoints68());
  for (const std::vector<std::string>& levels :
       {std::vector<std::string>{"--flag", "1"},
        std::vector<std::string>{"--landmarks", points, "--face", "1"}}) {
    SCOPED_TRACE(levels[0]);
    std::vector<std::string> phone = {fixture("exif-6.jpg"), folder + "/phone.png", "--overwrite"};
    std::vector<std::string> turned = {folder + "/by-hand.png", folder + "/turned.png", "--overwrite"};
    phone.insert(phone.end(), levels.begin(), levels.end());
    turned.insert(turned.end(), levels.begin(), levels.end());
    ASSERT_EQ(photo(phone).exitCode, 0);
    ASSERT_EQ(photo(turned).exitCode, 0);
    const RawPicture out = readRaw(folder + "/phone.png");
    EXPECT_EQ(out.width, 64);
    EXPECT_EQ(tooltest::maxAbsDifference(out, readRaw(folder + "/turned.png"), 3), 0);
  }

  const std::string jpeg = folder + "/phone.jpg";
  ASSERT_EQ(photo({fixture("exif-6.jpg"), jpeg, "--flag", "1"}).exitCode, 0);
  EXPECT_EQ(readRaw(jpeg).width, 64);
  EXPECT_EQ(tooltest::metadataText(jpeg, "orientation"), "1");
  EXPECT_EQ(tooltest::metadataText(jpeg, "exif-ifd2-DateTimeOriginal").substr(0, 19), "2021:06:07 08:09:10");
  EXPECT_EQ(tooltest::metadataText(jpeg, "exif-ifd0-DateTime").substr(0, 19), "2021:06:07 08:09:10");
  EXPECT_EQ(tooltest::metadataBlob(jpeg, "xmp-data"),
            tooltest::metadataBlob(fixture("exif-6.jpg"), "xmp-data"));
  EXPECT_EQ(tooltest::metadataBlob(jpeg, "iptc-data"),
            tooltest::metadataBlob(fixture("exif-6.jpg"), "iptc-data"));
  EXPECT_EQ(tooltest::metadataBlob(jpeg, "icc-profile-data"), tooltest::srgbProfile());
  // A wide-gamut photo's profile is not copied onto pixels that are sRGB now.
  const std::string p3 = folder + "/p3.jpg";
  ASSERT_EQ(photo({fixture("p3.jpg"), p3, "--flag", "1"}).exitCode, 0);
  EXPECT_EQ(tooltest::metadataBlob(p3, "icc-profile-data"), tooltest::srgbProfile());
}

// Landmarks are in pixels of the upright picture. A file measured on the stored pixels of a photo
// stored sideways is refused with a line that says so, and a file of another picture likewise; a
// photo that was turned says in its report which pixels its landmarks were taken in.
TEST(PhotoCommand, LandmarksThatDoNotFitThePictureAreRefused) {
  const std::string folder = tooltest::freshFolder("misfit");
  // A picture stored as 128 x 48 and shown upright as 48 x 128, with a face marked on the stored
  // pixels where the upright picture has none.
  const std::string sideways = folder + "/sideways.jpg";
  vips::VImage stored = (vips::VImage::black(128, 48, vips::VImage::option()->set("bands", 3)) + 128)
                            .cast(VIPS_FORMAT_UCHAR)
                            .copy();
  stored.set("orientation", 6);
  stored.jpegsave(sideways.c_str());
  tooltest::writePoints(folder + "/stored.txt", tooltest::portraitPoints68(0, 60, 0.3f));
  tooltest::writePoints(folder + "/other.txt", tooltest::portraitPoints68());
  struct Case {
    std::string input;
    std::string points;
    const char* says;
  };
  for (const Case& c :
       {Case{sideways, folder + "/stored.txt", "fits the photo as it is stored, sideways"},
        Case{fixture("rgb.png"), folder + "/other.txt", "do not lie on the 64 x 48 picture"}}) {
    SCOPED_TRACE(c.says);
    const RunResult run = photo({c.input, folder + "/out.png", "--landmarks", c.points});
    EXPECT_EQ(run.exitCode, 3);
    expectOneLine(run);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(folder + "/out.png"));

  tooltest::writePoints(folder + "/upright.txt", fixturePoints68());
  const RunResult turned =
      photo({fixture("exif-6.jpg"), folder + "/out.png", "--landmarks", folder + "/upright.txt"});
  EXPECT_EQ(turned.exitCode, 0) << turned.err;
  EXPECT_NE(turned.out.find("in pixels of the upright picture"), std::string::npos) << turned.out;
}

// Transparency survives the engine, which makes every pixel opaque: smoothing keeps the alpha as it
// was, --mirror mirrors it with the picture, and a reshape moves it through the same face mesh as
// the colours. The last shows on a picture whose grey is its own alpha: both come out alike.
TEST(PhotoCommand, TransparencyIsKeptMirroredAndReshapedWithThePicture) {
  const std::string folder = tooltest::freshFolder("alpha");
  const Image input = testsupport::loadPng(fixture("alpha.png"));
  const std::string points = folder + "/face.txt";
  tooltest::writePoints(points, fixturePoints68());

  ASSERT_EQ(photo({fixture("alpha.png"), folder + "/smooth.png", "--flag", "1"}).exitCode, 0);
  EXPECT_EQ(tooltest::maxAlphaDiff(testsupport::loadPng(folder + "/smooth.png"), input), 0);
  ASSERT_EQ(photo({fixture("alpha.png"), folder + "/mirror.png", "--flag", "1", "--mirror"}).exitCode, 0);
  EXPECT_EQ(tooltest::maxAlphaDiff(testsupport::loadPng(folder + "/mirror.png"), tooltest::mirrored(input)),
            0);
  // A JPEG has no alpha: the transparent parts are shown on white.
  ASSERT_EQ(photo({fixture("alpha.png"), folder + "/flat.jpg", "--flag", "0"}).exitCode, 0);
  EXPECT_EQ(readRaw(folder + "/flat.jpg").bands, 3);

  Image alphaAsGrey = input;
  for (size_t i = 0; i < alphaAsGrey.rgba.size(); i += 4) {
    alphaAsGrey.rgba[i] = alphaAsGrey.rgba[i + 1] = alphaAsGrey.rgba[i + 2] = alphaAsGrey.rgba[i + 3];
  }
  testsupport::savePng(folder + "/grey-is-alpha.png", alphaAsGrey);
  for (const bool mirror : {false, true}) {
    SCOPED_TRACE(mirror ? "mirrored" : "not mirrored");
    std::optional<Image> reshapedOnly;
    for (const char* flag : {"2", "3"}) {
      SCOPED_TRACE(std::string("flag ") + flag);
      const std::string out = folder + "/reshaped.png";
      std::vector<std::string> args = {folder + "/grey-is-alpha.png",
                                       out,
                                       "--landmarks",
                                       points,
                                       "--flag",
                                       flag,
                                       "--face",
                                       "1",
                                       "--eye",
                                       "1",
                                       "--overwrite"};
      if (mirror) args.push_back("--mirror");
      ASSERT_EQ(photo(args).exitCode, 0);
      const Image reshaped = testsupport::loadPng(out);
      ASSERT_EQ(reshaped.width, input.width);
      // The reshape moved the alpha ...
      EXPECT_GE(tooltest::maxAlphaDiff(reshaped, mirror ? tooltest::mirrored(alphaAsGrey) : alphaAsGrey), 8);
      if (!reshapedOnly) {
        // ... exactly as it moved the grey ...
        reshapedOnly = reshaped;
        int worst = 0;
        for (size_t i = 0; i < reshaped.rgba.size(); i += 4) {
          worst = std::max(worst, std::abs(reshaped.rgba[i] - reshaped.rgba[i + 3]));
        }
        EXPECT_EQ(worst, 0);
      } else {
        // ... and by the same mesh when the grey is smoothed and whitened too (the alpha, which the
        // smoothing's passes do not carry, within the GPU's rounding of its filter weights).
        EXPECT_LE(tooltest::maxAlphaDiff(reshaped, *reshapedOnly), 1);
        EXPECT_GT(tooltest::maxDiff(reshaped, *reshapedOnly, tooltest::wholeOf(reshaped)), 8);
      }
    }
  }
}

// A truncated or damaged photo is exit 3 with one line, and nothing is written.
TEST(PhotoCommand, BrokenPhotosWriteNothing) {
  for (const char* input :
       {"truncated.jpg", "truncated.png", "corrupt.png", "not-an-image.png", "huge.png"}) {
    SCOPED_TRACE(input);
    const std::string folder = tooltest::freshFolder(std::string("broken-") + input);
    const RunResult run = photo({fixture(input), folder + "/out.jpg"});
    EXPECT_EQ(run.exitCode, 3);
    expectOneLine(run);
    EXPECT_TRUE(listFolder(folder).empty());
  }
}

// The input is replaced only with --in-place; an existing output only with --overwrite; a folder of
// the output's name never.
TEST(PhotoCommand, NothingIsReplacedUnasked) {
  const std::string folder = tooltest::freshFolder("replace");
  const std::string photoFile = folder + "/photo.jpg";
  fs::copy_file(fixture("exif-6.jpg"), photoFile);
  fs::create_directory(folder + "/d.png");
  const std::vector<char> original = tooltest::fileBytes(photoFile);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  for (const Case& c :
       {Case{{photoFile, photoFile}, "--in-place"}, Case{{photoFile, photoFile, "--overwrite"}, "--in-place"},
        Case{{photoFile, folder + "/d.png"}, "is a folder"},
        Case{{photoFile, folder + "/d.png", "--overwrite"}, "is a folder"}}) {
    SCOPED_TRACE(c.args.back());
    const RunResult run = photo(c.args);
    EXPECT_EQ(run.exitCode, 2);
    expectOneLine(run);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_EQ(tooltest::fileBytes(photoFile), original);
  EXPECT_TRUE(fs::is_directory(folder + "/d.png"));
  EXPECT_TRUE(listFolder(folder + "/d.png").empty());

  const RunResult inPlace = photo({photoFile, "--in-place", "--flag", "1"});
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.err;
  EXPECT_NE(tooltest::fileBytes(photoFile), original);
  EXPECT_EQ(readRaw(photoFile).width, 64);
  EXPECT_EQ(listFolder(folder), (std::vector<std::string>{"d.png", "photo.jpg"}));
}

// A full disk fails the write with one line; the photo replaced in place is left as it was, and no
// file is left behind.
TEST(PhotoCommand, FullDiskLosesNothing) {
  const tooltest::PrivateTmpfs disk(testsupport::scratchPath("disk"), 64 * 1024);
  if (disk.path().empty()) GTEST_SKIP() << "cannot mount a small file system here: " << disk.whyNot();
  const std::string photoFile = disk.path() + "/photo.png";
  fs::copy_file(fixture("rgb.png"), photoFile);
  // The rest of the disk taken.
  {
    std::ofstream filler(disk.path() + "/filler", std::ios::binary);
    const std::string block(4096, 'x');
    while (filler.write(block.data(), block.size())) {
    }
  }
  const std::vector<char> original = tooltest::fileBytes(photoFile);
  const std::vector<std::string> names = listFolder(disk.path());
  ASSERT_EQ(names, (std::vector<std::string>{"filler", "photo.png"}));
  const RunResult run = photo({photoFile, "--in-place", "--flag", "1"});
  EXPECT_EQ(run.exitCode, 3);
  EXPECT_NE(run.err.find("No space left on device"), std::string::npos) << run.err;
  EXPECT_NE(run.out.find("0 done, 0 skipped, 1 failed"), std::string::npos) << run.out;
  EXPECT_EQ(tooltest::fileBytes(photoFile), original);
  EXPECT_EQ(listFolder(disk.path()), names);

  const RunResult single = photo({photoFile, disk.path() + "/out.png", "--flag", "1"});
  EXPECT_EQ(single.exitCode, 3);
  expectOneLine(single);
  EXPECT_EQ(listFolder(disk.path()), names);
}

// A folder nobody may write into is one plain line, exit 3. As root, who writes anywhere, the
// folder is a read-only file system.
TEST(PhotoCommand, UnwritableFolderIsOneLine) {
  std::optional<tooltest::PrivateTmpfs> readOnly;
  std::string folder = tooltest::freshFolder("unwritable");
  if (getuid() == 0) {
    readOnly.emplace(folder, 64 * 1024, true);
    if (readOnly->path().empty())
      GTEST_SKIP() << "cannot mount a read-only file system: " << readOnly->whyNot();
    folder = readOnly->path();
  } else {
    ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  }
  const RunResult run = photo({fixture("rgb.png"), folder + "/out.png"});
  EXPECT_EQ(run.exitCode, 3);
  expectOneLine(run);
  EXPECT_NE(run.err.find("cannot write into folder " + folder), std::string::npos) << run.err;
  EXPECT_TRUE(listFolder(folder).empty());
  if (!readOnly) chmod(folder.c_str(), 0755);
}

// Levels outside their ranges are exit 2, the range named, before any file is touched; so are the
// other wrong arguments of photo, and --face without landmarks when no finder can find them.
TEST(PhotoCommand, WrongArgumentsAreExitTwoWithTheRange) {
  const std::string folder = tooltest::freshFolder("levels");
  const std::string out = folder + "/out.png";
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"--soft", "-1"}, "--soft: wants a number from 0 to 1, not '-1'"},
      {{"--soft", "1000"}, "--soft: wants a number from 0 to 1, not '1000'"},
      {{"--white", "-1"}, "--white: wants a number from 0 to 1"},
      {{"--white", "1000"}, "--white: wants a number from 0 to 1"},
      {{"--ratio", "1000"}, "--ratio: wants a number from 0 to 1"},
      {{"--face", "1000", "--landmarks", kPortrait68}, "--face: wants a number from -1 to 1, not '1000'"},
      {{"--eye", "-1000", "--landmarks", kPortrait68}, "--eye: wants a number from -1 to 1"},
      {{"--soft", "nan"}, "--soft: wants a number from 0 to 1, not 'nan'"},
      {{"--quality", "101"}, "from 1 to 100"},
      {{"--jobs", "0"}, "from 1 to 256"},
      {{"--skin", "warm"}, "--skin"},
      {{"--face", "0.5"}, "need --landmarks FILE (the face finder's model is not installed"},
      {{"--flag", "3"}, "needs --landmarks FILE (the face finder's model is not installed"},
      {{"--face", "0.5", "--flag", "1"}, "use --flag 2 or 3"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    std::vector<std::string> args = {kPortrait, out};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult run = photo(args);
    EXPECT_EQ(run.exitCode, 2);
    expectOneLine(run);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  const RunResult type = photo({kPortrait, folder + "/out.bmp"});
  EXPECT_EQ(type.exitCode, 2);
  EXPECT_NE(type.err.find("use .jpg, .png, .webp, .tif or .heic"), std::string::npos) << type.err;
  EXPECT_TRUE(listFolder(folder).empty());
}

// The other files the commands read are checked too, each failure one line naming the file: landmark
// files (missing, a line that is no "x y", a count of no layout), the lookup image, the inputs.
TEST(PhotoCommand, EveryFileReadIsCheckedWithOneLine) {
  const std::string folder = tooltest::freshFolder("inputs");
  const std::string out = folder + "/out.png";
  std::string ten;
  for (int i = 0; i < 10; ++i) ten += "1 2\n";
  tooltest::writeFile(folder + "/ten.txt", ten);
  tooltest::writeFile(folder + "/bad.txt", "1 2\nthree four\n");
  Image small;
  small.width = small.height = 64;
  small.rgba.assign(64 * 64 * 4, 128);
  testsupport::savePng(folder + "/small.png", small);
  struct Case {
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{"photo", kPortrait, out, "--landmarks", folder + "/none.txt"}, "no such landmark file"},
      {{"photo", kPortrait, out, "--landmarks", folder + "/ten.txt"},
       "holds 10 points; a landmark file holds 68 or 95"},
      {{"photo", kPortrait, out, "--landmarks", folder + "/bad.txt"}, "bad.txt line 2: expected \"x y\""},
      {{"photo", kPortrait, out, "--lut", folder + "/small.png"}, "is 64 x 64; it must be 512 x 512"},
      {{"photo", kPortrait, out, "--lut", folder + "/none.png"}, "no such file"},
      {{"photo", folder + "/none.png", out}, "no such file"},
      {{"photo", folder, out}, "is a folder, not a picture"},
      {{"points", folder + "/none.png", out, "--landmarks", kPortrait68}, "no such file"},
      {{"points", kPortrait, out, "--landmarks", folder + "/bad.txt"}, "line 2"},
      {{"landmarks", "--from", folder + "/none.txt"}, "no such landmark file"},
      {{"demo", "--out", folder + "/demo", "--portrait", kPortrait, "--landmarks", folder + "/ten.txt"},
       "holds 10 points"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    tooltest::RunOptions options;
    options.environment = {tooltest::kNoFinder};
    const RunResult run = runVelmora(c.args, options);
    EXPECT_EQ(run.exitCode, 3);
    expectOneLine(run);
    EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
  }
  EXPECT_FALSE(fs::exists(out));
}

// The engine's passes on the portrait through the command: --flag 0 is the photo itself and
// --mirror its mirror image; smoothing takes away skin detail and whitening lifts the face; the
// reshape moves the face and nothing else, the same from either landmark layout.
TEST(PhotoCommand, EachFlagDoesItsPart) {
  const std::string folder = tooltest::freshFolder("flags");
  const Image portrait = testsupport::loadPng(kPortrait);
  auto out = [&](const std::string& name) { return folder + "/" + name; };
  ASSERT_EQ(photo({kPortrait, out("copy.png"), "--flag", "0"}).exitCode, 0);
  EXPECT_EQ(tooltest::maxDiff(testsupport::loadPng(out("copy.png")), portrait, tooltest::wholeOf(portrait)),
            0);
  ASSERT_EQ(photo({kPortrait, out("mirror.png"), "--flag", "0", "--mirror"}).exitCode, 0);
  EXPECT_EQ(tooltest::maxDiff(testsupport::loadPng(out("mirror.png")), tooltest::mirrored(portrait),
                              tooltest::wholeOf(portrait)),
            0);

  const RunResult beauty =
      photo({kPortrait, out("beauty.png"), "--flag", "1", "--soft", "1", "--white", "1"});
  ASSERT_EQ(beauty.exitCode, 0) << beauty.err;
  EXPECT_NE(beauty.out.find("wrote " + out("beauty.png") + " (512 x 512, smoothed and whitened"),
            std::string::npos)
      << beauty.out;
  const Image smooth = testsupport::loadPng(out("beauty.png"));
  EXPECT_LT(tooltest::detailEnergy(smooth, tooltest::kPortraitCheek),
            0.8 * tooltest::detailEnergy(portrait, tooltest::kPortraitCheek));
  EXPECT_GT(tooltest::meanLuma(smooth, tooltest::kPortraitFace),
            tooltest::meanLuma(portrait, tooltest::kPortraitFace) + 2);

  // Eyes alone: a local warp, all of it on the eyes.
  ASSERT_EQ(photo({kPortrait, out("eyes.png"), "--landmarks", kPortrait68, "--flag", "2", "--face", "0",
                   "--eye", "1"})
                .exitCode,
            0);
  const tooltest::Changes eyes =
      tooltest::changes(portrait, testsupport::loadPng(out("eyes.png")), tooltest::kPortraitFace);
  EXPECT_GT(eyes.inside, 60);
  EXPECT_EQ(eyes.outside, 0);
  EXPECT_NEAR(eyes.meanY, tooltest::kPortraitEyesY, 8.0);

  // The 95 points the 68 become give the same picture (the file holds them to two decimals).
  const RunResult convert = runVelmora({"landmarks", "--from", kPortrait68, "--out", out("points95.txt")});
  ASSERT_EQ(convert.exitCode, 0) << convert.err;
  ASSERT_EQ(photo({kPortrait, out("face68.png"), "--landmarks", kPortrait68, "--flag", "2", "--face", "1"})
                .exitCode,
            0);
  ASSERT_EQ(photo({kPortrait, out("face95.png"), "--landmarks", out("points95.txt"), "--layout", "95",
                   "--flag", "2", "--face", "1"})
                .exitCode,
            0);
  EXPECT_LE(tooltest::maxDiff(testsupport::loadPng(out("face68.png")),
                              testsupport::loadPng(out("face95.png")), tooltest::wholeOf(portrait)),
            8);
  const RunResult layout = photo({kPortrait, out("x.png"), "--landmarks", kPortrait68, "--layout", "95"});
  EXPECT_EQ(layout.exitCode, 3);
  EXPECT_NE(layout.err.find("holds 68 points, not the 95 of layout 95"), std::string::npos) << layout.err;
}

// A landmark file of several faces (95 points each, one after another, comment lines between as
// `velmora landmarks --all` writes them) gives each its reshape, each half of two portraits side
// by side as the portrait alone.
TEST(PhotoCommand, SeveralFacesInOneLandmarkFile) {
  const std::string folder = tooltest::freshFolder("several");
  auto out = [&](const std::string& name) { return folder + "/" + name; };
  const Image portrait = testsupport::loadPng(kPortrait);
  testsupport::savePng(out("two.png"), testsupport::sideBySide(portrait, portrait));
  ASSERT_EQ(runVelmora({"landmarks", "--from", kPortrait68, "--out", out("one.txt")}).exitCode, 0);
  const std::vector<float> one = testsupport::loadPointPairs(out("one.txt"));
  std::string both;
  for (int copy = 0; copy < 2; ++copy) {
    // As `velmora landmarks --all` writes them: a comment line before each face.
    both += "# face " + std::to_string(copy + 1) + "\n";
    for (size_t i = 0; i + 1 < one.size(); i += 2) {
      both += std::to_string(one[i] + static_cast<float>(copy * portrait.width)) + " " +
              std::to_string(one[i + 1]) + "\n";
    }
  }
  tooltest::writeFile(out("both.txt"), both);
  const std::vector<std::string> eyes = {"--flag", "2", "--face", "0", "--eye", "1"};
  std::vector<std::string> args = {"photo", out("two.png"), out("two-out.png"), "--landmarks",
                                   out("both.txt")};
  args.insert(args.end(), eyes.begin(), eyes.end());
  const RunResult run = runVelmora(args);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("2 faces reshaped"), std::string::npos) << run.out;
  args = {"photo", kPortrait, out("alone.png"), "--landmarks", out("one.txt")};
  args.insert(args.end(), eyes.begin(), eyes.end());
  ASSERT_EQ(runVelmora(args).exitCode, 0);
  const Image reshaped = testsupport::loadPng(out("two-out.png"));
  const Image alone = testsupport::loadPng(out("alone.png"));
  for (int half : {0, 1}) {
    SCOPED_TRACE(half);
    Image face = alone;
    for (int y = 0; y < face.height; ++y)
      for (int x = 0; x < face.width; ++x)
        std::copy_n(reshaped.pixel(face.width * half + x, y), 4, face.pixel(x, y));
    EXPECT_GT(tooltest::changes(portrait, face, tooltest::kPortraitFace).inside, 60);
    EXPECT_LE(tooltest::maxDiff(face, alone, tooltest::kPortraitFace), 2);
  }
}

}  // namespace
