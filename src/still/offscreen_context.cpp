#include "still/offscreen_context.h"

#include "jni/native_log.h"

OffscreenEglState g_stOffscreenEgl;

namespace {

const EGLint kConfigAttributes[] = {
    EGL_RENDERABLE_TYPE, EGL_OPENGL_ES2_BIT,
    EGL_SURFACE_TYPE, EGL_PBUFFER_BIT,
    EGL_RED_SIZE, 8,
    EGL_GREEN_SIZE, 8,
    EGL_BLUE_SIZE, 8,
    EGL_ALPHA_SIZE, 8,
    EGL_DEPTH_SIZE, 8,
    EGL_STENCIL_SIZE, 8,
    EGL_NONE,
};

const EGLint kContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};

// Another thread may hold a live context on the default display; terminating the display would
// strand it (its next eglMakeCurrent fails), so only a display we brought up is taken down.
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

void logSurfaceError(EGLint error) {
  switch (error) {
    case EGL_BAD_ALLOC:
      NATIVE_LOGI("Not enough resources available");
      break;
    case EGL_BAD_CONFIG:
      NATIVE_LOGI("provided EGLConfig is invalid");
      break;
    case EGL_BAD_MATCH:
      NATIVE_LOGI("Check window and EGLConfig attributes");
      break;
    case EGL_BAD_PARAMETER:
      NATIVE_LOGI("provided EGL_WIDTH and EGL_HEIGHT is invalid");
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

OffscreenStatus createOffscreenContext(int width, int height) {
  OffscreenEglState& state = g_stOffscreenEgl;
  state = OffscreenEglState();
  state.previousDisplay = eglGetCurrentDisplay();
  state.previousDraw = eglGetCurrentSurface(EGL_DRAW);
  state.previousRead = eglGetCurrentSurface(EGL_READ);
  state.previousContext = eglGetCurrentContext();

  // Every step runs even after a failure, so the log tells the whole story.
  state.display = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (state.display == EGL_NO_DISPLAY) {
    NATIVE_LOGI("Unable to open connection to local windowing system");
  }

  bool wasInitialized = displayIsInitialized(state.display);
  EGLint major = 0;
  EGLint minor = 0;
  if (!eglInitialize(state.display, &major, &minor)) {
    NATIVE_LOGI("Unable to initialize EGL");
  } else {
    state.initializedDisplay = !wasInitialized;
  }
  NATIVE_LOGI("EGL init with version %d.%d", major, minor);

  EGLint count = 0;
  if (eglChooseConfig(state.display, kConfigAttributes, &state.config, 1, &count)) {
    NATIVE_LOGI("all configs is OK");
  } else {
    NATIVE_LOGI("some config is wrong");
  }
  if (count < 1) {
    state.config = nullptr;
  }

  OffscreenStatus status = OffscreenStatus::Ready;
  const EGLint pbufferAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  state.surface = eglCreatePbufferSurface(state.display, state.config, pbufferAttributes);
  if (state.surface == EGL_NO_SURFACE) {
    EGLint error = eglGetError();
    logSurfaceError(error);
    bool tooLarge = error == EGL_BAD_ALLOC || exceedsPbufferLimits(state.display, state.config, width, height);
    status = tooLarge ? OffscreenStatus::TooLarge : OffscreenStatus::Failed;
  }

  state.context = eglCreateContext(state.display, state.config, EGL_NO_CONTEXT, kContextAttributes);
  if (state.context == EGL_NO_CONTEXT) {
    if (eglGetError() == EGL_BAD_CONFIG) {
      NATIVE_LOGI("EGL_BAD_CONFIG");
    }
    if (status == OffscreenStatus::Ready) {
      status = OffscreenStatus::Failed;
    }
  }

  if (!eglMakeCurrent(state.display, state.surface, state.surface, state.context)) {
    NATIVE_LOGI("MakeCurrent failed");
    if (status == OffscreenStatus::Ready) {
      status = OffscreenStatus::Failed;
    }
  }
  return status;
}

void destroyOffscreenContext() {
  OffscreenEglState& state = g_stOffscreenEgl;
  if (state.display != EGL_NO_DISPLAY) {
    eglMakeCurrent(state.display, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
    if (state.context != EGL_NO_CONTEXT) {
      eglDestroyContext(state.display, state.context);
    }
    if (state.surface != EGL_NO_SURFACE) {
      eglDestroySurface(state.display, state.surface);
    }
    if (state.initializedDisplay) {
      eglTerminate(state.display);
    }
  }
  // A caller that had its own context current gets it back.
  if (state.previousContext != EGL_NO_CONTEXT) {
    eglMakeCurrent(state.previousDisplay, state.previousDraw, state.previousRead, state.previousContext);
  }
  state = OffscreenEglState();
}
