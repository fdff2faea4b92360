// velmora frames: camera frames through an engine slot on the tool's own GL context, uploaded as
// external OES textures, read back upright; synthetic camera motion; per-frame landmarks and the
// landmark filter.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <random>
#include <tuple>

#include "image_io.h"
#include "picture_checks.h"
#include "tool_test_support.h"
#include "velmora/landmarks.h"

namespace {

namespace fs = std::filesystem;
using testsupport::Image;
using tooltest::Box;
using tooltest::Changes;
using tooltest::RunResult;
using tooltest::runVelmora;

// These strings are built once, when the test program starts, and are only read afterwards. The
// picture and its 68 points belong together: a check that places the face by kFace holds only for
// runs on this pair.
const std::string kPortrait = testsupport::assetPath("portrait.png");
const std::string kPortrait68 = testsupport::assetPath("portrait.ibug68.txt");
constexpr Box kFace = tooltest::kPortraitFace;

// Each test works in its own folder, which SetUp asks for anew. path() and frame() take names
// relative to that folder, so a test can name an output "out" for the command and read
// "out/portrait.png" back with the same root.
class Frames : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = tooltest::freshFolder("frames");
    portrait = testsupport::loadPng(kPortrait);
    // Later checks divide by 512 to find the scale at which the portrait is drawn, so another
    // asset size would make their expected positions wrong. A fatal failure here also keeps the
    // test body from running.
    ASSERT_EQ(portrait.width, 512);
  }
  std::string path(const std::string& name) const { return folder + "/" + name; }
  // The arguments are taken by value because the subcommand is inserted at their front; a caller's
  // own list stays as it was and can be used for further runs.
  RunResult frames(std::vector<std::string> args) const {
    args.insert(args.begin(), "frames");
    return runVelmora(args);
  }
  Image frame(const std::string& name) const { return testsupport::loadPng(path(name)); }

  std::string folder;
  Image portrait;
};

