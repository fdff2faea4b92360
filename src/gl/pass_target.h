#pragma once

#include <GLES2/gl2.h>

namespace velmora::gl {

// A render target between passes: a framebuffer with one linear, edge-clamped RGBA texture as its
// colour attachment and no depth or stencil buffer.
struct PassTarget {
  GLuint framebuffer = 0;
  GLuint texture = 0;
  int width = 0;
  int height = 0;
};

// Makes the framebuffer and its texture; leaves texture 0 and framebuffer 0 bound.
PassTarget createPassTarget(int width, int height);
// Deletes both (when present) and empties the target.
void destroyPassTarget(PassTarget& target);

}  // namespace velmora::gl
