#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "api_calls.h"
#include "gl_context.h"
#include "glasses.h"
#include "image_io.h"
#include "jvm.h"
#include "measured_regions.h"
#include "skin_chart.h"
#include "still_model.h"

// The skin models through the Java API: the skin-tone chart and two real portraits through
// drawBitmap (flag 1), and the bundled portrait through drawFrame (flag 1 with its face). Fine
// detail and the share removed are defined in skin_chart.h.
namespace {

using testsupport::Image;

constexpr jint kClassic = 0;
constexpr jint kAdaptive = 1;
constexpr jint kFaceAware = 2;
constexpr float kRatio = 0.45f;
const float kLevels[] = {0.5f, 1.0f};
// Rounding of two runs of one program: shares that should be equal may differ by this much.
constexpr double kShareTolerance = 0.002;

class SkinModelApi : public ::testing::Test {
 protected:
  void SetUp() override {
    env = testjvm::env();
    ASSERT_NE(nullptr, env);
    ASSERT_TRUE(testjvm::loadVelmora());
    gl = std::make_unique<testgl::GlContext>();
    ASSERT_TRUE(gl->ok());
    skinClass = env->FindClass("com/norvi/makeup/gpu/SkinModel");
    ASSERT_NE(nullptr, skinClass) << "the API jar holds com.norvi.makeup.gpu.SkinModel";
    slot = testjvm::initOesSlot(stillmodel::identityLookup());
    ASSERT_GE(slot, 0);
  }
  void TearDown() override {
    if (slot >= 0) testjvm::callApiInt("release", "(I)I", slot);
    if (skinClass != nullptr) env->DeleteLocalRef(skinClass);
    testgl::deleteRenderTarget(target);
    gl.reset();
  }

  template <typename... Args>
  jint callSkin(const char* name, const char* signature, Args... args) {
    jmethodID method = env->GetStaticMethodID(skinClass, name, signature);
    EXPECT_NE(nullptr, method) << name;
    if (method == nullptr) {
      testjvm::takeException();
      return -100;
    }
    const jint result = env->CallStaticIntMethod(skinClass, method, args...);
    std::string error;
    EXPECT_FALSE(testjvm::takeException(&error)) << name << ": " << error;
    return result;
  }

  // drawBitmap flag 1 (no whitening) through SkinModel.drawBitmap, or through NvMakeUpApi when
  // model is negative.
  Image drawBitmap(const Image& picture, jint model, float soft, const std::vector<float>* points) {
    jobject bitmap = testjvm::createBitmap(picture.width, picture.height, testjvm::BitmapConfig::ARGB_8888);
    testjvm::setBitmapPixels(bitmap, picture.rgba);
    jfloatArray jPoints = points != nullptr ? testjvm::floatArray(*points) : nullptr;
    jint status;
    if (model < 0) {
      status = testjvm::callApiInt("drawBitmap", "(Landroid/graphics/Bitmap;IIIIII[FFFFFF)I", bitmap,
                                   picture.width, picture.height, 1, 0, 0, 1, jPoints, soft, 0.0f, 0.0f, 0.0f,
                                   kRatio);
    } else {
      status = callSkin("drawBitmap", "(Landroid/graphics/Bitmap;IIIIII[FFFFFFI)I", bitmap, picture.width,
                        picture.height, 1, 0, 0, 1, jPoints, soft, 0.0f, 0.0f, 0.0f, kRatio, model);
    }
    EXPECT_EQ(0, status);
    Image out = picture;
    out.rgba = testjvm::bitmapPixels(bitmap);
    env->DeleteLocalRef(bitmap);
    if (jPoints != nullptr) env->DeleteLocalRef(jPoints);
    return out;
  }

