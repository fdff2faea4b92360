#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "api_calls.h"
#include "beauty/border_fade.h"
#include "gl_context.h"
#include "image_io.h"
#include "jvm.h"
#include "reshape/face_eye_reshape.h"
#include "still_model.h"

// The portrait through drawFrame on an OES texture, with the 68-point landmarks converted by
// LandmarkAdapter: the reshape measured on a dot image, the mesh draws checked against the maths.
namespace {

using namespace velmora::mesh;
using namespace velmora::reshape;

using testsupport::Image;
using testsupport::sideBySide;

constexpr int kFrame = 512;  // the portrait and its landmark frame
const float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
// Texture row 0 holds the picture's top row; this quad puts it at the top of the pass texture.
const float kQuadTexCoords[8] = {0, 1, 1, 1, 0, 0, 1, 0};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// The frame's pixels next to its border, where the mesh's displacement fades out (and one more
// for the linear filter).
const int kEdgeBand = static_cast<int>(std::ceil(velmora::beauty::borderFadeBand(kFrame, kFrame))) + 1;

struct Levels {
  float soft = 0, white = 0, face = 0, eye = 0, ratio = 0.45f;
};

// Flips GL rows (bottom first) to picture rows (top first) and back.
Image flipped(const Image& image) {
  Image out = image;
  const size_t row = static_cast<size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    std::copy_n(&image.rgba[(image.height - 1 - y) * row], row, &out.rgba[y * row]);
  }
  return out;
}

// The picture mirrored left to right and/or upside down.
Image mirrored(const Image& image, bool acrossX, bool acrossY) {
  Image out = image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const int sx = acrossX ? image.width - 1 - x : x;
      const int sy = acrossY ? image.height - 1 - y : y;
      std::copy_n(image.pixel(sx, sy), 4, out.pixel(x, y));
    }
  }
  return out;
}

class DrawFramePortrait : public ::testing::Test {
 protected:
  void SetUp() override {
    env = testjvm::env();
    ASSERT_NE(nullptr, env);
    ASSERT_TRUE(testjvm::loadVelmora());
    api = testjvm::apiClass();
    ASSERT_NE(nullptr, api);
    ASSERT_TRUE(gl.ok());
    portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
    ASSERT_EQ(kFrame, portrait.width);
    ASSERT_EQ(kFrame, portrait.height);
    landmarks = testjvm::portraitLandmarks();
    ASSERT_EQ(static_cast<size_t>(kLandmarkFloats), landmarks.size());

    slot = testjvm::initOesSlot(stillmodel::identityLookup());
    ASSERT_GE(slot, 0);
  }

  void TearDown() override {
    if (slot >= 0) callInt("release", "(I)I", slot);
    testgl::deleteRenderTarget(target);
    if (api != nullptr) env->DeleteLocalRef(api);
  }

  template <typename... Args>
  jint callInt(const char* name, const char* signature, Args... args) {
    return testjvm::callApiInt(name, signature, args...);
  }

