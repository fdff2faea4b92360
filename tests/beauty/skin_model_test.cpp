#include "beauty/skin_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <vector>

#include "beauty/shaders.h"
#include "beauty/skin_estimator.h"
#include "captured_log.h"
#include "pass_rig.h"

namespace {

namespace skin = velmora::beauty;
using beautytest::Picture;
using testgl::GlTest;
using velmora::beauty::kFullQuadPositions;
using velmora::beauty::kFullQuadTexCoords;

// The reference tones of the generic locus and colours far from skin.
const uint8_t kMonkAndWarm[13][3] = {
    {0xf6, 0xed, 0xe4}, {0xf3, 0xe7, 0xdb}, {0xf7, 0xea, 0xd0}, {0xea, 0xda, 0xba}, {0xd7, 0xbd, 0x96},
    {0xa0, 0x7e, 0x56}, {0x82, 0x5c, 0x43}, {0x60, 0x41, 0x34}, {0x3a, 0x31, 0x2a}, {0x29, 0x24, 0x20},
    {0xd9, 0x9a, 0x84}, {0xe0, 0xa0, 0x8c}, {0xc6, 0x86, 0x42}};

float likelihoodOf(const skin::SkinLikelihood& model, const uint8_t* rgb) {
  return skin::skinLikelihood(model, rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
}

// Draws the adaptive skin pass over `input` into a target of the same size.
Picture drawAdaptive(const Picture& input, const skin::SkinLikelihood& model) {
  testsupport::CapturedLog log;
  skin::AdaptiveSkinMask mask(log.logger());
  mask.onInit();
  EXPECT_TRUE(mask.ready());
  testgl::RenderTarget target = testgl::makeRenderTarget(input.width, input.height);
  const GLuint texture = beautytest::upload(input, GL_NEAREST);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, input.width, input.height);
  mask.setLikelihood(model);
  mask.onDraw(texture, kFullQuadPositions, kFullQuadTexCoords);
  Picture out(input.width, input.height);
  out.rgba = testgl::readPixels(0, 0, input.width, input.height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteTextures(1, &texture);
  testgl::deleteRenderTarget(target);
  mask.onDestroy();
  return out;
}

TEST(SkinModel, GenericLocusCoversEveryReferenceToneAndNothingFarFromSkin) {
  const skin::SkinLikelihood generic = skin::genericSkinLikelihood();
  for (const auto& tone : kMonkAndWarm) {
    EXPECT_NEAR(likelihoodOf(generic, tone), 1.0f, 1e-5f)
        << int(tone[0]) << "," << int(tone[1]) << "," << int(tone[2]);
  }
  // Between two neighbouring Monk tones (the mean of 5 and 6) the locus still holds.
  const uint8_t between[3] = {0xbb, 0x9d, 0x76};
  EXPECT_GT(likelihoodOf(generic, between), 0.8f);
  const struct {
    const char* name;
    uint8_t rgb[3];
  } far[] = {{"green", {60, 140, 60}}, {"blue", {60, 100, 200}}, {"red shirt", {200, 30, 40}},
             {"lips", {180, 90, 90}},  {"black", {0, 0, 0}},     {"purple", {120, 60, 140}}};
  for (const auto& c : far) {
    SCOPED_TRACE(c.name);
    EXPECT_LT(likelihoodOf(generic, c.rgb), 0.05f);
  }
  // Monk 1 is all but neutral, so white, which lies next to it, is covered too.
  const uint8_t white[3] = {255, 255, 255};
  EXPECT_GT(likelihoodOf(generic, white), 0.5f);
}

TEST(SkinModel, FaceModelCentresOnTheFaceAndFallsWithChromaMoreThanWithBrightness) {
  const uint8_t ruddy[3] = {220, 137, 97};
  const skin::SkinLikelihood face = skin::faceSkinLikelihood(skin::skinPointOfBytes(ruddy));
  EXPECT_NEAR(likelihoodOf(face, ruddy), 1.0f, 1e-6f);
  // The same chromaticity at half the brightness (a shadow) keeps more than a colour 20 % greener.
  const uint8_t shadow[3] = {110, 68, 48};
  const uint8_t greener[3] = {220, 164, 97};
  EXPECT_GT(likelihoodOf(face, shadow), 0.4f);
  EXPECT_LT(likelihoodOf(face, greener), 0.15f);
  // The ruddy face is far outside the generic locus; the face model is what covers it.
  EXPECT_LT(likelihoodOf(skin::genericSkinLikelihood(), ruddy), 0.2f);
}

// The shader computes what the reference computes, for every colour class and for black and
// white, where a careless logarithm or division would break.
TEST_F(GlTest, AdaptiveSkinPassMatchesTheReference) {
  Picture input = beautytest::randomPicture(32, 16, 7);
  int i = 0;
  for (const auto& tone : kMonkAndWarm) {
    std::copy(tone, tone + 3, input.at(i % 32, i / 32));
    ++i;
  }
  for (const uint8_t grey : {0, 1, 2, 128, 254, 255}) {
    uint8_t* p = input.at(i % 32, i / 32);
    p[0] = p[1] = p[2] = grey;
    ++i;
  }
  const uint8_t ruddy[3] = {220, 137, 97};
  const struct {
    const char* name;
    skin::SkinLikelihood model;
  } models[] = {{"generic", skin::genericSkinLikelihood()},
                {"face", skin::faceSkinLikelihood(skin::skinPointOfBytes(ruddy))}};
  for (const auto& m : models) {
    SCOPED_TRACE(m.name);
    const Picture out = drawAdaptive(input, m.model);
    int worst = 0;
    for (int y = 0; y < input.height; ++y) {
      for (int x = 0; x < input.width; ++x) {
        const uint8_t* in = input.at(x, y);
        const uint8_t* o = out.at(x, y);
        for (int c = 0; c < 3; ++c) ASSERT_EQ(in[c], o[c]) << "colour kept at " << x << "," << y;
        const float expected = 255.0f * (0.5f + 0.5f * likelihoodOf(m.model, in));
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(expected - o[3]))));
      }
    }
    // Medium precision and 8-bit output: two levels.
    EXPECT_LE(worst, 2);
  }
}

