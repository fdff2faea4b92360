/*
 * Drives the reshaping draw calls in tests and measures where they moved things. ReshapeDrawTest
 * loads the portrait and its landmarks and opens a slot; drawV2 and drawOverstate upload a picture
 * as an OES texture, draw it into a render target of the same size and return the pixels with the
 * top row first. To measure a warp, a picture from dotImage goes through a draw, locate finds the
 * dots again near their expected places, and FaceAxes splits offsets into parts along and across
 * the face. Positions are in landmark-frame pixels, while dot pictures are kDotScale times larger.
 */
#pragma once

// A slot on a headless GL context, the portrait with its 95 landmarks, and the two reshaping draw
// calls; dot pictures show where the mesh took each landmark.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "api_calls.h"
#include "gl_context.h"
#include "image_io.h"
#include "jvm.h"
#include "mesh/face_mesh.h"
#include "still_model.h"

namespace overstatetest {

using namespace velmora::mesh;

using testsupport::Image;
using testsupport::sideBySide;

// SetUp checks that the portrait really has this width and height.
constexpr int kFrame = 512;  // the portrait and its landmark frame
// Bottom left, bottom right, top left, top right in clip space; the texture coordinate tables
// below follow the same corner order.
constexpr float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
// Puts the picture's top row at the top of the pass texture.
constexpr float kUpright[8] = {0, 1, 1, 1, 0, 0, 1, 0};
// The same, mirrored left to right: the layout the eye bulge centres assume (with flipX set).
constexpr float kMirrored[8] = {1, 1, 0, 1, 1, 0, 0, 0};
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// Starts with no effect strength set, so a test can raise one field and see its effect alone.
// drawV2 passes the fields in this order.
struct V2Levels {
  float soft = 0, white = 0, sl = 0, xl = 0, sb = 0, tb = 0, bulge = 0, ratio = 0.45f;
};

// GL rows (bottom first) to picture rows (top first).
inline Image flippedRows(const Image& image) {
  // A second image is needed: flipping in place would overwrite rows before they are read.
  Image out = image;
  const size_t row = static_cast<size_t>(image.width) * 4;
  for (int y = 0; y < image.height; ++y) {
    // With 512 rows, row 0 takes row 511 and row 511 takes row 0.
    std::copy_n(&image.rgba[(image.height - 1 - y) * row], row, &out.rgba[y * row]);
  }
  return out;
}

// The face region of a picture (landmark bounds with a margin), enlarged three times, for
// before/after pictures where the changes can be seen.
inline Image faceCrop(const Image& picture, const std::vector<float>& landmarks) {
  // Beyond any pixel position, so the first landmark sets all four bounds.
  double x0 = 1e9, y0 = 1e9, x1 = -1e9, y1 = -1e9;
  for (size_t i = 0; i + 1 < landmarks.size(); i += 2) {
    x0 = std::min<double>(x0, landmarks[i]);
    x1 = std::max<double>(x1, landmarks[i]);
    y0 = std::min<double>(y0, landmarks[i + 1]);
    y1 = std::max<double>(y1, landmarks[i + 1]);
  }
  // Thirty percent of the longer side: bounds of 200 x 240 get 72 pixels on each side, before
  // clamping to the picture.
  const double margin = 0.3 * std::max(x1 - x0, y1 - y0);
  const int left = std::max(0, static_cast<int>(x0 - margin)),
            top = std::max(0, static_cast<int>(y0 - margin));
  // Right and bottom are exclusive, so the picture's width and height are valid limits.
  const int right = std::min(picture.width, static_cast<int>(x1 + margin));
  const int bottom = std::min(picture.height, static_cast<int>(y1 + margin));
  constexpr int kZoom = 3;
  Image out;
  out.width = (right - left) * kZoom;
  out.height = (bottom - top) * kZoom;
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (int y = 0; y < out.height; ++y) {
    // Integer division repeats each source pixel in a 3 x 3 block: output columns 0 to 2 read
    // column left, 3 to 5 read left + 1. Nothing is blended, so single pixel changes stay visible.
    for (int x = 0; x < out.width; ++x)
      std::copy_n(picture.pixel(left + x / kZoom, top + y / kZoom), 4, out.pixel(x, y));
  }
  return out;
}

// Soft round dots on black at chosen points (landmark-frame pixels), drawn kDotScale times larger
// than the landmark frame so that neighbours stay apart.
constexpr int kDotScale = 3;
// In dot picture pixels. Four pixels from the centre the value is 255 * exp(-16 / 2.88), about 1,
// so cutting the dot off at kDotRadius loses next to nothing.
constexpr float kDotSigma = 1.2f;
constexpr int kDotRadius = 4;
// Also in dot picture pixels: 7 of them are about 2.3 landmark-frame pixels, so the expected place
// has to be that close to the dot.
constexpr int kSearchRadius = 7;

// The defaults mean that no dot was found, so check found before using x and y.
struct Spot {
  double x = -1, y = -1;  // landmark-frame pixels
  bool found = false;
};

inline Image dotImage(const std::vector<Spot>& dots) {
  Image image;
  image.width = image.height = kFrame * kDotScale;
  image.rgba.assign(static_cast<size_t>(image.width) * image.height * 4, 0);
  // Index 3 is the first alpha byte; this makes the background opaque black.
  for (size_t i = 3; i < image.rgba.size(); i += 4) image.rgba[i] = 255;
  for (const Spot& d : dots) {
    // A dot at (100, 50) is centred on (300, 150) in the 1536 pixel wide picture.
    const float cx = static_cast<float>(d.x) * kDotScale, cy = static_cast<float>(d.y) * kDotScale;
    for (int y = static_cast<int>(cy) - kDotRadius; y <= static_cast<int>(cy) + kDotRadius; ++y) {
      for (int x = static_cast<int>(cx) - kDotRadius; x <= static_cast<int>(cx) + kDotRadius; ++x) {
        if (x < 0 || y < 0 || x >= image.width || y >= image.height) continue;
        // Pixel centres lie half a pixel in. findDot adds the same 0.5, so the drawn and measured
        // centres agree without an offset.
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        const float v = 255.0f * std::exp(-(dx * dx + dy * dy) / (2 * kDotSigma * kDotSigma));
        uint8_t* px = image.pixel(x, y);
        // The larger value wins where dots overlap, so a dot's faint rim does not darken its
        // neighbour and the sum cannot pass 255.
        px[0] = px[1] = px[2] = static_cast<uint8_t>(std::max<float>(px[0], std::round(v)));
      }
    }
  }
  return image;
}

// Brightness-weighted centre of the dot near (x, y) in a dot picture (picture rows, top first).
inline Spot findDot(const Image& picture, double x, double y, int search = kSearchRadius) {
  double sum = 0, sx = 0, sy = 0;
  const int cx = static_cast<int>(x * kDotScale), cy = static_cast<int>(y * kDotScale);
  for (int j = cy - search; j <= cy + search; ++j) {
    for (int i = cx - search; i <= cx + search; ++i) {
      if (i < 0 || j < 0 || i >= picture.width || j >= picture.height) continue;
      // Dots are grey, so the red channel is enough.
      const int v = picture.pixel(i, j)[0];
      // Drops faint values, which could pull the centre aside when spread over the whole window.
      if (v < 8) continue;
      sum += v;
      sx += v * (i + 0.5);
      sy += v * (j + 0.5);
    }
  }
  // Nothing bright enough in the window; this also keeps the division below from dividing by zero.
  if (sum == 0) return {};
  // Equal weights in columns 300 and 301 average to (300.5 + 301.5) / 2 = 301, which is 100.33 in
  // the landmark frame.
  return {sx / sum / kDotScale, sy / sum / kDotScale, true};
}

// Landmark i sits at floats 2i and 2i + 1; the caller keeps i in range.
inline Spot pointOf(const float* p, int i) { return {p[2 * i], p[2 * i + 1], true}; }
inline double distanceOf(const Spot& a, const Spot& b) { return std::hypot(a.x - b.x, a.y - b.y); }
inline Spot midpointOf(const Spot& a, const Spot& b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2, true}; }

