/*
 * Compiles shaders, links them into programs with fixed attribute locations, and creates or
 * refills RGBA textures. createProgram runs loadShader for each stage and gives back a linked
 * program or 0, releasing the shaders on either path. loadTexture uses setSampling for the
 * textures it creates. The calls need a current context, and the texture calls act on whichever
 * unit is active.
 */
#include "gl/gl_helpers.h"

#include <cstdlib>

#include "log/logger.h"

namespace velmora::gl {

void checkGlError(const Logger& log, const char* op) {
  // GL keeps an error until it is read, so one left by an earlier call is logged under this op as
  // well.
  for (GLenum error = glGetError(); error != GL_NO_ERROR; error = glGetError()) {
    log.glError("after %s() glError (0x%x)\n", op, error);
  }
}

GLuint loadShader(const Logger& log, GLenum shaderType, const char* source) {
  GLuint shader = glCreateShader(shaderType);
  if (!shader) return 0;
  glShaderSource(shader, 1, &source, nullptr);
  glCompileShader(shader);
  GLint compiled = 0;
  glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
  if (compiled) return shader;

  GLint length = 0;
  glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &length);
  if (length > 0) {
    // The length GL reports includes the terminating zero, so the text fits exactly; if the
    // allocation fails, only the message is lost.
    char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length)));
    if (text) {
      glGetShaderInfoLog(shader, length, nullptr, text);
      log.glError("Could not compile shader %d:\n%s\n", static_cast<int>(shaderType), text);
      std::free(text);
    }
  }
  glDeleteShader(shader);
  return 0;
}

GLuint createProgram(const Logger& log, const char* vertexSource, const char* fragmentSource) {
  GLuint vertexShader = loadShader(log, GL_VERTEX_SHADER, vertexSource);
  if (!vertexShader) return 0;
  GLuint fragmentShader = loadShader(log, GL_FRAGMENT_SHADER, fragmentSource);
  if (!fragmentShader) {
    glDeleteShader(vertexShader);
    return 0;
  }
  GLuint program = glCreateProgram();
  if (program) {
    glAttachShader(program, vertexShader);
    checkGlError(log, "glAttachShader(Vertex)");
    glAttachShader(program, fragmentShader);
    checkGlError(log, "glAttachShader(Fragment)");
    // Names a program does not declare are ignored.
    glBindAttribLocation(program, kPositionAttribute, "position");
    glBindAttribLocation(program, kTexCoordAttribute, "inputTextureCoordinate");
    glBindAttribLocation(program, kSecondTexCoordAttribute, "inputTextureCoordinate2");
    glBindAttribLocation(program, kCoverageAttribute, "coverage");
    // The locations bound above take effect only at link time, so they have to be set first.
    glLinkProgram(program);
    GLint linked = GL_FALSE;
    glGetProgramiv(program, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
      GLint length = 0;
      glGetProgramiv(program, GL_INFO_LOG_LENGTH, &length);
      if (length > 0) {
        char* text = static_cast<char*>(std::malloc(static_cast<size_t>(length)));
        if (text) {
          glGetProgramInfoLog(program, length, nullptr, text);
          log.glError("Could not link program:\n%s\n", text);
          std::free(text);
        }
      }
      glDeleteProgram(program);
      program = 0;
    }
  }
  // The program keeps what it needs; attached shaders go with it when it is deleted.
  glDeleteShader(vertexShader);
  glDeleteShader(fragmentShader);
  return program;
}

// The default minifying filter of a new texture expects mipmaps; with only level 0 filled the
// texture would be incomplete. Clamping is also what OpenGL ES 2.0 requires for sizes that are not
// powers of two.
void setSampling(GLint filter) {
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
}

GLuint loadTexture(GLuint texture, GLuint width, GLuint height, const void* pixels) {
  const GLsizei w = static_cast<GLsizei>(width);
  const GLsizei h = static_cast<GLsizei>(height);
  if (texture != 0) {
    glBindTexture(GL_TEXTURE_2D, texture);
    // The existing storage is reused, so w x h must fit within the texture's level 0; a larger
    // size is a GL error and uploads nothing.
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
    return texture;
  }
  GLuint created = 0;
  glGenTextures(1, &created);
  glBindTexture(GL_TEXTURE_2D, created);
  setSampling(GL_LINEAR);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  return created;
}

}  // namespace velmora::gl
