#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "gl_context.h"
#include "hostile_calls.h"
#include "image_io.h"
#include "still_model.h"

// drawBitmap from any thread at any time: eight photo threads at once, while the app's camera
// thread draws frames on its own context and another thread builds and releases slots on a
// context of its own (each release drops the lookup copy that photos take). Every photo that
// ran is the single-thread photo exactly; one that found no copy is untouched.
namespace {

using namespace hostile;

constexpr int kPhotoThreads = 8;
constexpr int kPhotosPerThread = 6;

// The portrait at half size and its landmarks with it: a quicker photo with a face.
struct Portrait {
  testsupport::Image image;
  std::vector<float> landmarks;
};

Portrait halfPortrait() {
  const testsupport::Image full = testsupport::loadPng(testsupport::assetPath("portrait.png"));
  Portrait half;
  half.image.width = full.width / 2;
  half.image.height = full.height / 2;
  half.image.rgba.resize(static_cast<size_t>(half.image.width) * half.image.height * 4);
  for (int y = 0; y < half.image.height; ++y) {
    for (int x = 0; x < half.image.width; ++x) {
      for (int c = 0; c < 4; ++c) {
        const int sum = full.pixel(2 * x, 2 * y)[c] + full.pixel(2 * x + 1, 2 * y)[c] +
                        full.pixel(2 * x, 2 * y + 1)[c] + full.pixel(2 * x + 1, 2 * y + 1)[c];
        half.image.pixel(x, y)[c] = static_cast<uint8_t>((sum + 2) / 4);
      }
    }
  }
  half.landmarks = testjvm::portraitLandmarks();
  for (float& v : half.landmarks) v *= 0.5f;
  return half;
}

// The photo variants the threads take turns at.
std::vector<Photo> variants(const std::vector<float>& landmarks) {
  Photo beauty;
  beauty.flag = 1;
  Photo both;
  both.points = landmarks;
  Photo reshape;
  reshape.flag = 2;
  reshape.points = landmarks;
  reshape.face = 0.8f;
  reshape.eye = 0.6f;
  return {beauty, both, reshape};
}

jobject newBitmap(const testsupport::Image& image) {
  jobject bitmap = testjvm::createBitmap(image.width, image.height, testjvm::BitmapConfig::ARGB_8888);
  testjvm::setBitmapPixels(bitmap, image.rgba);
  return bitmap;
}

// Runs one photo on the calling thread; the pixels it left and its code.
std::vector<uint8_t> photograph(const testsupport::Image& image, const Photo& photo, jint* code) {
  JNIEnv* env = testjvm::env();
  env->PushLocalFrame(8);
  jobject bitmap = newBitmap(image);
  *code = drawBitmap(bitmap, image.width, image.height, photo);
  std::vector<uint8_t> pixels = testjvm::bitmapPixels(bitmap);
  env->PopLocalFrame(nullptr);
  return pixels;
}

std::vector<uint8_t> cameraPattern() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kSize) * kSize * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = i % 4 == 3 ? 255 : static_cast<uint8_t>((i * 53) % 241);
  return rgba;
}