// Offsets in the face frame of the landmarks: x' along P0 -> P18, y' across, in pixels.
struct FaceAxes {
  Spot origin;
  double c = 1, s = 0;
  // Floats 36 and 37 are point 18. Points 0 and 18 must differ, since their distance is the
  // divisor that makes (c, s) a unit vector.
  explicit FaceAxes(const std::vector<float>& p) {
    origin = midpointOf(pointOf(p.data(), 0), pointOf(p.data(), 18));
    const double dx = p[36] - p[0], dy = p[37] - p[1], l = std::hypot(dx, dy);
    c = dx / l;
    s = dy / l;
  }
  // With P0 at (100, 200) and P18 at (300, 200) the origin is (200, 200), and the point (250, 230)
  // lies 50 along and 30 across. Picture rows run downwards, so across is positive below this
  // level line.
  double along(const Spot& a) const { return c * (a.x - origin.x) + s * (a.y - origin.y); }
  double across(const Spot& a) const { return -s * (a.x - origin.x) + c * (a.y - origin.y); }
};

class ReshapeDrawTest : public ::testing::Test {
 protected:
  // A failed ASSERT ends SetUp and skips the test body, but TearDown still runs. The context is
  // checked before initOesSlot, as the slot is to be drawn with on it.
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

  // Copes with a SetUp that stopped early: a slot of -1 or a null api skips its part. The gl
  // member is destroyed later, so the GL deletes still have a context.
  void TearDown() override {
    if (slot >= 0) callInt("release", "(I)I", slot);
    testgl::deleteRenderTarget(target);
    if (api != nullptr) {
      // setOverstateFace takes no slot, so its setting is not tied to the release above and is
      // handed a null text separately.
      callVoidString("setOverstateFace", nullptr);
      env->DeleteLocalRef(api);
    }
  }

