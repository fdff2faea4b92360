// Pieces of the velmora tool in-process: landmark files, and the engine calls of one photo with
// several faces.

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <filesystem>
#include <thread>

#include "engine_setup.h"
#include "image_input.h"
#include "landmark_file.h"
#include "memory_gate.h"
#include "photo_steps.h"
#include "picture_checks.h"
#include "tool_error.h"
#include "tool_test_support.h"

namespace {

// A batch's memory: a photo that does not fit beside those held waits until one is done; one
// larger than the whole budget still runs, alone.
TEST(MemoryGate, PhotosWaitUntilTheirMemoryIsFree) {
  velmora::tool::MemoryGate gate(100);
  std::atomic<bool> secondIn{false};
  std::thread second;
  {
    const velmora::tool::MemoryGate::Hold first = gate.reserve(60);
    second = std::thread([&] {
      const velmora::tool::MemoryGate::Hold hold = gate.reserve(60);
      secondIn = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(secondIn) << "60 + 60 went past a budget of 100";
  }
  second.join();
  EXPECT_TRUE(secondIn);
  // Nothing held: a reservation over the budget is let through rather than waiting for ever.
  const velmora::tool::MemoryGate::Hold large = gate.reserve(500);
  // Small photos fit beside each other.
  velmora::tool::MemoryGate roomy(100);
  const velmora::tool::MemoryGate::Hold a = roomy.reserve(40), b = roomy.reserve(40);
}

// Landmark files: "x y" lines apart by spaces, tabs or a comma, blank lines skipped, '.' as the
// decimal mark; anything else named by its line.
TEST(LandmarkFiles, LinesAreReadOrRefusedByTheirLineNumber) {
  struct Case {
    const char* text;
    std::vector<float> xy;
    const char* refused;
  };
  const std::vector<Case> cases = {
      {"1 2\n\n3.5,-4\n  5\t6e1  \r\n", {1, 2, 3.5f, -4, 5, 60}, nullptr},
      {"+1 2\n", {1, 2}, nullptr},
      {"1 2\n3\n", {}, "line 2: expected \"x y\", found \"3\""},
      {"1 2 3\n", {}, "line 1"},
      {"1,5 2\n", {}, "line 1"},
      {"nan 2\n", {}, "line 1"},
      {"1 inf\n", {}, "line 1"},
      {"x y\n", {}, "line 1"},
  };
  const std::string path = testsupport::scratchPath("points.txt");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    tooltest::writeFile(path, c.text);
    try {
      EXPECT_EQ(velmora::tool::readPointPairs(path), c.xy);
      EXPECT_EQ(c.refused, nullptr);
    } catch (const velmora::tool::ToolError& e) {
      ASSERT_NE(c.refused, nullptr) << e.what();
      EXPECT_EQ(e.code(), velmora::tool::ExitCode::kFile);
      EXPECT_NE(std::string(e.what()).find(c.refused), std::string::npos) << e.what();
    }
  }
  EXPECT_EQ(velmora::tool::formatPointPairs({1.0f, -2.345f, 100.125f, 0.0f}), "1.00 -2.35\n100.12 0.00\n");
  // The largest floats too (a 68-point face of extreme proportions converts to such points).
  const std::string huge = velmora::tool::formatPointPairs({-3.4e38f, 1e35f});
  tooltest::writeFile(path, huge);
  EXPECT_EQ(velmora::tool::readPointPairs(path), (std::vector<float>{-3.4e38f, 1e35f})) << huge;
}

// Several faces of one picture, each reshaped with its own landmarks: each comes out as the same face
// alone (the eyes' warp is local), and a face without landmarks is left alone.
TEST(PhotoSteps, EveryFaceIsReshapedWithItsOwnLandmarks) {
  const velmora::tool::RgbaImage portrait = velmora::tool::readImage(testsupport::assetPath("portrait.png"));
  const std::vector<float> xy = tooltest::portraitPoints68();
  velmora::Landmarks face{};
  ASSERT_EQ(velmora::landmarksFrom68(xy.data(), xy.size(), face), velmora::Status::kOk);
  velmora::Landmarks right = face;
  for (int i = 0; i < velmora::kLandmarkCount; ++i) right[2 * i] += 512;

  auto picture = [&](int copies) {
    velmora::tool::RgbaImage image(512 * copies, 512);
    for (int y = 0; y < 512; ++y)
      for (int c = 0; c < copies; ++c) std::copy_n(portrait.row(y), 512 * 4, image.row(y) + c * 512 * 4);
    return image;
  };
  auto asImage = [](const velmora::tool::RgbaImage& image, int left) {
    testsupport::Image out;
    out.width = out.height = 512;
    out.rgba.resize(512 * 512 * 4);
    for (int y = 0; y < 512; ++y) std::copy_n(image.row(y) + left * 4, 512 * 4, out.pixel(0, y));
    return out;
  };
  const std::unique_ptr<velmora::Engine> engine = velmora::tool::makeEngine();
  const velmora::tool::RgbaImage lookup = velmora::tool::readLookupImage("");
  ASSERT_EQ(engine->setLookupImage(lookup.view()), velmora::Status::kOk);
  velmora::tool::PhotoRecipe recipe;
  recipe.flags = velmora::kFrameReshape;
  recipe.reshape = {0.0f, 1.0f};

  recipe.faces = {face};
  velmora::tool::RgbaImage alone = picture(1);
  velmora::tool::beautifyPicture(*engine, alone, recipe);
  const testsupport::Image aloneImage = asImage(alone, 0);
  const testsupport::Image original = asImage(portrait, 0);
  ASSERT_GT(tooltest::changes(original, aloneImage, tooltest::kPortraitFace).inside, 60);

  for (const bool both : {true, false}) {
    SCOPED_TRACE(both ? "both faces" : "the right face only");
    recipe.faces =
        both ? std::vector<velmora::Landmarks>{face, right} : std::vector<velmora::Landmarks>{right};
    velmora::tool::RgbaImage two = picture(2);
    velmora::tool::beautifyPicture(*engine, two, recipe);
    EXPECT_LE(tooltest::maxDiff(asImage(two, 512), aloneImage, tooltest::wholeOf(aloneImage)), 1);
    EXPECT_LE(tooltest::maxDiff(asImage(two, 0), both ? aloneImage : original, tooltest::wholeOf(aloneImage)),
              1);
  }
}

}  // namespace
