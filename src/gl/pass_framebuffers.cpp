/*
 * Creates a framebuffer that renders into an RGBA texture of its own, and deletes arrays of such
 * objects. Creation ends with texture and framebuffer 0 bound, so callers must rebind whatever
 * they had.
 */
#include "gl/pass_framebuffers.h"

void createPassFramebuffer(int width, int height, GLuint* framebuffer, GLuint* texture) {
  glGenFramebuffers(1, framebuffer);
  glGenTextures(1, texture);
  glBindTexture(GL_TEXTURE_2D, *texture);
  // Null pixels only reserve the storage; its contents are undefined until a pass draws or clears
  // it.
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameterf(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindFramebuffer(GL_FRAMEBUFFER, *framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, *texture, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// The arrays must come from new[]. Pointers and counts are references, reset after deletion so
// that a second call does nothing.
void destroyPassFramebuffers(GLuint*& textures, int& textureCount, GLuint*& framebuffers,
                             int& framebufferCount) {
  if (textures != nullptr && textureCount > 0) {
    glDeleteTextures(textureCount, textures);
    delete[] textures;
    textures = nullptr;
    textureCount = 0;
  }
  if (framebuffers != nullptr && framebufferCount > 0) {
    glDeleteFramebuffers(framebufferCount, framebuffers);
    delete[] framebuffers;
    framebuffers = nullptr;
    framebufferCount = 0;
  }
}
