/*
 * Runs OffscreenContext against the real EGL and GL: a test creates a pbuffer context, renders or
 * queries through it, tears it down and then looks at what EGL has current. The fixture's captured
 * log shows which steps creation went through. The later tests bring in a second context, on the
 * same thread or another, and check that a photo call leaves it current, usable and able to take
 * new surfaces. They depend on process-wide EGL state, so the order in which contexts and threads
 * come and go is part of each test.
 */
#include "photo/offscreen_context.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <future>
#include <string>
#include <thread>
#include <vector>

#include "captured_log.h"
#include "gl_context.h"

namespace {

using namespace velmora::photo;
constexpr int kInfoPriority = static_cast<int>(velmora::LogPriority::kInfo);

// EGL answers the version query with null on a display that is not initialized, and records an
// error. The eglGetError call drops that error so that it does not turn up in a later failure
// message.
bool displayInitialized(EGLDisplay display) {
  bool initialized = eglQueryString(display, EGL_VERSION) != nullptr;
  eglGetError();
  return initialized;
}

// Clears the current draw surface to a colour and reads pixel (0, 0) back.
std::vector<uint8_t> clearAndRead(float r, float g, float b) {
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  std::vector<uint8_t> pixel(4, 0);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel.data());
  return pixel;
}

// Checks tag and priority on the way, so a message logged at another priority or under another tag
// fails the calling test even when its text is right.
std::vector<std::string> nativeInfoTexts(const testsupport::CapturedLog& log) {
  std::vector<std::string> texts;
  for (const testsupport::LoggedMessage& message : log.messages()) {
    EXPECT_EQ(message.tag, velmora::kEngineLogTag);
    EXPECT_EQ(message.priority, kInfoPriority);
    texts.push_back(message.text);
  }
  return texts;
}

class OffscreenContextTest : public ::testing::Test {
 protected:
  // Declared before the context, which takes its logger: members are destroyed in reverse order,
  // so the log outlives the context that writes to it.
  testsupport::CapturedLog log;
  OffscreenContext offscreen{log.logger()};
};

TEST_F(OffscreenContextTest, PbufferOfTheRequestedSizeIsCurrentAndRenders) {
  // Width and height differ, so swapping them anywhere would show in the checks below.
  ASSERT_EQ(offscreen.create(37, 23), OffscreenStatus::Ready);
  EXPECT_EQ(eglGetCurrentContext(), offscreen.context());
  EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), offscreen.surface());
  EXPECT_EQ(eglGetCurrentSurface(EGL_READ), offscreen.surface());
  EGLint width = 0, height = 0;
  eglQuerySurface(offscreen.display(), offscreen.surface(), EGL_WIDTH, &width);
  eglQuerySurface(offscreen.display(), offscreen.surface(), EGL_HEIGHT, &height);
  EXPECT_EQ(width, 37);
  EXPECT_EQ(height, 23);
  // GL sets the viewport to the surface's size when a context is first made current, so this
  // confirms the size from the GL side without any glViewport call.
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], 37);
  EXPECT_EQ(viewport[3], 23);
  EXPECT_EQ(clearAndRead(1.0f, 0.0f, 1.0f), (std::vector<uint8_t>{255, 0, 255, 255}));

  offscreen.destroy();
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_EQ(offscreen.display(), EGL_NO_DISPLAY);
  EXPECT_EQ(offscreen.surface(), EGL_NO_SURFACE);
  EXPECT_EQ(offscreen.context(), EGL_NO_CONTEXT);
}

TEST_F(OffscreenContextTest, CreationLogsItsStepsOnlyWhileLoggingIsOn) {
  log.clear();
  ASSERT_EQ(offscreen.create(8, 8), OffscreenStatus::Ready);
  offscreen.destroy();
  std::vector<std::string> texts = nativeInfoTexts(log);
  ASSERT_EQ(texts.size(), 2u);
  // rfind with position 0 can match only at the start, so a result of 0 means the text begins with
  // this prefix; the minor version may vary.
  EXPECT_EQ(texts[0].rfind("EGL init with version 1.", 0), 0u) << texts[0];
  EXPECT_EQ(texts[1], "all configs is OK");

  log.logger().setEnabled(false);
  log.clear();
  ASSERT_EQ(offscreen.create(8, 8), OffscreenStatus::Ready);
  offscreen.destroy();
  EXPECT_TRUE(log.messages().empty());
}

