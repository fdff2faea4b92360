/*
 * Puts one 4000 x 3000 photo, enlarged from the portrait, through drawBitmap with flag 3 and then
 * flag 2, and reports time and peak memory without setting limits on them. A GL context exists
 * only around init and release; the draws run without one. The flag 2 result is also compared with
 * a warp by a mesh built from the same landmarks and levels.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "draw_bitmap_support.h"
#include "gl_context.h"
#include "jvm.h"
#include "mesh/face_mesh.h"
#include "photo/face_warp.h"
#include "reshape/face_eye_reshape.h"
#include "still_model.h"

namespace drawbitmaptest {
namespace {

using namespace velmora::mesh;
using namespace velmora::reshape;

// Finds the line that begins with field and reads the number after it. stol skips the blanks
// before the number and stops at the unit behind it. Returns -1 when no line matches.
long statusKiB(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind(field, 0) == 0) return std::stol(line.substr(std::string(field).size()));
  }
  return -1;
}

// Nearest-neighbour enlargement, so the big picture holds the portrait's own colours.
Image enlarged(const Image& image, int width, int height) {
  Image out;
  out.width = width;
  out.height = height;
  out.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (int y = 0; y < height; ++y) {
    // Integer division rounds down, so the index stays inside the source: with 512 source rows,
    // row 2999 of 3000 reads row 511.
    const int sy = y * image.height / height;
    for (int x = 0; x < width; ++x) {
      std::copy_n(image.pixel(x * image.width / width, sy), 4, out.pixel(x, y));
    }
  }
  return out;
}

// A 4000 x 3000 photo through every pass. Prints the call's time and the process's peak memory;
// asserts only on the result.
TEST(DrawBitmapLarge, FourThousandByThreeThousandPhoto) {
  ASSERT_TRUE(testjvm::loadVelmora());
  Api api;
  std::unique_ptr<testgl::GlContext> app = std::make_unique<testgl::GlContext>();
  ASSERT_TRUE(app->ok());
  Image lut = stillmodel::identityLookup();
  jobject lutBitmap = bitmapOf(lut);
  jint slot = api.init(lutBitmap, lut.width, lut.height);
  ASSERT_GE(slot, 0);
  app.reset();  // photos run on a thread without a context of its own

  constexpr int kWidth = 4000;
  constexpr int kHeight = 3000;
  Image portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
  Image photo = enlarged(portrait, kWidth, kHeight);
  std::vector<float> landmarks = portraitLandmarks();
  ASSERT_EQ(landmarks.size(), 190u);
  for (size_t i = 0; i < landmarks.size(); i += 2) {
    // The factors differ because the photo is not square: 4000 / 512 = 7.8125 across and 3000 /
    // 512 = 5.859375 down. The cast keeps the division from being done in integers.
    landmarks[i] *= static_cast<float>(kWidth) / portrait.width;
    landmarks[i + 1] *= static_cast<float>(kHeight) / portrait.height;
  }
  DrawArgs args;
  args.width = kWidth;
  args.height = kHeight;
  args.pointFlipY = 1;
  args.levels = {0.5f, 0.5f, 1.0f, 1.0f, 0.45f};

  JNIEnv* env = testjvm::env();
  jfloatArray points = testjvm::floatArray(landmarks);
  // This peak never falls during the process, so the figure printed for flag 2 includes what flag
  // 3 needed.
  const long peakBefore = statusKiB("VmHWM:");
  for (int flag : {3, 2}) {
    SCOPED_TRACE(flag);
    // A new bitmap for each flag, since the call before has overwritten its own.
    jobject bitmap = bitmapOf(photo);
    args.flag = flag;
    auto start = std::chrono::steady_clock::now();
    jint status = api.drawBitmap(bitmap, args, points);
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    ASSERT_EQ(status, 0);
    std::printf("drawBitmap %dx%d flag %d: %.2f s, VmHWM %ld KiB (before the calls %ld KiB)\n", kWidth,
                kHeight, flag, seconds, statusKiB("VmHWM:"), peakBefore);
    RecordProperty(flag == 3 ? "flag3_seconds" : "flag2_seconds", std::to_string(seconds));
    // Only flag 2 can be compared with a warp of the photo itself; flag 3 also changes the
    // colours, so for it the status is the only check.
    if (flag == 2) {
      Image out = imageOf(bitmap, kWidth, kHeight);
      FaceMesh mesh;
      // Must repeat the arguments of the call, no flip in x and a flip in y, or the check would
      // look for the warp in the wrong place.
      mesh.init(kWidth, kHeight, false, true);
      mesh.setLandmarks(landmarks.data());
      reshapeFaceAndEyes(mesh, args.levels.face, args.levels.eye);
      stillmodel::MeshWarpCheck check = stillmodel::checkMeshWarp(
          photo, out, mesh.positions, mesh.texCoords, kMeshVertexCount, 3,
          static_cast<int>(velmora::photo::FaceWarp::borderFade(kWidth, kHeight)) + 2);
      EXPECT_GT(check.samples, kWidth * kHeight / 2);
      EXPECT_LT(check.samplesOver, check.samples / 200);
    }
    env->DeleteLocalRef(bitmap);
  }
  RecordProperty("VmHWM_KiB", std::to_string(statusKiB("VmHWM:")));
  env->DeleteLocalRef(points);
  env->DeleteLocalRef(lutBitmap);
  // release frees GL objects, so a context has to be current again.
  app = std::make_unique<testgl::GlContext>();
  api.release(slot);
}

}  // namespace
}  // namespace drawbitmaptest