TEST_F(Frames, FlagZeroCopiesEachCameraFrameUpright) {
  // A single picture keeps its own file name in the output folder, unlike synthetic frames, which
  // are numbered.
  const RunResult r = frames({kPortrait, "--out", path("out"), "--flag", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const Image out = frame("out/portrait.png");
  ASSERT_EQ(out.width, 512);
  ASSERT_EQ(out.height, 512);
  // A copy through linear sampling at texel centres, with one step for the read-back's rounding.
  EXPECT_LE(tooltest::maxDiff(out, portrait, tooltest::wholeOf(out)), 1);
  // The summary uses the plural for a single frame too, so the text to find is "1 frames".
  EXPECT_NE(r.out.find("1 frames of 512 x 512 through drawFrame"), std::string::npos) << r.out;
}

TEST_F(Frames, TheEngineSpeedIsReported) {
  const RunResult r = frames({kPortrait, "--synthetic", "3", "--size", "200x300", "--out", path("out")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  double msPerFrame = 0, fps = 0;
  const auto at = r.out.find("drawFrame: ");
  // This has to be fatal: the next step adds the position to the text's pointer, and npos would
  // point outside the string.
  ASSERT_NE(at, std::string::npos) << r.out;
  ASSERT_EQ(std::sscanf(r.out.c_str() + at, "drawFrame: %lf ms per frame, %lf frames per second", &msPerFrame,
                        &fps),
            2)
      << r.out;
  EXPECT_GT(msPerFrame, 0);
  // The two printed figures must describe the same speed: 4 ms per frame goes with 250 frames per
  // second. The tolerance grows with the speed, here 0.05 * 250 + 0.1 = 12.6, and the constant
  // part leaves room for rounding when the speed is low.
  EXPECT_NEAR(fps, 1000.0 / msPerFrame, 0.05 * fps + 0.1);
  EXPECT_NE(r.out.find("frames written to " + path("out")), std::string::npos) << r.out;
  // Not a terminal: no progress bar.
  EXPECT_TRUE(r.err.empty()) << r.err;
}

TEST_F(Frames, SyntheticFramesMoveThePictureInAFrameOfTheGivenSize) {
  const RunResult r =
      frames({kPortrait, "--synthetic", "4", "--size", "300x400", "--flag", "0", "--out", path("out")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  std::vector<Image> shown;
  // Synthetic frames are numbered from 1 with four digits, so the first is frame-0001.png, while
  // the vector that holds them counts from 0.
  for (int i = 1; i <= 4; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "out/frame-%04d.png", i);
    shown.push_back(frame(name));
    ASSERT_EQ(shown.back().width, 300);
    ASSERT_EQ(shown.back().height, 400);
  }
  // Grey around the picture, and the picture in another place in each frame.
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(shown[0].pixel(2, 2)[c], 96, 1);
  // Each later frame is compared with the first, not with its neighbour. One place that differs by
  // more than 40 is enough, which is far above what rounding gives in the copy test.
  for (int i = 1; i < 4; ++i)
    EXPECT_GT(tooltest::maxDiff(shown[0], shown[i], {0, 0, 300, 400}), 40) << "frame " << i + 1;
  // The count is exact: asking for four frames must not leave a fifth.
  EXPECT_FALSE(fs::exists(path("out/frame-0005.png")));
}

TEST_F(Frames, SyntheticFramesMoveTheLandmarksWithThePicture) {
  // All three runs share these arguments, because the checks rely on frame 2 showing the picture
  // in the same place in each of them. The copy run locates the picture; the plain and bulge runs
  // are then compared with each other.
  const std::vector<std::string> synthetic = {kPortrait, "--synthetic", "2", "--size", "400x600"};
  auto with = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = synthetic;
    args.insert(args.end(), extra.begin(), extra.end());
    return frames(args);
  };
  ASSERT_EQ(with({"--flag", "0", "--out", path("copy")}).exitCode, 0);
  ASSERT_EQ(
      with({"--landmarks", kPortrait68, "--slim", "0", "--soft", "0", "--white", "0", "--out", path("plain")})
          .exitCode,
      0);
  const RunResult bulge = with(
      {"--landmarks", kPortrait68, "--bulge", "1", "--soft", "0", "--white", "0", "--out", path("bulge")});
  ASSERT_EQ(bulge.exitCode, 0) << bulge.err;

  // Where the picture sits in the second frame: the box of everything that is not background.
  const Image copy = frame("copy/frame-0002.png");
  // The box starts inside out, with its low edges at the far side and its high edges at 0, so the
  // first picture pixel sets all four. If no pixel is found it stays inside out and the ASSERT_LT
  // below stops the test.
  Box picture = {copy.width, copy.height, 0, 0};
  for (int y = 0; y < copy.height; ++y)
    for (int x = 0; x < copy.width; ++x) {
      const uint8_t* p = copy.pixel(x, y);
      // A pixel counts as background when its three channels are together at most 6 away from grey
      // 96. So (98, 97, 95) with a sum of 4 is skipped, and (100, 99, 96) with a sum of 7 belongs
      // to the picture.
      if (std::abs(p[0] - 96) + std::abs(p[1] - 96) + std::abs(p[2] - 96) <= 6) continue;
      // The high edges are exclusive, hence the + 1; the width is then simply x1 - x0.
      picture = {std::min(picture.x0, x), std::min(picture.y0, y), std::max(picture.x1, x + 1),
                 std::max(picture.y1, y + 1)};
    }
  ASSERT_LT(picture.x0, picture.x1);
  // This maps portrait pixels to frame pixels. If the box ran from x 40 to 360, the scale would be
  // 320 / 512 = 0.625, and portrait x 256 would land at 40 + 256 * 0.625 = 200.
  const double scale = (picture.x1 - picture.x0) / 512.0;
  // The portrait is square, so both directions must give the same scale. A picture stretched, or
  // cut off at one side of the frame, would fail here before its positions are trusted.
  EXPECT_NEAR((picture.y1 - picture.y0) / 512.0, scale, 0.01);
  const Box face = {int(picture.x0 + kFace.x0 * scale), int(picture.y0 + kFace.y0 * scale),
                    int(picture.x0 + kFace.x1 * scale), int(picture.y0 + kFace.y1 * scale)};
  const Changes c = tooltest::changes(frame("plain/frame-0002.png"), frame("bulge/frame-0002.png"), face);
  // The mean position below means little when only a few pixels changed, so too small a change
  // ends the test.
  ASSERT_GT(c.inside, 30);
  // The centre of the change must follow the picture to within 6 px. Landmarks left at their
  // portrait coordinates would put the bulge somewhere else in the frame.
  EXPECT_NEAR(c.meanX, picture.x0 + tooltest::kPortraitEyesX * scale, 6.0);
  EXPECT_NEAR(c.meanY, picture.y0 + tooltest::kPortraitEyesY * scale, 6.0);
}

// Each reshape of the camera calls lands on the face: the eye bulge (drawFrameV2) and the eye warp
// (drawFrame) on the eyes, the caricature and the shape transfer on the face; caricature level 0 is
// the undeformed face.
TEST_F(Frames, EachCameraReshapeLandsOnTheFace) {
  // Two baselines are needed. The runs with --flag 2 are compared with this copy; the bulge and
  // the shape transfer are compared with the plain run, which also has landmarks and has --soft
  // and --white at 0, so that what differs is the reshape.
  ASSERT_EQ(frames({kPortrait, "--out", path("copy"), "--flag", "0"}).exitCode, 0);
  const Image copy = frame("copy/portrait.png");
  ASSERT_EQ(frames({kPortrait, "--out", path("plain"), "--landmarks", kPortrait68, "--slim", "0", "--soft",
                    "0", "--white", "0"})
                .exitCode,
            0);
  const Image plain = frame("plain/portrait.png");

  const RunResult bulge = frames({kPortrait, "--out", path("bulge"), "--landmarks", kPortrait68, "--bulge",
                                  "1", "--soft", "0", "--white", "0"});
  ASSERT_EQ(bulge.exitCode, 0) << bulge.err;
  EXPECT_NE(bulge.out.find("through drawFrameV2"), std::string::npos) << bulge.out;
  Changes c = tooltest::changes(plain, frame("bulge/portrait.png"), kFace);
  EXPECT_GT(c.inside, 100);
  // A little change outside the face box is allowed here: with 500 changed inside, fewer than 50
  // may lie outside. The eye warp further down gets no such allowance and must leave everything
  // outside the box alone.
  EXPECT_LT(c.outside, c.inside / 10);
  EXPECT_NEAR(c.meanY, tooltest::kPortraitEyesY, 12.0);

  ASSERT_EQ(frames({kPortrait, "--out", path("eyes"), "--landmarks", kPortrait68, "--flag", "2", "--face",
                    "0", "--eye", "1"})
                .exitCode,
            0);
  // The face strength is 0 in this run and only the eye strength is set, so the change has to
  // centre on the height of the eyes.
  c = tooltest::changes(copy, frame("eyes/portrait.png"), kFace);
  EXPECT_GT(c.inside, 60);
  EXPECT_EQ(c.outside, 0);
  EXPECT_NEAR(c.meanY, tooltest::kPortraitEyesY, 8.0);

  const RunResult caricature = frames({kPortrait, "--out", path("caricature"), "--landmarks", kPortrait68,
                                       "--overstate", "1", "--flag", "2"});
  ASSERT_EQ(caricature.exitCode, 0) << caricature.err;
  EXPECT_NE(caricature.out.find("through drawOverstateFrame"), std::string::npos);
  EXPECT_GT(tooltest::changes(copy, frame("caricature/portrait.png"), kFace).inside, 300);
  ASSERT_EQ(frames({kPortrait, "--out", path("level0"), "--landmarks", kPortrait68, "--overstate", "0",
                    "--flag", "2"})
                .exitCode,
            0);
  // The whole frame is checked, not just the face, with a tolerance of 2 steps. The full-strength
  // run above has shown that the same call does change the face, so a match here is due to the
  // level.
  EXPECT_LE(tooltest::maxDiff(copy, frame("level0/portrait.png"), tooltest::wholeOf(copy)), 2);

  const RunResult transfer =
      frames({kPortrait, "--out", path("transfer"), "--landmarks", kPortrait68, "--model",
              testsupport::assetPath("overstate/model.txt"), "--face-file",
              testsupport::assetPath("overstate/face_long.txt"), "--soft", "0", "--white", "0"});
  ASSERT_EQ(transfer.exitCode, 0) << transfer.err;
  EXPECT_GT(tooltest::changes(plain, frame("transfer/portrait.png"), kFace).inside, 300);
}

// A folder of frames with a landmark file per frame: a frame without its file is exit 3 naming it.
// Outputs that exist are replaced only with --overwrite, checked before the first frame is drawn.
TEST_F(Frames, AFolderWithPerFrameLandmarks) {
  fs::create_directories(path("in"));
  fs::create_directories(path("marks"));
  fs::copy_file(kPortrait, path("in/a.png"));
  fs::copy_file(kPortrait, path("in/b.png"));
  // Only the first frame gets its landmark file for now; b.png is left without one to provoke the
  // error.
  fs::copy_file(kPortrait68, path("marks/a.txt"));
  const RunResult missing = frames({path("in"), "--landmarks", path("marks"), "--out", path("out")});
  EXPECT_EQ(missing.exitCode, 3);
  EXPECT_NE(missing.err.find("b.txt"), std::string::npos) << missing.err;
  fs::copy_file(kPortrait68, path("marks/b.txt"));
  // Whatever the failed run may have left is removed, so that the next run, which has no
  // --overwrite, cannot be refused because of it.
  fs::remove_all(path("out"));
  const RunResult r = frames({path("in"), "--landmarks", path("marks"), "--out", path("out"), "--face", "1"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(tooltest::listFolder(path("out")),
            (std::vector<std::string>{".velmora-frames", "a.png", "b.png"}));
  // The run records the frames it wrote, one name to a line, in a file beside them.
  EXPECT_EQ(tooltest::readText(path("out/.velmora-frames")), "a.png\nb.png\n");
  // The first run used --face 1 and the following ones use --flag 0, so a rewritten frame has
  // different bytes. Equal bytes after the refusal therefore show that nothing was written, and
  // different bytes after --overwrite show that the frame was replaced.
  const std::vector<char> before = tooltest::fileBytes(path("out/a.png"));
  const RunResult again =
      frames({path("in"), "--landmarks", path("marks"), "--out", path("out"), "--flag", "0"});
  EXPECT_EQ(again.exitCode, 2);
  EXPECT_NE(again.err.find("a.png exists (use --overwrite to replace it)"), std::string::npos) << again.err;
  EXPECT_EQ(tooltest::fileBytes(path("out/a.png")), before);
  const RunResult replaced =
      frames({path("in"), "--landmarks", path("marks"), "--out", path("out"), "--flag", "0", "--overwrite"});
  EXPECT_EQ(replaced.exitCode, 0) << replaced.err;
  EXPECT_NE(tooltest::fileBytes(path("out/a.png")), before);
  // Into the folder the frames come from: refused, nothing replaced.
  const RunResult intoInput = frames({path("in"), "--out", path("in"), "--flag", "0", "--overwrite"});
  EXPECT_EQ(intoInput.exitCode, 2);
  EXPECT_NE(intoInput.err.find("is the input"), std::string::npos) << intoInput.err;
}

// The landmark filter on a still face whose tracker jitters by 1 to 2 px a frame: off unless asked
// for, it steadies the reshaped frames, and what it draws is the engine's LandmarkFilter run on
// the same points at 30 frames per second.
TEST_F(Frames, TheLandmarkFilterSteadiesAJitteringFace) {
  constexpr int kCount = 16;
  const std::vector<float> points68 = tooltest::portraitPoints68();
  velmora::Landmarks truth{};
  ASSERT_EQ(velmora::landmarksFrom68(points68.data(), points68.size(), truth), velmora::Status::kOk);
  // These two values must stay equal to the --smoothing and --responsiveness given to the "steady"
  // run below; otherwise its frames cannot match the reference.
  const velmora::LandmarkFilterSettings settings{0.8f, 0.3f};
  // One filter serves all frames, because its result depends on the frames before. Making it
  // inside the loop would lose that history.
  velmora::LandmarkFilter filter(settings);
  // The fixed seed gives the same jitter on every run with the same standard library, so the
  // thresholds below do not meet new noise each time.
  std::mt19937 random(13);
  std::uniform_real_distribution<float> angle(0, 6.2831853f), length(1, 2);
  fs::create_directories(path("in"));
  fs::create_directories(path("noisy"));
  fs::create_directories(path("filtered"));
  for (int i = 0; i < kCount; ++i) {
    char name[16];
    // Two digits, f00 to f15, make the order of the names the order of the frames, which matters
    // to a filter that works through time.
    std::snprintf(name, sizeof name, "f%02d", i);
    fs::copy_file(kPortrait, path("in/") + name + ".png");
    // Each frame starts from the true points again, so the jitter does not add up into a drift.
    velmora::Landmarks noisy = truth;
    for (int p = 0; p < velmora::kLandmarkCount; ++p) {
      const float a = angle(random), l = length(random);
      // Point p has its x at 2p and its y at 2p + 1. An angle of 0 with length 1.5 moves x by 1.5
      // and leaves y; whatever the angle, the point moves by the drawn length.
      noisy[2 * p] += l * std::cos(a);
      noisy[2 * p + 1] += l * std::sin(a);
    }
    // The noisy points have to be written before the filter runs, since it changes them in place;
    // the second file then holds the filtered ones.
    tooltest::writePoints(path("noisy/") + name + ".txt", std::vector<float>(noisy.begin(), noisy.end()));
    // The time is in seconds: frame 15 is at 0.5. It has to fit the frame rate that the command
    // assumes for a folder of pictures, or the reference would differ.
    filter.filter(noisy, i / 30.0);
    tooltest::writePoints(path("filtered/") + name + ".txt", std::vector<float>(noisy.begin(), noisy.end()));
  }
  const std::vector<std::string> reshape = {"--flag", "2", "--face", "1", "--eye", "1"};
  auto run = [&](const std::string& out, const std::string& marks, std::vector<std::string> extra) {
    std::vector<std::string> args = {path("in"), "--landmarks", path(marks), "--out", path(out)};
    args.insert(args.end(), reshape.begin(), reshape.end());
    args.insert(args.end(), extra.begin(), extra.end());
    return frames(args);
  };
  // The three runs differ only in their landmarks: noisy, noisy with the command's filter, and
  // filtered beforehand by this test. The first entry spells out the tuple type so that the others
  // can be bare braces.
  for (const auto& [out, marks, extra] :
       {std::tuple<const char*, const char*, std::vector<std::string>>{"jitter", "noisy", {}},
        {"steady", "noisy", {"--smoothing", "0.8", "--responsiveness", "0.3"}},
        {"reference", "filtered", {}}}) {
    const RunResult r = run(out, marks, extra);
    ASSERT_EQ(r.exitCode, 0) << r.err;
  }

  double jitter = 0, steady = 0;
  for (int i = 0; i < kCount; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "f%02d.png", i);
    SCOPED_TRACE(name);
    const Image s = frame(std::string("steady/") + name);
    // No tolerance is given: the command's own filtering and the points filtered here must lead to
    // the same pixels, even after the trip through the text files.
    EXPECT_EQ(tooltest::maxDiff(s, frame(std::string("reference/") + name), tooltest::wholeOf(s)), 0);
    // The first frame has no predecessor to be compared with, so 16 frames give 15 differences.
    if (i == 0) continue;
    char previous[16];
    std::snprintf(previous, sizeof previous, "f%02d.png", i - 1);
    // The same portrait lies under every frame, so what differs between neighbours comes from the
    // landmarks alone and measures how much the face trembles.
    jitter += tooltest::meanDiff(frame(std::string("jitter/") + name),
                                 frame(std::string("jitter/") + previous), kFace);
    steady += tooltest::meanDiff(s, frame(std::string("steady/") + previous), kFace);
  }
  EXPECT_GT(jitter, 0);
  // Both sums cover the same 15 pairs and can be compared directly; only the message divides them
  // to show means.
  EXPECT_LT(steady, 0.5 * jitter) << "jitter " << jitter / (kCount - 1) << ", steadied "
                                  << steady / (kCount - 1);
}

TEST_F(Frames, WrongArgumentsAndMissingFilesAreSaidPlainly) {
  const std::string empty = path("empty");
  fs::create_directories(empty);
  tooltest::writeFile(path("notes.txt"), "not a picture\n");
  // One wrong call, the exit code it must give and a part of its message. In the table below, code
  // 2 goes with arguments that are wrong in themselves and code 3 with files that are missing or
  // cannot be used.
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  const std::vector<Case> cases = {
      {{kPortrait}, 2, "--out is required"},
      {{kPortrait, "--synthetic", "0", "--out", path("f")}, 2, "--synthetic: wants a whole number from 1"},
      {{kPortrait, "--synthetic", "2", "--size", "big", "--out", path("f")}, 2, "WIDTHxHEIGHT"},
      {{kPortrait, "--overstate", "1", "--slim", "1", "--landmarks", kPortrait68, "--out", path("f")},
       2,
       "cannot be mixed"},
      {{kPortrait, "--face", "1", "--out", path("f")}, 2, "needs --landmarks PATH"},
      {{kPortrait, "--smoothing", "0.5", "--out", path("f")}, 2, "filter the landmarks of --landmarks PATH"},
      {{kPortrait, "--smoothing", "2", "--landmarks", kPortrait68, "--out", path("f")},
       2,
       "--smoothing: wants a number from 0 to 1"},
      {{kPortrait, "--landmarks", kPortrait68, "--model", path("none.txt"), "--out", path("f")},
       3,
       "no such model file"},
      {{kPortrait, "--landmarks", kPortrait68, "--model", path("notes.txt"), "--out", path("f")},
       3,
       "cannot load the model file"},
      {{empty, "--out", path("f")}, 3, "no pictures in folder"},
      {{path("none.png"), "--out", path("f")}, 3, "no such file"},
      {{kPortrait, "--landmarks", path("none.txt"), "--out", path("f")}, 3, "no such landmark file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const RunResult r = frames(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    // The error must be a single line, so a usage text or a second message after it would fail.
    EXPECT_EQ(r.errLines(), 1) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
  }
  // The cases share one output folder, so this one check covers them all: no failed call may leave
  // a file there. The folder itself may exist, and it is listed only if it does.
  EXPECT_TRUE(!fs::exists(path("f")) || tooltest::listFolder(path("f")).empty());
}

}  // namespace

namespace {

// --overwrite replaces an earlier run's frames: those it does not write again are cleared, and
// only those (the folder's other files stay); without it the run is refused before any frame.
TEST_F(Frames, OverwriteReplacesAnEarlierRunsFrames) {
  const std::vector<std::string> synthetic = {kPortrait, "--synthetic", "6", "--size",
                                              "64x64",   "--flag",      "0"};
  auto run = [&](std::vector<std::string> extra) {
    std::vector<std::string> args = synthetic;
    args.insert(args.end(), extra.begin(), extra.end());
    return frames(args);
  };
  ASSERT_EQ(run({"--out", path("f")}).exitCode, 0);
  // This file is added by hand after the first run, so it is not among the frames which that run
  // wrote.
  tooltest::writeFile(path("f/notes.txt"), "mine\n");
  const RunResult refused = run({"--out", path("f"), "--write-every", "3"});
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("frame-0001.png exists (use --overwrite to replace it)"), std::string::npos)
      << refused.err;
  // Six frames, the record of the run and notes.txt make 8: the refused run neither added nor
  // removed anything.
  EXPECT_EQ(tooltest::listFolder(path("f")).size(), 8u);
  const RunResult replaced = run({"--out", path("f"), "--write-every", "3", "--overwrite"});
  ASSERT_EQ(replaced.exitCode, 0) << replaced.err;
  // Writing every third of six frames gives 1 and 4. Frames 2, 3, 5 and 6 of the first run are
  // gone, while notes.txt is still there.
  EXPECT_EQ(tooltest::listFolder(path("f")),
            (std::vector<std::string>{".velmora-frames", "frame-0001.png", "frame-0004.png", "notes.txt"}));
}

// Frames of several sizes are summed up as such, not by the last one's size.
TEST_F(Frames, FramesOfSeveralSizesAreSaidSo) {
  fs::create_directories(path("in"));
  // The largest picture is in the middle and the last is neither the smallest nor the largest, so
  // a summary built from the first and last frames would not give the expected range.
  for (const auto& [name, side] : {std::pair<const char*, int>{"a.png", 48}, {"b.png", 96}, {"c.png", 64}}) {
    Image picture;
    picture.width = side;
    picture.height = side / 2;
    // Four bytes for each pixel of a picture half as high as it is wide: side 48 gives 48 * 48 / 2
    // * 4 = 4608 bytes. The product must agree with width and height, which are set separately
    // above.
    picture.rgba.assign(static_cast<std::size_t>(side * side / 2 * 4), 128);
    testsupport::savePng(path(std::string("in/") + name), picture);
  }
  const RunResult r = frames({path("in"), "--out", path("out"), "--flag", "0"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("3 frames of several sizes, 48 x 24 to 96 x 48 through drawFrame"), std::string::npos)
      << r.out;
}

}  // namespace
