// velmora photo, landmarks and faces with the face finder in the process (Velmora::faces): every
// face of a photo found and reshaped in one step, upright whatever the photo's orientation, at any
// size, with nothing but the command and the model's file (no Node.js, no other program). Skipped,
// saying why, where the model is not installed (./run deps installs it).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>
#include <vips/vips8>

#include "face_finder.h"
#include "image_io.h"
#include "picture_checks.h"
#include "tool_test_support.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Image;
using tooltest::RunResult;
using tooltest::runVelmora;

const std::string kPortrait = testsupport::assetPath("portrait.png");

double meanDistance(const std::vector<float>& a, const std::vector<float>& b) {
  double sum = 0;
  for (size_t i = 0; i + 1 < a.size(); i += 2) sum += std::hypot(a[i] - b[i], a[i + 1] - b[i + 1]);
  return sum / static_cast<double>(a.size() / 2);
}

class OneStep : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::is_regular_file(velmora::tool::faceModelPath())) {
      GTEST_SKIP() << "skipped: the face model " << velmora::tool::faceModelPath() << " is missing";
    }
    folder = tooltest::freshFolder("one-step");
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }
  std::string folder;
};

// The portrait's face is found and reshaped with no program but the command to be found (PATH
// empty, so no Node.js either): the same picture as with the finder's landmarks given by hand
// (written to two decimals), and the reshape on the face.
TEST_F(OneStep, ThePortraitsFaceIsFoundAndReshaped) {
  tooltest::RunOptions nothingElse;
  nothingElse.environment = {"PATH=/nonexistent"};
  const RunResult run = runVelmora({"photo", kPortrait, path("out.png")}, nothingElse);
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("(512 x 512, 1 face found; smoothed and whitened, 1 face reshaped)"),
            std::string::npos)
      << run.out;

  // The model's 68 points lie on the bundled file's, which another model made: within a few
  // pixels (the eyes are 42 px apart).
  const RunResult points68 = runVelmora({"landmarks", kPortrait, "--layout", "68"}, nothingElse);
  ASSERT_EQ(points68.exitCode, 0) << points68.err;
  EXPECT_LT(meanDistance(tooltest::numbersIn(points68.out), tooltest::portraitPoints68()), 4.0);

  ASSERT_EQ(runVelmora({"landmarks", kPortrait, "--out", path("points.txt")}).exitCode, 0);
  ASSERT_EQ(tooltest::numbersIn(tooltest::readText(path("points.txt"))).size(), 190u);
  ASSERT_EQ(runVelmora({"photo", kPortrait, path("by-hand.png"), "--landmarks", path("points.txt")}).exitCode,
            0);
  const Image out = testsupport::loadPng(path("out.png"));
  EXPECT_LE(tooltest::maxDiff(out, testsupport::loadPng(path("by-hand.png")), tooltest::wholeOf(out)), 8);

  // The eyes alone, a warp that stays local: all of it on the portrait's eyes.
  ASSERT_EQ(
      runVelmora({"photo", kPortrait, path("eyes.png"), "--flag", "2", "--face", "0", "--eye", "1"}).exitCode,
      0);
  const tooltest::Changes c = tooltest::changes(
      testsupport::loadPng(kPortrait), testsupport::loadPng(path("eyes.png")), tooltest::kPortraitFace);
  EXPECT_GT(c.inside, 60);
  EXPECT_EQ(c.outside, 0);
  EXPECT_NEAR(c.meanX, tooltest::kPortraitEyesX, 8.0);
  EXPECT_NEAR(c.meanY, tooltest::kPortraitEyesY, 8.0);
}

