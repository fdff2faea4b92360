/*
 * Sets up an OpenGL ES 2.0 context that needs no window, and makes the textures and framebuffers
 * used with it. A HeadlessContext has to be current first, because the free functions work on
 * whatever display and context the calling thread has. For a camera frame the pixels go into a 2D
 * texture, an EGL image wraps that texture, and an external texture is bound to the image. Results
 * are plain structs of GL names that the caller owns and passes to the matching delete function
 * while the context is still current.
 */
#include "app_gl.h"

#include <cstdio>

namespace velmora::appgl {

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
const EGLint kContextAttributes[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
const EGLint kImageAttributes[] = {EGL_GL_TEXTURE_LEVEL_KHR, 0, EGL_IMAGE_PRESERVED_KHR, EGL_TRUE, EGL_NONE};

// Looked up once per process; Mesa hands out the same pointers for every display.
PFNEGLCREATEIMAGEKHRPROC createImage() {
  // A null result is kept as well, and hasEglImages() then reports no support for the rest of the
  // process.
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

// Works on the texture bound to the target. ES 2.0 samples a texture whose sides are not powers of
// two only with edge clamping and no mipmaps, and external textures have the same limits, so the
// default filter and wrap modes would not do.
void setLinear(GLenum target) {
  glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

}  // namespace

HeadlessContext::HeadlessContext(int width, int height) {
  display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display_ == EGL_NO_DISPLAY || eglInitialize(display_, nullptr, nullptr) != EGL_TRUE) {
    fail("eglInitialize");
    // With display_ reset, the destructor returns at once.
    display_ = EGL_NO_DISPLAY;
    return;
  }
  EGLConfig config = nullptr;
  EGLint count = 0;
  // Finding no matching config is not an EGL error, so the count is tested too; the failure text
  // then carries 0x3000, EGL_SUCCESS.
  if (eglChooseConfig(display_, kConfigAttributes, &config, 1, &count) != EGL_TRUE || count < 1) {
    fail("eglChooseConfig");
    return;
  }
  const EGLint surfaceAttributes[] = {EGL_WIDTH, width, EGL_HEIGHT, height, EGL_NONE};
  surface_ = eglCreatePbufferSurface(display_, config, surfaceAttributes);
  if (surface_ == EGL_NO_SURFACE) {
    fail("eglCreatePbufferSurface");
    return;
  }
  eglBindAPI(EGL_OPENGL_ES_API);
  context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, kContextAttributes);
  if (context_ == EGL_NO_CONTEXT) {
    fail("eglCreateContext");
    return;
  }
  if (!makeCurrent()) {
    // The error code is read before eglDestroyContext, since the next EGL call replaces it.
    // Clearing context_ afterwards is what makes ok() false.
    fail("eglMakeCurrent");
    eglDestroyContext(display_, context_);
    context_ = EGL_NO_CONTEXT;
  }
}

HeadlessContext::~HeadlessContext() {
  if (display_ == EGL_NO_DISPLAY) return;
  // A context that is still current is only marked for deletion, so it is released before it is
  // destroyed.
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  // Frees this thread's EGL state; the display stays up (see the header).
  eglReleaseThread();
}

bool HeadlessContext::makeCurrent() {
  return eglMakeCurrent(display_, surface_, surface_, context_) == EGL_TRUE;
}

// Must run right after the failing EGL call. An error 0x3005 in eglChooseConfig becomes
// "eglChooseConfig failed (EGL error 0x3005)".
void HeadlessContext::fail(const char* step) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%04x", static_cast<unsigned>(eglGetError()));
  failure_ = std::string(step) + " failed (EGL error " + code + ")";
}

bool hasEglImages() {
  return createImage() != nullptr && destroyImage() != nullptr && imageTargetTexture() != nullptr;
}

GLuint makeTexture2D(int width, int height, const std::uint8_t* rgba) {
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  setLinear(GL_TEXTURE_2D);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  // The caller's 2D binding on the active texture unit is not restored; it ends up as 0.
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

OesTexture makeOesTexture(int width, int height, const std::uint8_t* rgba) {
  OesTexture out;
  if (!hasEglImages()) return out;
  out.backing = makeTexture2D(width, height, rgba);
  // The backing texture needs its storage before this call, as the image is made from its level 0.
  // The preserved attribute keeps the uploaded pixels, which EGL may otherwise discard.
  out.image = createImage()(eglGetCurrentDisplay(), eglGetCurrentContext(), EGL_GL_TEXTURE_2D_KHR,
                            reinterpret_cast<EGLClientBuffer>(static_cast<std::uintptr_t>(out.backing)),
                            kImageAttributes);
  if (out.image == EGL_NO_IMAGE_KHR) {
    glDeleteTextures(1, &out.backing);
    return OesTexture{};
  }
  glGenTextures(1, &out.texture);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, out.texture);
  setLinear(GL_TEXTURE_EXTERNAL_OES);
  imageTargetTexture()(GL_TEXTURE_EXTERNAL_OES, static_cast<GLeglImageOES>(out.image));
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
  return out;
}

void deleteOesTexture(OesTexture& texture) {
  if (texture.texture != 0) glDeleteTextures(1, &texture.texture);
  if (texture.image != EGL_NO_IMAGE_KHR && destroyImage() != nullptr)
    destroyImage()(eglGetCurrentDisplay(), texture.image);
  if (texture.backing != 0) glDeleteTextures(1, &texture.backing);
  // Zeroing the names makes a second call on the same struct do nothing.
  texture = OesTexture{};
}

RenderTarget makeRenderTarget(int width, int height) {
  RenderTarget out;
  out.width = width;
  out.height = height;
  out.texture = makeTexture2D(width, height, nullptr);
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glGenFramebuffers(1, &out.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out.texture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  // Runs after the caller's framebuffer is bound again: deleting a bound framebuffer would reset
  // the binding to 0.
  if (!complete) deleteRenderTarget(out);
  return out;
}

void deleteRenderTarget(RenderTarget& target) {
  if (target.framebuffer != 0) glDeleteFramebuffers(1, &target.framebuffer);
  if (target.texture != 0) glDeleteTextures(1, &target.texture);
  target = RenderTarget{};
}

}  // namespace velmora::appgl