  template <typename... Args>
  jint callInt(const char* name, const char* signature, Args... args) {
    return testjvm::callApiInt(name, signature, args...);
  }

  void callVoidString(const char* name, const char* text) {
    jmethodID method = env->GetStaticMethodID(api, name, "(Ljava/lang/String;)V");
    jstring s = text != nullptr ? env->NewStringUTF(text) : nullptr;
    env->CallStaticVoidMethod(api, method, s);
    EXPECT_FALSE(testjvm::takeException());
    if (s != nullptr) env->DeleteLocalRef(s);
  }

  // Returns the code without judging it, so a test can also expect a load to fail.
  jint loadModel(const std::string& path) {
    jstring s = env->NewStringUTF(path.c_str());
    const jint r = callInt("loadOverstateModel", "(Ljava/lang/String;)I", s);
    env->DeleteLocalRef(s);
    return r;
  }

  // Keeps the target while the size stays the same. After a change the slot must be told the new
  // framebuffer, or it would go on using the name of the deleted one.
  void useTarget(int width, int height) {
    if (target.width == width && target.height == height) return;
    testgl::deleteRenderTarget(target);
    target = testgl::makeRenderTarget(width, height);
    EXPECT_EQ(0, callInt("setFrameBuffer", "(II)I", slot, static_cast<jint>(target.framebuffer)));
  }

  Image readTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    Image out;
    out.width = target.width;
    out.height = target.height;
    out.rgba = testgl::readPixels(0, 0, target.width, target.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    // glReadPixels starts at the bottom row, so the rows are turned to match the source picture.
    return flippedRows(out);
  }

