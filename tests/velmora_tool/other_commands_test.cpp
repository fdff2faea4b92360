// velmora version, points, landmarks --from and demo, as a user runs them.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "image_io.h"
#include "picture_checks.h"
#include "tool_test_support.h"
#include "velmora/engine.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Image;
using tooltest::RunResult;
using tooltest::runVelmora;

const std::string kPortrait = testsupport::assetPath("portrait.png");
const std::string kPortrait68 = testsupport::assetPath("portrait.ibug68.txt");

velmora::Landmarks portrait95() {
  const std::vector<float> xy = tooltest::portraitPoints68();
  velmora::Landmarks points{};
  EXPECT_EQ(velmora::landmarksFrom68(xy.data(), xy.size(), points), velmora::Status::kOk);
  return points;
}

// The command's version and the engine's, by the subcommand and by --version.
TEST(OtherCommands, VersionIsTheCommandsAndTheEngines) {
  for (const char* asked : {"version", "--version"}) {
    SCOPED_TRACE(asked);
    const RunResult run = runVelmora({asked});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "velmora 0.0.1 (engine " + std::string(velmora::Engine::version()) + ")\n");
    EXPECT_EQ(velmora::Engine::version(), std::string("0.0.1.0"));
    EXPECT_TRUE(run.err.empty()) << run.err;
  }
}

// landmarks --from converts 68 points to the engine's 95 as the engine's adapter does, to two
// decimals, on standard output or into a file that is replaced only with --overwrite.
TEST(OtherCommands, LandmarksFromA68PointFile) {
  const std::string folder = tooltest::freshFolder("from68");
  const RunResult run = runVelmora({"landmarks", "--from", kPortrait68});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const std::vector<float> printed = tooltest::numbersIn(run.out);
  const velmora::Landmarks expected = portrait95();
  ASSERT_EQ(printed.size(), expected.size());
  for (size_t i = 0; i < printed.size(); ++i) EXPECT_NEAR(printed[i], expected[i], 0.0051f) << i;
  EXPECT_EQ(run.out.substr(0, run.out.find('\n')).find(','), std::string::npos) << run.out;

  EXPECT_EQ(tooltest::numbersIn(runVelmora({"landmarks", "--from", kPortrait68, "--layout", "68"}).out),
            tooltest::portraitPoints68());
  const std::string out = folder + "/points.txt";
  ASSERT_EQ(runVelmora({"landmarks", "--from", kPortrait68, "--out", out}).exitCode, 0);
  EXPECT_EQ(tooltest::readText(out), run.out);
  const RunResult exists = runVelmora({"landmarks", "--from", kPortrait68, "--out", out});
  EXPECT_EQ(exists.exitCode, 2);
  EXPECT_NE(exists.err.find("--overwrite"), std::string::npos) << exists.err;
  EXPECT_EQ(runVelmora({"landmarks", "--from", kPortrait68, "--out", out, "--overwrite"}).exitCode, 0);
  const RunResult wrong = runVelmora({"landmarks", "--from", out});
  EXPECT_EQ(wrong.exitCode, 3);
  EXPECT_NE(wrong.err.find("holds 95 points, not 68"), std::string::npos) << wrong.err;
}

// points: the 95 landmarks as numbered dots on the face, each group in its colour, the picture
// cropped to the face at --width.
TEST(OtherCommands, PointsDrawsEveryLandmarkInItsGroupsColour) {
  const std::string folder = tooltest::freshFolder("points");
  const RunResult run =
      runVelmora({"points", kPortrait, folder + "/points.png", "--landmarks", kPortrait68, "--width", "700"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  const Image picture = testsupport::loadPng(folder + "/points.png");
  ASSERT_EQ(picture.width, 700);
  ASSERT_EQ(picture.height, 700);
  // The crop: the points' bounds, their longer side widened by 12 % on each edge.
  const velmora::Landmarks points = portrait95();
  float minX = 1e9f, minY = 1e9f, maxX = -1e9f, maxY = -1e9f;
  for (int i = 0; i < velmora::kLandmarkCount; ++i) {
    minX = std::min(minX, points[2 * i]);
    maxX = std::max(maxX, points[2 * i]);
    minY = std::min(minY, points[2 * i + 1]);
    maxY = std::max(maxY, points[2 * i + 1]);
  }
  const double side = std::max(maxX - minX, maxY - minY) * 1.24;
  const double left = (minX + maxX) / 2 - side / 2, top = (minY + maxY) / 2 - side / 2;
  struct Dot {
    int index;
    uint32_t colour;
  };
  for (const Dot& d : {Dot{0, 0xffd000}, Dot{9, 0xffd000}, Dot{20, 0xff8c00}, Dot{42, 0x00e5ff},
                       Dot{66, 0x7cff4f}, Dot{78, 0xff4fd8}, Dot{90, 0xff4fd8}}) {
    SCOPED_TRACE(d.index);
    const int x = static_cast<int>((points[2 * d.index] - left) * 700 / side);
    const int y = static_cast<int>((points[2 * d.index + 1] - top) * 700 / side);
    const uint8_t* p = picture.pixel(x, y);
    EXPECT_EQ(p[0], (d.colour >> 16) & 0xff);
    EXPECT_EQ(p[1], (d.colour >> 8) & 0xff);
    EXPECT_EQ(p[2], d.colour & 0xff);
  }
  const RunResult exists =
      runVelmora({"points", kPortrait, folder + "/points.png", "--landmarks", kPortrait68});
  EXPECT_EQ(exists.exitCode, 2);
  EXPECT_NE(exists.err.find("--overwrite"), std::string::npos) << exists.err;
}

// demo: a contact sheet of every effect, each tile different from the portrait; a second run
// replaces its own two pictures; it prints the two paths and nothing else.
TEST(OtherCommands, DemoWritesAContactSheetWhoseTilesAllShowAnEffect) {
  const std::string folder = tooltest::freshFolder("demo");
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    const RunResult r = runVelmora({"demo", "--out", folder});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "contact sheet: " + folder + "/contact-sheet.png\nlandmark picture: " + folder +
                         "/landmarks95.png\n");
    EXPECT_TRUE(r.err.empty()) << r.err;
  }
  EXPECT_EQ(tooltest::listFolder(folder), (std::vector<std::string>{"contact-sheet.png", "landmarks95.png"}));
  const Image sheet = testsupport::loadPng(folder + "/contact-sheet.png");
  // 4 columns of 300-pixel tiles, 3 rows with a label band above each tile, 6-pixel gaps.
  ASSERT_EQ(sheet.width, 4 * 306 + 6);
  ASSERT_EQ(sheet.height, 3 * 332 + 6);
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
  const Image before = tile(0);
  for (int i = 1; i < 12; ++i) {
    EXPECT_GT(tooltest::changes(before, tile(i), {0, 0, 300, 300}).inside, 50)
        << "tile " << i << " looks like the original";
  }
  const Image points = testsupport::loadPng(folder + "/landmarks95.png");
  EXPECT_EQ(points.width, 1400);
  EXPECT_EQ(points.height, 1400);
}

}  // namespace
