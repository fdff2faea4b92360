#include "photo/offscreen_context.h"

#include <mutex>

#include "log/logger.h"

namespace velmora::photo {

namespace {

const EGLint kConfigAttributes[] = {
    EGL_RENDERABLE_TYPE,
    EGL_OPENGL_ES2_BIT,
    EGL_SURFACE_TYPE,
    EGL_PBUFFER_BIT,
    EGL_RED_SIZE,
    8,
    EGL_GREEN_SIZE,
    8,
    EGL_BLUE_SIZE,
    8,
    EGL_ALPHA_SIZE,
    8,
    EGL_DEPTH_SIZE,
    8,
    EGL_STENCIL_SIZE,
    8,
    EGL_NONE,
};

const EGLint kContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

// The default display is one per process, shared by every photo call of every engine and by the
// app's own contexts: it is terminated only when the last photo call leaves, and only if a photo
// call brought it up (another thread's live context would otherwise be stranded).
struct DisplayUsers {
  std::mutex mutex;
  int calls = 0;
  bool broughtUp = false;
};

DisplayUsers& displayUsers() {
  static DisplayUsers users;
  return users;
}

bool displayIsInitialized(EGLDisplay display) {
  if (display == EGL_NO_DISPLAY) {
    return false;
  }
  bool initialized = eglQueryString(display, EGL_VERSION) != nullptr;
  if (!initialized) {
    eglGetError();  // EGL_NOT_INITIALIZED, expected here
  }
  return initialized;
}

void logSurfaceError(const Logger& log, EGLint error) {
  switch (error) {
    case EGL_BAD_ALLOC:
      log.info("Not enough resources available");
      break;
    case EGL_BAD_CONFIG:
      log.info("provided EGLConfig is invalid");
      break;
    case EGL_BAD_MATCH:
      log.info("Check window and EGLConfig attributes");
      break;
    case EGL_BAD_PARAMETER:
      log.info("provided EGL_WIDTH and EGL_HEIGHT is invalid");
      break;
    default:
      break;
  }
}

bool exceedsPbufferLimits(EGLDisplay display, EGLConfig config, int width, int height) {
  EGLint maxWidth = 0;
  EGLint maxHeight = 0;
  EGLint maxPixels = 0;
  if (config == nullptr || !eglGetConfigAttrib(display, config, EGL_MAX_PBUFFER_WIDTH, &maxWidth) ||
      !eglGetConfigAttrib(display, config, EGL_MAX_PBUFFER_HEIGHT, &maxHeight) ||
      !eglGetConfigAttrib(display, config, EGL_MAX_PBUFFER_PIXELS, &maxPixels)) {
    return false;
  }
  return width > maxWidth || height > maxHeight ||
         static_cast<long long>(width) * height > static_cast<long long>(maxPixels);
}

}  // namespace

OffscreenStatus OffscreenContext::create(int width, int height) {
  destroy();
  previousDisplay_ = eglGetCurrentDisplay();
  previousDraw_ = eglGetCurrentSurface(EGL_DRAW);
  previousRead_ = eglGetCurrentSurface(EGL_READ);
  previousContext_ = eglGetCurrentContext();

  display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display_ == EGL_NO_DISPLAY) {
    log_.info("Unable to open connection to local windowing system");
  }

  EGLint major = 0;
  EGLint minor = 0;
  {
    DisplayUsers& users = displayUsers();
    std::lock_guard<std::mutex> guard(users.mutex);
    const bool wasInitialized = displayIsInitialized(display_);
    if (!eglInitialize(display_, &major, &minor)) {
      log_.info("Unable to initialize EGL");
    } else {
      if (users.calls == 0) users.broughtUp = !wasInitialized;
      ++users.calls;
      holdsDisplay_ = true;
    }
  }
  log_.info("EGL init with version %d.%d", major, minor);

  EGLint count = 0;
  if (eglChooseConfig(display_, kConfigAttributes, &config_, 1, &count)) {
    log_.info("all configs is OK");
  } else {
    log_.info("some config is wrong");
  }
  if (count < 1) {
    config_ = nullptr;
  }

  OffscreenStatus status = OffscreenStatus::Ready;
  const EGLint pbufferAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  surface_ = eglCreatePbufferSurface(display_, config_, pbufferAttributes);
  if (surface_ == EGL_NO_SURFACE) {
    EGLint error = eglGetError();
    logSurfaceError(log_, error);
    bool tooLarge = error == EGL_BAD_ALLOC || exceedsPbufferLimits(display_, config_, width, height);
    status = tooLarge ? OffscreenStatus::TooLarge : OffscreenStatus::Failed;
  }

  context_ = eglCreateContext(display_, config_, EGL_NO_CONTEXT, kContextAttributes);
  if (context_ == EGL_NO_CONTEXT) {
    if (eglGetError() == EGL_BAD_CONFIG) {
      log_.info("EGL_BAD_CONFIG");
    }
    if (status == OffscreenStatus::Ready) {
      status = OffscreenStatus::Failed;
    }
  }

  if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
    log_.info("MakeCurrent failed");
    if (status == OffscreenStatus::Ready) {
      status = OffscreenStatus::Failed;
    }
  }
  return status;
}

void OffscreenContext::destroy() {
  if (display_ != EGL_NO_DISPLAY) {
    eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (context_ != EGL_NO_CONTEXT) {
      eglDestroyContext(display_, context_);
    }
    if (surface_ != EGL_NO_SURFACE) {
      eglDestroySurface(display_, surface_);
    }
    if (holdsDisplay_) {
      DisplayUsers& users = displayUsers();
      std::lock_guard<std::mutex> guard(users.mutex);
      if (--users.calls == 0 && users.broughtUp) {
        eglTerminate(display_);
        users.broughtUp = false;
      }
    }
  }
  // A caller that had its own context current gets it back.
  if (previousContext_ != EGL_NO_CONTEXT) {
    eglMakeCurrent(previousDisplay_, previousDraw_, previousRead_, previousContext_);
  }
  display_ = EGL_NO_DISPLAY;
  config_ = nullptr;
  surface_ = EGL_NO_SURFACE;
  context_ = EGL_NO_CONTEXT;
  holdsDisplay_ = false;
  previousDisplay_ = EGL_NO_DISPLAY;
  previousDraw_ = EGL_NO_SURFACE;
  previousRead_ = EGL_NO_SURFACE;
  previousContext_ = EGL_NO_CONTEXT;
}

}  // namespace velmora::photo