TEST_F(OffscreenContextTest, RejectedSizeIsReportedAndStillTornDown) {
  log.clear();
  EXPECT_EQ(offscreen.create(0, -4), OffscreenStatus::Failed);
  offscreen.destroy();
  std::vector<std::string> texts = nativeInfoTexts(log);
  // Context creation and make-current still run after the failed surface (the make-current may
  // succeed without a surface where surfaceless contexts are supported).
  ASSERT_GE(texts.size(), 3u);
  EXPECT_EQ(texts[1], "all configs is OK");
  EXPECT_EQ(texts[2], "provided EGL_WIDTH and EGL_HEIGHT is invalid");
  EXPECT_EQ(eglGetCurrentContext(), EGL_NO_CONTEXT);
  EXPECT_EQ(offscreen.context(), EGL_NO_CONTEXT);
}

TEST_F(OffscreenContextTest, SuccessiveContextsShareNothing) {
  ASSERT_EQ(offscreen.create(16, 16), OffscreenStatus::Ready);
  GLuint texture = 0;
  glGenTextures(1, &texture);
  // glGenTextures only reserves a name; the texture exists, and glIsTexture answers true, once the
  // name has been bound.
  glBindTexture(GL_TEXTURE_2D, texture);
  ASSERT_TRUE(glIsTexture(texture));
  offscreen.destroy();

  ASSERT_EQ(offscreen.create(16, 16), OffscreenStatus::Ready);
  // The name from the first context must mean nothing here; if the contexts shared objects, it
  // would still be a texture.
  EXPECT_FALSE(glIsTexture(texture));
  EXPECT_EQ(clearAndRead(0.0f, 1.0f, 0.0f), (std::vector<uint8_t>{0, 255, 0, 255}));
  offscreen.destroy();
}

// A photo call that finds the display down brings it up; an app that makes its own context on it
// meanwhile (its GL thread starting while a photo is saved) keeps a working display afterwards:
// Mesa's EGL counts no initialisations, so the call must not terminate it.
TEST_F(OffscreenContextTest, ContextMadeWhileACallRunsOutlivesTheCall) {
  EGLDisplay display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  // The scenario needs the photo call itself to initialize the display, which cannot happen if it
  // is already up.
  if (displayInitialized(display)) {
    GTEST_SKIP() << "another part of this process keeps the default display initialized";
  }
  // The two promises fix the order: the photo thread brings the display up, this thread makes the
  // app's context, and only then does the photo thread tear its own down.
  std::promise<void> photoReady, appReady;
  OffscreenStatus status = OffscreenStatus::Failed;
  std::thread photo([&] {
    OffscreenContext own(log.logger());
    status = own.create(8, 8);
    photoReady.set_value();
    appReady.get_future().wait();
    own.destroy();
    eglReleaseThread();
  });
  photoReady.get_future().wait();
  // Must not return from the test before the join: destroying a std::thread that is still joinable
  // ends the process. The fatal checks therefore come after it.
  EXPECT_TRUE(displayInitialized(display)) << "the call brought the display up";
  testgl::GlContext app(16, 16);
  appReady.set_value();
  photo.join();
  ASSERT_EQ(status, OffscreenStatus::Ready);
  ASSERT_TRUE(app.ok());

  ASSERT_TRUE(displayInitialized(display));
  EXPECT_EQ(clearAndRead(1.0f, 1.0f, 0.0f), (std::vector<uint8_t>{255, 255, 0, 255}));
  // A new surface for the app's context, as a GL view makes on resume.
  EGLint configId = 0;
  ASSERT_TRUE(eglQueryContext(display, app.context(), EGL_CONFIG_ID, &configId));
  // Asking by id returns the very config the context was made with, since EGL then ignores other
  // attributes; a surface from an incompatible config could not be made current with it.
  const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
  EGLConfig config = nullptr;
  EGLint count = 0;
  ASSERT_TRUE(eglChooseConfig(display, byId, &config, 1, &count));
  const EGLint size[] = {EGL_WIDTH, 8, EGL_HEIGHT, 8, EGL_NONE};
  EGLSurface resumed = eglCreatePbufferSurface(display, config, size);
  ASSERT_NE(resumed, EGL_NO_SURFACE) << std::hex << eglGetError();
  ASSERT_TRUE(eglMakeCurrent(display, resumed, resumed, app.context())) << std::hex << eglGetError();
  EXPECT_EQ(clearAndRead(0.0f, 1.0f, 1.0f), (std::vector<uint8_t>{0, 255, 255, 255}));
  // EGL puts off destroying a surface that is still current, so the app's own surface is bound
  // again first.
  app.makeCurrent();
  eglDestroySurface(display, resumed);
}

