#pragma once

// What an app's GL side gives the engine on Android, for the desktop programs that stand in for an
// app (the velmora command, the benchmarks, the tests): a headless OpenGL ES 2.0 context, camera
// frames as external OES textures made through an EGL image (as a SurfaceTexture hands them over)
// and output framebuffers.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <string>

namespace velmora::appgl {

// An ES 2.0 context on a pbuffer of the default display, current on the creating thread. The
// display is brought up if need be and left up: EGL counts no references, and the engine's photo
// calls may hold the same display.
class HeadlessContext {
 public:
  explicit HeadlessContext(int width = 16, int height = 16);
  ~HeadlessContext();
  HeadlessContext(const HeadlessContext&) = delete;
  HeadlessContext& operator=(const HeadlessContext&) = delete;

  bool ok() const { return context_ != EGL_NO_CONTEXT; }
  // When !ok(): the EGL step that failed and its error code.
  const std::string& failure() const { return failure_; }
  bool makeCurrent();

  EGLDisplay display() const { return display_; }
  EGLContext context() const { return context_; }
  EGLSurface surface() const { return surface_; }

 private:
  void fail(const char* step);

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  std::string failure_;
};

// Whether this EGL can make camera frames (EGL_KHR_image_base, GL_OES_EGL_image_external).
bool hasEglImages();

// A 2D RGBA texture from tightly packed rows (row 0 = texture row 0), linear, edge-clamped;
// rgba may be null for storage only.
GLuint makeTexture2D(int width, int height, const std::uint8_t* rgba);

// An external OES texture whose EGL image shares the storage of a 2D texture, so that writing the
// 2D texture updates the frame. Made on the current context.
struct OesTexture {
  GLuint texture = 0;  // bind to GL_TEXTURE_EXTERNAL_OES
  GLuint backing = 0;  // the 2D texture behind the image
  EGLImageKHR image = EGL_NO_IMAGE_KHR;
};
// All zero when the EGL image cannot be made.
OesTexture makeOesTexture(int width, int height, const std::uint8_t* rgba);
void deleteOesTexture(OesTexture& texture);

// A framebuffer with an RGBA texture attached. The caller's framebuffer binding stays.
struct RenderTarget {
  GLuint framebuffer = 0;
  GLuint texture = 0;
  int width = 0;
  int height = 0;
};
// All zero when the framebuffer is incomplete.
RenderTarget makeRenderTarget(int width, int height);
void deleteRenderTarget(RenderTarget& target);

}  // namespace velmora::appgl
