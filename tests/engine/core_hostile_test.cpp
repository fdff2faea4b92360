#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "beauty/camera_pipeline.h"
#include "core_fixture.h"
#include "image_io.h"

// Misuse of the camera calls: sizes the GL cannot hold, GL errors, non-finite landmarks and
// levels, a lookup the GL refuses, and what release leaves current.
namespace {

using namespace enginetest;

constexpr int kSize = 64;
constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

enum class Draw { kFrame, kRegion, kCaricature };
const char* nameOf(Draw call) {
  return call == Draw::kFrame    ? "drawFrame"
         : call == Draw::kRegion ? "drawRegionFrame"
                                 : "drawCaricatureFrame";
}

struct Levels {
  float soft = 0.6f, white = 0.5f, first = 1.0f, second = 1.0f, ratio = 0.45f;
};

// A slot drawing a 2D pattern into a framebuffer of the test's own.
class HostileCoreTest : public CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    ASSERT_EQ(init().slot, 0);
    std::vector<uint8_t> frame = pattern(kSize, kSize, 3);
    for (size_t i = 3; i < frame.size(); i += 4) frame[i] = 255;  // opaque, as camera frames are
    input = testgl::makeTexture2D(kSize, kSize, frame.data());
    target = testgl::makeRenderTarget(kSize, kSize);
    ASSERT_EQ(core->setUseOes(0, false), Status::kOk);
    ASSERT_EQ(core->setOutputFramebuffer(0, target.framebuffer), Status::kOk);
    // The model face, scaled from its 480 x 640 frame into the frame of the draws.
    face = testsupport::loadPointPairs(testsupport::assetPath("overstate/model.txt"));
    ASSERT_EQ(face.size(), 190u);
    for (size_t i = 0; i < face.size(); ++i) face[i] *= i % 2 == 0 ? kSize / 480.0f : kSize / 640.0f;
  }
  void TearDown() override {
    glDeleteTextures(1, &input);
    testgl::deleteRenderTarget(target);
    CoreTest::TearDown();
  }

  velmora::FrameInput frame(int width = kSize, int height = kSize) const {
    velmora::FrameInput call = frameOf(kSize, input);
    call.outputWidth = width;
    call.outputHeight = height;
    return call;
  }

  Status draw(Draw which, const velmora::FrameInput& call, int flag, const std::vector<float>* landmarks,
              const Levels& levels = Levels()) {
    const velmora::LandmarkView face =
        landmarks ? velmora::LandmarkView(landmarks->data(), landmarks->size()) : velmora::LandmarkView();
    const velmora::BeautyLevels beauty{levels.soft, levels.white, levels.ratio};
    switch (which) {
      case Draw::kFrame:
        return core->drawFrame(0, call, flag, face, beauty, {levels.first, levels.second}, report);
      case Draw::kRegion:
        return core->drawRegionFrame(0, call, face, beauty,
                                     {levels.first, levels.second, levels.first, levels.second, levels.first},
                                     Core::BulgeCentres::kJavaApi, report);
      case Draw::kCaricature:
        return core->drawCaricatureFrame(0, call, flag, face, beauty, levels.first, report);
    }
    return Status::kOk;
  }

  void clearOutput(int width = kSize, int height = kSize) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, width, height);
    glClearColor(0.1f, 0.2f, 0.3f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  }
  std::vector<uint8_t> output(int width = kSize, int height = kSize) {
    return testgl::readTarget(target, width, height);
  }

  GLuint input = 0;
  testgl::RenderTarget target;
  std::vector<float> face;
};