// ---- Estimator ----

constexpr int kFaceSize = 240;

// A face of 95 landmarks in a 240 x 240 frame, laid out as the layout's proportions put them: eyes
// at y 90, 70 apart; nose wings at y 135; mouth at y 165; outline from x 40 to 200.
std::vector<float> syntheticLandmarks() {
  std::vector<float> p(190, 0.0f);
  auto set = [&](int i, float x, float y) {
    p[2 * i] = x;
    p[2 * i + 1] = y;
  };
  for (int i = 0; i <= 18; ++i) {
    const float a = 3.14159265f * static_cast<float>(i) / 18.0f;  // temple, round the chin, temple
    set(i, 120.0f - 80.0f * std::cos(a), 90.0f + 110.0f * std::sin(a));
  }
  for (int i = 19; i <= 28; ++i) set(i, 70.0f + 5.0f * static_cast<float>(i - 19), 70.0f);
  for (int i = 29; i <= 38; ++i) set(i, 125.0f + 5.0f * static_cast<float>(i - 29), 70.0f);
  for (int i = 39; i <= 50; ++i) set(i, 70.0f + 30.0f * static_cast<float>(i - 39) / 6.0f, 90.0f);
  set(39, 70.0f, 90.0f);
  set(45, 100.0f, 90.0f);
  for (int i = 51; i <= 62; ++i) set(i, 140.0f, 90.0f);
  set(51, 140.0f, 90.0f);
  set(57, 170.0f, 90.0f);
  for (int i = 63; i <= 74; ++i) set(i, 120.0f, 110.0f);
  set(66, 105.0f, 135.0f);
  set(71, 135.0f, 135.0f);
  for (int i = 75; i <= 94; ++i) set(i, 120.0f, 165.0f);
  set(75, 100.0f, 165.0f);
  set(81, 140.0f, 165.0f);
  set(78, 120.0f, 160.0f);
  set(84, 120.0f, 172.0f);
  return p;
}

struct Face {
  std::vector<uint8_t> rgba = std::vector<uint8_t>(static_cast<size_t>(kFaceSize) * kFaceSize * 4, 0);
  uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * kFaceSize + x) * 4]; }
  void fill(int x0, int y0, int x1, int y1, const uint8_t (&c)[3]) {
    for (int y = std::max(y0, 0); y < std::min(y1, kFaceSize); ++y) {
      for (int x = std::max(x0, 0); x < std::min(x1, kFaceSize); ++x)
        std::copy(c, c + 3, at(x, y)), at(x, y)[3] = 255;
    }
  }
};