TEST(EightThreads, PhotosOnEightThreadsAgainstACameraThreadAndAnInitReleaseLoop) {
  ASSERT_TRUE(testjvm::loadVelmora());
  JNIEnv* env = testjvm::env();
  const testsupport::Image lookupImage = stillmodel::whiteningLookup();
  jobject lookupLocal = newBitmap(lookupImage);
  jobject lookup = env->NewGlobalRef(lookupLocal);
  env->DeleteLocalRef(lookupLocal);
  const Portrait portrait = halfPortrait();
  const std::vector<Photo> photos = variants(portrait.landmarks);

  std::atomic<bool> cameraReady{false};
  std::atomic<bool> photosDone{false};
  std::atomic<bool> slotsDone{false};
  std::atomic<int> cameraFrames{0};
  std::atomic<int> cycles{0};
  std::atomic<int> photosStarted{0};

  // The app's GL thread: a slot of its own, frames checked against its first one.
  std::thread camera([&] {
    testgl::GlContext context(kSize, kSize);
    EXPECT_TRUE(context.ok());
    const jint slot = init(lookup, lookupImage.width, lookupImage.height);
    EXPECT_EQ(slot, 0);
    EXPECT_EQ(testjvm::callApiInt("setUseOES", "(II)I", slot, 0), 0);
    const std::vector<uint8_t> pattern = cameraPattern();
    const GLuint input = testgl::makeTexture2D(kSize, kSize, pattern.data());
    testgl::RenderTarget target = testgl::makeRenderTarget(kSize, kSize);
    EXPECT_EQ(testjvm::callApiInt("setFrameBuffer", "(II)I", slot, static_cast<int>(target.framebuffer)), 0);
    Frame frame;
    frame.slot = slot;
    frame.texture = static_cast<int>(input);
    const auto drawOne = [&] {
      EXPECT_EQ(draw(Entry::kDrawFrame, frame), 0);
      return testgl::readTarget(target, kSize, kSize);
    };
    const std::vector<uint8_t> first = drawOne();
    cameraReady = true;
    while (!photosDone) {
      EXPECT_EQ(drawOne(), first) << "frame " << cameraFrames.load();
      EXPECT_EQ(eglGetCurrentContext(), context.context());
      ++cameraFrames;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    testgl::deleteRenderTarget(target);
    glDeleteTextures(1, &input);
    // Slot 0 stays taken until the init/release loop has ended, so that its last init gets slot 1.
    while (!slotsDone) std::this_thread::yield();
    release(slot);
    testjvm::vm()->DetachCurrentThread();
  });
  while (!cameraReady) std::this_thread::yield();

  // The single-thread photos, with the camera's lookup copy in place.
  std::vector<std::vector<uint8_t>> expected;
  for (const Photo& photo : photos) {
    jint code = -100;
    expected.push_back(photograph(portrait.image, photo, &code));
    ASSERT_EQ(code, 0);
    ASSERT_NE(expected.back(), portrait.image.rgba) << "the photo was processed";
  }

  // Slots built and released on a context of their own; each release drops the lookup copy, and
  // comes once another photo has begun, so that photos run into it.
  std::thread slots([&] {
    testgl::GlContext context(kSize, kSize);
    EXPECT_TRUE(context.ok());
    while (!photosDone) {
      const jint slot = init(lookup, lookupImage.width, lookupImage.height);
      EXPECT_EQ(slot, 1);
      const int started = photosStarted;
      while (photosStarted == started && !photosDone) std::this_thread::yield();
      EXPECT_EQ(release(slot), 0);
      ++cycles;
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    slotsDone = true;
    testjvm::vm()->DetachCurrentThread();
  });

  std::mutex resultsMutex;
  int ran = 0, withoutCopy = 0;
  std::vector<std::thread> workers;
  for (int t = 0; t < kPhotoThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kPhotosPerThread; ++i) {
        const size_t variant = static_cast<size_t>(t + i) % photos.size();
        jint code = -100;
        ++photosStarted;
        const std::vector<uint8_t> pixels = photograph(portrait.image, photos[variant], &code);
        EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "a photo thread keeps no context";
        std::lock_guard<std::mutex> lock(resultsMutex);
        if (code == 0) {
          ++ran;
          EXPECT_TRUE(pixels == expected[variant]) << "thread " << t << " photo " << i << " differs";
        } else {
          // Between a release and the next init there is no lookup copy.
          EXPECT_EQ(code, -1) << "thread " << t << " photo " << i;
          ++withoutCopy;
          EXPECT_TRUE(pixels == portrait.image.rgba) << "a refused photo is untouched";
        }
      }
      eglReleaseThread();
      testjvm::vm()->DetachCurrentThread();
    });
  }
  for (std::thread& worker : workers) worker.join();
  photosDone = true;
  slots.join();
  camera.join();

  std::printf("%d photos ran, %d found no lookup copy; %d camera frames, %d init/release cycles meanwhile\n",
              ran, withoutCopy, cameraFrames.load(), cycles.load());
  EXPECT_EQ(ran + withoutCopy, kPhotoThreads * kPhotosPerThread);
  EXPECT_GT(ran, 0) << "some photos ran while slots came and went";
  EXPECT_GT(cameraFrames.load(), 0);
  EXPECT_GT(cycles.load(), 0);
  env->DeleteGlobalRef(lookup);
}

}  // namespace