// VELMORA_TIMES=1 adds how long each step took to the line that reports the photo, the faces'
// search only when it ran; the picture is the one written without it.
TEST_F(OneStep, TimesSayHowLongEachStepTook) {
  ASSERT_EQ(runVelmora({"photo", kPortrait, path("plain.png")}).exitCode, 0);
  ASSERT_EQ(runVelmora({"landmarks", kPortrait, "--out", path("points.txt")}).exitCode, 0);
  tooltest::RunOptions timed;
  timed.environment = {"VELMORA_TIMES=1"};
  struct Case {
    std::vector<std::string> extra;
    const char* steps;
  };
  for (const Case& c : {Case{{}, "read faces engine write"},
                        Case{{"--landmarks", path("points.txt")}, "read engine write"}}) {
    std::vector<std::string> args = {"photo", kPortrait, path("timed.png"), "--overwrite"};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    const RunResult run = runVelmora(args, timed);
    ASSERT_EQ(run.exitCode, 0) << run.err;
    // "...; read 0.01 s, faces 0.52 s, engine 0.20 s, write 0.02 s; 0.75 s in all, 0.80 s since
    // the command started)"
    const std::size_t from = run.out.find("reshaped; ");
    ASSERT_NE(from, std::string::npos) << run.out;
    std::istringstream words(run.out.substr(from + 10));
    std::string steps, word, unit;
    double seconds = 0, sum = 0;
    while (words >> word >> seconds >> unit && word != ";") {
      steps += (steps.empty() ? "" : " ") + word;
      EXPECT_GE(seconds, 0.0) << word;
      sum += seconds;
      if (unit == "s;") break;
    }
    EXPECT_EQ(steps, c.steps) << run.out;
    double all = 0;
    ASSERT_TRUE(words >> all) << run.out;
    EXPECT_NEAR(all, sum, 0.03) << run.out;  // each figure rounded to 0.01
    EXPECT_NE(run.out.find(" s since the command started)"), std::string::npos) << run.out;
  }
  const Image plain = testsupport::loadPng(path("plain.png"));
  ASSERT_EQ(runVelmora({"photo", kPortrait, path("timed.png"), "--overwrite"}, timed).exitCode, 0);
  EXPECT_EQ(tooltest::maxDiff(plain, testsupport::loadPng(path("timed.png")), tooltest::wholeOf(plain)), 0);
}

