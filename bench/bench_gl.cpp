#include "bench_gl.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace bench {

namespace {

std::atomic<long> objectsMade{0};

template <typename Fn>
Fn next(const char* name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

void countNames(GLsizei n, const GLuint* names) {
  for (GLsizei i = 0; i < n; ++i) objectsMade += names[i] != 0 ? 1 : 0;
}

GLuint compile(GLenum type, const char* source) {
  const GLuint shader = glCreateShader(type);
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint ok = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
  if (!ok) std::fprintf(stderr, "bench: copy shader did not compile\n");
  return shader;
}

constexpr float kQuadPositions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
constexpr float kQuadTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

}  // namespace

long glObjectsMade() { return objectsMade.load(); }

// Every GL object the engine (linked into this program) or the benchmark makes passes here first.
extern "C" {

void glGenTextures(GLsizei n, GLuint* names) {
  static auto real = next<decltype(&glGenTextures)>("glGenTextures");
  real(n, names);
  countNames(n, names);
}

void glGenFramebuffers(GLsizei n, GLuint* names) {
  static auto real = next<decltype(&glGenFramebuffers)>("glGenFramebuffers");
  real(n, names);
  countNames(n, names);
}

void glGenRenderbuffers(GLsizei n, GLuint* names) {
  static auto real = next<decltype(&glGenRenderbuffers)>("glGenRenderbuffers");
  real(n, names);
  countNames(n, names);
}

void glGenBuffers(GLsizei n, GLuint* names) {
  static auto real = next<decltype(&glGenBuffers)>("glGenBuffers");
  real(n, names);
  countNames(n, names);
}

GLuint glCreateShader(GLenum type) {
  static auto real = next<decltype(&glCreateShader)>("glCreateShader");
  const GLuint name = real(type);
  objectsMade += name != 0 ? 1 : 0;
  return name;
}

GLuint glCreateProgram() {
  static auto real = next<decltype(&glCreateProgram)>("glCreateProgram");
  const GLuint name = real();
  objectsMade += name != 0 ? 1 : 0;
  return name;
}

}  // extern "C"

Context::Context() {
  display_ = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  if (display_ == EGL_NO_DISPLAY || !eglInitialize(display_, nullptr, nullptr)) {
    std::fprintf(stderr, "bench: no EGL display\n");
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
  if (!eglChooseConfig(display_, configAttribs, &config, 1, &count) || count < 1) return;
  const EGLint surfaceAttribs[] = {EGL_WIDTH, 16, EGL_HEIGHT, 16, EGL_NONE};
  surface_ = eglCreatePbufferSurface(display_, config, surfaceAttribs);
  eglBindAPI(EGL_OPENGL_ES_API);
  const EGLint contextAttribs[] = {EGL_CONTEXT_CLIENT_VERSION, 2, EGL_NONE};
  context_ = eglCreateContext(display_, config, EGL_NO_CONTEXT, contextAttribs);
  if (context_ != EGL_NO_CONTEXT && !eglMakeCurrent(display_, surface_, surface_, context_)) {
    eglDestroyContext(display_, context_);
    context_ = EGL_NO_CONTEXT;
  }
}

Context::~Context() {
  if (display_ == EGL_NO_DISPLAY) return;
  eglMakeCurrent(display_, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
  if (context_ != EGL_NO_CONTEXT) eglDestroyContext(display_, context_);
  if (surface_ != EGL_NO_SURFACE) eglDestroySurface(display_, surface_);
  eglReleaseThread();
}

bool makeFrameTextures(int width, int height, const std::vector<uint8_t>& rgba, FrameTextures& out) {
  out.width = width;
  out.height = height;
  auto sampling = [](GLenum target) {
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  };
  glGenTextures(1, &out.texture2d);
  glBindTexture(GL_TEXTURE_2D, out.texture2d);
  sampling(GL_TEXTURE_2D);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());

  // The camera's external texture: an EGL image of the same pixels, as a SurfaceTexture hands it.
  const auto createImage = reinterpret_cast<PFNEGLCREATEIMAGEKHRPROC>(eglGetProcAddress("eglCreateImageKHR"));
  const auto targetTexture = reinterpret_cast<PFNGLEGLIMAGETARGETTEXTURE2DOESPROC>(
      eglGetProcAddress("glEGLImageTargetTexture2DOES"));
  if (createImage == nullptr || targetTexture == nullptr) return false;
  out.image = createImage(eglGetCurrentDisplay(), eglGetCurrentContext(), EGL_GL_TEXTURE_2D_KHR,
                          reinterpret_cast<EGLClientBuffer>(static_cast<uintptr_t>(out.texture2d)), nullptr);
  if (out.image == EGL_NO_IMAGE_KHR) return false;
  glGenTextures(1, &out.oes);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, out.oes);
  sampling(GL_TEXTURE_EXTERNAL_OES);
  targetTexture(GL_TEXTURE_EXTERNAL_OES, out.image);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);