  // drawFrame flag 1 on an OES texture of the picture, the picture's top row at the top of the
  // output; returns the output with its top row first.
  Image drawFrame(const Image& picture, float soft, const std::vector<float>* points) {
    if (target.width != picture.width || target.height != picture.height) {
      testgl::deleteRenderTarget(target);
      target = testgl::makeRenderTarget(picture.width, picture.height);
      EXPECT_EQ(0,
                testjvm::callApiInt("setFrameBuffer", "(II)I", slot, static_cast<jint>(target.framebuffer)));
    }
    const float quad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
    const float texCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    testgl::OesTexture texture = testgl::makeOesTexture(picture.width, picture.height, picture.rgba.data());
    jobject verx = testjvm::floatBuffer(std::vector<float>(quad, quad + 8));
    jobject frag = testjvm::floatBuffer(std::vector<float>(texCoords, texCoords + 8));
    jfloatArray matrix = testjvm::floatArray(std::vector<float>(identity, identity + 16));
    jfloatArray jPoints = points != nullptr ? testjvm::floatArray(*points) : nullptr;
    // The input copy draws with the caller's viewport.
    glViewport(0, 0, picture.width, picture.height);
    EXPECT_EQ(0, testjvm::callApiInt("drawFrame",
                                     "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFF)I",
                                     slot, picture.width, picture.height, 0, 0, 0, picture.width,
                                     picture.height, 1, static_cast<jint>(texture.texture), verx, frag,
                                     matrix, jPoints, soft, 0.0f, 0.0f, 0.0f, kRatio));
    const std::vector<uint8_t> rows = testgl::readTarget(target, picture.width, picture.height);
    Image out = picture;
    const size_t row = static_cast<size_t>(picture.width) * 4;
    for (int y = 0; y < picture.height; ++y) {
      std::copy_n(&rows[(picture.height - 1 - y) * row], row, &out.rgba[y * row]);
    }
    for (jobject ref : {verx, frag, static_cast<jobject>(matrix), static_cast<jobject>(jPoints)}) {
      if (ref != nullptr) env->DeleteLocalRef(ref);
    }
    testgl::deleteOesTexture(texture);
    return out;
  }

