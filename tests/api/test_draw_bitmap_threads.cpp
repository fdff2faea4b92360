/*
 * Checks that drawing a photo on a second thread leaves the camera thread's EGL context and slot
 * usable. One object owns a context, a slot, a two-colour input texture and an output framebuffer,
 * and can draw a frame and compare the pixels read back. The test draws such a frame before the
 * photo, after it, and once more with the same context on a new surface. The photo thread is
 * joined before the camera draws again, so the two take turns and do not overlap.
 */
#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "draw_bitmap_support.h"
#include "gl_context.h"
#include "jvm.h"
#include "still_model.h"

namespace drawbitmaptest {
namespace {

constexpr int kFrameSize = 64;
const uint8_t kLeft[4] = {220, 30, 40, 255};
const uint8_t kRight[4] = {20, 60, 230, 255};

// A camera frame: left half one colour, right half another.
std::vector<uint8_t> cameraFrame() {
  std::vector<uint8_t> rgba(kFrameSize * kFrameSize * 4);
  for (int y = 0; y < kFrameSize; ++y) {
    for (int x = 0; x < kFrameSize; ++x) {
      const uint8_t* colour = x < kFrameSize / 2 ? kLeft : kRight;
      std::copy_n(colour, 4, &rgba[(y * kFrameSize + x) * 4]);
    }
  }
  return rgba;
}

// The app's GL thread: a camera slot drawing frames into its own framebuffer.
class CameraThread {
 public:
  // The context comes first because the texture and the render target need a current one. A
  // constructor cannot return a failure, so a negative slot is kept for ok() to report.
  explicit CameraThread(Api& api) : api_(api) {
    context_ = std::make_unique<testgl::GlContext>(kFrameSize, kFrameSize);
    Image lut = stillmodel::identityLookup();
    jobject bitmap = bitmapOf(lut);
    slot_ = api_.init(bitmap, lut.width, lut.height);
    testjvm::env()->DeleteLocalRef(bitmap);
    frame_ = cameraFrame();
    texture_ = testgl::makeTexture2D(kFrameSize, kFrameSize, frame_.data());
    target_ = testgl::makeRenderTarget(kFrameSize, kFrameSize);
  }
  // GL names are deleted in the context that made them, so it is made current first. The context
  // itself goes later, when the members are destroyed after this body.
  ~CameraThread() {
    context_->makeCurrent();
    testgl::deleteRenderTarget(target_);
    glDeleteTextures(1, &texture_);
    if (slot_ >= 0) api_.release(slot_);
  }

  bool ok() const { return context_->ok() && slot_ >= 0; }
  testgl::GlContext& context() { return *context_; }

