#include "gl_context.h"

#include <cstdio>

#include "host/egl_platform.h"

namespace testgl {

namespace {

// Extension entry points, looked up once per process; Mesa hands out the same pointers per display.
PFNEGLCREATEIMAGEKHRPROC createImage() {
  static auto fn = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
  return fn;
}

PFNEGLDESTROYIMAGEKHRPROC destroyImage() {
  static auto fn = reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
  return fn;
}

PFNGLEGLIMAGETARGETTEXTURE2DOESPROC imageTargetTexture() {
  static auto fn = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
      eglGetProcAddress("glEGLImageTargetTexture2DOES"));
  return fn;
}

void setSampling(GLenum target) {
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

GlContext::GlContext(int width, int height) {
  // As the engine's libraries do when they load; a test may make its context before loading one.
  velmora::platform::chooseHeadlessEglPlatform();
  display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display_ == EGL_NO_DISPLAY) {
    std::fprintf(stderr, "GlContext: no EGL display\n");
    return;
  }
  if (!eglInitialize(display_, nullptr, nullptr)) {
    std::fprintf(stderr, "GlContext: eglInitialize failed 0x%x\n", eglGetError());
    display_ = EGL_NO_DISPLAY;
    return;
  }
  const EGLint configAttribs[] = {EGL_SURFACE_TYPE,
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
  EGLConfig config = nullptr;
  EGLint count = 0;
  if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1) {
    std::fprintf(stderr, "GlContext: no pbuffer ES2 config\n");
    return;
  }
  const EGLint surfaceAttribs[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  surface_ = eglCreatePbufferSurface(display_, config, surfaceAttribs);
  if (surface_ == EGL_NO_SURFACE) {
    std::fprintf(stderr, "GlContext: eglCreatePbufferSurface failed 0x%x\n", eglGetError());
    return;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
  if (context_ == EGL_NO_CONTEXT) {
    std::fprintf(stderr, "GlContext: eglCreateContext failed 0x%x\n", eglGetError());
    return;
  }
  makeCurrent();
}

GlContext::~GlContext() {
  if (display_ == EGL_NO_DISPLAY) return;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  // The display stays initialized: the library under test may hold it too, and EGL
  // counts no references. eglReleaseThread frees this thread's state.
  eglReleaseThread();
}

void GlContext::makeCurrent() {
  if (!eglMakeCurrent(display_, surface_, surface_, context_)) {
    std::fprintf(stderr, "GlContext: eglMakeCurrent failed 0x%x\n", eglGetError());
  }
}

void GlTest::SetUp() {
  gl = new GlContext();
  ASSERT_TRUE(gl->ok()) << "no headless GL ES 2.0 context";
}

void GlTest::TearDown() {
  delete gl;
  gl = nullptr;
}

GLuint makeTexture2D(int width, int height, const uint8_t* rgba) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  setSampling(GL_TEXTURE_2D);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

OesTexture makeOesTexture(int width, int height, const uint8_t* rgba) {
  OesTexture out;
  if (!createImage() || !imageTargetTexture()) {
    std::fprintf(stderr, "makeOesTexture: EGL image extensions missing\n");
    return out;
  }
  out.backing = makeTexture2D(width, height, rgba);
  const EGLint imageAttribs[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_IMAGE_PRESERVED_KHR, EGL_TRUE, EGL_NONE};
  out.image =
      createImage()(eglGetCurrentDisplay(), eglGetCurrentContext(), EGL_GL_TEXTURE_2D_KHR,
                    reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(out.backing)), imageAttribs);
  if (out.image == EGL_NO_IMAGE_KHR) {
    std::fprintf(stderr, "makeOesTexture: eglCreateImageKHR failed 0x%x\n", eglGetError());
    glDeleteTextures(1, &out.backing);
    out.backing = 0;
    return out;
  }
  glGenTextures(1, &out.texture);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, out.texture);
  setSampling(GL_TEXTURE_EXTERNAL_OES);
  imageTargetTexture()(GL_TEXTURE_EXTERNAL_OES, static_cast<GLeglImageOES>(out.image));
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
  return out;
}

void deleteOesTexture(OesTexture& texture) {
  if (texture.texture) glDeleteTextures(1, &texture.texture);
  if (texture.image != EGL_NO_IMAGE_KHR && destroyImage())
    destroyImage()(eglGetCurrentDisplay(), texture.image);
  if (texture.backing) glDeleteTextures(1, &texture.backing);
  texture = OesTexture{};
}

RenderTarget makeRenderTarget(int width, int height) {
  RenderTarget out;
  out.width = width;
  out.height = height;
  glGenTextures(1, &out.texture);
  glBindTexture(GL_TEXTURE_2D, out.texture);
  setSampling(GL_TEXTURE_2D);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  // Leave the caller's framebuffer bound: tests check what code under test binds.
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &out.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out.texture, 0);
  if (glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
    std::fprintf(stderr, "makeRenderTarget: framebuffer incomplete\n");
  }
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return out;
}

void deleteRenderTarget(RenderTarget& target) {
  if (target.framebuffer) glDeleteFramebuffers(1, &target.framebuffer);
  if (target.texture) glDeleteTextures(1, &target.texture);
  target = RenderTarget{};
}

std::vector<uint8_t> readPixels(int x, int y, int width, int height) {
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

}  // namespace testgl