// Two faces in one picture are both reshaped, each through its own mesh, each as the same face
// alone would be (the eyes, whose warp stays local); mirrored, the picture comes out as the mirror
// image of the unmirrored result.
TEST_F(OneStep, EveryFaceOfAGroupIsReshaped) {
  const Image portrait = testsupport::loadPng(kPortrait);
  Image two;
  two.width = 2 * portrait.width;
  two.height = portrait.height;
  two.rgba.resize(static_cast<size_t>(two.width) * two.height * 4);
  for (int y = 0; y < two.height; ++y)
    for (int x = 0; x < two.width; ++x)
      std::copy_n(portrait.pixel(x % portrait.width, y), 4, two.pixel(x, y));
  testsupport::savePng(path("two.png"), two);
  const std::vector<std::string> eyes = {"--flag", "2", "--face", "0", "--eye", "1"};
  auto photo = [&](const std::string& in, const std::string& out, std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {"photo", in, out};
    args.insert(args.end(), eyes.begin(), eyes.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return runVelmora(args);
  };

  const RunResult run = photo(path("two.png"), path("reshaped.png"));
  ASSERT_EQ(run.exitCode, 0) << run.err;
  EXPECT_NE(run.out.find("2 faces found; 2 faces reshaped"), std::string::npos) << run.out;
  const Image reshaped = testsupport::loadPng(path("reshaped.png"));
  ASSERT_EQ(photo(kPortrait, path("alone.png")).exitCode, 0);
  const Image alone = testsupport::loadPng(path("alone.png"));
  for (const int half : {0, 1}) {
    SCOPED_TRACE(half == 0 ? "left face" : "right face");
    Image face = alone;
    for (int y = 0; y < 512; ++y)
      for (int x = 0; x < 512; ++x) std::copy_n(reshaped.pixel(512 * half + x, y), 4, face.pixel(x, y));
    const tooltest::Changes c = tooltest::changes(portrait, face, tooltest::kPortraitFace);
    EXPECT_GT(c.inside, 60);
    EXPECT_EQ(c.outside, 0);
    EXPECT_NEAR(c.meanY, tooltest::kPortraitEyesY, 8.0);
    // The finder sees the face in a wider picture: its points differ by a fraction of a pixel.
    EXPECT_LT(tooltest::meanDiff(face, alone, tooltest::kPortraitFace), 1.0);
  }

  const RunResult mirror = photo(path("two.png"), path("mirrored.png"), {"--mirror"});
  ASSERT_EQ(mirror.exitCode, 0) << mirror.err;
  EXPECT_LE(tooltest::maxDiff(testsupport::loadPng(path("mirrored.png")), tooltest::mirrored(reshaped),
                              tooltest::wholeOf(reshaped)),
            1);
}

// A picture without a face is smoothed and whitened when no reshape was asked for, and is "no face
// found" (exit 4, nothing written) when one was.
TEST_F(OneStep, NoFaceIsSaid) {
  Image grey;
  grey.width = grey.height = 160;
  grey.rgba.assign(160 * 160 * 4, 140);
  testsupport::savePng(path("grey.png"), grey);
  const RunResult smoothed = runVelmora({"photo", path("grey.png"), path("smoothed.png")});
  EXPECT_EQ(smoothed.exitCode, 0) << smoothed.err;
  EXPECT_NE(smoothed.out.find("no face found; smoothed and whitened"), std::string::npos) << smoothed.out;
  for (const std::vector<std::string>& asked : {std::vector<std::string>{"--face", "0.5"}, {"--flag", "2"}}) {
    SCOPED_TRACE(asked[0]);
    std::vector<std::string> args = {"photo", path("grey.png"), path("reshaped.png")};
    args.insert(args.end(), asked.begin(), asked.end());
    const RunResult run = runVelmora(args);
    EXPECT_EQ(run.exitCode, 4);
    EXPECT_EQ(run.err, "velmora: no face found in " + path("grey.png") + "\n");
    EXPECT_FALSE(fs::exists(path("reshaped.png")));
  }
  const RunResult landmarks = runVelmora({"landmarks", path("grey.png")});
  EXPECT_EQ(landmarks.exitCode, 4);
  EXPECT_TRUE(landmarks.out.empty());
}

// A phone portrait stored sideways (EXIF orientation 6) is searched upright: its landmarks and its
// one-step photo are those of the same pixels turned upright, where the finder used to get the
// sideways picture and gave scrambled points.
TEST_F(OneStep, ASidewaysPhonePortraitIsSearchedUpright) {
  // Shown upright, orientation 6 turns the stored picture a quarter clockwise.
  vips::VImage sideways = vips::VImage::new_from_file(kPortrait.c_str()).rot270().copy();
  sideways.set("orientation", 6);
  sideways.jpegsave(path("phone.jpg").c_str(), vips::VImage::option()->set("Q", 95));
  ASSERT_EQ(runVelmora({"convert", path("phone.jpg"), path("upright.png")}).exitCode, 0);

  const RunResult phone = runVelmora({"landmarks", path("phone.jpg")});
  const RunResult upright = runVelmora({"landmarks", path("upright.png")});
  ASSERT_EQ(phone.exitCode, 0) << phone.err;
  ASSERT_EQ(upright.exitCode, 0) << upright.err;
  EXPECT_EQ(phone.out, upright.out);
  const RunResult original = runVelmora({"landmarks", kPortrait});
  ASSERT_EQ(original.exitCode, 0) << original.err;
  // JPEG's losses move the points a little.
  EXPECT_LT(meanDistance(tooltest::numbersIn(phone.out), tooltest::numbersIn(original.out)), 2.0);

  ASSERT_EQ(runVelmora({"photo", path("phone.jpg"), path("phone.png")}).exitCode, 0);
  ASSERT_EQ(runVelmora({"photo", path("upright.png"), path("turned.png")}).exitCode, 0);
  const Image a = testsupport::loadPng(path("phone.png"));
  EXPECT_EQ(a.width, 512);
  EXPECT_EQ(tooltest::maxDiff(a, testsupport::loadPng(path("turned.png")), tooltest::wholeOf(a)), 0);
}

// A 48-megapixel photo (8000 x 6000) gives its landmarks: the portrait's face found where it was
// put, at the picture's scale.
TEST_F(OneStep, A48MegapixelPhotoGivesItsLandmarks) {
  constexpr double kScale = 6000.0 / 512;
  constexpr int kLeft = 1000;
  const std::string big = path("big.jpg");
  vips::VImage::new_from_file(kPortrait.c_str())
      .resize(kScale)
      .embed(kLeft, 0, 8000, 6000,
             vips::VImage::option()->set("extend", VIPS_EXTEND_BACKGROUND)->set("background", 128))
      .jpegsave(big.c_str(), vips::VImage::option()->set("Q", 92));
  const RunResult run = runVelmora({"landmarks", big, "--layout", "68"});
  ASSERT_EQ(run.exitCode, 0) << run.err;
  std::vector<float> found = tooltest::numbersIn(run.out);
  ASSERT_EQ(found.size(), 136u);
  // The finder's points on the portrait itself, scaled: the search works on a copy of one size
  // whatever the picture's, so the result does not change with the scale.
  const RunResult small = runVelmora({"landmarks", kPortrait, "--layout", "68"});
  ASSERT_EQ(small.exitCode, 0) << small.err;
  std::vector<float> expected = tooltest::numbersIn(small.out);
  ASSERT_EQ(expected.size(), 136u);
  for (size_t i = 0; i + 1 < expected.size(); i += 2) {
    expected[i] = static_cast<float>(expected[i] * kScale + kLeft);
    expected[i + 1] = static_cast<float>(expected[i + 1] * kScale);
  }
  // Within a pixel of the portrait's own.
  EXPECT_LT(meanDistance(found, expected), kScale);
}

// velmora faces lists every face with its box and score and draws them; landmarks --all gives
// every accepted face's points, each after its box. On two copies of the portrait side by side,
// where the detector also takes the suit's badges for faces, weakly: they are listed, refused.
TEST_F(OneStep, FacesListsAndDrawsEveryFace) {
  const Image portrait = testsupport::loadPng(kPortrait);
  constexpr int kTop = 512;
  Image two;
  two.width = 2 * portrait.width;
  two.height = kTop;
  two.rgba.resize(static_cast<size_t>(two.width) * two.height * 4);
  for (int y = 0; y < two.height; ++y)
    for (int x = 0; x < two.width; ++x)
      std::copy_n(portrait.pixel(x % portrait.width, y), 4, two.pixel(x, y));
  testsupport::savePng(path("two.png"), two);

  const RunResult listed = runVelmora({"faces", path("two.png"), "--show", path("shown.png")});
  ASSERT_EQ(listed.exitCode, 0) << listed.err;
  EXPECT_NE(listed.out.find(path("two.png") + ": 1024 x 512, 2 faces found\n"), std::string::npos)
      << listed.out;
  // Each face's line: the two faces reshaped, the badges refused as no faces.
  int reshaped = 0, noFace = 0;
  for (std::size_t at = listed.out.find("\nface "); at != std::string::npos;
       at = listed.out.find("\nface ", at + 1)) {
    const std::string line = listed.out.substr(at + 1, listed.out.find('\n', at + 1) - at - 1);
    reshaped += line.find(", reshaped") != std::string::npos;
    noFace += line.find(", refused: not a face") != std::string::npos;
    EXPECT_NE(line.find(", score "), std::string::npos) << line;
  }
  EXPECT_EQ(reshaped, 2) << listed.out;
  EXPECT_EQ(noFace + reshaped, std::count(listed.out.begin(), listed.out.end(), '\n') - 2) << listed.out;
  // The drawing marks both faces, its lines and points around and on each of them.
  const Image shown = testsupport::loadPng(path("shown.png"));
  ASSERT_EQ(shown.width, 1024);
  for (const int left : {0, 512}) {
    const tooltest::Box around = {left + 140, 50, left + 310, 220};
    EXPECT_GT(tooltest::changes(two, shown, around).inside, 300) << left;
  }
  EXPECT_LT(tooltest::changes(two, shown, tooltest::wholeOf(two)).inside, 1024 * kTop / 20);

  const RunResult all = runVelmora({"landmarks", path("two.png"), "--all"});
  ASSERT_EQ(all.exitCode, 0) << all.err;
  // Each face: a line "# face N: x y width height", then its 95 points.
  std::vector<std::string> boxes;
  std::string points;
  std::istringstream lines(all.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("# face ", 0) == 0) {
      boxes.push_back(line);
    } else {
      points += line + "\n";
    }
  }
  ASSERT_EQ(boxes.size(), 2u) << all.out;
  EXPECT_EQ(boxes[0].rfind("# face 1: ", 0), 0u);
  const std::vector<float> numbers = tooltest::numbersIn(points);
  ASSERT_EQ(numbers.size(), 2u * 190) << all.out;
  // The right face's points are the left face's moved by the portrait's width.
  double moved = 0;
  for (int i = 0; i < 190; i += 2) moved += numbers[190 + i] - numbers[i];
  EXPECT_NEAR(moved / 95, 512.0, 1.0);

  // A picture without a face: listed as none, exit 4.
  Image grey;
  grey.width = grey.height = 160;
  grey.rgba.assign(160 * 160 * 4, 140);
  testsupport::savePng(path("grey.png"), grey);
  const RunResult none = runVelmora({"faces", path("grey.png")});
  EXPECT_EQ(none.exitCode, 4);
  EXPECT_EQ(none.out, path("grey.png") + ": 160 x 160, no face found\n");
}

