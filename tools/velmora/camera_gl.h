#pragma once

// What an app's GL view and camera give it, for frames and demo: a headless OpenGL ES 2.0 context
// of the tool's own, current on the thread that made it, camera frames as external OES textures
// (through an EGL image, as a SurfaceTexture hands them over) and an output framebuffer. The
// context is made on the process's default EGL display, which it brings up if need be and leaves
// up (the command's EglDisplayHold ends it): the engine's photo calls share that display.

#include <cstdint>

#include "app_gl.h"

namespace velmora::tool {

class CameraGl {
 public:
  // Throws ToolError (ExitCode::kEngine) naming the EGL step that failed.
  CameraGl();
  ~CameraGl();
  CameraGl(const CameraGl&) = delete;
  CameraGl& operator=(const CameraGl&) = delete;

  // Uploads one frame (RGBA rows, the first at texture row 0) and returns its OES texture. The
  // texture stays while the size does; a new size makes new ones.
  GLuint uploadFrame(int width, int height, const std::uint8_t* rgba);
  // An output framebuffer of this size (the same one while the size stays), the viewport set to it
  // as a view's onSurfaceChanged does.
  GLuint outputTarget(int width, int height);
  // The output framebuffer's pixels, GL row 0 first, width * height * 4 bytes.
  void readOutput(std::uint8_t* rgba) const;
  // Until the GL work queued so far is done.
  static void finish();

 private:
  void deleteFrame();

  // The app draws into framebuffers of its own; the window surface only has to exist.
  appgl::HeadlessContext context_{16, 16};
  appgl::OesTexture frame_;
  int frameWidth_ = 0;
  int frameHeight_ = 0;
  appgl::RenderTarget output_;
};

}  // namespace velmora::tool
