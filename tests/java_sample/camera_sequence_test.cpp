// examples/java/CameraSequence.java, the Android call sequence, run through a real JVM on a real
// GL context: its frames and its photo are those of the same calls made through the C++ API.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "gl_context.h"
#include "image_io.h"
#include "jvm.h"
#include "velmora/engine.h"

namespace {

using testsupport::Image;

// CameraSequence's levels and flag.
constexpr float kSoft = 0.8f, kWhite = 0.5f, kFace = 0.4f, kEye = 0.4f, kRatio = 0.25f;
constexpr int kFlag = 3;
constexpr int kFrames = 6;
constexpr double kFramesPerSecond = 30.0;
constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// The tracker's points of frame i: the portrait's, wandering by a pixel or two.
std::vector<float> trackerPoints(const std::vector<float>& points68, int frame) {
  std::vector<float> xy = points68;
  // The shift depends only on the frame and the float's index, so a rerun gives the same points
  // and both sides of the comparison can be fed one array. No value moves by more than 1.5: in
  // frame 0 the first float stays put, in frame 1 it moves by 1.5 * sin(0.7), about 0.97.
  for (size_t i = 0; i < xy.size(); ++i)
    xy[i] += 1.5f * std::sin(0.7f * frame + 0.3f * static_cast<float>(i));
  return xy;
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  // Two bytes differ by at most 255, so 256 marks unequal sizes and cannot pass for a match where
  // 0 is expected.
  if (a.size() != b.size()) return 256;
  int worst = 0;
  for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(a[i]) - int(b[i])));
  return worst;
}

std::vector<uint8_t> readTarget(const testgl::RenderTarget& target) {
  return testgl::readTarget(target, target.width, target.height);
}

// Returns a JNI local reference that the caller has to delete; the test does so at its end.
jobject bitmapOf(const Image& image) {
  jobject bitmap = testjvm::createBitmap(image.width, image.height, testjvm::BitmapConfig::ARGB_8888);
  testjvm::setBitmapPixels(bitmap, image.rgba);
  return bitmap;
}

