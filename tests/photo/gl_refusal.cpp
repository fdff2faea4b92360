/*
 * Stands in front of two GL calls: an oversized request for empty storage is counted and dropped,
 * and the flag it leaves makes the next glGetError report the failure.
 */
#include "gl_refusal.h"

#include <GLES2/gl2.h>
#include <dlfcn.h>

namespace {

GlRefusal refusal;
std::atomic<bool> outOfMemory{false};

template <typename Fn>
Fn next(const char* name) {
  // RTLD_NEXT looks past this definition; a plain lookup could find the wrapper itself and
  // recurse.
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

GlRefusal& glRefusal() { return refusal; }

extern "C" {

void glTexImage2D(GLenum target, GLint level, GLint internalFormat, GLsizei width, GLsizei height,
                  GLint border, GLenum format, GLenum type, const void* pixels) {
  static auto real = next<decltype(&glTexImage2D)>("glTexImage2D");
  const long limit = refusal.refuseAbove.load();
  if (pixels == nullptr && limit >= 0 && static_cast<long>(width) * height > limit) {
    ++refusal.refusals;
    outOfMemory = true;
    return;
  }
  real(target, level, internalFormat, width, height, border, format, type, pixels);
}

GLenum glGetError() {
  static auto real = next<decltype(&glGetError)>("glGetError");
  // The exchange reports a refusal once and leaves the driver's own errors queued for later calls.
  if (outOfMemory.exchange(false)) return GL_OUT_OF_MEMORY;
  return real();
}

}  // extern "C"
