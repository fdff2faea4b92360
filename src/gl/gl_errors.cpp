/*
 * Collects pending GL errors into a small fixed list and tells whether a program awaits deletion.
 */
#include "gl/gl_errors.h"

namespace velmora::gl {

bool GlErrors::has(GLenum code) const {
  for (int i = 0; i < count; ++i) {
    if (codes[i] == code) return true;
  }
  return false;
}

GlErrors takeGlErrors() {
  GlErrors errors;
  // Once the list is full, further errors stay pending in GL.
  while (errors.count < GlErrors::kMaxErrors) {
    const GLenum code = glGetError();
    if (code == GL_NO_ERROR) break;
    errors.codes[errors.count++] = code;
  }
  return errors;
}

bool programFlaggedForDeletion(GLuint program) {
  // Asking glGetProgramiv about a name that is no program would itself raise an error.
  if (program == 0 || glIsProgram(program) != GL_TRUE) return false;
  GLint flagged = GL_FALSE;
  glGetProgramiv(program, GL_DELETE_STATUS, &flagged);
  return flagged == GL_TRUE;
}

}  // namespace velmora::gl
