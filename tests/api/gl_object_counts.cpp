/*
 * Counts the EGL and GL objects a test program makes and frees by standing in front of the system
 * functions. Each function has the name and signature of the real one, finds that one through
 * next, passes the call on and updates the shared counts. Tests reach the same counts through
 * glObjectCounts; made minus freed over a stretch of code tells what it left alive.
 */
#include "gl_object_counts.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>
#include <dlfcn.h>

namespace {

// Totals for the whole process that nothing here resets, so a test compares them with values taken
// beforehand.
ObjectCounts counts;

template <typename Fn>
Fn next(const char* name) {
  // RTLD_NEXT searches behind the object this code is in; a plain lookup could find the function
  // here again and recurse without end.
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Name 0 is no object and GL ignores its deletion, so {5, 0, 7} counts as 2.
long countNames(GLsizei n, const GLuint* names) {
  long live = 0;
  for (GLsizei i = 0; i < n; ++i) live += names[i] != 0 ? 1 : 0;
  return live;
}

}  // namespace

extern "C" {

EGLContext eglCreateContext(EGLDisplay display, EGLConfig config, EGLContext share,
                            const EGLint* attributes) {
  // Static, so the lookup runs at the first call and its result is kept.
  static auto real = next<decltype(&eglCreateContext)>("eglCreateContext");
  EGLContext context = real(display, config, share, attributes);
  if (context != EGL_NO_CONTEXT) ++counts.contextsMade;
  return context;
}

EGLBoolean eglDestroyContext(EGLDisplay display, EGLContext context) {
  static auto real = next<decltype(&eglDestroyContext)>("eglDestroyContext");
  EGLBoolean done = real(display, context);
  if (done) ++counts.contextsFreed;
  return done;
}

EGLSurface eglCreatePbufferSurface(EGLDisplay display, EGLConfig config, const EGLint* attributes) {
  static auto real = next<decltype(&eglCreatePbufferSurface)>("eglCreatePbufferSurface");
  EGLSurface surface = real(display, config, attributes);
  if (surface != EGL_NO_SURFACE) ++counts.surfacesMade;
  return surface;
}

EGLBoolean eglDestroySurface(EGLDisplay display, EGLSurface surface) {
  static auto real = next<decltype(&eglDestroySurface)>("eglDestroySurface");
  EGLBoolean done = real(display, surface);
  if (done) ++counts.surfacesFreed;
  return done;
}

EGLBoolean eglTerminate(EGLDisplay display) {
  static auto real = next<decltype(&eglTerminate)>("eglTerminate");
  // Counts the call itself, whether or not it succeeds.
  ++counts.terminations;
  return real(display);
}

void glGenTextures(GLsizei n, GLuint* names) {
  static auto real = next<decltype(&glGenTextures)>("glGenTextures");
  real(n, names);
  // Counted after the real call, which fills in the names.
  counts.texturesMade += countNames(n, names);
}

void glDeleteTextures(GLsizei n, const GLuint* names) {
  static auto real = next<decltype(&glDeleteTextures)>("glDeleteTextures");
  // Counts the names handed in, not what GL did with them: GL silently skips a name already
  // deleted, but it counts again here.
  counts.texturesFreed += countNames(n, names);
  real(n, names);
}

void glGenFramebuffers(GLsizei n, GLuint* names) {
  static auto real = next<decltype(&glGenFramebuffers)>("glGenFramebuffers");
  real(n, names);
  counts.framebuffersMade += countNames(n, names);
}

void glDeleteFramebuffers(GLsizei n, const GLuint* names) {
  static auto real = next<decltype(&glDeleteFramebuffers)>("glDeleteFramebuffers");
  counts.framebuffersFreed += countNames(n, names);
  real(n, names);
}

GLuint glCreateProgram() {
  static auto real = next<decltype(&glCreateProgram)>("glCreateProgram");
  GLuint program = real();
  if (program != 0) ++counts.programsMade;
  return program;
}

void glDeleteProgram(GLuint program) {
  static auto real = next<decltype(&glDeleteProgram)>("glDeleteProgram");
  if (program != 0) ++counts.programsFreed;
  real(program);
}

}  // extern "C"

ObjectCounts& glObjectCounts() { return counts; }
