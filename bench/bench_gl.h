#pragma once

// The benchmark's own GL: a headless context, the input textures (2D and external OES), the
// output framebuffer, the reference copy pass, and counts of the GL objects the process makes.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>
#include <vector>

namespace bench {

// GL objects made so far by anything in the process (textures, framebuffers, renderbuffers,
// buffers, shaders, programs).
long glObjectsMade();

// A headless ES 2.0 context on a small pbuffer, current on the calling thread.
class Context {
 public:
  Context();
  ~Context();
  Context(const Context&) = delete;
  Context& operator=(const Context&) = delete;
  bool ok() const { return context_ != EGL_NO_CONTEXT; }

 private:
  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
};

// The camera frame of one size: a 2D texture and an external OES texture of the same pixels,
// and the framebuffer the engine draws into.
struct FrameTextures {
  GLuint texture2d = 0;
  GLuint oes = 0;
  GLuint outputTexture = 0;
  GLuint outputFramebuffer = 0;
  EGLImageKHR image = EGL_NO_IMAGE_KHR;
  int width = 0;
  int height = 0;
};

// rgba: width * height * 4 bytes, row 0 = texture row 0.
bool makeFrameTextures(int width, int height, const std::vector<uint8_t>& rgba, FrameTextures& out);
void deleteFrameTextures(FrameTextures& textures);

// One full-frame copy of a 2D texture into a framebuffer: the unit the frame times are given in.
class CopyPass {
 public:
  CopyPass();
  ~CopyPass();
  CopyPass(const CopyPass&) = delete;
  CopyPass& operator=(const CopyPass&) = delete;
  void draw(GLuint texture, GLuint framebuffer, int width, int height) const;

 private:
  GLuint program_ = 0;
  GLint position_ = -1;
  GLint texCoord_ = -1;
  GLint sampler_ = -1;
};

}  // namespace bench
