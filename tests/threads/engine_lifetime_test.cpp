#include <EGL/egl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "captured_log.h"
#include "gl_context.h"
#include "still_model.h"
#include "velmora/velmora.h"

// When the engine may be made, used and destroyed: slots need a context that can run them, and an
// engine outlives the photos that run on it.
namespace {

using velmora::Status;
using Clock = std::chrono::steady_clock;

velmora::ImageView viewOf(const testsupport::Image& image) {
  return {image.rgba.data(), image.width, image.height, static_cast<size_t>(image.width) * 4};
}

// Lines that hold `part`, and all of them for the failure message.
int linesWith(const testsupport::CapturedLog& log, const std::string& part, std::string* all) {
  int count = 0;
  for (const testsupport::LoggedMessage& m : log.messages()) {
    count += m.text.find(part) != std::string::npos ? 1 : 0;
    *all += m.text + "\n";
  }
  return count;
}

// An ES 1 context on a pbuffer of the default display: current, it runs none of the engine's
// programs. Not made when the EGL offers no such context.
class Es1Context {
 public:
  Es1Context() {
    display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
    if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) return;
    const EGLint configAttributes[] = {EGL_SURFACE_TYPE, EGL_PBUFFER_BIT, EGL_RENDERABLE_TYPE,
                                       EGL_OPENGL_ES_BIT, EGL_NONE};
    EGLConfig config;
    EGLint count = 0;
    if (!eglChooseConfig(display_, configAttributes, &config, 1, &count) || count < 1) return;
    const EGLint surfaceAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
    surface_ = eglCreatePbufferSurface(display_, config, surfaceAttributes);
    const EGLint contextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 1, EGL_NONE};
    eglBindAPI(EGL_OPENGL_ES_API);
    context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttributes);
  }
  ~Es1Context() {
    if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
    if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  }
  bool makeCurrent() {
    return context_ != EGL_NO_CONTEXT && surface_ != EGL_NO_SURFACE &&
           eglMakeCurrent(display_, surface_, surface_, context_);
  }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
};

class EngineLifetimeTest : public testgl::GlTest {
 protected:
  void SetUp() override {
    testgl::GlTest::SetUp();
    identity = stillmodel::identityLookup();
  }
  std::unique_ptr<velmora::Engine> makeEngine() {
    velmora::EngineOptions options;
    options.logSink = log.sink();
    return std::make_unique<velmora::Engine>(options);
  }

  testsupport::CapturedLog log;
  testsupport::Image identity;
};

// Without a current context every GL call does nothing: a slot made then would look built and draw
// nothing, and ten such calls would fill the table. On a context that cannot build the programs
// the same. Each is refused with a line, and the next slot on a good context is slot 0.
TEST_F(EngineLifetimeTest, SlotsNeedAContextThatRunsTheirPrograms) {
  std::unique_ptr<velmora::Engine> engine = makeEngine();
  Es1Context es1;
  struct Case {
    const char* name;
    bool es1;
    const char* line;
  } cases[] = {
      {"no current context", false, "no GL context is current"},
      {"an ES 1 context", true, "cannot build the camera programs"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.es1) {
      if (!es1.makeCurrent()) {
        ADD_FAILURE() << "no ES 1 context on this EGL";
        continue;
      }
    } else {
      ASSERT_TRUE(eglMakeCurrent(gl->display(), EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT));
    }
    log.clear();
    for (int i = 0; i <= velmora::Engine::kSlotCount; ++i) {
      const velmora::SlotResult slot = engine->createSlot(viewOf(identity));
      EXPECT_EQ(slot.status, Status::kGlFailed) << "call " << i;
      EXPECT_EQ(slot.slot, -1);
    }
    std::string all;
    EXPECT_EQ(linesWith(log, c.line, &all), velmora::Engine::kSlotCount + 1) << all;
    gl->makeCurrent();
    const velmora::SlotResult slot = engine->createSlot(viewOf(identity));
    EXPECT_EQ(slot.status, Status::kOk);
    EXPECT_EQ(slot.slot, 0) << "the refused calls took no slot";
    engine->release(slot.slot);
  }
}

// The engine goes while another thread runs a photo: the destruction waits for the photo, which
// finishes with its picture (the engine's log and lookup copy stay until then).
TEST_F(EngineLifetimeTest, DestroyingTheEngineWaitsForTheRunningPhoto) {
  std::atomic<bool> started{false};
  velmora::EngineOptions options;
  options.logSink = [&started](velmora::LogPriority, const char*, const char* message) {
    if (std::string(message).find("tiles of at most") != std::string::npos) started = true;
  };
  auto engine = std::make_unique<velmora::Engine>(options);
  ASSERT_EQ(engine->setLookupImage(viewOf(identity)), Status::kOk);
  // Large enough to take a while in the passes after the plan's line.
  constexpr int kSide = 2400;
  std::vector<uint8_t> photo(static_cast<size_t>(kSide) * kSide * 4);
  for (size_t i = 0; i < photo.size(); ++i)
    photo[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : (i * 29) % 251);
  const std::vector<uint8_t> before = photo;
  velmora::MutableImageView view{photo.data(), kSide, kSide, static_cast<size_t>(kSide) * 4};
  velmora::PhotoRequest request;
  request.flags = velmora::kFrameBeauty;
  request.beauty.soften = 0.8f;
  request.beauty.whiten = 0.5f;

  Status status = Status::kInvalidInput;
  std::thread worker([&] { status = engine->beautifyPhoto(view, request); });
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(60);
  while (!started && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ASSERT_TRUE(started) << "the photo never got to its tiles";
  engine.reset();
  // What the photo holds once the engine is gone is its final picture.
  const std::vector<uint8_t> whenDestroyed = photo;
  worker.join();
  EXPECT_EQ(status, Status::kOk);
  EXPECT_NE(photo, before) << "the photo was drawn";
  EXPECT_TRUE(whenDestroyed == photo) << "the engine was gone before its photo was done";
}

}  // namespace