  // Draws `picture` (any size; the landmark frame stays 512 x 512) through drawFrame into an
  // output of the picture's size and returns the output in GL rows, bottom first.
  Image draw(const Image& picture, int flag, const Levels& levels, const std::vector<float>* points,
             int flipX = 0, int flipY = 0) {
    if (target.width != picture.width || target.height != picture.height) {
      testgl::deleteRenderTarget(target);
      target = testgl::makeRenderTarget(picture.width, picture.height);
      EXPECT_EQ(0, callInt("setFrameBuffer", "(II)I", slot, static_cast<jint>(target.framebuffer)));
    }
    testgl::OesTexture texture = testgl::makeOesTexture(picture.width, picture.height, picture.rgba.data());
    EXPECT_NE(0u, texture.texture);
    jobject verx = testjvm::floatBuffer(std::vector<float>(kQuad, kQuad + 8));
    jobject frag = testjvm::floatBuffer(std::vector<float>(kQuadTexCoords, kQuadTexCoords + 8));
    jfloatArray matrix = testjvm::floatArray(std::vector<float>(kIdentity, kIdentity + 16));
    jfloatArray jPoints = points != nullptr ? testjvm::floatArray(*points) : nullptr;
    glViewport(0, 0, picture.width, picture.height);
    const jint status = callInt(
        "drawFrame", "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFF)I", slot, kFrame,
        kFrame, 0, flipX, flipY, picture.width, picture.height, flag, static_cast<jint>(texture.texture),
        verx, frag, matrix, jPoints, levels.soft, levels.white, levels.face, levels.eye, levels.ratio);
    EXPECT_EQ(0, status) << "flag " << flag;
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    Image out;
    out.width = picture.width;
    out.height = picture.height;
    out.rgba = testgl::readPixels(0, 0, picture.width, picture.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    for (jobject ref : {verx, frag, static_cast<jobject>(matrix), static_cast<jobject>(jPoints)}) {
      if (ref != nullptr) env->DeleteLocalRef(ref);
    }
    testgl::deleteOesTexture(texture);
    return out;
  }

  // The mesh the engine builds for these landmarks and levels (the same code path on the CPU).
  FaceMesh meshFor(const Levels& levels) const {
    FaceMesh mesh;
    mesh.init(kFrame, kFrame, false, false);
    mesh.setLandmarks(landmarks.data());
    reshapeFaceAndEyes(mesh, levels.face, levels.eye);
    return mesh;
  }

  JNIEnv* env = nullptr;
  jclass api = nullptr;
  testgl::GlContext gl;
  testgl::RenderTarget target;
  jint slot = -1;
  Image portrait;
  std::vector<float> landmarks;
};

TEST_F(DrawFramePortrait, UnwarpedMeshReproducesTheInput) {
  const Image out = flipped(draw(portrait, 2, Levels{}, &landmarks));
  const stillmodel::Difference d = stillmodel::compare(portrait, out, 1, false);
  EXPECT_LE(d.maxAbs, 1) << "mean " << d.meanAbs << ", pixels over 1: " << d.pixelsOver;
  std::printf("unwarped mesh: largest difference %d, mean %.4f\n", d.maxAbs, d.meanAbs);
}

// Without landmarks flag 3 falls back to flag 1; with them its output is flag 1's smoothing and
// whitening drawn through the warped mesh. Before/after pictures of both are written for the record.
TEST_F(DrawFramePortrait, SmoothedFrameWithAndWithoutTheMesh) {
  Levels levels;
  levels.soft = 0.7f;
  levels.white = 0.4f;
  levels.face = 1.0f;
  levels.eye = 1.0f;
  const Image flag1 = draw(portrait, 1, levels, &landmarks);
  const Image flag3NoFace = draw(portrait, 3, levels, nullptr);
  const stillmodel::Difference same = stillmodel::compare(flag1, flag3NoFace, 0, true);
  EXPECT_EQ(0, same.maxAbs) << "pixels differing: " << same.pixelsOver;
  const stillmodel::Difference smoothed = stillmodel::compare(flag1, flipped(portrait), 2, false);
  EXPECT_GT(smoothed.pixelsOver, 1000) << "smoothing left the frame as it was";

  const Image flag3 = draw(portrait, 3, levels, &landmarks);
  const FaceMesh mesh = meshFor(levels);
  const stillmodel::MeshWarpCheck warp =
      stillmodel::checkMeshWarp(flag1, flag3, mesh.positions, mesh.texCoords, kMeshVertexCount, 2, kEdgeBand);
  EXPECT_GT(warp.samples, 100000);
  // Flag 3 recombines and whitens where the mesh reads, rather than resampling flag 1's picture
  // through the mesh: on sharp edges that one resampling less shows as up to 6 steps (measured).
  EXPECT_LE(warp.maxAbs, 8) << "mean " << warp.meanAbs << ", samples over 2: " << warp.samplesOver;
  EXPECT_LT(warp.meanAbs, 0.5);
  EXPECT_LT(warp.samplesOver, warp.samples / 1000);
  std::printf(
      "flag 3 against flag 1 through the mesh: %d samples, largest difference %d, mean %.4f, over 2: %d\n",
      warp.samples, warp.maxAbs, warp.meanAbs, warp.samplesOver);

  testsupport::savePng(testsupport::outputPath("portrait_flag1_before_after.png"),
                       sideBySide(portrait, flipped(flag1)));
  testsupport::savePng(testsupport::outputPath("portrait_flag3_before_after.png"),
                       sideBySide(portrait, flipped(flag3)));
}

// A dot image: soft round dots centred on chosen landmarks, drawn at kScale times the landmark
// frame so that neighbouring dots stay apart. Where a dot lands shows where the mesh took its point.
constexpr int kScale = 3;
constexpr float kDotSigma = 1.2f;
constexpr int kDotRadius = 4;
constexpr int kSearchRadius = 6;

Image dotImage(const std::vector<float>& points, const std::vector<int>& which) {
  Image image;
  image.width = image.height = kFrame * kScale;
  image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  for (int p : which) {
    const float cx = points[2 * p] * kScale, cy = points[2 * p + 1] * kScale;
    for (int y = static_cast<int>(cy) - kDotRadius; y <= static_cast<int>(cy) + kDotRadius; ++y) {
      for (int x = static_cast<int>(cx) - kDotRadius; x <= static_cast<int>(cx) + kDotRadius; ++x) {
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        const float v = 255.0f * std::exp(-(dx * dx + dy * dy) / (2 * kDotSigma * kDotSigma));
        uint8_t* px = image.pixel(x, y);
        px[0] = px[1] = px[2] = static_cast<uint8_t>(std::max<float>(px[0], std::lround(v)));
      }
    }
  }
  return image;
}

struct Spot {
  float x = -1, y = -1;  // landmark-frame pixels
};

// Centre of the dot near (x, y) of the landmark frame, in picture rows: the brightest pixel,
// refined by a parabola through the logarithms of it and its neighbours (exact for a round
// Gaussian, and the warp keeps the peak on the vertex's image however it stretches the sides).
Spot findDot(const Image& picture, float x, float y) {
  const int cx = static_cast<int>(x * kScale), cy = static_cast<int>(y * kScale);
  int best = -1, bx = 0, by = 0;
  for (int j = cy - kSearchRadius; j <= cy + kSearchRadius; ++j) {
    for (int i = cx - kSearchRadius; i <= cx + kSearchRadius; ++i) {
      if (i < 1 || j < 1 || i >= picture.width - 1 || j >= picture.height - 1) continue;
      if (picture.pixel(i, j)[0] > best) {
        best = picture.pixel(i, j)[0];
        bx = i;
        by = j;
      }
    }
  }
  if (best < 64) return {};
  auto logAt = [&](int i, int j) { return std::log(std::max<double>(picture.pixel(i, j)[0], 0.5)); };
  auto vertex = [](double left, double mid, double right) {
    const double curve = left - 2 * mid + right;
    return curve < 0 ? std::clamp(0.5 * (left - right) / curve, -0.5, 0.5) : 0.0;
  };
  const double ox = vertex(logAt(bx - 1, by), logAt(bx, by), logAt(bx + 1, by));
  const double oy = vertex(logAt(bx, by - 1), logAt(bx, by), logAt(bx, by + 1));
  return {static_cast<float>((bx + 0.5 + ox) / kScale), static_cast<float>((by + 0.5 + oy) / kScale)};
}

float separation(const Spot& a, const Spot& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Contour ends' balance about the face centre, as the slimming weighs it.
float symmetryOf(const std::vector<float>& p) {
  const float cx = (p[2 * 63] + p[2 * 74]) / 2, cy = (p[2 * 63 + 1] + p[2 * 74 + 1]) / 2;
  const float a = std::hypot(p[0] - cx, p[1] - cy);
  const float b = std::hypot(p[2 * 18] - cx, p[2 * 18 + 1] - cy);
  return std::min(a, b) / std::max(a, b);
}

TEST_F(DrawFramePortrait, FaceLevelNarrowsTheJawAndEyeLevelOpensTheEyes) {
  std::vector<int> dots;
  for (int i = 1; i <= 17; ++i) dots.push_back(i);
  for (int i : {39, 42, 45, 48, 51, 54, 57, 60}) dots.push_back(i);
  const Image marker = dotImage(landmarks, dots);

  const Image before = flipped(draw(marker, 2, Levels{}, &landmarks));
  std::vector<Spot> at(kLandmarkCount);
  for (int p : dots) {
    at[p] = findDot(before, landmarks[2 * p], landmarks[2 * p + 1]);
    EXPECT_NEAR(landmarks[2 * p], at[p].x, 0.15f) << "dot " << p << " unwarped";
    EXPECT_NEAR(landmarks[2 * p + 1], at[p].y, 0.15f) << "dot " << p << " unwarped";
  }

  // A mirrored camera picture with landmarks of the unmirrored face: the flip flags say so, and
  // the output comes out mirrored the same way.
  struct Case {
    const char* name;
    float face, eye;
    bool flipX, flipY;
  };
  const Case cases[] = {
      {"face", 1.0f, 0.0f, false, false},
      {"eyes", 0.0f, 1.0f, false, false},
      {"both, picture mirrored", 1.0f, 1.0f, true, false},
      {"both, picture upside down", 1.0f, 1.0f, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Levels levels;
    levels.face = c.face;
    levels.eye = c.eye;
    const FaceMesh mesh = meshFor(levels);
    const Image shown = mirrored(marker, c.flipX, c.flipY);
    const Image after =
        mirrored(flipped(draw(shown, 2, levels, &landmarks, c.flipX, c.flipY)), c.flipX, c.flipY);
    std::vector<Spot> moved(kLandmarkCount);
    float worst = 0;
    for (int p : dots) {
      const float ex = mesh.livePoints[2 * p], ey = mesh.livePoints[2 * p + 1];
      moved[p] = findDot(after, ex, ey);
      EXPECT_NEAR(ex, moved[p].x, 0.2f) << "dot " << p;
      EXPECT_NEAR(ey, moved[p].y, 0.2f) << "dot " << p;
      worst = std::max(worst, std::hypot(ex - moved[p].x, ey - moved[p].y));
    }
    // Contour pair i closes by 2 e / D of its separation, pair 8 (points 8 and 10) by e / 5.
    const float e = symmetryOf(landmarks);
    const float jawRatio = separation(moved[8], moved[10]) / separation(at[8], at[10]);
    const float cheekRatio = separation(moved[4], moved[14]) / separation(at[4], at[14]);
    // An eye's lid centres move apart by half their separation.
    const float eye1Ratio = separation(moved[42], moved[48]) / separation(at[42], at[48]);
    const float eye2Ratio = separation(moved[54], moved[60]) / separation(at[54], at[60]);
    std::printf(
        "%s: dots within %.3f px of the moved points; e %.3f, jaw (8, 10) x%.4f, cheeks (4, 14) x%.4f, "
        "eye lids x%.3f and x%.3f\n",
        c.name, worst, e, jawRatio, cheekRatio, eye1Ratio, eye2Ratio);
    EXPECT_NEAR(1.0f - c.face * e * 2 / 10, jawRatio, 0.01f);
    EXPECT_NEAR(1.0f - c.face * e * 2 / 20, cheekRatio, 0.01f);
    EXPECT_NEAR(1.0f + c.eye * 0.5f, eye1Ratio, 0.06f);
    EXPECT_NEAR(1.0f + c.eye * 0.5f, eye2Ratio, 0.06f);
    for (int corner : {39, 45, 51, 57}) {
      EXPECT_NEAR(at[corner].x, moved[corner].x, 0.15f) << "corner " << corner;
      EXPECT_NEAR(at[corner].y, moved[corner].y, 0.15f) << "corner " << corner;
    }
  }
}

}  // namespace
