#include "camera_gl.h"

#include <cstdio>
#include <string>

#include "tool_error.h"

namespace velmora::tool {

namespace {

const EGLint kConfigAttributes[] = {EGL_SURFACE_TYPE,
                                    EGL_PBUFFER_BIT,
                                    EGL_RENDERABLE_TYPE,
                                    EGL_OPENGL_ES2_BIT,
                                    EGL_RED_SIZE,
                                    8,
                                    EGL_GREEN_SIZE,
                                    8,
                                    EGL_BLUE_SIZE,
                                    8,
                                    EGL_ALPHA_SIZE,
                                    8,
                                    EGL_NONE};
// The app draws into framebuffers of its own; the window surface only has to exist.
const EGLint kSurfaceAttributes[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
const EGLint kContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
const EGLint kImageAttributes[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_IMAGE_PRESERVED_KHR, EGL_TRUE, EGL_NONE};

ToolError eglFailure(const char* step) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
  return ToolError(ExitCode::kEngine, std::string("no OpenGL ES 2.0 context for the camera frames: ") + step +
                                          " failed (EGL error " + code +
                                          "; needs Mesa's EGL and GLES: apt-get install libegl-mesa0 "
                                          "libgl1-mesa-dri)");
}

void setLinear(GLenum target) {
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

CameraGl::CameraGl() {
  // The engine's library has chosen the headless EGL platform when no display is configured.
  // Initialising a display that is up already changes nothing.
  display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display_ == EGL_NO_DISPLAY || eglInitialize(display_, nullptr, nullptr) != EGL_TRUE) {
    display_ = EGL_NO_DISPLAY;
    throw eglFailure("eglInitialize");
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (eglChooseConfig(display_, kConfigAttributes, &config, 1, &count) != EGL_TRUE || count < 1) {
    const ToolError error = eglFailure("eglChooseConfig");
    destroy();
    throw error;
  }
  surface_ = eglCreatePbufferSurface(display_, config, kSurfaceAttributes);
  context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, kContextAttributes);
  if (surface_ == EGL_NO_SURFACE || context_ == EGL_NO_CONTEXT ||
      eglMakeCurrent(display_, surface_, surface_, context_) != EGL_TRUE) {
    const ToolError error = eglFailure("making the pbuffer context current");
    destroy();
    throw error;
  }
  createImage_ = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
  destroyImage_ = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
  imageTargetTexture_ = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
      eglGetProcAddress("glEGLImageTargetTexture2DOES"));
  if (createImage_ == nullptr || destroyImage_ == nullptr || imageTargetTexture_ == nullptr) {
    destroy();
    throw ToolError(
        ExitCode::kEngine,
        "this EGL has no EGL images (EGL_KHR_image_base, GL_OES_EGL_image_external) for camera frames");
  }
}

CameraGl::~CameraGl() { destroy(); }

void CameraGl::destroy() {
  if (display_ == EGL_NO_DISPLAY) return;
  if (context_ != EGL_NO_CONTEXT && eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE) {
    deleteFrame();
    deleteOutput();
  }
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  // The default display is the process's, shared with the engine's photo calls: left up for the
  // command's EglDisplayHold to end.
  eglReleaseThread();
  display_ = EGL_NO_DISPLAY;
  surface_ = EGL_NO_SURFACE;
  context_ = EGL_NO_CONTEXT;
}

void CameraGl::deleteFrame() {
  if (frame_.image != EGL_NO_IMAGE_KHR) destroyImage_(display_, frame_.image);
  if (frame_.oes != 0) glDeleteTextures(1, &frame_.oes);
  if (frame_.backing != 0) glDeleteTextures(1, &frame_.backing);
  frame_ = Frame();
}

void CameraGl::deleteOutput() {
  if (output_.framebuffer != 0) glDeleteFramebuffers(1, &output_.framebuffer);
  if (output_.texture != 0) glDeleteTextures(1, &output_.texture);
  output_ = Output();
}

GLuint CameraGl::uploadFrame(int width, int height, const std::uint8_t* rgba) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (frame_.backing != 0 && frame_.width == width && frame_.height == height) {
    // Into the storage the EGL image shares with the OES texture.
    glBindTexture(GL_TEXTURE_2D, frame_.backing);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    return frame_.oes;
  }
  deleteFrame();
  while (glGetError() != GL_NO_ERROR) {
  }
  frame_.width = width;
  frame_.height = height;
  glGenTextures(1, &frame_.backing);
  glBindTexture(GL_TEXTURE_2D, frame_.backing);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  setLinear(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  frame_.image = createImage_(display_, context_, EGL_GL_TEXTURE_2D_KHR,
                              reinterpret_cast<EGLClientBuffer>(static_cast<std::uintptr_t>(frame_.backing)),
                              kImageAttributes);
  if (frame_.image == EGL_NO_IMAGE_KHR) {
    const ToolError error = eglFailure("eglCreateImageKHR");
    deleteFrame();
    throw error;
  }
  glGenTextures(1, &frame_.oes);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, frame_.oes);
  imageTargetTexture_(GL_TEXTURE_EXTERNAL_OES, frame_.image);
  setLinear(GL_TEXTURE_EXTERNAL_OES);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
  if (glGetError() != GL_NO_ERROR) {
    deleteFrame();
    throw ToolError(ExitCode::kEngine,
                    "binding a camera frame's EGL image to an external OES texture failed");
  }
  return frame_.oes;
}

GLuint CameraGl::outputTarget(int width, int height) {
  glViewport(0, 0, width, height);
  if (output_.framebuffer != 0 && output_.width == width && output_.height == height)
    return output_.framebuffer;
  deleteOutput();
  output_.width = width;
  output_.height = height;
  glGenTextures(1, &output_.texture);
  glBindTexture(GL_TEXTURE_2D, output_.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  setLinear(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &output_.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, output_.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, output_.texture, 0);
  const GLenum complete = glCheckFramebufferStatus(GL_FRAMEBUFFER);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  if (complete != GL_FRAMEBUFFER_COMPLETE) {
    deleteOutput();
    throw ToolError(ExitCode::kEngine, "no output framebuffer of " + std::to_string(width) + " x " +
                                           std::to_string(height) + " for the camera frames");
  }
  return output_.framebuffer;
}

void CameraGl::readOutput(std::uint8_t* rgba) const {
  glBindFramebuffer(GL_FRAMEBUFFER, output_.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, output_.width, output_.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void CameraGl::finish() { glFinish(); }

}  // namespace velmora::tool
