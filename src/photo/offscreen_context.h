#pragma once

#include <EGL/egl.h>

namespace velmora {
class Logger;
}

namespace velmora::photo {

enum class OffscreenStatus {
  Ready,     // the context is current on the calling thread with the pbuffer as both surfaces
  TooLarge,  // the implementation cannot make a pbuffer of this size
  Failed,    // any other EGL failure
};

// A photo call's own EGL state: one pbuffer and an OpenGL ES 2.0 context current on the calling
// thread between create() and destroy(). Each call has its own, so calls on several threads never
// share one. The default display they all use is never taken from under a context of anybody
// else's: terminated after each call only where EGL counts its initialisations (Android), kept
// up once initialised elsewhere.
class OffscreenContext {
 public:
  explicit OffscreenContext(const Logger& log) : log_(log) {}
  ~OffscreenContext() { destroy(); }
  OffscreenContext(const OffscreenContext&) = delete;
  OffscreenContext& operator=(const OffscreenContext&) = delete;

  // Makes a width x height pbuffer and a context current; every step runs even after a failure,
  // so the log tells the whole story.
  OffscreenStatus create(int width, int height);
  // Undoes create() on the same thread, also after a failed creation, and makes the thread's
  // previous context current again.
  void destroy();

  EGLDisplay display() const { return display_; }
  EGLConfig config() const { return config_; }
  EGLSurface surface() const { return surface_; }
  EGLContext context() const { return context_; }

 private:
  const Logger& log_;
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLConfig config_ = nullptr;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  bool holdsDisplay_ = false;  // this call's eglInitialize is to be paired with an eglTerminate
  // What the calling thread had current before.
  EGLDisplay previousDisplay_ = EGL_NO_DISPLAY;
  EGLSurface previousDraw_ = EGL_NO_SURFACE;
  EGLSurface previousRead_ = EGL_NO_SURFACE;
  EGLContext previousContext_ = EGL_NO_CONTEXT;
};

}  // namespace velmora::photo