  JNIEnv* env = nullptr;
  std::unique_ptr<testgl::GlContext> gl;
  jclass skinClass = nullptr;
  jint slot = -1;
  testgl::RenderTarget target;
};

double removed(const Image& before, const Image& after, const skinchart::Rect& rect) {
  return skinchart::detailRemoved(before.rgba.data(), after.rgba.data(), before.width, before.height, rect);
}

// The chart at both levels and both models: the share of fine detail removed per swatch. The
// adaptive model (no landmarks: the generic locus) smooths every skin swatch within 10 % of the
// best-smoothed one, and no other swatch more than the classic model; the classic model is what
// NvMakeUpApi.drawBitmap draws, to the byte.
TEST_F(SkinModelApi, ChartIsSmoothedAlikeForEverySkinTone) {
  const Image chart = testsupport::loadPng(VELMORA_TEST_DATA_DIR "/skin_chart.png");
  ASSERT_EQ(skinchart::kChartWidth, chart.width);
  ASSERT_EQ(skinchart::kChartHeight, chart.height);
  std::printf("share of fine detail removed, drawBitmap flag 1, whiteLevel 0, ratioLevel %.2f\n", kRatio);
  std::printf("%-11s", "swatch");
  for (float level : kLevels) std::printf("  classic %.1f  adaptive %.1f", level, level);
  std::printf("\n");

  double shares[2][3][skinchart::kSwatches.size()];  // [level][model][swatch]
  Image outputs[3];
  for (int l = 0; l < 2; ++l) {
    const Image api = drawBitmap(chart, -1, kLevels[l], nullptr);
    for (jint model : {kClassic, kAdaptive, kFaceAware}) {
      const Image out = drawBitmap(chart, model, kLevels[l], nullptr);
      if (model == kClassic) {
        EXPECT_EQ(api.rgba, out.rgba)
            << "the classic model is NvMakeUpApi.drawBitmap's, level " << kLevels[l];
      }
      for (size_t i = 0; i < skinchart::kSwatches.size(); ++i) {
        shares[l][model][i] = removed(chart, out, skinchart::swatchInterior(static_cast<int>(i)));
      }
      outputs[model] = out;
    }
    // The documented pictures: the chart, then classic, then adaptive.
    testsupport::savePng(
        testsupport::outputPath("skin_chart_level_" + std::to_string(l + 1) + ".png"),
        testsupport::sideBySide(testsupport::sideBySide(chart, outputs[kClassic]), outputs[kAdaptive]));
  }
  for (size_t i = 0; i < skinchart::kSwatches.size(); ++i) {
    std::printf("%-11s", skinchart::kSwatches[i].name);
    for (int l = 0; l < 2; ++l)
      std::printf("  %9.1f %%  %10.1f %%  face-aware %5.1f %%", 100 * shares[l][0][i], 100 * shares[l][1][i],
                  100 * shares[l][2][i]);
    std::printf("\n");
  }

  for (int l = 0; l < 2; ++l) {
    SCOPED_TRACE("softLevel " + std::to_string(kLevels[l]));
    for (jint model : {kAdaptive, kFaceAware}) {
      SCOPED_TRACE(model == kAdaptive ? "adaptive" : "face-aware");
      double best = 0.0;
      for (size_t i = 0; i < skinchart::kSwatches.size(); ++i) {
        if (skinchart::kSwatches[i].skin) best = std::max(best, shares[l][model][i]);
      }
      for (size_t i = 0; i < skinchart::kSwatches.size(); ++i) {
        SCOPED_TRACE(skinchart::kSwatches[i].name);
        if (skinchart::kSwatches[i].skin) {
          EXPECT_GE(shares[l][model][i], 0.9 * best);
        } else {
          EXPECT_LE(shares[l][model][i], shares[l][kClassic][i] + kShareTolerance);
        }
      }
    }
  }
}

struct Portrait {
  const char* name;
  const char* path;
  const char* landmarks68;
  skinchart::Rect skin;
  skinchart::Rect hair;
  // A ruddy face, which the classic model leaves near its floor: the face model must lift it.
  bool ruddy;
  // Hair far from the face's colour, which the face model must smooth less than the classic one.
  bool hairApart;
};

// The bundled portrait (the astronaut picture of scikit-image's data) and a crop of Grace
// Hopper's portrait (matplotlib's sample data), both in the public domain; skin on a cheek,
// hair beside the face.
const Portrait kPortraits[] = {
    {"astronaut",
     VELMORA_ASSETS_DIR "/portrait.png",
     VELMORA_ASSETS_DIR "/portrait.ibug68.txt",
     {186, 127, 206, 147},
     {172, 60, 192, 80},
     false,
     true},
    {"hopper",
     VELMORA_TEST_DATA_DIR "/hopper_face.png",
     VELMORA_TEST_DATA_DIR "/hopper_face.ibug68.txt",
     {82, 146, 100, 164},
     {40, 158, 56, 178},
     true,
     false},
};

// drawBitmap with the face's landmarks: the adaptive model follows the face. The ruddy face's
// cheek gains a tenth of its detail removed or more, brown hair beside a light face is smoothed
// less than by the classic model, and on both faces the cheek is smoothed more than the hair. The
// figures are printed; Hopper's grey hair, tinted as warm as skin in this photo, lies close to
// her face's colour.
TEST_F(SkinModelApi, PortraitsThroughDrawBitmap) {
  for (const Portrait& p : kPortraits) {
    SCOPED_TRACE(p.name);
    const Image picture = testsupport::loadPng(p.path);
    ASSERT_GT(picture.width, 0);
    const std::vector<float> landmarks = testjvm::landmarksFrom68(testsupport::loadPointPairs(p.landmarks68));
    ASSERT_EQ(190u, landmarks.size());
    for (float level : kLevels) {
      SCOPED_TRACE(level);
      double skin[2], hair[2];
      Image outputs[2];
      for (jint model : {kClassic, kAdaptive}) {
        outputs[model] = drawBitmap(picture, model, level, &landmarks);
        skin[model] = removed(picture, outputs[model], p.skin);
        hair[model] = removed(picture, outputs[model], p.hair);
      }
      testsupport::savePng(
          testsupport::outputPath(std::string("skin_") + p.name + "_level_" + std::to_string(level) + ".png"),
          testsupport::sideBySide(testsupport::sideBySide(picture, outputs[kClassic]), outputs[kAdaptive]));
      std::printf(
          "drawBitmap %-9s softLevel %.1f  skin: classic %5.1f %%, adaptive %5.1f %%   hair: classic %5.1f "
          "%%, "
          "adaptive %5.1f %%\n",
          p.name, level, 100 * skin[kClassic], 100 * skin[kAdaptive], 100 * hair[kClassic],
          100 * hair[kAdaptive]);
      if (p.ruddy) {
        EXPECT_GE(skin[kAdaptive], skin[kClassic] + 0.1);
      }
      if (p.hairApart) {
        EXPECT_LT(hair[kAdaptive], hair[kClassic]);
      }
      EXPECT_GT(skin[kAdaptive], hair[kAdaptive]);
    }
  }
}

// The camera path follows the face as the photo path does (the hair smoothed less than by the classic
// model, the cheek more than the hair); switching back to classic gives the classic picture
// again, to the byte.
TEST_F(SkinModelApi, PortraitThroughDrawFrame) {
  const Portrait& p = kPortraits[0];
  const Image picture = testsupport::loadPng(p.path);
  const std::vector<float> landmarks = testjvm::landmarksFrom68(testsupport::loadPointPairs(p.landmarks68));
  ASSERT_EQ(190u, landmarks.size());

  EXPECT_EQ(-1, callSkin("setSlotModel", "(II)I", -1, kAdaptive));
  EXPECT_EQ(-1, callSkin("setSlotModel", "(II)I", slot, 7));
  EXPECT_EQ(-2, callSkin("setSlotModel", "(II)I", 9, kAdaptive));
  EXPECT_EQ(kClassic, callSkin("getSlotModel", "(I)I", slot));

  for (float level : kLevels) {
    SCOPED_TRACE(level);
    ASSERT_EQ(0, callSkin("setSlotModel", "(II)I", slot, kClassic));
    const Image classic = drawFrame(picture, level, &landmarks);
    ASSERT_EQ(0, callSkin("setSlotModel", "(II)I", slot, kAdaptive));
    EXPECT_EQ(kAdaptive, callSkin("getSlotModel", "(I)I", slot));
    // The estimate is read on the first frame and followed from the next one on.
    Image adaptive;
    for (int frame = 0; frame < 17; ++frame) adaptive = drawFrame(picture, level, &landmarks);

    const Image photo = drawBitmap(picture, kAdaptive, level, &landmarks);
    const double skinShare[2] = {removed(picture, classic, p.skin), removed(picture, adaptive, p.skin)};
    const double hairShare[2] = {removed(picture, classic, p.hair), removed(picture, adaptive, p.hair)};
    std::printf(
        "drawFrame  %-9s softLevel %.1f  skin: classic %5.1f %%, adaptive %5.1f %% (photo path %5.1f %%)   "
        "hair: classic %5.1f %%, adaptive %5.1f %%\n",
        p.name, level, 100 * skinShare[0], 100 * skinShare[1], 100 * removed(picture, photo, p.skin),
        100 * hairShare[0], 100 * hairShare[1]);
    EXPECT_LT(hairShare[1], hairShare[0]);
    EXPECT_GT(skinShare[1], hairShare[1]);

    ASSERT_EQ(0, callSkin("setSlotModel", "(II)I", slot, kClassic));
    EXPECT_EQ(classic.rgba, drawFrame(picture, level, &landmarks).rgba);
  }
}

// The face-aware model on the camera path: the eyes and the mouth keep their pixels, bar the
// reduced texels along their feathered edge, within 3 levels (the classic model changes them), the cheeks are
// smoothed about as much as by the classic model, and the picture's far corner is untouched, also
// in a frame of another picture after it (the passes smooth only the face's zone).
TEST_F(SkinModelApi, FaceAwareFrameKeepsTheFeatures) {
  const Portrait& p = kPortraits[0];
  const Image picture = testsupport::loadPng(p.path);
  const std::vector<float> landmarks = testjvm::landmarksFrom68(testsupport::loadPointPairs(p.landmarks68));
  ASSERT_EQ(190u, landmarks.size());
  ASSERT_EQ(0, callSkin("setSlotModel", "(II)I", slot, kClassic));
  const Image classic = drawFrame(picture, kLevels[1], &landmarks);
  ASSERT_EQ(0, callSkin("setSlotModel", "(II)I", slot, kFaceAware));
  EXPECT_EQ(kFaceAware, callSkin("getSlotModel", "(I)I", slot));
  Image faceAware;
  for (int frame = 0; frame < 9; ++frame) faceAware = drawFrame(picture, kLevels[1], &landmarks);
  testsupport::savePng(testsupport::outputPath("skin_face_aware_frame.png"),
                       testsupport::sideBySide(testsupport::sideBySide(picture, classic), faceAware));

  velmora::Landmarks face{};
  std::copy(landmarks.begin(), landmarks.end(), face.begin());
  auto largestDifference = [&](const Image& out, const std::vector<int>& pixels) {
    int largest = 0;
    for (int i : pixels) {
      for (int c = 0; c < 3; ++c)
        largest = std::max(largest, std::abs(out.rgba[4 * i + c] - picture.rgba[4 * i + c]));
    }
    return largest;
  };
  for (finedetail::RegionKind kind : {finedetail::RegionKind::kEyes, finedetail::RegionKind::kMouth}) {
    SCOPED_TRACE(finedetail::regionName(kind));
    const std::vector<int> region = finedetail::regionPixels(face, kind, picture.width, picture.height);
    EXPECT_LE(largestDifference(faceAware, region), 3);
    EXPECT_GT(largestDifference(classic, region), 10);
  }
  const std::vector<int> cheeks =
      finedetail::regionPixels(face, finedetail::RegionKind::kCheeks, picture.width, picture.height);
  const finedetail::Picture before{picture.rgba.data(), picture.width, picture.height};
  const double keptFaceAware = finedetail::kept(
      finedetail::fineDetail(before, cheeks),
      finedetail::fineDetail({faceAware.rgba.data(), picture.width, picture.height}, cheeks));
  const double keptClassic =
      finedetail::kept(finedetail::fineDetail(before, cheeks),
                       finedetail::fineDetail({classic.rgba.data(), picture.width, picture.height}, cheeks));
  std::printf("drawFrame cheeks kept: classic %.1f %%, face-aware %.1f %%\n", 100 * keptClassic,
              100 * keptFaceAware);
  EXPECT_LT(keptFaceAware, 0.75);
  std::vector<int> corner;
  for (int y = 0; y < 40; ++y) {
    for (int x = picture.width - 40; x < picture.width; ++x) corner.push_back(y * picture.width + x);
  }
  EXPECT_EQ(largestDifference(faceAware, corner), 0);
  // Another picture with the same face: beyond the zone it is itself, nothing of the frames before.
  Image inverted = picture;
  for (size_t i = 0; i < inverted.rgba.size(); ++i) {
    if (i % 4 != 3) inverted.rgba[i] = static_cast<uint8_t>(255 - inverted.rgba[i]);
  }
  const Image next = drawFrame(inverted, kLevels[1], &landmarks);
  int stale = 0;
  for (int i : corner) {
    for (int c = 0; c < 3; ++c)
      stale = std::max(stale, std::abs(next.rgba[4 * i + c] - inverted.rgba[4 * i + c]));
  }
  EXPECT_EQ(stale, 0);
  ASSERT_EQ(0, callSkin("setSlotModel", "(II)I", slot, kClassic));
}

// Glasses drawn on a portrait through drawFrame: the face-aware model keeps their rims (the
// classic model blurs them into the skin), and the skin below the eyes, two reduced texels clear of
// the rims, keeps the share of its detail it keeps without the glasses.
TEST_F(SkinModelApi, FaceAwareFrameKeepsGlassesRims) {
  // The larger face: its skin below the rims lies two reduced texels clear of them.
  const Portrait& p = kPortraits[1];
  const Image bare = testsupport::loadPng(p.path);
  const std::vector<float> landmarks = testjvm::landmarksFrom68(testsupport::loadPointPairs(p.landmarks68));
  ASSERT_EQ(190u, landmarks.size());
  velmora::Landmarks face{};
  std::copy(landmarks.begin(), landmarks.end(), face.begin());
  Image glasses = bare;
  const testsupport::DrawnGlasses drawn = testsupport::drawGlasses(glasses, face, 1.5, 8.0);
  ASSERT_GT(drawn.rims.size(), 400u);
  ASSERT_GT(drawn.lensSkin.size(), 200u);
  auto meanChange = [](const Image& a, const Image& b, const std::vector<int>& pixels) {
    double sum = 0.0;
    for (int i : pixels) {
      for (int c = 0; c < 3; ++c) sum += std::abs(a.rgba[4 * i + c] - b.rgba[4 * i + c]);
    }
    return sum / (3.0 * static_cast<double>(pixels.size()));
  };
  auto kept = [](const Image& before, const Image& after, const std::vector<int>& pixels) {
    return finedetail::kept(finedetail::fineDetail({before.rgba.data(), before.width, before.height}, pixels),
                            finedetail::fineDetail({after.rgba.data(), after.width, after.height}, pixels));
  };
  ASSERT_EQ(0, callSkin("setSlotModel", "(II)I", slot, kClassic));
  const Image classic = drawFrame(glasses, kLevels[1], &landmarks);
  ASSERT_EQ(0, callSkin("setSlotModel", "(II)I", slot, kFaceAware));
  Image faceAware, bareFaceAware;
  for (int frame = 0; frame < 9; ++frame) bareFaceAware = drawFrame(bare, kLevels[1], &landmarks);
  for (int frame = 0; frame < 9; ++frame) faceAware = drawFrame(glasses, kLevels[1], &landmarks);
  ASSERT_EQ(0, callSkin("setSlotModel", "(II)I", slot, kClassic));
  testsupport::savePng(testsupport::outputPath("skin_face_aware_frame_glasses.png"),
                       testsupport::sideBySide(testsupport::sideBySide(glasses, classic), faceAware));
  const double rimsFaceAware = meanChange(glasses, faceAware, drawn.rims);
  const double rimsClassic = meanChange(glasses, classic, drawn.rims);
  const double skinWithGlasses = kept(glasses, faceAware, drawn.lensSkin);
  const double skinBare = kept(bare, bareFaceAware, drawn.lensSkin);
  std::printf(
      "drawFrame rims moved: face-aware %.2f levels, classic %.2f; skin by the rims kept %.1f %% "
      "(%.1f %% without the glasses)\n",
      rimsFaceAware, rimsClassic, 100 * skinWithGlasses, 100 * skinBare);
  EXPECT_LT(rimsFaceAware, 0.5);
  EXPECT_GT(rimsClassic, 5.0);
  EXPECT_LT(std::fabs(skinWithGlasses - skinBare), 0.05);
}

}  // namespace
