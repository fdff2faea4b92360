/*
 * Allocates and frees an off-screen colour target, whose texture has storage but no defined
 * contents until a pass draws into it.
 */
#include "gl/pass_target.h"

#include "gl/gl_helpers.h"

namespace velmora::gl {

PassTarget createPassTarget(int width, int height) {
  PassTarget target;
  target.width = width;
  target.height = height;
  glGenFramebuffers(1, &target.framebuffer);
  glGenTextures(1, &target.texture);
  glBindTexture(GL_TEXTURE_2D, target.texture);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  setSampling(GL_LINEAR);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target.texture, 0);
  glBindTexture(GL_TEXTURE_2D, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return target;
}

void destroyPassTarget(PassTarget& target) {
  if (target.texture != 0) glDeleteTextures(1, &target.texture);
  if (target.framebuffer != 0) glDeleteFramebuffers(1, &target.framebuffer);
  // Zeroing the names makes a second destroy of the same target do nothing, and a zero framebuffer
  // or texture reads as absent.
  target = PassTarget();
}

}  // namespace velmora::gl