  // drawFrameV2 of `picture` (output of its size, landmark frame kFrame) in picture rows; with
  // mirrored set the pass texture holds the picture mirrored and flipX is 1, and the result is
  // mirrored back.
  Image drawV2(const Image& picture, const V2Levels& l, const std::vector<float>* points,
               bool mirrored = false, jint* status = nullptr) {
    // Comes first because the output size passed below is the picture's, which the target has to
    // match.
    useTarget(picture.width, picture.height);
    testgl::OesTexture texture = testgl::makeOesTexture(picture.width, picture.height, picture.rgba.data());
    EXPECT_NE(0u, texture.texture);
    const float* frag = mirrored ? kMirrored : kUpright;
    jobject verx = testjvm::floatBuffer(std::vector<float>(kQuad, kQuad + 8));
    jobject jFrag = testjvm::floatBuffer(std::vector<float>(frag, frag + 8));
    jfloatArray matrix = testjvm::floatArray(std::vector<float>(kIdentity, kIdentity + 16));
    jfloatArray jPoints = points != nullptr ? testjvm::floatArray(*points) : nullptr;
    glViewport(0, 0, picture.width, picture.height);
    // Nine ints, two FloatBuffers, two float arrays and eight floats. The two kFrame values are
    // the landmark frame, which stays 512 x 512 even for a dot picture of 1536 x 1536.
    const jint r = callInt(
        "drawFrameV2", "(IIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFFFFF)I", slot, kFrame,
        kFrame, 0, mirrored ? 1 : 0, 0, picture.width, picture.height, static_cast<jint>(texture.texture),
        verx, jFrag, matrix, jPoints, l.soft, l.white, l.sl, l.xl, l.sb, l.tb, l.bulge, l.ratio);
    // With status given, the caller judges the result; otherwise anything but 0 fails the test.
    if (status != nullptr) {
      *status = r;
    } else {
      EXPECT_EQ(0, r);
    }
    // Control does not return to Java between draws, so local references would pile up if they
    // were not deleted here.
    for (jobject ref : {verx, jFrag, static_cast<jobject>(matrix), static_cast<jobject>(jPoints)}) {
      if (ref != nullptr) env->DeleteLocalRef(ref);
    }
    testgl::deleteOesTexture(texture);
    const Image out = readTarget();
    // Mirroring back puts the result in the picture's own columns, so it compares directly with an
    // unmirrored draw.
    return mirrored ? stillmodel::mirrored(out) : out;
  }

  // Like drawV2 without mirroring, but with a flag and one level for the reshaping, and a result
  // other than 0 always fails the test.
  Image drawOverstate(const Image& picture, int flag, float level, const std::vector<float>* points,
                      float soft = 0.0f, float white = 0.0f) {
    useTarget(picture.width, picture.height);
    testgl::OesTexture texture = testgl::makeOesTexture(picture.width, picture.height, picture.rgba.data());
    EXPECT_NE(0u, texture.texture);
    jobject verx = testjvm::floatBuffer(std::vector<float>(kQuad, kQuad + 8));
    jobject jFrag = testjvm::floatBuffer(std::vector<float>(kUpright, kUpright + 8));
    jfloatArray matrix = testjvm::floatArray(std::vector<float>(kIdentity, kIdentity + 16));
    jfloatArray jPoints = points != nullptr ? testjvm::floatArray(*points) : nullptr;
    glViewport(0, 0, picture.width, picture.height);
    EXPECT_EQ(
        0,
        callInt("drawOverstateFrame", "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFF)I",
                slot, kFrame, kFrame, 0, 0, 0, picture.width, picture.height, flag,
                static_cast<jint>(texture.texture), verx, jFrag, matrix, jPoints, soft, white, level, 0.45f));
    for (jobject ref : {verx, jFrag, static_cast<jobject>(matrix), static_cast<jobject>(jPoints)}) {
      if (ref != nullptr) env->DeleteLocalRef(ref);
    }
    testgl::deleteOesTexture(texture);
    return readTarget();
  }

  // Where each dot of `dots` went, searching around `expected` (same order).
  static std::vector<Spot> locate(const Image& picture, const std::vector<Spot>& expected) {
    std::vector<Spot> out;
    // A dot that is not found still gets an entry, so index i in the result belongs to index i in
    // expected.
    for (const Spot& e : expected) out.push_back(findDot(picture, e.x, e.y));
    return out;
  }

  JNIEnv* env = nullptr;
  jclass api = nullptr;
  // Built with the fixture, so the context exists before SetUp runs.
  testgl::GlContext gl;
  testgl::RenderTarget target;
  // Negative means no slot is open, which TearDown relies on.
  jint slot = -1;
  Image portrait;
  std::vector<float> landmarks;
};

}  // namespace overstatetest
