// The velmora command as a user runs it: the launcher in a child process, files in and out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>

#include "image_io.h"
#include "tool_runner.h"

namespace {

using testsupport::Image;
using tooltest::runVelmora;

const std::string kPortrait = testsupport::assetPath("portrait.png");
const std::string kLandmarks68 = testsupport::assetPath("portrait.ibug68.txt");

// Where the bundled portrait's face is (from its landmarks), and a block of cheek skin.
struct Box {
  // Half open: x1 and y1 are the first column and row past the box, so kCheek covers 16 x 16
  // pixels.
  int x0, y0, x1, y1;
};
constexpr Box kFaceBox = {170, 80, 275, 180};
constexpr Box kCheek = {190, 118, 206, 134};
// The point between the eyes in portrait pixels; tests compare the centre of the changed pixels
// with it.
constexpr float kEyesX = 222.0f;
constexpr float kEyesY = 102.0f;

// A GPU copy of a picture through linear sampling at texel centres comes back exact; allow
// one step for rounding in the read-back.
constexpr int kCopyTolerance = 1;
// A pixel counts as changed by a reshape when a channel moved by more than this.
constexpr int kChangedThreshold = 24;

// The largest step among red, green and blue at one pixel. Alpha is left out, so a difference in
// alpha alone goes unseen by every comparison built on this.
int channelDiff(const Image& a, const Image& b, int x, int y) {
  int d = 0;
  for (int c = 0; c < 3; ++c) d = std::max(d, std::abs(int(a.pixel(x, y)[c]) - int(b.pixel(x, y)[c])));
  return d;
}

// The worst pixel of the box, for pictures that must agree everywhere. The box must lie inside
// both images, as nothing here clips it.
int maxDiff(const Image& a, const Image& b, Box box) {
  int d = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) d = std::max(d, channelDiff(a, b, x, y));
  return d;
}

// The average of the per-pixel worst channel, for pictures that may differ strongly at a few
// pixels but not overall. The box must not be empty, since the sum is divided by its area.
double meanDiff(const Image& a, const Image& b, Box box) {
  double sum = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) sum += channelDiff(a, b, x, y);
  return sum / ((box.x1 - box.x0) * (box.y1 - box.y0));
}

// The face box reflected top to bottom: where a warp would land with landmarks counted from
// the wrong edge.
Box mirroredRows(Box box, int height) { return {box.x0, height - box.y1, box.x1, height - box.y0}; }

// The weights add up to 1, so the result stays on the 0 to 255 scale of the channels and a margin
// of 2.0 means two steps of brightness.
double meanLuma(const Image& image, Box box) {
  double sum = 0;
  for (int y = box.y0; y < box.y1; ++y)
    for (int x = box.x0; x < box.x1; ++x) {
      const uint8_t* p = image.pixel(x, y);
      sum += 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
    }
  return sum / ((box.x1 - box.x0) * (box.y1 - box.y0));
}

// Energy of the luma Laplacian: what smoothing takes away from skin texture.
double detailEnergy(const Image& image, Box box) {
  auto luma = [&](int x, int y) {
    const uint8_t* p = image.pixel(x, y);
    return 0.299 * p[0] + 0.587 * p[1] + 0.114 * p[2];
  };
  double sum = 0;
  // The loops stay one pixel inside the box because each step reads its four neighbours; for the
  // 16 x 16 cheek that leaves 14 x 14 samples.
  for (int y = box.y0 + 1; y < box.y1 - 1; ++y)
    for (int x = box.x0 + 1; x < box.x1 - 1; ++x) {
      // Zero on flat colour and on an even gradient, so shading and a uniform lift in brightness
      // add nothing; only fine texture and noise count. Squaring keeps positive and negative
      // values from cancelling.
      double l = 4 * luma(x, y) - luma(x - 1, y) - luma(x + 1, y) - luma(x, y - 1) - luma(x, y + 1);
      sum += l * l;
    }
  return sum;
}

// Where a warp landed, as changed pixels split by a box. The means stay 0 when nothing changed
// inside, so tests check the count along with the position.
struct Changes {
  int inside = 0;    // changed pixels inside the box
  int outside = 0;   // changed pixels elsewhere
  double meanX = 0;  // mean column of the changed pixels inside the box
  double meanY = 0;  // mean row of the changed pixels inside the box
};

// Scans the whole of the first image, so a change far from the box still counts as outside. Both
// images need the same size.
Changes changes(const Image& a, const Image& b, Box box) {
  Changes c;
  double sumX = 0;
  double sumY = 0;
  for (int y = 0; y < a.height; ++y)
    for (int x = 0; x < a.width; ++x) {
      // Small differences from resampling or rounding are ignored: a channel that moved by 24 does
      // not count, one that moved by 25 does.
      if (channelDiff(a, b, x, y) <= kChangedThreshold) continue;
      if (x >= box.x0 && x < box.x1 && y >= box.y0 && y < box.y1) {
        ++c.inside;
        sumX += x;
        sumY += y;
      } else {
        ++c.outside;
      }
    }
  if (c.inside) {
    c.meanX = sumX / c.inside;
    c.meanY = sumY / c.inside;
  }
  return c;
}

