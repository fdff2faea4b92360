#pragma once

#include <GLES2/gl2.h>

namespace velmora::gl {

// The GL errors pending on the current context, oldest first. Reading them clears them.
struct GlErrors {
  // A lost context may report an error on every call; no more than this many are read.
  static constexpr int kMaxErrors = 8;

  GLenum codes[kMaxErrors] = {};
  int count = 0;

  bool any() const { return count > 0; }
  bool has(GLenum code) const;
};

// Reads and clears what glGetError reports on the current context (nothing without one).
GlErrors takeGlErrors();

// Whether program names a program object that glDeleteProgram has flagged and that lives on only
// because it is current.
bool programFlaggedForDeletion(GLuint program);

}  // namespace velmora::gl