// Skin of one colour with a little noise, on a blue background.
Face plainFace(const uint8_t (&skinColour)[3]) {
  Face face;
  const uint8_t background[3] = {40, 60, 160};
  face.fill(0, 0, kFaceSize, kFaceSize, background);
  face.fill(30, 20, 210, 215, skinColour);
  for (int y = 20; y < 215; ++y) {
    for (int x = 30; x < 210; ++x) {
      const int n = ((x * 7 + y * 13) % 5) - 2;
      for (int c = 0; c < 3; ++c) face.at(x, y)[c] = static_cast<uint8_t>(face.at(x, y)[c] + n);
    }
  }
  return face;
}

skin::FacePlacement topDown() { return {kFaceSize, kFaceSize, false, true}; }

TEST(SkinEstimator, MeasuresTheFaceColourThroughGlassesAndABeard) {
  const uint8_t ruddy[3] = {220, 137, 97};
  const skin::SkinPoint truth = skin::skinPointOfBytes(ruddy);
  const std::vector<float> landmarks = syntheticLandmarks();
  const struct {
    const char* name;
    bool occluded;
  } cases[] = {{"bare face", false},
               {"glasses frames over the side forehead patches, a beard over the chin", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Face face = plainFace(ruddy);
    if (c.occluded) {
      const uint8_t black[3] = {20, 18, 16};
      const uint8_t beard[3] = {70, 50, 35};
      // Three of the eight patches covered: the median still lands on the skin.
      face.fill(55, 36, 100, 56, black);
      face.fill(140, 36, 185, 56, black);
      face.fill(95, 176, 145, 215, beard);
    }
    skin::SkinPatches patches;
    ASSERT_TRUE(skin::placeSkinPatches(landmarks.data(), topDown(), kFaceSize, kFaceSize, &patches));
    EXPECT_EQ(skin::kSkinPatchCount, patches.count);
    const auto estimate = skin::estimateSkinColour(patches, {face.rgba.data(), kFaceSize * 4, 0, 0, 2});
    ASSERT_TRUE(estimate.has_value());
    EXPECT_NEAR(estimate->u, truth.u, 0.02f);
    EXPECT_NEAR(estimate->w, truth.w, 0.02f);
    EXPECT_NEAR(estimate->l, truth.l, 0.02f);
  }
}

TEST(SkinEstimator, FallsBackWhenTheFaceCannotBeMeasured) {
  const uint8_t ruddy[3] = {220, 137, 97};
  const Face face = plainFace(ruddy);
  const std::vector<float> landmarks = syntheticLandmarks();

  // Shifted 150 pixels to the right, the face is mostly outside the picture.
  std::vector<float> outside = landmarks;
  for (size_t i = 0; i < outside.size(); i += 2) outside[i] += 150.0f;
  std::vector<float> notFinite = landmarks;
  notFinite[2 * 45] = std::numeric_limits<float>::quiet_NaN();
  std::vector<float> tiny = landmarks;
  for (float& v : tiny) v = 100.0f + (v - 100.0f) * 0.02f;

  skin::SkinPatches patches;
  EXPECT_FALSE(skin::placeSkinPatches(outside.data(), topDown(), kFaceSize, kFaceSize, &patches));
  EXPECT_LT(patches.count, skin::kMinSkinPatches);
  EXPECT_FALSE(skin::placeSkinPatches(notFinite.data(), topDown(), kFaceSize, kFaceSize, &patches));
  EXPECT_FALSE(skin::placeSkinPatches(tiny.data(), topDown(), kFaceSize, kFaceSize, &patches));
  EXPECT_FALSE(
      skin::placeSkinPatches(landmarks.data(), {0, kFaceSize, false, true}, kFaceSize, kFaceSize, &patches));

  // Too few skin samples: the face painted green.
  const uint8_t green[3] = {60, 150, 60};
  const Face greenFace = plainFace(green);
  ASSERT_TRUE(skin::placeSkinPatches(landmarks.data(), topDown(), kFaceSize, kFaceSize, &patches));
  EXPECT_FALSE(
      skin::estimateSkinColour(patches, {greenFace.rgba.data(), kFaceSize * 4, 0, 0, 2}).has_value());

  // In every such case the photo gets the generic locus.
  for (const std::vector<float>* points : {&outside, &notFinite, &tiny}) {
    EXPECT_FALSE(skin::photoSkinLikelihood(face.rgba.data(), kFaceSize * 4, kFaceSize, kFaceSize,
                                           points->data(), topDown())
                     .followsFace);
  }
  EXPECT_FALSE(skin::photoSkinLikelihood(greenFace.rgba.data(), kFaceSize * 4, kFaceSize, kFaceSize,
                                         landmarks.data(), topDown())
                   .followsFace);
  EXPECT_FALSE(
      skin::photoSkinLikelihood(face.rgba.data(), kFaceSize * 4, kFaceSize, kFaceSize, nullptr, topDown())
          .followsFace);
  EXPECT_TRUE(skin::photoSkinLikelihood(face.rgba.data(), kFaceSize * 4, kFaceSize, kFaceSize,
                                        landmarks.data(), topDown())
                  .followsFace);
}

TEST(SkinEstimator, PatchesFollowTheFlipsOfThePlacement) {
  const std::vector<float> landmarks = syntheticLandmarks();
  // The picture upside down and mirrored: the same landmarks placed with both flips land on the
  // same skin, mirrored.
  skin::SkinPatches straight, flipped;
  ASSERT_TRUE(skin::placeSkinPatches(landmarks.data(), topDown(), kFaceSize, kFaceSize, &straight));
  ASSERT_TRUE(skin::placeSkinPatches(landmarks.data(), {kFaceSize, kFaceSize, true, false}, kFaceSize,
                                     kFaceSize, &flipped));
  ASSERT_EQ(straight.count, flipped.count);
  for (int i = 0; i < straight.count; ++i) {
    SCOPED_TRACE(i);
    EXPECT_NEAR(straight.rects[i].x0 + straight.rects[i].x1,
                2 * kFaceSize - flipped.rects[i].x0 - flipped.rects[i].x1, 2);
    EXPECT_NEAR(straight.rects[i].y0 + straight.rects[i].y1,
                2 * kFaceSize - flipped.rects[i].y0 - flipped.rects[i].y1, 2);
  }
  // Every patch lies inside the bounds, which lie inside the picture.
  for (int i = 0; i < straight.count; ++i) {
    EXPECT_GE(straight.rects[i].x0, straight.bounds.x0);
    EXPECT_LE(straight.rects[i].x1, straight.bounds.x1);
    EXPECT_GE(straight.rects[i].y0, straight.bounds.y0);
    EXPECT_LE(straight.rects[i].y1, straight.bounds.y1);
  }
  EXPECT_GE(straight.bounds.x0, 0);
  EXPECT_LE(straight.bounds.x1, kFaceSize);
}

TEST(SkinTracker, ReadsOnTheFirstFrameThenEveryIntervalAndForgets) {
  skin::SkinColourTracker tracker;
  const skin::SkinPoint a = {0.2f, -0.2f, -0.5f};
  const skin::SkinPoint b = {0.4f, -0.2f, -0.5f};
  EXPECT_TRUE(tracker.readDue());
  tracker.faceFrame(true, a);
  ASSERT_TRUE(tracker.estimate().has_value());
  EXPECT_FLOAT_EQ(tracker.estimate()->u, a.u);

  int reads = 0;
  for (int frame = 1; frame <= 4 * skin::SkinColourTracker::kReadInterval; ++frame) {
    const bool due = tracker.readDue();
    reads += due ? 1 : 0;
    tracker.faceFrame(due, due ? std::optional<skin::SkinPoint>(b) : std::nullopt);
  }
  EXPECT_EQ(4, reads);
  // Four measurements of b, each taking 30 % of the way: 1 - 0.7^4 of the distance.
  EXPECT_NEAR(tracker.estimate()->u, a.u + (b.u - a.u) * (1.0f - std::pow(0.7f, 4.0f)), 1e-5f);

  // Three failed measurements in a row forget it.
  for (int failed = 0; failed < 3;) {
    const bool due = tracker.readDue();
    tracker.faceFrame(due, std::nullopt);
    failed += due ? 1 : 0;
  }
  EXPECT_FALSE(tracker.estimate().has_value());

  // So does a second without a face.
  tracker.faceFrame(true, a);
  for (int frame = 0; frame < 29; ++frame) tracker.noFaceFrame();
  EXPECT_TRUE(tracker.estimate().has_value());
  tracker.noFaceFrame();
  EXPECT_FALSE(tracker.estimate().has_value());
}

}  // namespace