// The two marks of a Java stack trace: the tab-indented "at" lines and the header of an uncaught
// exception. An expected error must show neither.
bool hasStackTrace(const std::string& err) {
  return err.find("\tat ") != std::string::npos || err.find("Exception in thread") != std::string::npos;
}

// Image size from a JPEG's start-of-frame marker.
bool jpegSize(const std::string& bytes, int* width, int* height) {
  // Every JPEG starts with the bytes FF D8; anything else is refused before segments are walked.
  if (bytes.size() < 4 || uint8_t(bytes[0]) != 0xff || uint8_t(bytes[1]) != 0xd8) return false;
  size_t i = 2;
  // The size fields reach up to byte i + 8, so this bound keeps each read below inside the string.
  // A file cut off before its frame header ends the loop and returns false.
  while (i + 9 < bytes.size()) {
    if (uint8_t(bytes[i]) != 0xff) return false;
    const uint8_t marker = uint8_t(bytes[i + 1]);
    // The length is big-endian and counts its own two bytes but not the two marker bytes. A
    // segment with length bytes 00 10 is 16 long, so the walk moves on by 18.
    const size_t length = (uint8_t(bytes[i + 2]) << 8) | uint8_t(bytes[i + 3]);
    // C0 to C2 are the baseline, extended and progressive frame headers. After the length comes
    // one byte of sample precision, then the height, then the width, in that order.
    if (marker >= 0xc0 && marker <= 0xc2) {
      *height = (uint8_t(bytes[i + 5]) << 8) | uint8_t(bytes[i + 6]);
      *width = (uint8_t(bytes[i + 7]) << 8) | uint8_t(bytes[i + 8]);
      return true;
    }
    i += 2 + length;
  }
  return false;
}

// Returns a flat list, x and y in turn, so 95 points give 190 values. Reading stops at the first
// text that is not a number, so stray words in the output show up as a count that is too small.
std::vector<float> readPairs(const std::string& text) {
  std::vector<float> values;
  std::istringstream in(text);
  float v;
  while (in >> v) values.push_back(v);
  return values;
}

// Gives each test an empty folder of its own and the bundled portrait, loaded without the tool, to
// compare results with.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder is named after the running test and emptied first, so a picture left by an
    // earlier run cannot pass for a new one.
    dir = tooltest::freshDir(::testing::UnitTest::GetInstance()->current_test_info()->name());
    portrait = testsupport::loadPng(kPortrait);
    // The boxes and eye positions above are in pixels of this portrait; with another width the
    // checks would look at the wrong places.
    ASSERT_EQ(portrait.width, 512);
  }
  std::string path(const std::string& name) const { return dir + "/" + name; }

  std::string dir;
  Image portrait;
};

// --- photo -------------------------------------------------------------------------------

TEST_F(ToolTest, PhotoFlagZeroIsAnUprightCopyAndMirrorFlipsIt) {
  // With flag 0 the command should only move the picture through the engine, so this checks
  // orientation, channel order and size apart from any effect.
  auto copy = runVelmora({"photo", kPortrait, path("copy.png"), "--flag", "0"});
  ASSERT_EQ(copy.exitCode, 0) << copy.err;
  Image out = testsupport::loadPng(path("copy.png"));
  ASSERT_EQ(out.width, portrait.width);
  ASSERT_EQ(out.height, portrait.height);
  EXPECT_LE(maxDiff(out, portrait, {0, 0, 512, 512}), kCopyTolerance);

  auto mirror = runVelmora({"photo", kPortrait, path("mirror.png"), "--flag", "0", "--mirror"});
  ASSERT_EQ(mirror.exitCode, 0) << mirror.err;
  Image mirrored = testsupport::loadPng(path("mirror.png"));
  ASSERT_EQ(mirrored.width, 512);
  // Column x of the mirrored picture must match column 511 - x of the portrait, so 0 pairs with
  // 511. Rows are compared unchanged, which also catches a flip along the wrong axis.
  int worst = 0;
  for (int y = 0; y < 512; ++y)
    for (int x = 0; x < 512; ++x)
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(int(mirrored.pixel(x, y)[c]) - int(portrait.pixel(511 - x, y)[c])));
  EXPECT_LE(worst, kCopyTolerance);
}