// Sizes the GL cannot hold never reach it: -1 with one line, the slot keeps its size and its
// textures, and the caller's context holds no error. The limits are the context's own.
TEST_F(HostileCoreTest, OutputSizesTheGlCannotHoldAreRefusedBeforeAnyAllocation) {
  GLint maxTexture = 0;
  GLint maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  const int limitW = std::min(maxTexture, maxViewport[0]);
  const int limitH = std::min(maxTexture, maxViewport[1]);
  ASSERT_GT(limitW, kSize);
  struct Size {
    int width, height;
  };
  const Size sizes[] = {{0, kSize},          {kSize, 0},       {-1, -1},
                        {INT_MAX, kSize},    {kSize, 1 << 25}, {limitW + 1, kSize},
                        {kSize, limitH + 1}, {65536, 65536}};
  const velmora::beauty::CameraPipeline* slot = core->pipeline(0);
  for (Draw which : {Draw::kFrame, Draw::kRegion, Draw::kCaricature}) {
    ASSERT_EQ(draw(which, frame(), 1, nullptr), Status::kOk);
    const GLuint passTexture = slot->pass(0).texture;
    for (const Size& size : sizes) {
      SCOPED_TRACE(std::string(nameOf(which)) + " " + std::to_string(size.width) + "x" +
                   std::to_string(size.height));
      notes();
      EXPECT_EQ(draw(which, frame(size.width, size.height), 3, &face), Status::kInvalidInput);
      EXPECT_EQ(notes(), std::vector<std::string>{"outputSizeRefused " + std::to_string(size.width) + "x" +
                                                  std::to_string(size.height)});
      EXPECT_EQ(core->outputWidth(0), kSize);
      EXPECT_EQ(core->outputHeight(0), kSize);
      EXPECT_EQ(slot->pass(0).texture, passTexture) << "no pass texture was remade";
      EXPECT_EQ(slot->pass(0).width, kSize);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
  // A slot never drawn stays unsized.
  ASSERT_EQ(init().slot, 1);
  EXPECT_EQ(core->prepareFrame(Call::kDrawFrame, 1, 0, 0, report), Status::kInvalidInput);
  EXPECT_FALSE(core->pipeline(1)->sized());
  EXPECT_EQ(core->outputWidth(1), 0);
}

// Outputs smaller than the smoothing downscale still draw every pass, without a GL error: each
// reduced pass keeps at least one texel.
TEST_F(HostileCoreTest, TinyOutputsDrawEveryFlagWithoutGlErrors) {
  struct Size {
    int width, height;
  };
  for (const Size& size : {Size{1, 1}, Size{2, 3}, Size{3, 1}, Size{5, 4}}) {
    for (Draw which : {Draw::kFrame, Draw::kRegion, Draw::kCaricature}) {
      for (int flag = 0; flag <= 3; ++flag) {
        if (which == Draw::kRegion && flag > 0) break;  // no flag: one run
        SCOPED_TRACE(std::string(nameOf(which)) + " flag " + std::to_string(flag) + " at " +
                     std::to_string(size.width) + "x" + std::to_string(size.height));
        clearOutput(size.width, size.height);
        glViewport(0, 0, size.width, size.height);
        EXPECT_EQ(draw(which, frame(size.width, size.height), flag, &face), Status::kOk);
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        EXPECT_TRUE(notes().empty());
        const std::vector<uint8_t> out = output(size.width, size.height);
        for (size_t i = 3; i < out.size(); i += 4) ASSERT_EQ(out[i], 255) << "pixel " << i / 4 << " drawn";
      }
    }
  }
}

// An error the engine's own calls raise is read off the caller's context and answered: a 2D
// texture handed to a slot that samples OES input cannot be bound.
TEST_F(HostileCoreTest, GlErrorsOfTheEnginesCallsAreTakenOffAndReported) {
  ASSERT_EQ(core->setUseOes(0, true), Status::kOk);
  for (Draw which : {Draw::kFrame, Draw::kRegion, Draw::kCaricature}) {
    SCOPED_TRACE(nameOf(which));
    notes();
    EXPECT_EQ(draw(which, frame(), 1, nullptr), Status::kGlFailed);
    EXPECT_EQ(notes(), std::vector<std::string>{"engineGlError 0x502 drawing the frame -3"});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "taken off the caller's context";
  }
  // The same slot draws again once the input fits.
  ASSERT_EQ(core->setUseOes(0, false), Status::kOk);
  EXPECT_EQ(draw(Draw::kFrame, frame(), 1, nullptr), Status::kOk);
}

// An error the caller left pending is the caller's: it is logged as such and does not fail the frame.
TEST_F(HostileCoreTest, ErrorsPendingBeforeTheCallAreNotTheFrames) {
  ASSERT_EQ(draw(Draw::kFrame, frame(), 1, nullptr), Status::kOk);
  glEnable(0x1234);  // GL_INVALID_ENUM, the app's
  notes();
  EXPECT_EQ(draw(Draw::kFrame, frame(), 1, nullptr), Status::kOk);
  EXPECT_EQ(notes(), std::vector<std::string>{"callerGlError 0x500"});
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Draws leave the caller's program current, and so does release, which deletes the slot's
// programs: none of them may live on as the current one in the caller's context.
TEST_F(HostileCoreTest, DrawsAndReleaseLeaveTheCallersProgramCurrent) {
  testsupport::CapturedLog ownLog;
  velmora::gl::Program own("attribute vec4 position;\nvoid main() { gl_Position = position; }\n",
                           "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n");
  own.build(ownLog.logger());
  ASSERT_NE(own.id(), 0u);
  for (const GLuint callers : {0u, own.id()}) {
    SCOPED_TRACE(callers);
    if (core->pipeline(0) == nullptr) {
      ASSERT_EQ(init().slot, 0);
    }
    ASSERT_EQ(core->setUseOes(0, false), Status::kOk);
    glUseProgram(callers);
    ASSERT_EQ(draw(Draw::kFrame, frame(), 3, &face), Status::kOk);
    GLint current = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), callers) << "after the draw";
    core->release(0, report);
    glGetIntegerv(GL_CURRENT_PROGRAM, &current);
    EXPECT_EQ(static_cast<GLuint>(current), callers) << "after release";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  own.destroy();
}

// A landmark that is not finite makes the frame one without a face, as a short array does: the
// same picture as no landmarks at all, with one line; a usable face changes the picture.
TEST_F(HostileCoreTest, LandmarksWithANonFiniteCoordinateAreNoFace) {
  struct Bad {
    int index;
    float value;
    const char* text;
  };
  const Bad bads[] = {{0, kNan, "nan"}, {189, kInf, "inf"}, {96, -kInf, "-inf"}};
  notes();
  for (Draw which : {Draw::kFrame, Draw::kRegion, Draw::kCaricature}) {
    clearOutput();
    ASSERT_EQ(draw(which, frame(), 3, nullptr), Status::kOk);
    const std::vector<uint8_t> noFace = output();
    clearOutput();
    ASSERT_EQ(draw(which, frame(), 3, &face), Status::kOk);
    EXPECT_NE(output(), noFace) << nameOf(which) << ": the face changes the picture";
    for (const Bad& bad : bads) {
      SCOPED_TRACE(std::string(nameOf(which)) + " point float " + std::to_string(bad.index));
      std::vector<float> landmarks = face;
      landmarks[static_cast<size_t>(bad.index)] = bad.value;
      clearOutput();
      EXPECT_EQ(draw(which, frame(), 3, &landmarks), Status::kOk);
      EXPECT_EQ(notes(),
                std::vector<std::string>{"landmarkNotFinite " + std::to_string(bad.index) + " " + bad.text});
      EXPECT_EQ(output(), noFace);
    }
  }
}

// A level that is not finite is drawn as 0, with one line; finite levels are used as given.
TEST_F(HostileCoreTest, NonFiniteLevelsAreDrawnAsZero) {
  struct Case {
    Draw which;
    float Levels::*level;
    const char* name;
  };
  const Case cases[] = {
      {Draw::kFrame, &Levels::soft, "soften"},      {Draw::kFrame, &Levels::white, "whiten"},
      {Draw::kFrame, &Levels::first, "face"},       {Draw::kFrame, &Levels::second, "eye"},
      {Draw::kFrame, &Levels::ratio, "blurRatio"},  {Draw::kCaricature, &Levels::first, "caricature"},
      {Draw::kCaricature, &Levels::soft, "soften"}, {Draw::kRegion, &Levels::white, "whiten"},
      {Draw::kRegion, &Levels::ratio, "blurRatio"},
  };
  for (const Case& c : cases) {
    for (float value : {kNan, kInf, -kInf}) {
      SCOPED_TRACE(std::string(nameOf(c.which)) + " " + c.name + " " + std::to_string(value));
      Levels zero;
      zero.*c.level = 0.0f;
      clearOutput();
      notes();
      ASSERT_EQ(draw(c.which, frame(), 3, &face, zero), Status::kOk);
      ASSERT_TRUE(notes().empty());
      const std::vector<uint8_t> expected = output();
      Levels given;
      given.*c.level = value;
      clearOutput();
      EXPECT_EQ(draw(c.which, frame(), 3, &face, given), Status::kOk);
      EXPECT_EQ(notes(), std::vector<std::string>{std::string("levelNotFinite ") + c.name + " " +
                                                  (std::isnan(value) ? "nan"
                                                   : value > 0       ? "inf"
                                                                     : "-inf")});
      EXPECT_EQ(output(), expected);
    }
  }
  // Unclamped: a level of 4 draws as given, with no line.
  Levels strong;
  strong.soft = 4.0f;
  EXPECT_EQ(draw(Draw::kFrame, frame(), 1, nullptr, strong), Status::kOk);
  EXPECT_TRUE(notes().empty());
}

// A lookup wider than the GL can hold passes the copy but not the upload: the GL's error refuses
// the slot, which is not kept, and the lookup copy stays as it was.
TEST_F(HostileCoreTest, LookupTheGlCannotHoldTakesNoSlot) {
  GLint maxTexture = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  const auto copy = core->lookupImage();
  const int width = maxTexture + 1;
  const PaddedImage wide =
      PaddedImage::of(pattern(width, kTableSize, 4), width, kTableSize, static_cast<size_t>(width) * 4);
  notes();
  const velmora::SlotResult result = init(wide.view());
  EXPECT_EQ(result.status, Status::kGlFailed);
  EXPECT_EQ(notes(), std::vector<std::string>{"engineGlError 0x501 building the slot -3"});
  EXPECT_EQ(core->pipeline(1), nullptr);
  EXPECT_EQ(core->lookupImage(), copy);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  EXPECT_EQ(current, 0) << "none of the refused slot's programs stays current";
}

}  // namespace