TEST_F(OffscreenContextTest, CallersOwnContextIsCurrentAgainAfterwards) {
  testgl::GlContext own(32, 32);
  ASSERT_TRUE(own.ok());
  own.makeCurrent();
  ASSERT_EQ(offscreen.create(8, 8), OffscreenStatus::Ready);
  // Shows that create() really switched contexts; otherwise the check after destroy() would pass
  // without anything having been restored.
  EXPECT_NE(eglGetCurrentContext(), own.context());
  offscreen.destroy();
  EXPECT_EQ(eglGetCurrentContext(), own.context());
  EXPECT_EQ(eglGetCurrentSurface(EGL_DRAW), own.surface());
  EXPECT_EQ(clearAndRead(0.0f, 0.0f, 1.0f), (std::vector<uint8_t>{0, 0, 255, 255}));
}

// An app's GL thread keeps its context while photos are processed on another thread, and later
// makes a new surface for it (as a GL view does on resume).
TEST_F(OffscreenContextTest, AnotherThreadsContextSurvivesAndCanMakeNewSurfaces) {
  testgl::GlContext app(32, 32);
  ASSERT_TRUE(app.ok());
  app.makeCurrent();
  ASSERT_EQ(clearAndRead(1.0f, 0.0f, 0.0f), (std::vector<uint8_t>{255, 0, 0, 255}));

  OffscreenStatus status = OffscreenStatus::Failed;
  std::thread photo([this, &status] {
    OffscreenContext own(log.logger());
    status = own.create(64, 48);
    eglReleaseThread();
  });
  // The join also makes the thread's write to status visible here.
  photo.join();
  EXPECT_EQ(status, OffscreenStatus::Ready);

  ASSERT_TRUE(displayInitialized(app.display()));
  EGLConfig config = nullptr;
  EGLint configId = 0;
  ASSERT_TRUE(eglQueryContext(app.display(), app.context(), EGL_CONFIG_ID, &configId));
  const EGLint byId[] = {EGL_CONFIG_ID, configId, EGL_NONE};
  EGLint count = 0;
  ASSERT_TRUE(eglChooseConfig(app.display(), byId, &config, 1, &count));
  ASSERT_EQ(count, 1);
  const EGLint size[] = {EGL_WIDTH, 24, EGL_HEIGHT, 24, EGL_NONE};
  EGLSurface resumed = eglCreatePbufferSurface(app.display(), config, size);
  ASSERT_NE(resumed, EGL_NO_SURFACE) << std::hex << eglGetError();
  ASSERT_TRUE(eglMakeCurrent(app.display(), resumed, resumed, app.context())) << std::hex << eglGetError();
  EXPECT_EQ(clearAndRead(0.0f, 1.0f, 1.0f), (std::vector<uint8_t>{0, 255, 255, 255}));
  app.makeCurrent();
  eglDestroySurface(app.display(), resumed);
}

}  // namespace
