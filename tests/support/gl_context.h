#pragma once

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace testgl {

// A headless OpenGL ES 2.0 context on a pbuffer, current on the creating thread until destroyed.
class GlContext {
 public:
  explicit GlContext(int width = 64, int height = 64);
  ~GlContext();
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool ok() const { return context_ != EGL_NO_CONTEXT; }
  void makeCurrent();
  EGLDisplay display() const { return display_; }
  EGLContext context() const { return context_; }
  EGLSurface surface() const { return surface_; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
};

// Fixture: a fresh context for every test.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  GlContext* gl = nullptr;
};

// A 2D RGBA texture from tightly packed rows (row 0 = texture row 0), linear, edge-clamped.
GLuint makeTexture2D(int width, int height, const uint8_t* rgba);

// An external OES texture whose image holds the given pixels (through an EGL image of a 2D texture).
struct OesTexture {
  GLuint texture = 0;  // bind to GL_TEXTURE_EXTERNAL_OES
  GLuint backing = 0;  // the 2D texture behind the image
  EGLImageKHR image = EGL_NO_IMAGE_KHR;
};
OesTexture makeOesTexture(int width, int height, const uint8_t* rgba);
void deleteOesTexture(OesTexture& texture);

// A framebuffer with an RGBA texture attached.
struct RenderTarget {
  GLuint framebuffer = 0;
  GLuint texture = 0;
  int width = 0;
  int height = 0;
};
RenderTarget makeRenderTarget(int width, int height);
void deleteRenderTarget(RenderTarget& target);

// glReadPixels of the bound framebuffer: rows bottom (GL row 0) first.
std::vector<uint8_t> readPixels(int x, int y, int width, int height);

}  // namespace testgl
