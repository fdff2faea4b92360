#pragma once

// The benchmark's own GL: the input textures (2D and external OES) and output framebuffer of one
// size, the reference copy pass, and counts of the GL objects the process makes.

#include <cstdint>
#include <vector>

#include "app_gl.h"

namespace bench {

// GL objects made so far by anything in the process (textures, framebuffers, renderbuffers,
// buffers, shaders, programs).
long glObjectsMade();

// The camera frame of one size (frame.backing is its 2D texture, frame.texture the external OES
// texture of the same pixels) and the framebuffer the engine draws into.
struct FrameTextures {
  velmora::appgl::OesTexture frame;
  velmora::appgl::RenderTarget output;
};

// rgba: width * height * 4 bytes, row 0 = texture row 0.
bool makeFrameTextures(int width, int height, const std::vector<uint8_t>& rgba, FrameTextures& out);
void deleteFrameTextures(FrameTextures& textures);

// One full-frame copy of a 2D texture into a framebuffer: the unit the frame times are given in.
class CopyPass {
 public:
  CopyPass();
  ~CopyPass();
  CopyPass(const CopyPass&) = delete;
  CopyPass& operator=(const CopyPass&) = delete;
  void draw(GLuint texture, GLuint framebuffer, int width, int height) const;

 private:
  GLuint program_ = 0;
  GLint position_ = -1;
  GLint texCoord_ = -1;
  GLint sampler_ = -1;
};

}  // namespace bench
