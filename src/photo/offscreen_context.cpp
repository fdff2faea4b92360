#include "photo/offscreen_context.h"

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

// The default display is one per process, shared by every photo call on every thread and by the
// app's own contexts. Android's EGL counts eglInitialize and eglTerminate per display, so each
// call ends what it began. Other EGLs (Mesa) count nothing: one eglTerminate ends the display for
// everybody, also for a context the app made on it while a photo was running, however the photo
// calls count among themselves. There a display stays up once initialised; later calls reuse it.
#if defined(__ANDROID__)
constexpr bool kDisplayTerminationIsCounted = true;
#else
constexpr bool kDisplayTerminationIsCounted = false;
#endif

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
  if (!eglInitialize(display_, &major, &minor)) {
    log_.info("Unable to initialize EGL");
  } else {
    holdsDisplay_ = kDisplayTerminationIsCounted;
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
      eglTerminate(display_);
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
