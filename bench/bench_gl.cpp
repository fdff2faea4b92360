/*
 * Counts GL objects by defining the GL creation functions itself: each wrapper calls the real
 * function of the same name, then adds the nonzero names it got to one shared counter. It also
 * makes and deletes the textures and render target of one frame size, and draws the full-frame
 * copy that serves as the unit of time. All of the GL work needs a current context, the copy
 * pass's constructor and destructor included.
 */
#include "bench_gl.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdio>

namespace bench {

namespace {

// Atomic, so that calls from several threads are counted without loss.
std::atomic<long> objectsMade{0};

template <typename Fn>
Fn next(const char* name) {
  // RTLD_NEXT searches the libraries loaded after this program, so it finds the GL library's
  // function. A plain lookup could return the wrapper, which would then call itself forever.
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Runs after the real call has filled the names; a zero name means no object was made.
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

// Strip order: bottom left, bottom right, top left, top right. Each texture coordinate is
// (position + 1) / 2, so the copy is neither flipped nor scaled.
constexpr float kQuadPositions[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
constexpr float kQuadTexCoords[8] = {0, 0, 1, 0, 0, 1, 1, 1};

}  // namespace

long glObjectsMade() { return objectsMade.load(); }

// Every GL object the engine (linked into this program) or the benchmark makes passes here first.
extern "C" {

void glGenTextures(GLsizei n, GLuint* names) {
  // The static is set on the first call only, so later calls skip the symbol lookup.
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

bool makeFrameTextures(int width, int height, const std::vector<uint8_t>& rgba, FrameTextures& out) {
  out.frame = velmora::appgl::makeOesTexture(width, height, rgba.data());
  out.output = velmora::appgl::makeRenderTarget(width, height);
  // glGetError also reports an error left pending by earlier calls, so this can fail because of GL
  // work done before it.
  return out.frame.texture != 0 && out.output.framebuffer != 0 && glGetError() == GL_NO_ERROR;
}

void deleteFrameTextures(FrameTextures& textures) {
  velmora::appgl::deleteRenderTarget(textures.output);
  velmora::appgl::deleteOesTexture(textures.frame);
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
  // The shaders are still attached, so GL only marks them here and frees them together with the
  // program.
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
  // The pointer is to client memory, which GL reads at the draw call. That holds only while no
  // buffer is bound to GL_ARRAY_BUFFER; with one bound, the pointer would be taken as an offset
  // into it.
  glVertexAttribPointer(static_cast<GLuint>(position_), 2, GL_FLOAT, GL_FALSE, 0, kQuadPositions);
  glEnableVertexAttribArray(static_cast<GLuint>(position_));
  glVertexAttribPointer(static_cast<GLuint>(texCoord_), 2, GL_FLOAT, GL_FALSE, 0, kQuadTexCoords);
  glEnableVertexAttribArray(static_cast<GLuint>(texCoord_));
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  // Attribute arrays are context state: left enabled, they would carry over into the next draw by
  // other code.
  glDisableVertexAttribArray(static_cast<GLuint>(position_));
  glDisableVertexAttribArray(static_cast<GLuint>(texCoord_));
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

}  // namespace bench
