/*
 * Runs drawBitmap through the VM on the portrait and checks the status, the pixels and the log
 * lines that come back. Most tests call initWith first, because a picture can only be processed
 * while an initialised slot provides the lookup. They then call draw, which gives every call its
 * own bitmap, so results of several calls can be compared with each other. Beauty results are held
 * against the still model; mesh results against a warp by the mesh that meshFor builds from the
 * same arguments. The logging switch and the photo memory budget outlast a call, so the tests that
 * change them put them back.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "android/log.h"
#include "draw_bitmap_support.h"
#include "gl_context.h"
#include "host/log_capture.h"
#include "image_io.h"
#include "jvm.h"
#include "mesh/face_mesh.h"
#include "photo/face_warp.h"
#include "reshape/face_eye_reshape.h"
#include "still_model.h"
#include "velmora/photo.h"

namespace drawbitmaptest {
namespace {

using namespace velmora::mesh;
using namespace velmora::reshape;

// The portrait's pixels next to its border, where the mesh's displacement fades towards the fixed
// edges (and one more for the linear filter).
const int kEdgeBand = static_cast<int>(std::ceil(velmora::photo::FaceWarp::borderFade(512, 512))) + 1;

// init needs the app's GL context current; the slot also provides the lookup copy drawBitmap uses.
class DrawBitmapTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body but still run TearDown, which therefore
  // has to cope with no context and no slot. The 190 floats are 95 points stored as x, y pairs.
  void SetUp() override {
    ASSERT_TRUE(testjvm::loadVelmora());
    gl = std::make_unique<testgl::GlContext>();
    ASSERT_TRUE(gl->ok());
    portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
    ASSERT_EQ(portrait.width, 512);
    landmarks = portraitLandmarks();
    ASSERT_EQ(landmarks.size(), 190u);
  }
  // The slot goes before the context, because release frees GL objects and needs the context
  // current. A test that releases the slot itself must set it back to -1 to keep this from
  // releasing it again.
  void TearDown() override {
    if (slot >= 0) api.release(slot);
    gl.reset();
  }

  // The lookup is kept in the fixture because tests hand the same image to the model. The ASSERT
  // at the end only leaves this helper, so after a failed init the test body still runs on, with a
  // negative slot.
  void initWith(const Image& lookupImage) {
    lookup = lookupImage;
    jobject bitmap = bitmapOf(lookup);
    slot = api.init(bitmap, lookup.width, lookup.height);
    testjvm::env()->DeleteLocalRef(bitmap);
    ASSERT_GE(slot, 0);
  }

  // The call's return value together with the bitmap's pixels after the call, whether or not it
  // changed them.
  struct Result {
    jint status;
    Image image;
  };
  // drawBitmap works in place, so each call gets a new bitmap filled from input and the caller's
  // image stays usable as the reference. Null points are passed on as a null Java array.
  Result draw(const Image& input, const DrawArgs& args, const std::vector<float>* points) {
    JNIEnv* env = testjvm::env();
    jobject bitmap = bitmapOf(input);
    jfloatArray array = points ? testjvm::floatArray(*points) : nullptr;
    // Braced initialisers are evaluated from left to right, so the draw is finished before imageOf
    // reads the pixels back. With parentheses or function arguments this order would not be
    // guaranteed.
    Result result{api.drawBitmap(bitmap, args, array), imageOf(bitmap, input.width, input.height)};
    EXPECT_FALSE(testjvm::takeException());
    env->DeleteLocalRef(bitmap);
    if (array) env->DeleteLocalRef(array);
    return result;
  }

  // The mesh drawBitmap builds for these arguments.
  std::unique_ptr<FaceMesh> meshFor(const DrawArgs& args, const std::vector<float>& points) {
    // The mesh is set up in the landmark frame, args.width by args.height, which need not be the
    // bitmap's size. The landmarks must be in place before the reshape moves the points around
    // them. setLandmarks gets a bare pointer without a length, so points has to hold the full set.
    auto mesh = std::make_unique<FaceMesh>();
    mesh->init(args.width, args.height, args.pointFlipX != 0, args.pointFlipY != 0);
    mesh->setLandmarks(points.data());
    reshapeFaceAndEyes(*mesh, args.levels.face, args.levels.eye);
    return mesh;
  }

  // Levels are in the order soft, white, face, eye, ratio. The landmark frame equals the bitmap
  // here, and pointFlipY is 1 because the portrait's landmarks are measured down from the top row.
  DrawArgs portraitArgs(int flag) const {
    DrawArgs args;
    args.width = portrait.width;
    args.height = portrait.height;
    args.flag = flag;
    args.pointFlipY = 1;
    args.levels = {0.5f, 0.6f, 1.0f, 1.0f, 0.45f};
    return args;
  }

  Api api;
  std::unique_ptr<testgl::GlContext> gl;
  Image portrait;
  Image lookup;
  std::vector<float> landmarks;
  // Negative while there is nothing to release.
  jint slot = -1;
};

// Face and eye levels are left out: they act through the mesh, and the model covers only the
// beauty passes.
stillmodel::BeautyLevels modelLevels(const Levels& levels) {
  return {levels.soft, levels.white, levels.ratio};
}

// The -1 depends on no slot being alive in the process, so other tests must not leave one behind;
// TearDown sees to that.
TEST_F(DrawBitmapTest, BeforeAnyInitNothingIsTouched) {
  Result out = draw(portrait, portraitArgs(1), &landmarks);
  EXPECT_EQ(out.status, -1);
  EXPECT_EQ(out.image.rgba, portrait.rgba);
}

// Two kinds of refusal are told apart: -2 for a bitmap whose pixels can't be used and -5 for a
// flag outside 0 to 3. A size above the texture limit is no refusal.
TEST_F(DrawBitmapTest, RefusedBitmapsAndArgumentsLeaveThePixelsAlone) {
  initWith(stillmodel::identityLookup());
  JNIEnv* env = testjvm::env();
  DrawArgs args = portraitArgs(1);

  // Each of the three bad bitmaps (null, wrong pixel format, recycled) has to log the error once,
  // hence the count of 3 below.
  host::startLogCapture();
  EXPECT_EQ(api.drawBitmap(nullptr, args, nullptr), -2);
  jobject rgb565 = testjvm::createBitmap(8, 8, testjvm::BitmapConfig::RGB_565);
  EXPECT_EQ(api.drawBitmap(rgb565, args, nullptr), -2);
  jobject recycled = bitmapOf(portrait);
  testjvm::recycleBitmap(recycled);
  EXPECT_EQ(api.drawBitmap(recycled, args, nullptr), -2);
  std::vector<host::LogMessage> log = host::stopLogCapture();
  int lockErrors = 0;
  for (const host::LogMessage& m : log) {
    lockErrors += m.text == "Load image Bitmap error!" && m.priority == ANDROID_LOG_ERROR ? 1 : 0;
  }
  EXPECT_EQ(lockErrors, 3);
  env->DeleteLocalRef(rgb565);
  env->DeleteLocalRef(recycled);

  struct Case {
    const char* name;
    int flag;
    jint expected;
  } cases[] = {{"flag 4", 4, -5}, {"flag 5", 5, -5}, {"flag -1", -1, -5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    args.flag = c.flag;
    Result out = draw(portrait, args, &landmarks);
    EXPECT_EQ(out.status, c.expected);
    EXPECT_EQ(out.image.rgba, portrait.rgba);
  }

  // One texel wider than the driver's texture limit (16384 on llvmpipe): drawn in tiles.
  Image wide;
  // All four bytes of a pixel are 77, alpha included, so the expected picture differs from the
  // input in alpha only.
  wide.width = 16385;
  wide.height = 1;
  wide.rgba.assign(static_cast<size_t>(wide.width) * 4, 77);
  args.flag = 1;
  Result out = draw(wide, args, nullptr);
  EXPECT_EQ(out.status, 0);
  Image opaque = wide;
  // Byte 3 of each pixel is alpha: the result is expected to be opaque even though the input's
  // alpha was 77.
  for (size_t i = 3; i < opaque.rgba.size(); i += 4) opaque.rgba[i] = 255;
  EXPECT_LE(stillmodel::compare(out.image, opaque, 1, true).maxAbs, 1)
      << "identity lookup, nothing to smooth";

  // release frees the lookup copy: no more pictures until the next init.
  api.release(slot);
  // Already released above, so TearDown must not do it a second time.
  slot = -1;
  out = draw(portrait, args, nullptr);
  EXPECT_EQ(out.status, -1);
  EXPECT_EQ(out.image.rgba, portrait.rgba);
}

// The trace line has to show the arguments as passed: flipX is 2, which mirrors nothing but still
// appears as 2. With logging off the picture must be the same to the byte; only lines with this
// tag have to vanish, others may remain.
TEST_F(DrawBitmapTest, TraceLineFirstAndNothingWhileLoggingIsOff) {
  initWith(stillmodel::identityLookup());
  DrawArgs args = portraitArgs(3);
  args.flipX = 2;
  args.pointFlipX = 0;
  args.levels = {0.25f, 0.5f, 0.75f, 1.0f, 0.45f};
  host::startLogCapture();
  Result out = draw(portrait, args, &landmarks);
  std::vector<host::LogMessage> log = host::stopLogCapture();
  ASSERT_EQ(out.status, 0);
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log[0].priority, ANDROID_LOG_DEBUG);
  EXPECT_EQ(log[0].tag, "Tavo_Native");
  EXPECT_EQ(log[0].text,
            "faceLum_makeup_drawBitmap width=512, height=512, flag=3, flipX=2, pointFlipX=0, pointFlipY=1, "
            "softLevel = 0.250000,whiteLevel = 0.500000, faceLevel = 0.750000, eyeLevel=1.000000, "
            "ratioLevel = 0.450000");

  api.setLogable(false);
  host::startLogCapture();
  Result quiet = draw(portrait, args, &landmarks);
  log = host::stopLogCapture();
  // Switched on again before the checks, so that later tests find logging as they expect it.
  api.setLogable(true);
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.image.rgba, out.image.rgba);
  for (const host::LogMessage& m : log) EXPECT_NE(m.tag, "Tavo_Native") << m.text;
}

// Flag 0 runs no pass that alters colours, so the comparison is exact. Any flipX other than 1
// counts as no mirroring, and the landmarks passed along have no effect.
TEST_F(DrawBitmapTest, CopyReturnsThePixelsMirroredOnlyForFlipXOne) {
  initWith(stillmodel::identityLookup());
  struct Case {
    int flipX;
    bool mirrors;
  } cases[] = {{0, false}, {1, true}, {2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flipX);
    DrawArgs args = portraitArgs(0);
    args.flipX = c.flipX;
    Result out = draw(portrait, args, &landmarks);
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.image.rgba, (c.mirrors ? stillmodel::mirrored(portrait) : portrait).rgba);
  }
}

TEST_F(DrawBitmapTest, BeautyMatchesTheModelAndIgnoresTheLandmarks) {
  initWith(stillmodel::whiteningLookup());
  DrawArgs args = portraitArgs(1);
  Result withPoints = draw(portrait, args, &landmarks);
  ASSERT_EQ(withPoints.status, 0);
  Image expected = stillmodel::beautyReference(portrait, lookup, modelLevels(args.levels));
  // A small deviation from the model is allowed: the mean must stay below half a level, and fewer
  // than 512 * 512 / 1000 = 262 pixels may differ by more than 3.
  stillmodel::Difference d = stillmodel::compare(withPoints.image, expected, 3, true);
  EXPECT_LT(d.meanAbs, 0.5);
  EXPECT_LT(d.pixelsOver, portrait.width * portrait.height / 1000);

  Result withoutPoints = draw(portrait, args, nullptr);
  ASSERT_EQ(withoutPoints.status, 0);
  // Equal to the byte, not just close: with flag 1 the landmarks may not influence anything.
  EXPECT_EQ(withoutPoints.image.rgba, withPoints.image.rgba);
  testsupport::savePng(testsupport::outputPath("still_portrait_flag1.png"), withPoints.image);
}

// The share of strongly changed pixels that lie in a box.
double changedShareInside(const Image& before, const Image& after, int x0, int y0, int x1, int y1) {
  // A pixel counts as changed when its worst colour channel differs by more than 24 levels; alpha
  // is not looked at. The box includes its last column and row.
  int changed = 0, inside = 0;
  for (int y = 0; y < before.height; ++y) {
    for (int x = 0; x < before.width; ++x) {
      int worst = 0;
      for (int c = 0; c < 3; ++c)
        worst = std::max(worst, std::abs(before.pixel(x, y)[c] - after.pixel(x, y)[c]));
      if (worst > 24) {
        ++changed;
        inside += (x >= x0 && x <= x1 && y >= y0 && y <= y1) ? 1 : 0;
      }
    }
  }
  // With no changed pixel the share is 0, so a warp that did nothing fails a check for a high
  // share instead of passing it.
  return changed > 0 ? static_cast<double>(inside) / changed : 0.0;
}

TEST_F(DrawBitmapTest, MeshWarpsTheFaceWherePointFlipYPutsIt) {
  initWith(stillmodel::identityLookup());
  // The box around the landmarks, from x at even and y at odd indices. The start values lie far
  // outside the picture, so the first point replaces them all.
  float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
  for (size_t i = 0; i < landmarks.size(); i += 2) {
    minX = std::min(minX, landmarks[i]);
    maxX = std::max(maxX, landmarks[i]);
    minY = std::min(minY, landmarks[i + 1]);
    maxY = std::max(maxY, landmarks[i + 1]);
  }
  const int margin = 24;
  const int h = portrait.height;
  for (int pointFlipY : {1, 0}) {
    SCOPED_TRACE(pointFlipY);
    DrawArgs args = portraitArgs(2);
    args.pointFlipY = pointFlipY;
    // The eye warp moves only points inside the face; the face warp drags the far triangles along.
    args.levels.face = 0.0f;
    Result out = draw(portrait, args, &landmarks);
    ASSERT_EQ(out.status, 0);
    std::unique_ptr<FaceMesh> mesh = meshFor(args, landmarks);
    stillmodel::MeshWarpCheck check = stillmodel::checkMeshWarp(
        portrait, out.image, mesh->positions, mesh->texCoords, kMeshVertexCount, 3, kEdgeBand);
    // Guards the two checks below: an average over few samples would say little, so more than half
    // of the picture's pixels must have been compared.
    EXPECT_GT(check.samples, portrait.width * h / 2);
    EXPECT_LT(check.meanAbs, 0.6);
    EXPECT_LT(check.samplesOver, check.samples / 500);
    // Landmarks measured down from the top row land on the face only with pointFlipY set;
    // without it the warp acts on the vertically mirrored spot.
    int top = pointFlipY ? static_cast<int>(minY) : h - 1 - static_cast<int>(maxY);
    // Mirroring swaps the ends: the lowest landmark becomes the top of the box. With 512 rows, a
    // maxY of 400 gives a top of 511 - 400 = 111.
    int bottom = pointFlipY ? static_cast<int>(maxY) : h - 1 - static_cast<int>(minY);
    EXPECT_GT(changedShareInside(portrait, out.image, static_cast<int>(minX) - margin, top - margin,
                                 static_cast<int>(maxX) + margin, bottom + margin),
              0.95);
  }

  // Once more with the face level at 1 as well. There is no box check this time, because the face
  // warp also moves pixels outside the landmarks' box.
  DrawArgs args = portraitArgs(2);
  Result out = draw(portrait, args, &landmarks);
  ASSERT_EQ(out.status, 0);
  std::unique_ptr<FaceMesh> mesh = meshFor(args, landmarks);
  stillmodel::MeshWarpCheck check = stillmodel::checkMeshWarp(
      portrait, out.image, mesh->positions, mesh->texCoords, kMeshVertexCount, 3, kEdgeBand);
  EXPECT_LT(check.meanAbs, 0.6);
  EXPECT_LT(check.samplesOver, check.samples / 500);
  testsupport::savePng(testsupport::outputPath("still_portrait_flag2.png"), out.image);
}

// The whole-frame mesh keeps the picture's edges where they are, however strong the levels: the
// outermost pixels keep their values (no pixel lost, no black or smeared border).
TEST_F(DrawBitmapTest, EdgesStayWhereTheyAreAtStrongLevels) {
  initWith(stillmodel::identityLookup());
  // Far beyond the levels used elsewhere, and in both directions. The eye level goes along at half
  // the value, so 10 comes with 5.
  for (const float level : {3.0f, 10.0f, -10.0f}) {
    SCOPED_TRACE(level);
    DrawArgs args = portraitArgs(2);
    args.levels.face = level;
    args.levels.eye = level / 2;
    Result out = draw(portrait, args, &landmarks);
    ASSERT_EQ(out.status, 0);
    // Without this, a call that skipped the mesh would pass the border check below.
    EXPECT_NE(out.image.rgba, portrait.rgba);
    const int w = portrait.width, h = portrait.height;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Leaves only the outermost ring, 2 * 512 + 2 * 510 = 2044 pixels.
        if (x != 0 && y != 0 && x != w - 1 && y != h - 1) continue;
        ASSERT_EQ(std::memcmp(out.image.pixel(x, y), portrait.pixel(x, y), 3), 0) << x << "," << y;
      }
    }
  }
}

// Flag 3 should equal flag 1 followed by the warp, so the flag 1 result serves as the source
// picture of the warp check in place of the portrait.
TEST_F(DrawBitmapTest, BeautyThenMeshWarpsTheBeautifiedPicture) {
  initWith(stillmodel::whiteningLookup());
  DrawArgs args = portraitArgs(3);
  Result both = draw(portrait, args, &landmarks);
  args.flag = 1;
  Result beauty = draw(portrait, args, nullptr);
  ASSERT_EQ(both.status, 0);
  ASSERT_EQ(beauty.status, 0);
  // meshFor does not read the flag; this sets it back for the faceOnly draw further down.
  args.flag = 3;
  std::unique_ptr<FaceMesh> mesh = meshFor(args, landmarks);
  stillmodel::MeshWarpCheck check = stillmodel::checkMeshWarp(
      beauty.image, both.image, mesh->positions, mesh->texCoords, kMeshVertexCount, 3, kEdgeBand);
  EXPECT_LT(check.meanAbs, 0.6);
  EXPECT_LT(check.samplesOver, check.samples / 500);
  testsupport::savePng(testsupport::outputPath("still_portrait_flag3.png"), both.image);
  testsupport::savePng(testsupport::outputPath("still_portrait_before.png"), portrait);

  // Only faceLevel set: the reshape still runs after the beauty passes.
  args.levels = {0.0f, 0.0f, 1.0f, 0.0f, 0.45f};
  Result faceOnly = draw(portrait, args, &landmarks);
  args.flag = 1;
  Result beautyOnly = draw(portrait, args, &landmarks);
  // Both pictures have the same levels and differ only in the flag, so pixels that moved by more
  // than 24 levels come from the reshape.
  EXPECT_GT(stillmodel::compare(faceOnly.image, beautyOnly.image, 24, false).pixelsOver, 200);
}

// flipX mirrors the picture and pointFlipX the landmarks. Set together, the warp lands on the same
// features, and the result has to be the plain one mirrored.
TEST_F(DrawBitmapTest, MirroredPictureWithMirroredPointsIsTheMirrorImage) {
  initWith(stillmodel::whiteningLookup());
  DrawArgs args = portraitArgs(2);
  Result plain = draw(portrait, args, &landmarks);
  args.flipX = 1;
  args.pointFlipX = 1;
  Result mirroredResult = draw(portrait, args, &landmarks);
  ASSERT_EQ(plain.status, 0);
  ASSERT_EQ(mirroredResult.status, 0);
  // Triangle edges rasterise on either side of a mirrored edge: allow a few pixels of difference.
  stillmodel::Difference d =
      stillmodel::compare(mirroredResult.image, stillmodel::mirrored(plain.image), 3, false);
  EXPECT_LT(d.meanAbs, 0.1);
  EXPECT_LT(d.pixelsOver, portrait.width * portrait.height / 1000);
}

// Landmarks count relative to args.width and args.height, not to the bitmap, which stays 512 x
// 512. A point at x = 300 of 512 becomes 150 of 256, the same place in the picture.
TEST_F(DrawBitmapTest, HalfSizeLandmarkFrameGivesTheSameResult) {
  initWith(stillmodel::identityLookup());
  DrawArgs args = portraitArgs(3);
  Result full = draw(portrait, args, &landmarks);
  std::vector<float> halved = landmarks;
  for (float& v : halved) v *= 0.5f;
  args.width /= 2;
  args.height /= 2;
  Result half = draw(portrait, args, &halved);
  ASSERT_EQ(full.status, 0);
  ASSERT_EQ(half.status, 0);
  EXPECT_LE(stillmodel::compare(half.image, full.image, 1, true).maxAbs, 1);
}

// Landmarks that can't be used are no error: the status stays 0 and just the mesh step is dropped,
// so flag 3 gives the beauty picture and flag 2 the untouched input.
TEST_F(DrawBitmapTest, UnusableLandmarksMeanNoMesh) {
  initWith(stillmodel::whiteningLookup());
  DrawArgs args = portraitArgs(1);
  Result beauty = draw(portrait, args, nullptr);
  ASSERT_EQ(beauty.status, 0);
  // One float short of the 190 a full set has.
  std::vector<float> shortArray(landmarks.begin(), landmarks.end() - 1);
  struct Case {
    const char* name;
    const std::vector<float>* points;
    int width, height;
  } cases[] = {
      {"no array", nullptr, 512, 512},
      {"189 floats", &shortArray, 512, 512},
      {"zero frame width", &landmarks, 0, 512},
      {"negative frame height", &landmarks, 512, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    args.width = c.width;
    args.height = c.height;
    args.flag = 3;
    Result out = draw(portrait, args, c.points);
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.image.rgba, beauty.image.rgba) << "flag 3 acts as 1";
    args.flag = 2;
    out = draw(portrait, args, c.points);
    ASSERT_EQ(out.status, 0);
    EXPECT_EQ(out.image.rgba, portrait.rgba) << "flag 2 acts as 0";
  }
}

// Bitmaps whose rows are further apart than width * 4 bytes.
TEST_F(DrawBitmapTest, PaddedRowsAreProcessedRowByRow) {
  initWith(stillmodel::whiteningLookup());
  JNIEnv* env = testjvm::env();
  const int w = portrait.width, h = portrait.height;
  // 512 * 4 + 36 = 2084 bytes from one row to the next, of which the last 36 belong to no pixel.
  const int rowBytes = w * 4 + 36;
  jclass bitmapClass = env->FindClass("android/graphics/Bitmap");
  jmethodID padded =
      env->GetStaticMethodID(bitmapClass, "hostOnlyCreatePaddedBitmap", "(III)Landroid/graphics/Bitmap;");
  jmethodID fromBuffer = env->GetMethodID(bitmapClass, "copyPixelsFromBuffer", "(Ljava/nio/Buffer;)V");
  jmethodID toBuffer = env->GetMethodID(bitmapClass, "copyPixelsToBuffer", "(Ljava/nio/Buffer;)V");
  ASSERT_TRUE(padded && fromBuffer && toBuffer);
  const uint8_t kPad = 0x5A;

  for (int flag : {0, 3}) {
    SCOPED_TRACE(flag);
    // Starts as padding everywhere; the loop then writes the pixels over the first 2048 bytes of
    // each row.
    std::vector<uint8_t> raw(static_cast<size_t>(rowBytes) * h, kPad);
    for (int y = 0; y < h; ++y)
      std::memcpy(&raw[static_cast<size_t>(rowBytes) * y], portrait.pixel(0, y), w * 4);
    jobject bitmap = env->CallStaticObjectMethod(bitmapClass, padded, w, h, rowBytes);
    ASSERT_FALSE(testjvm::takeException());
    // The buffer wraps raw's memory without copying it, so raw must neither be resized nor go away
    // while the buffer is in use.
    jobject buffer = env->NewDirectByteBuffer(raw.data(), static_cast<jlong>(raw.size()));
    env->CallVoidMethod(bitmap, fromBuffer, buffer);
    ASSERT_FALSE(testjvm::takeException());

    DrawArgs args = portraitArgs(flag);
    args.flipX = 1;
    args.pointFlipX = 1;
    jfloatArray points = testjvm::floatArray(landmarks);
    ASSERT_EQ(api.drawBitmap(bitmap, args, points), 0);
    // Cleared so that the pixels and the padding found afterwards can only have come out of the
    // bitmap.
    std::fill(raw.begin(), raw.end(), 0);
    jobject outBuffer = env->NewDirectByteBuffer(raw.data(), static_cast<jlong>(raw.size()));
    env->CallVoidMethod(bitmap, toBuffer, outBuffer);
    ASSERT_FALSE(testjvm::takeException());

    // The same arguments on a bitmap without padding give the reference. Pixels must agree to the
    // byte, and the padding must still hold its old value: a pass that treated the bitmap as one
    // tight block would shear the picture and overwrite it.
    Result packed = draw(portrait, args, &landmarks);
    ASSERT_EQ(packed.status, 0);
    for (int y = 0; y < h; ++y) {
      const uint8_t* row = &raw[static_cast<size_t>(rowBytes) * y];
      ASSERT_EQ(std::memcmp(row, packed.image.pixel(0, y), w * 4), 0) << "row " << y;
      ASSERT_TRUE(std::all_of(row + w * 4, row + rowBytes, [&](uint8_t b) { return b == kPad; }))
          << "row " << y;
    }
    env->DeleteLocalRef(bitmap);
    env->DeleteLocalRef(buffer);
    env->DeleteLocalRef(outBuffer);
    env->DeleteLocalRef(points);
  }
}

// The tiles a drawBitmap call was cut into, from its log line.
int tilesOf(const std::vector<host::LogMessage>& log) {
  // The trace line also contains drawBitmap, but without the colon, so it is passed over. The %n
  // is not counted in sscanf's result, and end stays 0 unless the word after the number matched
  // too. "drawBitmap: 512x512 in 3 tiles" gives 3; a log without such a line gives 0.
  for (const host::LogMessage& m : log) {
    const size_t at = m.text.find("drawBitmap: ");
    if (at == std::string::npos) continue;
    int width = 0, height = 0, tiles = 0, end = 0;
    if (std::sscanf(m.text.c_str() + at, "drawBitmap: %dx%d in %d tiles%n", &width, &height, &tiles, &end) ==
            3 &&
        end > 0) {
      return tiles;
    }
  }
  return 0;
}

// PhotoSettings sets the budget of later calls: a small one cuts the portrait into tiles, with the
// picture of the whole within one level; a negative one is refused.
TEST_F(DrawBitmapTest, PhotoSettingsBudgetCutsThePhotoIntoTilesWithTheSamePicture) {
  initWith(stillmodel::whiteningLookup());
  JNIEnv* env = testjvm::env();
  jclass settings = env->FindClass("com/norvi/makeup/gpu/PhotoSettings");
  ASSERT_NE(settings, nullptr) << "the API jar holds com.norvi.makeup.gpu.PhotoSettings";
  jmethodID set = env->GetStaticMethodID(settings, "setMemoryBudget", "(J)I");
  jmethodID get = env->GetStaticMethodID(settings, "getMemoryBudget", "()J");
  ASSERT_TRUE(set && get);
  // Expects the default to be in force, which is why the test must restore it.
  EXPECT_EQ(env->CallStaticLongMethod(settings, get), static_cast<jlong>(velmora::kDefaultPhotoMemoryBudget));

  const DrawArgs args = portraitArgs(3);
  host::startLogCapture();
  Result whole = draw(portrait, args, &landmarks);
  const int wholeTiles = tilesOf(host::stopLogCapture());

  // 34 * 1048576 = 35651584 bytes.
  constexpr jlong kSmallBudget = 34L << 20;  // the driver's share, the lookup and a few tiles
  EXPECT_EQ(env->CallStaticIntMethod(settings, set, kSmallBudget), 0);
  EXPECT_EQ(env->CallStaticIntMethod(settings, set, static_cast<jlong>(-1)), -1);
  EXPECT_EQ(env->CallStaticLongMethod(settings, get), kSmallBudget) << "a refused budget changes nothing";
  host::startLogCapture();
  Result tiled = draw(portrait, args, &landmarks);
  const int tiles = tilesOf(host::stopLogCapture());
  // Restored before the ASSERTs below, since a failing one leaves the test at once and later tests
  // would run with the small budget.
  EXPECT_EQ(env->CallStaticIntMethod(settings, set, static_cast<jlong>(velmora::kDefaultPhotoMemoryBudget)),
            0);
  env->DeleteLocalRef(settings);

  ASSERT_EQ(whole.status, 0);
  ASSERT_EQ(tiled.status, 0);
  EXPECT_EQ(wholeTiles, 3) << "reduction, reduced chain and mesh in one piece each";
  // More than twice the count of the whole picture, which shows that the budget really changed how
  // the work was split.
  EXPECT_GT(tiles, 6);
  EXPECT_LE(stillmodel::compare(tiled.image, whole.image, 1, true).maxAbs, 1);
  EXPECT_GT(stillmodel::compare(tiled.image, portrait, 8, false).pixelsOver, 1000)
      << "the photo was processed";
}

}  // namespace
}  // namespace drawbitmaptest