// Both levels run at full strength so that the effects stand clear of rounding. Detail is measured
// on the cheek alone, because the edges of eyes and mouth would swamp the skin texture in the
// whole face box.
TEST_F(ToolTest, PhotoBeautySmoothsAndBrightensTheSkin) {
  auto r = runVelmora({"photo", kPortrait, path("beauty.png"), "--flag", "1", "--soft", "1", "--white", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("wrote"), std::string::npos);
  Image out = testsupport::loadPng(path("beauty.png"));
  ASSERT_EQ(out.width, 512);
  ASSERT_EQ(out.height, 512);
  // Smoothing takes away at least a fifth of the cheek's fine detail; whitening lifts the face.
  EXPECT_LT(detailEnergy(out, kCheek), 0.8 * detailEnergy(portrait, kCheek));
  EXPECT_GT(meanLuma(out, kFaceBox), meanLuma(portrait, kFaceBox) + 2.0);
}

TEST_F(ToolTest, PhotoReshapeMovesTheFaceOnlyAndTakesBothLandmarkLayouts) {
  // Eyes alone: a local warp, all of it on the eyes (landmarks measured from the top row).
  auto eyes = runVelmora({"photo", kPortrait, path("eyes.png"), "--landmarks", kLandmarks68, "--flag", "2",
                          "--face", "0", "--eye", "1"});
  ASSERT_EQ(eyes.exitCode, 0) << eyes.err;
  Image eyesOut = testsupport::loadPng(path("eyes.png"));
  ASSERT_EQ(eyesOut.width, 512);
  ASSERT_EQ(eyesOut.height, 512);
  Changes c = changes(portrait, eyesOut, kFaceBox);
  EXPECT_GT(c.inside, 60);
  // Landmarks counted from the bottom would put the warp near row 512 - 102 = 410, well below the
  // face box, and every such pixel would land in this count.
  EXPECT_EQ(c.outside, 0);
  EXPECT_NEAR(c.meanY, kEyesY, 8.0);

  // Face and eyes: the outline's pull spreads over the picture, but most of it is on the face.
  auto r68 = runVelmora({"photo", kPortrait, path("reshape68.png"), "--landmarks", kLandmarks68, "--flag",
                         "2", "--face", "1", "--eye", "1"});
  ASSERT_EQ(r68.exitCode, 0) << r68.err;
  Image out = testsupport::loadPng(path("reshape68.png"));
  // The reflected box covers rows 332 to 431. Landmarks read upside down would move the stronger
  // change there, so the comparison tells the orientations apart even though the warp spreads
  // widely.
  EXPECT_GT(meanDiff(portrait, out, kFaceBox), 2 * meanDiff(portrait, out, mirroredRows(kFaceBox, 512)));

  // The same landmarks in the engine's own layout give the same picture.
  const std::string marks95 = path("marks95.txt");
  // The points go through a file and back into the tool, so this covers the conversion, the writer
  // and the reader of the 95-point layout in one pass.
  auto convert = runVelmora({"landmarks", "--from", kLandmarks68, "--out", marks95});
  ASSERT_EQ(convert.exitCode, 0) << convert.err;
  ASSERT_EQ(readPairs(tooltest::readText(marks95)).size(), 190u);
  auto r95 = runVelmora({"photo", kPortrait, path("reshape95.png"), "--landmarks", marks95, "--flag", "2",
                         "--face", "1", "--eye", "1"});
  ASSERT_EQ(r95.exitCode, 0) << r95.err;
  // The 95-point file holds the points to two decimals.
  EXPECT_LE(maxDiff(testsupport::loadPng(path("reshape95.png")), out, {0, 0, 512, 512}), 8);
}

TEST_F(ToolTest, PhotoWritesJpegOfTheInputSize) {
  // No flag or level is given, here or in the PNG run below, so both use the command's defaults
  // and can be compared.
  auto r = runVelmora({"photo", kPortrait, path("out.jpg")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  int w = 0, h = 0;
  // Read from the file's bytes rather than by the tool, so a size that is wrong both in writing
  // and in reading still fails.
  ASSERT_TRUE(jpegSize(tooltest::readText(path("out.jpg")), &w, &h));
  EXPECT_EQ(w, 512);
  EXPECT_EQ(h, 512);

  // And reads it back: a copy of the JPEG is the JPEG's picture.
  auto back = runVelmora({"photo", path("out.jpg"), path("back.png"), "--flag", "0"});
  ASSERT_EQ(back.exitCode, 0) << back.err;
  Image again = testsupport::loadPng(path("back.png"));
  EXPECT_EQ(again.width, 512);
  EXPECT_EQ(again.height, 512);
  // The JPEG keeps the beautified face close to the PNG path's result.
  auto png = runVelmora({"photo", kPortrait, path("out.png")});
  ASSERT_EQ(png.exitCode, 0) << png.err;
  // A mean, not a maximum: JPEG loss can move single pixels near edges by many steps while the
  // face as a whole stays close.
  EXPECT_LT(meanDiff(again, testsupport::loadPng(path("out.png")), kFaceBox), 4.0);
}

// --- frames ------------------------------------------------------------------------------

TEST_F(ToolTest, FramesFlagZeroCopiesEachCameraFrameUpright) {
  // The output takes the input's file name inside the --out folder, which the command has to
  // create, as nothing here makes it.
  auto r = runVelmora({"frames", kPortrait, "--out", path("out"), "--flag", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  Image out = testsupport::loadPng(path("out/portrait.png"));
  ASSERT_EQ(out.width, 512);
  ASSERT_EQ(out.height, 512);
  EXPECT_LE(maxDiff(out, portrait, {0, 0, 512, 512}), kCopyTolerance);
  EXPECT_NE(r.out.find("1 frames of 512 x 512 through drawFrame"), std::string::npos) << r.out;
}

TEST_F(ToolTest, FramesReportTheEngineSpeed) {
  auto r = runVelmora({"frames", kPortrait, "--synthetic", "3", "--size", "200x300", "--out", path("out")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  double msPerFrame = 0, fps = 0;
  // The search text ends in a colon and a space to find the speed line; scanning from there skips
  // whatever was printed before it.
  const auto at = r.out.find("drawFrame: ");
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "drawFrame: %lf ms per frame, %lf frames per second", &msPerFrame,
                        &fps),
            2)
      << r.out;
  EXPECT_GT(msPerFrame, 0);
  // Checks that the two printed numbers describe the same speed. The slack covers their rounding:
  // at 500 frames per second it is 25.1, at 10 it is 0.6.
  EXPECT_NEAR(fps, 1000.0 / msPerFrame, 0.05 * fps + 0.1);
  // Not a terminal: no progress bar on stderr.
  EXPECT_EQ(r.err.find("frames,"), std::string::npos) << r.err;
}

TEST_F(ToolTest, SyntheticFramesMoveThePictureInAFrameOfTheGivenSize) {
  auto r = runVelmora(
      {"frames", kPortrait, "--synthetic", "4", "--size", "300x400", "--flag", "0", "--out", path("out")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Image> frames;
  // Synthetic frames are numbered from 1 with four digits, frame-0001.png to frame-0004.png.
  for (int i = 1; i <= 4; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "out/frame-%04d.png", i);
    frames.push_back(testsupport::loadPng(path(name)));
    ASSERT_EQ(frames.back().width, 300);
    ASSERT_EQ(frames.back().height, 400);
  }
  // Grey around the picture, and the picture in a different place in each frame.
  const uint8_t* corner = frames[0].pixel(2, 2);
  EXPECT_NEAR(corner[0], 96, 1);
  EXPECT_NEAR(corner[1], 96, 1);
  EXPECT_NEAR(corner[2], 96, 1);
  for (int i = 1; i < 4; ++i)
    EXPECT_GT(maxDiff(frames[0], frames[i], {0, 0, 300, 400}), 40) << "frame " << i + 1;
  // Asking for four frames must not write a fifth.
  EXPECT_FALSE(tooltest::fileExists(path("out/frame-0005.png")));
}

// Three runs share the same synthetic motion: one shows where the picture sits, and the other two
// differ by the bulge. The test relies on frame 2 placing the picture alike in each run.
TEST_F(ToolTest, SyntheticFramesMoveTheLandmarksWithThePicture) {
  const std::vector<std::string> synthetic = {"frames", kPortrait, "--synthetic", "2", "--size", "400x600"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = synthetic;
    args.insert(args.end(), extra.begin(), extra.end());
    return runVelmora(args);
  };
  ASSERT_EQ(with({"--flag", "0", "--out", path("copy")}).exitCode, 0);
  ASSERT_EQ(with({"--slim", "0", "--soft", "0", "--white", "0", "--out", path("plain")}).exitCode, 0);
  auto bulge = with(
      {"--landmarks", kLandmarks68, "--bulge", "1", "--soft", "0", "--white", "0", "--out", path("bulge")});
  ASSERT_EQ(bulge.exitCode, 0) << bulge.err;

  // Where the picture sits in the second frame: the box of everything that is not background.
  Image copy = testsupport::loadPng(path("copy/frame-0002.png"));
  // Starts inside out, so the first picture pixel sets all four sides. If none is found, x0 stays
  // at the frame width and x1 at 0, and the assertion after the loop fails.
  Box picture = {copy.width, copy.height, 0, 0};
  for (int y = 0; y < copy.height; ++y)
    for (int x = 0; x < copy.width; ++x) {
      const uint8_t* p = copy.pixel(x, y);
      // The three channel differences from the grey of 96 are added up, and a total of up to 6
      // still counts as background, which leaves room for rounding.
      if (std::abs(p[0] - 96) + std::abs(p[1] - 96) + std::abs(p[2] - 96) <= 6) continue;
      picture = {std::min(picture.x0, x), std::min(picture.y0, y), std::max(picture.x1, x + 1),
                 std::max(picture.y1, y + 1)};
    }
  ASSERT_LT(picture.x0, picture.x1);
  // The picture is 512 pixels wide at full size, so a box 256 columns wide means a scale of 0.5.
  // The height must give the same scale to within 0.01, about five pixels, which rules out
  // stretching.
  const double scale = (picture.x1 - picture.x0) / 512.0;
  EXPECT_NEAR((picture.y1 - picture.y0) / 512.0, scale, 0.01);

  // Carries a portrait position into frame 2. With the picture starting at column 40 and a scale
  // of 0.5, the face box's left edge at 170 lands on 40 + 85 = 125.
  auto at = [&](double x, double y) {
    return std::pair<int, int>(int(picture.x0 + x * scale), int(picture.y0 + y * scale));
  };
  const auto [fx0, fy0] = at(kFaceBox.x0, kFaceBox.y0);
  const auto [fx1, fy1] = at(kFaceBox.x1, kFaceBox.y1);
  Changes c = changes(testsupport::loadPng(path("plain/frame-0002.png")),
                      testsupport::loadPng(path("bulge/frame-0002.png")), {fx0, fy0, fx1, fy1});
  ASSERT_GT(c.inside, 30);
  // The centre of the change must sit on the eyes of the moved picture, in both directions.
  // Landmarks left at their portrait positions, or moved without the scale, would pull it away.
  EXPECT_NEAR(c.meanX, picture.x0 + kEyesX * scale, 6.0);
  EXPECT_NEAR(c.meanY, picture.y0 + kEyesY * scale, 6.0);
}

// Smoothing, whitening and slimming are off in the plain run, and smoothing and whitening in the
// bulge run, so the bulge is what sets the two pictures apart.
TEST_F(ToolTest, FramesEyeBulgeLandsOnTheEyes) {
  auto plain =
      runVelmora({"frames", kPortrait, "--out", path("plain"), "--slim", "0", "--soft", "0", "--white", "0"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  auto bulge = runVelmora({"frames", kPortrait, "--out", path("bulge"), "--landmarks", kLandmarks68,
                           "--bulge", "1", "--soft", "0", "--white", "0"});
  ASSERT_EQ(bulge.exitCode, 0) << bulge.err;
  EXPECT_NE(bulge.out.find("through drawFrameV2"), std::string::npos) << bulge.out;
  Changes c = changes(testsupport::loadPng(path("plain/portrait.png")),
                      testsupport::loadPng(path("bulge/portrait.png")), kFaceBox);
  EXPECT_GT(c.inside, 100);
  // Some spill past the face box is allowed, unlike in the eye warp tests. The division is on
  // integers: 105 changed pixels inside permit at most 9 outside.
  EXPECT_LT(c.outside, c.inside / 10);
  EXPECT_NEAR(c.meanY, kEyesY, 12.0);
}

// The bounds of the photo command's eye test, applied to camera frames, so both paths must place
// the same warp on the same eyes.
TEST_F(ToolTest, FramesEyeWarpLandsOnTheEyes) {
  auto copy = runVelmora({"frames", kPortrait, "--out", path("copy"), "--flag", "0"});
  ASSERT_EQ(copy.exitCode, 0) << copy.err;
  auto eyes = runVelmora({"frames", kPortrait, "--out", path("eyes"), "--landmarks", kLandmarks68, "--flag",
                          "2", "--face", "0", "--eye", "1"});
  ASSERT_EQ(eyes.exitCode, 0) << eyes.err;
  Changes c = changes(testsupport::loadPng(path("copy/portrait.png")),
                      testsupport::loadPng(path("eyes/portrait.png")), kFaceBox);
  EXPECT_GT(c.inside, 60);
  EXPECT_EQ(c.outside, 0);
  EXPECT_NEAR(c.meanY, kEyesY, 8.0);
}

TEST_F(ToolTest, FramesCaricatureAndShapeTransferChangeTheFace) {
  auto copy = runVelmora({"frames", kPortrait, "--out", path("copy"), "--flag", "0"});
  ASSERT_EQ(copy.exitCode, 0) << copy.err;
  auto caricature = runVelmora({"frames", kPortrait, "--out", path("caricature"), "--landmarks", kLandmarks68,
                                "--overstate", "1", "--flag", "2"});
  ASSERT_EQ(caricature.exitCode, 0) << caricature.err;
  EXPECT_NE(caricature.out.find("through drawOverstateFrame"), std::string::npos);
  Image before = testsupport::loadPng(path("copy/portrait.png"));
  // The face box holds 105 x 100 = 10500 pixels, so this asks for a visible change in about three
  // percent of it. The shape transfer below has to meet the same bound.
  EXPECT_GT(changes(before, testsupport::loadPng(path("caricature/portrait.png")), kFaceBox).inside, 300);
  // At level 0 the caricature mesh is the undeformed face: the picture comes back.
  auto level0 = runVelmora({"frames", kPortrait, "--out", path("level0"), "--landmarks", kLandmarks68,
                            "--overstate", "0", "--flag", "2"});
  ASSERT_EQ(level0.exitCode, 0) << level0.err;
  EXPECT_LE(maxDiff(before, testsupport::loadPng(path("level0/portrait.png")), {0, 0, 512, 512}), 2);

  // The reference for the transfer gets the same landmarks and has its levels at zero, so what
  // differs is the model and the face file.
  auto plain = runVelmora({"frames", kPortrait, "--out", path("plain"), "--landmarks", kLandmarks68, "--slim",
                           "0", "--soft", "0", "--white", "0"});
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  auto transfer =
      runVelmora({"frames", kPortrait, "--out", path("transfer"), "--landmarks", kLandmarks68, "--model",
                  testsupport::assetPath("overstate/model.txt"), "--face-file",
                  testsupport::assetPath("overstate/face_long.txt"), "--soft", "0", "--white", "0"});
  ASSERT_EQ(transfer.exitCode, 0) << transfer.err;
  Changes t = changes(testsupport::loadPng(path("plain/portrait.png")),
                      testsupport::loadPng(path("transfer/portrait.png")), kFaceBox);
  EXPECT_GT(t.inside, 300);
}

// Landmark files pair with pictures by base name: a.png takes a.txt. The first run leaves out
// b.txt and must fail naming that file; the second adds it to the same folder and must succeed.
TEST_F(ToolTest, FramesFromAFolderWithPerFrameLandmarks) {
  std::filesystem::create_directories(path("in"));
  std::filesystem::create_directories(path("marks"));
  std::filesystem::copy_file(kPortrait, path("in/a.png"));
  std::filesystem::copy_file(kPortrait, path("in/b.png"));
  std::filesystem::copy_file(kLandmarks68, path("marks/a.txt"));
  auto missing = runVelmora({"frames", path("in"), "--landmarks", path("marks"), "--out", path("out")});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.err.find("b.txt"), std::string::npos) << missing.err;
  std::filesystem::copy_file(kLandmarks68, path("marks/b.txt"));
  auto r =
      runVelmora({"frames", path("in"), "--landmarks", path("marks"), "--out", path("out"), "--face", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(tooltest::fileExists(path("out/a.png")));
  EXPECT_TRUE(tooltest::fileExists(path("out/b.png")));
}

// --- errors and help ---------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::vector<std::string> args;
  int exitCode;
  // Text that must occur somewhere in stderr, not the whole message, so the wording around it may
  // change.
  const char* message;
};

TEST_F(ToolTest, ErrorsExitNonZeroWithAMessageAndNoStackTrace) {
  const std::string text = path("notes.txt");
  tooltest::writeText(text, "not a picture\n");
  const std::string tenPoints = path("ten.txt");
  std::string ten;
  // Ten points match neither the 68 nor the 95 layout.
  for (int i = 0; i < 10; ++i) ten += "1 2\n";
  tooltest::writeText(tenPoints, ten);
  const std::string brokenPng = path("broken.png");
  // The length of 8 keeps exactly the PNG signature. With it the file passes as a PNG and fails
  // only in decoding, which gives "cannot read image" rather than "not a PNG or JPEG image".
  tooltest::writeText(brokenPng, std::string("\x89PNG\r\n\x1a\n", 8) + "garbage that is no chunk");
  const std::string badLine = path("bad.txt");
  tooltest::writeText(badLine, "1 2\nthree four\n");
  Image small;
  small.width = small.height = 64;
  small.rgba.assign(64 * 64 * 4, 128);
  testsupport::savePng(path("small.png"), small);
  const std::string out = path("out.png");
  const std::string emptyDir = path("empty");
  std::filesystem::create_directories(emptyDir);

  // In this table exit code 2 goes with a faulty command line and 3 with a file or folder that is
  // missing or cannot be used. A new case should keep to that split, since scripts can tell the
  // two apart by it.
  const std::vector<ErrorCase> cases = {
      {"no command", {}, 2, "usage: velmora"},
      {"unknown command", {"paint"}, 2, "unknown command 'paint'"},
      {"missing input", {"photo", path("none.png"), out}, 3, "no such file"},
      {"input not an image", {"photo", text, out}, 3, "not a PNG or JPEG image"},
      {"input a broken PNG", {"photo", brokenPng, out}, 3, "cannot read image"},
      {"output type", {"photo", kPortrait, path("out.bmp")}, 2, "must end in .png, .jpg or .jpeg"},
      {"output folder missing", {"photo", kPortrait, path("no/dir/out.png")}, 3, "no such folder"},
      {"landmark count", {"photo", kPortrait, out, "--landmarks", tenPoints}, 3, "holds 10 points"},
      {"landmark layout",
       {"photo", kPortrait, out, "--landmarks", kLandmarks68, "--layout", "95"},
       3,
       "not the 95"},
      {"landmark line", {"photo", kPortrait, out, "--landmarks", badLine}, 3, "line 2"},
      {"landmark file missing",
       {"photo", kPortrait, out, "--landmarks", path("none.txt")},
       3,
       "no such landmark file"},
      {"reshape without landmarks", {"photo", kPortrait, out, "--flag", "2"}, 2, "needs --landmarks"},
      {"level not a number", {"photo", kPortrait, out, "--soft", "lots"}, 2, "--soft wants a number"},
      {"unknown option", {"photo", kPortrait, out, "--sharpen", "1"}, 2, "unknown option --sharpen"},
      {"lookup size", {"photo", kPortrait, out, "--lut", path("small.png")}, 3, "must be 512x512"},
      {"frames without out", {"frames", kPortrait}, 2, "needs --out"},
      {"frames count", {"frames", kPortrait, "--synthetic", "0", "--out", path("f")}, 2, "--synthetic wants"},
      {"frames size",
       {"frames", kPortrait, "--synthetic", "2", "--size", "big", "--out", path("f")},
       2,
       "WIDTHxHEIGHT"},
      {"frames mixed calls",
       {"frames", kPortrait, "--overstate", "1", "--slim", "1", "--out", path("f")},
       2,
       "cannot be mixed"},
      {"frames model missing",
       {"frames", kPortrait, "--model", path("none.txt"), "--out", path("f")},
       3,
       "no such model file"},
      {"frames empty folder", {"frames", emptyDir, "--out", path("f")}, 3, "no PNG or JPEG images"},
      {"landmarks missing input", {"landmarks", path("none.png")}, 3, "no such file"},
      {"points without landmarks", {"points", kPortrait, out}, 2, "needs --landmarks"},
  };
  for (const ErrorCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto r = runVelmora(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_FALSE(hasStackTrace(r.err)) << r.err;
    // The cases share this path and none may write it. One that does makes every later case fail
    // here too, so look at the first failure.
    EXPECT_FALSE(tooltest::fileExists(out));
  }
}

TEST_F(ToolTest, AMissingBuildOrEngineLibraryIsReportedPlainly) {
  // The caller's environment is applied last, so this folder replaces the build folder that
  // runVelmora sets by itself.
  auto noBuild = runVelmora({"version"}, {{"VELMORA_BUILD_DIR", path("nothing")}});
  EXPECT_EQ(noBuild.exitCode, 5);
  EXPECT_NE(noBuild.err.find("no build in"), std::string::npos) << noBuild.err;

  // This build's launcher settings with the library folder pointing nowhere.
  std::string settings = tooltest::readText(std::string(VELMORA_LIBRARY_DIR) + "/velmora-cli.env");
  const auto at = settings.find("VELMORA_LIBRARY_PATH=");
  ASSERT_NE(at, std::string::npos);
  // Replaces the setting from its name to the end of its line and leaves the others as they are.
  // On a last line without a newline the length runs past the end, and replace stops at the end of
  // the string.
  settings.replace(at, settings.find('\n', at) - at, "VELMORA_LIBRARY_PATH='" + path("nowhere") + "'");
  tooltest::writeText(path("velmora-cli.env"), settings);
  // The test folder now stands in for the build folder. Its settings file gets the launcher past
  // the "no build in" error, so the run fails later, on loading the library.
  auto noLibrary = runVelmora({"photo", kPortrait, path("out.png")}, {{"VELMORA_BUILD_DIR", dir}});
  EXPECT_EQ(noLibrary.exitCode, 5);
  EXPECT_NE(noLibrary.err.find("cannot load the engine"), std::string::npos) << noLibrary.err;
  EXPECT_FALSE(hasStackTrace(noLibrary.err)) << noLibrary.err;
  EXPECT_FALSE(tooltest::fileExists(path("out.png")));
}

TEST_F(ToolTest, EverySubcommandHasHelp) {
  for (const std::string command : {"photo", "frames", "landmarks", "points", "demo"}) {
    SCOPED_TRACE(command);
    auto r = runVelmora({command, "--help"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // Searching backwards from position 0 can match only at the start, so the usage line must be
    // the first thing printed.
    EXPECT_EQ(r.out.rfind("usage: velmora " + command, 0), 0u) << r.out;
  }
  auto top = runVelmora({"--help"});
  EXPECT_EQ(top.exitCode, 0);
  for (const char* command : {"photo", "frames", "landmarks", "points", "demo"}) {
    // The two leading spaces look for the name as an indented entry of the command list; a mention
    // within a sentence, after a single space, does not count.
    EXPECT_NE(top.out.find(std::string("  ") + command), std::string::npos) << command;
  }
}

// --- landmarks ---------------------------------------------------------------------------

bool landmarkFinderInstalled(std::string* why) {
  // The shell returns non-zero both when node is not found and when it fails to run, so either one
  // counts as not installed. The reason is written only when the result is false.
  if (std::system("node --version > /dev/null 2>&1") != 0) {
    *why = "Node.js is not installed";
    return false;
  }
  if (!std::filesystem::is_directory(tooltest::toolsDir() +
                                     "/landmarks/node_modules/@vladmandic/face-api/model")) {
    *why = "the landmark finder's packages are not installed (./run landmarks-deps)";
    return false;
  }
  return true;
}

TEST_F(ToolTest, LandmarksSaysHowToInstallWhatIsMissing) {
  // Pointing at a node that does not exist makes the outcome the same on machines with and without
  // Node.js, so this test needs no skip.
  auto r = runVelmora({"landmarks", kPortrait}, {{"VELMORA_NODE", "/nonexistent/node"}});
  EXPECT_EQ(r.exitCode, 6);
  EXPECT_NE(r.err.find("./run landmarks-deps"), std::string::npos) << r.err;
  EXPECT_FALSE(hasStackTrace(r.err)) << r.err;
}

TEST_F(ToolTest, LandmarksFindThePortraitsFace) {
  std::string why;
  // The finder's packages are optional for a build, so their absence skips the test instead of
  // failing it.
  if (!landmarkFinderInstalled(&why)) GTEST_SKIP() << "skipped: " << why;

  auto r68 = runVelmora({"landmarks", kPortrait, "--layout", "68"});
  ASSERT_EQ(r68.exitCode, 0) << r68.err;
  std::vector<float> found = readPairs(r68.out);
  std::vector<float> reference = testsupport::loadPointPairs(kLandmarks68);
  ASSERT_EQ(found.size(), 136u);
  ASSERT_EQ(reference.size(), 136u);
  double sum = 0;
  // Steps over x and y together: 136 values are 68 points, and the sum of their distances is
  // divided by 68. The mean lets single points stray further than the limit.
  for (size_t i = 0; i < 136; i += 2)
    sum += std::hypot(found[i] - reference[i], found[i + 1] - reference[i + 1]);
  const double mean = sum / 68;
  // Printed and recorded even on success, so a slow drift towards the limit can be seen before the
  // test fails.
  std::printf("mean distance to portrait.ibug68.txt: %.3f px\n", mean);
  RecordProperty("mean_distance_px", std::to_string(mean));
  // Two pixels on a face about 95 pixels wide.
  EXPECT_LT(mean, 2.0);

  // The default layout feeds photo directly.
  const std::string marks = path("marks95.txt");
  auto r95 = runVelmora({"landmarks", kPortrait, "--out", marks});
  ASSERT_EQ(r95.exitCode, 0) << r95.err;
  EXPECT_EQ(readPairs(tooltest::readText(marks)).size(), 190u);
  auto photo = runVelmora({"photo", kPortrait, path("out.png"), "--landmarks", marks});
  EXPECT_EQ(photo.exitCode, 0) << photo.err;

  // A flat grey picture holds no face. That must end in an exit code of its own, 4, and not in an
  // empty list of points.
  Image grey;
  grey.width = grey.height = 96;
  grey.rgba.assign(96 * 96 * 4, 140);
  testsupport::savePng(path("grey.png"), grey);
  auto none = runVelmora({"landmarks", path("grey.png")});
  EXPECT_EQ(none.exitCode, 4);
  EXPECT_NE(none.err.find("no face found"), std::string::npos) << none.err;
}

// --- demo --------------------------------------------------------------------------------

TEST_F(ToolTest, DemoWritesAContactSheetWhoseTilesAllShowAnEffect) {
  auto r = runVelmora({"demo", "--out", dir});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("contact sheet: " + path("contact-sheet.png")), std::string::npos) << r.out;
  Image sheet = testsupport::loadPng(path("contact-sheet.png"));
  // 4 columns of 300-pixel tiles, 3 rows with a label band above each tile, 6-pixel gaps.
  ASSERT_EQ(sheet.width, 4 * 306 + 6);
  // Each row takes 26 pixels of label, 300 of tile and 6 of gap, 332 in all, plus one closing gap:
  // 3 x 332 + 6 = 1002. The width follows as 4 x 306 + 6 = 1230.
  ASSERT_EQ(sheet.height, 3 * 332 + 6);
  // Cuts out tile i, counted row by row from the top left, without its label. Tile 5 is in column
  // 1 of row 1, so it starts at x = 6 + 306 = 312 and y = 6 + 332 + 26 = 364.
  auto tile = [&](int i) {
    Image t;
    t.width = t.height = 300;
    t.rgba.resize(300 * 300 * 4);
    const int x0 = 6 + (i % 4) * 306;
    const int y0 = 6 + (i / 4) * 332 + 26;
    for (int y = 0; y < 300; ++y)
      for (int x = 0; x < 300; ++x) std::copy_n(sheet.pixel(x0 + x, y0 + y), 4, t.pixel(x, y));
    return t;
  };
  // Tile 0 is the untouched picture that the other eleven are measured against.
  const Image before = tile(0);
  for (int i = 1; i < 12; ++i) {
    // The box spans the whole tile, so every changed pixel counts as inside, wherever the effect
    // lies.
    Changes c = changes(before, tile(i), {0, 0, 300, 300});
    EXPECT_GT(c.inside, 50) << "tile " << i << " looks like the original";
  }
  Image points = testsupport::loadPng(path("landmarks95.png"));
  EXPECT_EQ(points.width, 1400);
  EXPECT_EQ(points.height, 1400);
}

}  // namespace
