/*
 * Keeps one camera texture and one output framebuffer on a headless context and reuses each while
 * its size stays, so equal-sized frames allocate once. A draw runs outputTarget, uploadFrame, the
 * engine's call, finish, then readOutput, which takes its size from the last outputTarget. A new
 * size deletes the old object before making the next.
 */
#include "camera_gl.h"

#include <string>

#include "tool_error.h"

namespace velmora::tool {

namespace {

ToolError noContext(const std::string& why) {
  return ToolError(ExitCode::kEngine, "no OpenGL ES 2.0 context for the camera frames: " + why +
                                          " (needs Mesa's EGL and GLES: apt-get install libegl-mesa0 "
                                          "libgl1-mesa-dri)");
}

}  // namespace

// The engine's library has chosen the headless EGL platform when no display is configured; the
// context is made on the process's default display, which the engine's photo calls share.
CameraGl::CameraGl() {
  if (!context_.ok()) throw noContext(context_.failure());
  if (!appgl::hasEglImages())
    throw ToolError(
        ExitCode::kEngine,
        "this EGL has no EGL images (EGL_KHR_image_base, GL_OES_EGL_image_external) for camera frames");
}

CameraGl::~CameraGl() {
  // GL deletes act on the current context, so they are skipped if it cannot be made current.
  if (context_.makeCurrent()) {
    deleteFrame();
    appgl::deleteRenderTarget(output_);
  }
}

void CameraGl::deleteFrame() {
  appgl::deleteOesTexture(frame_);
  frameWidth_ = 0;
  frameHeight_ = 0;
}

GLuint CameraGl::uploadFrame(int width, int height, const std::uint8_t* rgba) {
  if (frame_.texture != 0 && frameWidth_ == width && frameHeight_ == height) {
    // Into the storage the EGL image shares with the OES texture.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // An external texture takes no glTexSubImage2D, so new pixels go in through its 2D backing.
    glBindTexture(GL_TEXTURE_2D, frame_.backing);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    glBindTexture(GL_TEXTURE_2D, 0);
    return frame_.texture;
  }
  deleteFrame();
  // Errors left by earlier GL work are drained, so that the check below sees just those of
  // makeOesTexture.
  while (glGetError() != GL_NO_ERROR) {
  }
  frame_ = appgl::makeOesTexture(width, height, rgba);
  if (frame_.texture == 0) throw noContext("eglCreateImageKHR failed for a camera frame");
  if (glGetError() != GL_NO_ERROR) {
    deleteFrame();
    throw ToolError(ExitCode::kEngine,
                    "binding a camera frame's EGL image to an external OES texture failed");
  }
  // Recorded after both checks, so a failed upload leaves 0 x 0.
  frameWidth_ = width;
  frameHeight_ = height;
  return frame_.texture;
}

GLuint CameraGl::outputTarget(int width, int height) {
  glViewport(0, 0, width, height);
  if (output_.framebuffer != 0 && output_.width == width && output_.height == height)
    return output_.framebuffer;
  // GL may hand out the deleted name again, so callers must compare sizes, not framebuffer ids, to
  // notice a new target.
  appgl::deleteRenderTarget(output_);
  output_ = appgl::makeRenderTarget(width, height);
  if (output_.framebuffer == 0) {
    throw ToolError(ExitCode::kEngine, "no output framebuffer of " + std::to_string(width) + " x " +
                                           std::to_string(height) + " for the camera frames");
  }
  return output_.framebuffer;
}

void CameraGl::readOutput(std::uint8_t* rgba) const {
  glBindFramebuffer(GL_FRAMEBUFFER, output_.framebuffer);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, output_.width, output_.height, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void CameraGl::finish() { glFinish(); }

}  // namespace velmora::tool
