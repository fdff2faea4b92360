#pragma once

#include <GLES2/gl2.h>

#include <array>

#include "gl/gl_helpers.h"

namespace velmora::gl {

// The texture units the engine binds textures on: 0 to 4.
inline constexpr int kEngineTextureUnits = 5;

// Whether the current context has external OES textures (GL_OES_EGL_image_external).
bool contextHasExternalTextures();

// The app's GL state that the engine's calls change on its context, saved when a call begins and
// put back when the guard goes, so that the app finds its context as it left it: the framebuffer
// binding, the viewport, the current program, the active texture unit and the 2D and external
// textures bound on the engine's units, the array buffer, the engine's vertex attribute arrays
// (enabled or not, and where they point), blending and the scissor test with their settings, and
// the pixel store alignments. It also binds array buffer 0 for the call, since the engine draws
// from client-side arrays. Objects the call deleted (a released slot's programs and textures)
// are not bound again: 0 takes their place.
class AppStateGuard {
 public:
  // externalTextures: the context has external OES textures (every context a slot runs on does).
  explicit AppStateGuard(bool externalTextures);
  ~AppStateGuard();
  AppStateGuard(const AppStateGuard&) = delete;
  AppStateGuard& operator=(const AppStateGuard&) = delete;

 private:
  struct Attribute {
    GLint enabled = GL_FALSE;
    GLint buffer = 0;
    GLint size = 4;
    GLint type = GL_FLOAT;
    GLint normalized = GL_FALSE;
    GLint stride = 0;
    void* pointer = nullptr;
  };
  struct Unit {
    GLint texture2D = 0;
    GLint external = 0;
  };

  bool externalTextures_;
  GLuint framebuffer_ = 0;
  GLint viewport_[4] = {};
  GLint program_ = 0;
  GLint activeTexture_ = GL_TEXTURE0;
  std::array<Unit, kEngineTextureUnits> units_{};
  GLint arrayBuffer_ = 0;
  std::array<Attribute, kEngineAttributes> attributes_{};
  GLboolean blend_ = GL_FALSE;
  GLint blendFunc_[4] = {};  // source and destination of RGB, then of alpha
  GLint blendEquation_[2] = {};
  GLboolean scissor_ = GL_FALSE;
  GLint scissorBox_[4] = {};
  GLint packAlignment_ = 4;
  GLint unpackAlignment_ = 4;
};

}  // namespace velmora::gl