// Without the model: photo smooths and whitens and says why no face was reshaped; a reshape asked
// for without landmarks is refused before any work; landmarks and faces say how to install it.
TEST(OneStepWithoutTheFinder, SaysWhatIsMissing) {
  const std::string folder = tooltest::freshFolder("no-finder");
  tooltest::RunOptions noFinder;
  noFinder.environment = {tooltest::kNoFinder};
  const std::string missing =
      "the face finder's model /nonexistent/shape_predictor.dat is missing; install it with: apt-get install "
      "libdlib-data (./run deps)";
  const RunResult plain = runVelmora({"photo", kPortrait, folder + "/out.png"}, noFinder);
  EXPECT_EQ(plain.exitCode, 0) << plain.err;
  EXPECT_NE(plain.out.find("smoothed and whitened; no face reshaped: " + missing), std::string::npos)
      << plain.out;
  const RunResult face = runVelmora({"photo", kPortrait, folder + "/face.png", "--face", "0.5"}, noFinder);
  EXPECT_EQ(face.exitCode, 2);
  EXPECT_NE(face.err.find("./run deps installs it"), std::string::npos) << face.err;
  EXPECT_FALSE(fs::exists(folder + "/face.png"));
  for (const char* command : {"landmarks", "faces"}) {
    const RunResult run = runVelmora({command, kPortrait}, noFinder);
    EXPECT_EQ(run.exitCode, 6) << command;
    EXPECT_EQ(run.err, "velmora: " + missing + "\n") << command;
  }
  // A file that is no model is refused as such.
  tooltest::writeFile(folder + "/model.dat", "not a model");
  tooltest::RunOptions badModel;
  badModel.environment = {"VELMORA_FACE_MODEL=" + folder + "/model.dat"};
  const RunResult bad = runVelmora({"landmarks", kPortrait}, badModel);
  EXPECT_EQ(bad.exitCode, 6);
  EXPECT_NE(bad.err.find("cannot read the face model " + folder + "/model.dat"), std::string::npos)
      << bad.err;
}

}  // namespace