  glGenTextures(1, &out.outputTexture);
  glBindTexture(GL_TEXTURE_2D, out.outputTexture);
  sampling(GL_TEXTURE_2D);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glBindTexture(GL_TEXTURE_2D, 0);
  glGenFramebuffers(1, &out.outputFramebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, out.outputFramebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, out.outputTexture, 0);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete && glGetError() == GL_NO_ERROR;
}

void deleteFrameTextures(FrameTextures& textures) {
  glDeleteFramebuffers(1, &textures.outputFramebuffer);
  glDeleteTextures(1, &textures.outputTexture);
  glDeleteTextures(1, &textures.oes);
  if (textures.image != EGL_NO_IMAGE_KHR) {
    const auto destroyImage =
        reinterpret_cast<PFNEGLDESTROYIMAGEKHRPROC>(eglGetProcAddress("eglDestroyImageKHR"));
    destroyImage(eglGetCurrentDisplay(), textures.image);
  }
  glDeleteTextures(1, &textures.texture2d);
  textures = FrameTextures{};
}

CopyPass::CopyPass() {
  const char* vs =
      "attribute vec4 position;\nattribute vec4 inputTextureCoordinate;\nvarying vec2 tc;\n"
      "void main() { gl_Position = position; tc = inputTextureCoordinate.xy; }\n";
  const char* fs =
      "precision mediump float;\nuniform sampler2D inputImageTexture;\nvarying vec2 tc;\n"
      "void main() { gl_FragColor = texture2D(inputImageTexture, tc); }\n";
  const GLuint v = compile(GL_VERTEX_SHADER, vs);
  const GLuint f = compile(GL_FRAGMENT_SHADER, fs);
  program_ = glCreateProgram();
  glAttachShader(program_, v);
  glAttachShader(program_, f);
  glLinkProgram(program_);
  glDeleteShader(v);
  glDeleteShader(f);
  position_ = glGetAttribLocation(program_, "position");
  texCoord_ = glGetAttribLocation(program_, "inputTextureCoordinate");
  sampler_ = glGetUniformLocation(program_, "inputImageTexture");
}

CopyPass::~CopyPass() { glDeleteProgram(program_); }

void CopyPass::draw(GLuint texture, GLuint framebuffer, int width, int height) const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glViewport(0, 0, width, height);
  glUseProgram(program_);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(sampler_, 0);
  glVertexAttribPointer(static_cast<GLuint>(position_), 2, GL_FLOAT, GL_FALSE, 0, kQuadPositions);
  glEnableVertexAttribArray(static_cast<GLuint>(position_));
  glVertexAttribPointer(static_cast<GLuint>(texCoord_), 2, GL_FLOAT, GL_FALSE, 0, kQuadTexCoords);
  glEnableVertexAttribArray(static_cast<GLuint>(texCoord_));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  glDisableVertexAttribArray(static_cast<GLuint>(position_));
  glDisableVertexAttribArray(static_cast<GLuint>(texCoord_));
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace bench