TEST(CameraSequence, TheJavaSampleDrawsWhatTheEngineDraws) {
  ASSERT_TRUE(testjvm::loadVelmora());
  testgl::GlContext gl;
  ASSERT_TRUE(gl.ok());
  JNIEnv* env = testjvm::env();
  const Image lookup = testsupport::loadPng(testsupport::assetPath("lut/whitening.png"));
  const Image portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
  const std::vector<float> points68 =
      testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt"));
  // 68 points of x and y make 136 floats.
  ASSERT_EQ(points68.size(), 136u);
  const int w = portrait.width, h = portrait.height;
  // Both sides sample this one external texture but draw into targets of their own, so neither
  // picture can overwrite the other before they are compared.
  testgl::OesTexture camera = testgl::makeOesTexture(w, h, portrait.rgba.data());
  testgl::RenderTarget javaView = testgl::makeRenderTarget(w, h);
  testgl::RenderTarget cppView = testgl::makeRenderTarget(w, h);
  glViewport(0, 0, w, h);

  jclass sampleClass = env->FindClass("CameraSequence");
  ASSERT_NE(sampleClass, nullptr) << "CameraSequence is not on the class path";
  jobject sample = env->NewObject(sampleClass, env->GetMethodID(sampleClass, "<init>", "()V"));
  const jmethodID created =
      env->GetMethodID(sampleClass, "onSurfaceCreated", "(Landroid/graphics/Bitmap;I)I");
  // The signature has to agree with the arguments passed in the loop: texture, matrix, width,
  // height, points as a float array, then the time as a double. JNI does not convert variadic
  // arguments to fit it.
  const jmethodID draw = env->GetMethodID(sampleClass, "onDrawFrame", "(I[FII[FD)I");
  const jmethodID destroyed = env->GetMethodID(sampleClass, "onSurfaceDestroyed", "()I");
  const jmethodID photo =
      env->GetStaticMethodID(sampleClass, "beautifyPhoto", "(Landroid/graphics/Bitmap;[F)I");
  // A failed lookup returns null and leaves an exception pending. Stopping here keeps a null
  // method id out of the calls below.
  ASSERT_FALSE(testjvm::takeException());

  jobject lookupBitmap = bitmapOf(lookup);
  ASSERT_EQ(env->CallIntMethod(sample, created, lookupBitmap, static_cast<jint>(javaView.framebuffer)), 0);

  // The same frames through the C++ API: a slot of its own, the engine's adapter and filter.
  velmora::Engine engine;
  engine.setLogging(false);
  // The view points into lookup's pixels without owning them. Rows are tightly packed, four bytes
  // a pixel, hence a stride of width * 4.
  const velmora::ImageView lookupView{lookup.rgba.data(), lookup.width, lookup.height,
                                      static_cast<size_t>(lookup.width) * 4};
  const velmora::SlotResult slot = engine.createSlot(lookupView);
  ASSERT_TRUE(slot.ok());
  // The camera picture is an external (OES) texture, which shaders sample through another sampler
  // type than an ordinary 2D texture.
  ASSERT_EQ(engine.setUseOes(slot.slot, true), velmora::Status::kOk);
  ASSERT_EQ(engine.setOutputFramebuffer(slot.slot, cppView.framebuffer), velmora::Status::kOk);
  // One filter serves all the frames because its result depends on the frames before. Making it
  // inside the loop would hand every frame back unsmoothed.
  velmora::LandmarkFilter filter;
  velmora::FrameInput frame;
  frame.texture = camera.texture;
  frame.inputWidth = frame.outputWidth = w;
  frame.inputHeight = frame.outputHeight = h;
  // The sample's flipY 0: the C++ API's y runs the other way.
  frame.flipY = true;
  std::copy(std::begin(kIdentity), std::end(kIdentity), frame.texMatrix.begin());

  std::vector<uint8_t> first;
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE("frame " + std::to_string(i));
    const std::vector<float> tracker = trackerPoints(points68, i);
    // The divisor is a double, so this is no integer division: frame 3 is at 0.1 s. The time has
    // to grow from frame to frame, or the filter starts over.
    const double seconds = i / kFramesPerSecond;
    jfloatArray matrix = env->NewFloatArray(16);
    env->SetFloatArrayRegion(matrix, 0, 16, kIdentity);
    jfloatArray jtracker = testjvm::floatArray(tracker);
    ASSERT_EQ(
        env->CallIntMethod(sample, draw, static_cast<jint>(camera.texture), matrix, w, h, jtracker, seconds),
        0);
    ASSERT_FALSE(testjvm::takeException());
    // Control does not return to Java between frames, so local references left here would pile up
    // over the loop.
    env->DeleteLocalRef(matrix);
    env->DeleteLocalRef(jtracker);

    // The C++ side starts from the same raw tracker points as the Java call: they are converted to
    // the engine's layout, smoothed in place, then drawn. Drawing before the filter call would use
    // unsmoothed points.
    velmora::Landmarks points{};
    ASSERT_EQ(velmora::landmarksFrom68(tracker.data(), tracker.size(), points), velmora::Status::kOk);
    filter.filter(points, seconds);
    ASSERT_EQ(engine.drawFrame(slot.slot, frame, kFlag, points,
                               {kSoft, kWhite, kRatio, velmora::SkinModel::kClassic}, {kFace, kEye}),
              velmora::Status::kOk);
    // Both targets are read before the next frame draws over them. The comparison allows no
    // tolerance, not even one level in one channel.
    const std::vector<uint8_t> fromJava = readTarget(javaView);
    EXPECT_EQ(largestDifference(fromJava, readTarget(cppView)), 0);
    // Kept for the check after the loop: two equal but untouched pictures would pass every
    // comparison in it.
    if (i == 0) first = fromJava;
  }
  // The frames are beautified: not the camera picture itself.
  EXPECT_GT(largestDifference(first, portrait.rgba), 30);

  // The photo, while the slot lives.
  jobject bitmap = bitmapOf(portrait);
  // The photo takes the portrait's own points, neither shifted nor filtered, on both sides.
  jfloatArray jpoints = testjvm::floatArray(points68);
  ASSERT_EQ(env->CallStaticIntMethod(sampleClass, photo, bitmap, jpoints), 0);
  const std::vector<uint8_t> javaPhoto = testjvm::bitmapPixels(bitmap);
  // A copy, because the engine edits these pixels in place while portrait stays the reference for
  // the last comparison.
  Image cppPhoto = portrait;
  velmora::PhotoRequest request;
  request.flags = kFlag;
  // The points are in the portrait's own pixels, so the landmark size is the picture's size.
  request.landmarkWidth = w;
  request.landmarkHeight = h;
  velmora::Landmarks points{};
  ASSERT_EQ(velmora::landmarksFrom68(points68.data(), points68.size(), points), velmora::Status::kOk);
  request.landmarks = points;
  request.wholeFrameMesh = true;  // drawBitmap's mesh
  request.beauty = {kSoft, kWhite, kRatio, velmora::SkinModel::kClassic};
  request.reshape = {kFace, kEye};
  ASSERT_EQ(engine.beautifyPhoto({cppPhoto.rgba.data(), w, h, static_cast<size_t>(w) * 4}, request),
            velmora::Status::kOk);
  EXPECT_EQ(largestDifference(javaPhoto, cppPhoto.rgba), 0);
  EXPECT_GT(largestDifference(javaPhoto, portrait.rgba), 30);

  EXPECT_EQ(env->CallIntMethod(sample, destroyed), 0);
  EXPECT_EQ(engine.release(slot.slot), velmora::Status::kOk);
  // The casts give the braced list a single element type, jobject, without which the loop would
  // not compile.
  for (jobject ref :
       {static_cast<jobject>(jpoints), bitmap, lookupBitmap, sample, static_cast<jobject>(sampleClass)}) {
    env->DeleteLocalRef(ref);
  }
  // The GL objects are deleted by hand while gl, declared at the top of the test, is still in
  // scope.
  testgl::deleteRenderTarget(javaView);
  testgl::deleteRenderTarget(cppView);
  testgl::deleteOesTexture(camera);
}

}  // namespace