  // Draws one frame (flag 0, a plain copy) and checks what reached the output framebuffer.
  void drawAndCheckFrame() {
    JNIEnv* env = testjvm::env();
    ASSERT_EQ(api_.callSetUseOES(slot_, 0), 0);
    ASSERT_EQ(api_.callSetFrameBuffer(slot_, static_cast<int>(target_.framebuffer)), 0);
    // Cleared to zero, so a draw that reaches nothing fails: red would read 0 where the left half
    // expects 220.
    glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    jobject positions = testjvm::floatBuffer({-1, -1, 1, -1, -1, 1, 1, 1});
    jobject texCoords = testjvm::floatBuffer({0, 0, 1, 0, 0, 1, 1, 1});
    jfloatArray matrix = testjvm::floatArray({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    jint status = api_.drawFrame(slot_, kFrameSize, kFrameSize, 0, texture_, positions, texCoords, matrix);
    // The references go before the status check, since a failing ASSERT returns at once and would
    // keep them.
    env->DeleteLocalRef(positions);
    env->DeleteLocalRef(texCoords);
    env->DeleteLocalRef(matrix);
    ASSERT_EQ(status, 0) << "drawFrame";
    std::vector<uint8_t> out = testgl::readTarget(target_, kFrameSize, kFrameSize);
    ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    for (int y = 0; y < kFrameSize; y += 7) {
      // Columns 3, 16, 48 and 60 give two samples per half, clear of the colour edge at x = 32
      // where filtering could blend.
      for (int x : {3, kFrameSize / 4, 3 * kFrameSize / 4, kFrameSize - 4}) {
        const uint8_t* expected = x < kFrameSize / 2 ? kLeft : kRight;
        const uint8_t* got = &out[(y * kFrameSize + x) * 4];
        for (int c = 0; c < 3; ++c) ASSERT_NEAR(got[c], expected[c], 1) << x << "," << y;
      }
    }
  }

 private:
  // Held by reference, so the Api must outlive this object, whose destructor still releases the
  // slot through it.
  Api& api_;
  std::unique_ptr<testgl::GlContext> context_;
  jint slot_ = -1;
  std::vector<uint8_t> frame_;
  GLuint texture_ = 0;
  testgl::RenderTarget target_;
};

// Camera frames on the app's GL thread, a photo on another thread, then the GL thread resumes on a
// new surface (as a GL view does after pause) and draws a correct frame.
TEST(DrawBitmapThreads, CameraThreadKeepsItsContextWhilePhotosRunElsewhere) {
  ASSERT_TRUE(testjvm::loadVelmora());
  Api api;
  CameraThread camera(api);
  ASSERT_TRUE(camera.ok());
  camera.drawAndCheckFrame();

  Image portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
  std::vector<float> landmarks = portraitLandmarks();
  ASSERT_EQ(landmarks.size(), 190u);
  // Not a success value, so the check for 0 fails if the thread never stores a result. The join
  // makes reading both results safe without a lock.
  jint photoStatus = -100;
  Image photo;
  std::thread photoThread([&] {
    Api photoApi;
    jobject bitmap = bitmapOf(portrait);
    jfloatArray points = testjvm::floatArray(landmarks);
    DrawArgs args;
    args.width = portrait.width;
    args.height = portrait.height;
    args.flag = 3;
    args.pointFlipY = 1;
    args.levels = {0.5f, 0.5f, 1.0f, 1.0f, 0.45f};
    photoStatus = photoApi.drawBitmap(bitmap, args, points);
    photo = imageOf(bitmap, portrait.width, portrait.height);
    EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT) << "the photo thread keeps no context";
    testjvm::env()->DeleteLocalRef(bitmap);
    testjvm::env()->DeleteLocalRef(points);
    // Local references belong to this thread's JNI environment, so they are deleted before the
    // detach ends it.
    testjvm::vm()->DetachCurrentThread();
    eglReleaseThread();
  });
  photoThread.join();
  EXPECT_EQ(photoStatus, 0);
  EXPECT_GT(stillmodel::compare(photo, portrait, 24, false).pixelsOver, 500) << "the photo was processed";

  // The camera thread's context is still current and still draws.
  EXPECT_EQ(eglGetCurrentContext(), camera.context().context());
  camera.drawAndCheckFrame();

  // Resume: a new surface for the same context.
  testgl::GlContext& app = camera.context();
  EGLint configId = 0;
  ASSERT_TRUE(eglQueryContext(app.display(), app.context(), EGL_CONFIG_ID, &configId));
  // A surface must be compatible with the context's config, so that config is looked up by its own
  // ID.
  const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  ASSERT_TRUE(eglChooseConfig(app.display(), byId, &config, 1, &count));
  const EGLint size[] = {EGL_WIDTH, kFrameSize, EGL_HEIGHT, kFrameSize, EGL_NONE};
  EGLSurface resumed = eglCreatePbufferSurface(app.display(), config, size);
  ASSERT_NE(resumed, EGL_NO_SURFACE) << std::hex << eglGetError();
  // Texture and framebuffer belong to the context, not the surface, so they remain usable after
  // the switch.
  ASSERT_TRUE(eglMakeCurrent(app.display(), resumed, resumed, app.context())) << std::hex << eglGetError();
  camera.drawAndCheckFrame();
  // EGL defers destroying a surface that is still current, so the context leaves it first.
  app.makeCurrent();
  eglDestroySurface(app.display(), resumed);
}

}  // namespace
}  // namespace drawbitmaptest
