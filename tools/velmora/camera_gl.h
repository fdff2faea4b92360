#pragma once

// What an app's GL view and camera give it, for frames and demo: a headless OpenGL ES 2.0 context
// of the tool's own, current on the thread that made it, camera frames as external OES textures
// (through an EGL image, as a SurfaceTexture hands them over) and an output framebuffer. The
// context is made on the process's default EGL display, which it brings up if need be and leaves
// up (the command's EglDisplayHold ends it): the engine's photo calls share that display.

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

#include <cstdint>

namespace velmora::tool {

class CameraGl {
 public:
  // Throws ToolError (ExitCode::kEngine) naming the EGL step that failed.
  CameraGl();
  ~CameraGl();
  CameraGl(const CameraGl&) = delete;
  CameraGl& operator=(const CameraGl&) = delete;

  // Uploads one frame (RGBA rows, the first at texture row 0) and returns its OES texture. The
  // texture stays while the size does; a new size makes new ones.
  GLuint uploadFrame(int width, int height, const std::uint8_t* rgba);
  // An output framebuffer of this size (the same one while the size stays), the viewport set to it
  // as a view's onSurfaceChanged does.
  GLuint outputTarget(int width, int height);
  // The output framebuffer's pixels, GL row 0 first, width * height * 4 bytes.
  void readOutput(std::uint8_t* rgba) const;
  // Until the GL work queued so far is done.
  static void finish();

 private:
  void deleteFrame();
  void deleteOutput();
  void destroy();

  EGLDisplay display_ = EGL_NO_DISPLAY;
  EGLSurface surface_ = EGL_NO_SURFACE;
  EGLContext context_ = EGL_NO_CONTEXT;
  PFNEGLCREATEIMAGEKHRPROC createImage_ = nullptr;
  PFNEGLDESTROYIMAGEKHRPROC destroyImage_ = nullptr;
  PFNGLEGLIMAGETARGETTEXTURE2DOESPROC imageTargetTexture_ = nullptr;
  struct Frame {
    int width = 0;
    int height = 0;
    GLuint backing = 0;
    GLuint oes = 0;
    EGLImageKHR image = EGL_NO_IMAGE_KHR;
  } frame_;
  struct Output {
    int width = 0;
    int height = 0;
    GLuint framebuffer = 0;
    GLuint texture = 0;
  } output_;
};

}  // namespace velmora::tool
