#pragma once

#include <EGL/egl.h>

// The still-image path's private EGL state: one pbuffer context for the length of one call.
struct OffscreenEglState {
  EGLDisplay display = EGL_NO_DISPLAY;
  EGLConfig config = nullptr;
  EGLSurface surface = EGL_NO_SURFACE;
  EGLContext context = EGL_NO_CONTEXT;
  // Whether this call brought the display up (and so takes it down again).
  bool initializedDisplay = false;
  // What the calling thread had current before, put back by destroyOffscreenContext.
  EGLDisplay previousDisplay = EGL_NO_DISPLAY;
  EGLSurface previousDraw = EGL_NO_SURFACE;
  EGLSurface previousRead = EGL_NO_SURFACE;
  EGLContext previousContext = EGL_NO_CONTEXT;
};

extern OffscreenEglState g_stOffscreenEgl;

enum class OffscreenStatus {
  Ready,     // the context is current on the calling thread with the pbuffer as both surfaces
  TooLarge,  // the implementation cannot make a pbuffer of this size
  Failed,    // any other EGL failure
};

// Makes a width x height pbuffer and an OpenGL ES 2.0 context current on the calling thread.
OffscreenStatus createOffscreenContext(int width, int height);
// Undoes createOffscreenContext on the same thread, also after a failed creation.
void destroyOffscreenContext();
