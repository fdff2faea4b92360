#pragma once

#include <GLES2/gl2.h>

#include "gl/program.h"

namespace velmora::beauty {

// The camera pipeline's programs that carry uniforms of their own, each owning its locations and
// the caches of its strength uniforms. All need the program current (use()) before a send.

// Radial magnification around one eye.
class BulgeProgram {
 public:
  BulgeProgram();
  void build(const Logger& log);
  void destroy() { program.destroy(); }
  // Makes the program current and sends the four bulge uniforms (every frame: they follow the face).
  void setBulge(float aspectRatio, float radius, float scale, const float* center) const;

  gl::Program program;

 private:
  GLint aspectRatio_ = -1;
  GLint radius_ = -1;
  GLint scale_ = -1;
  GLint center_ = -1;
};

// Horizontal five-tap blur of the reduced frame.
class BlurProgram {
 public:
  BlurProgram();
  void build(const Logger& log, float initialRatio);
  void destroy() { program.destroy(); }

  gl::Program program;
  gl::CachedUniform ratio;  // "eyesDistanceRatio"
};

// Vertical blur and the keep-weight from the local variance of the skin image.
class VarianceProgram {
 public:
  VarianceProgram();
  void build(const Logger& log, float initialRatio, float initialSoften);
  void destroy() { program.destroy(); }

  gl::Program program;
  gl::CachedUniform ratio;   // "eyesDistanceRatio"
  gl::CachedUniform soften;  // "softenLevel"
  GLint secondImage = -1;    // "inputImageTexture2"
  GLint secondCoords = -1;   // "inputTextureCoordinate2"
};

// Recombination of the weighted blur with the full-size frame, then whitening by the lookup.
class CombineLookupProgram {
 public:
  CombineLookupProgram();
  void build(const Logger& log, float initialWhiten);
  void destroy() { program.destroy(); }

  gl::Program program;
  gl::CachedUniform whiten;  // "whitenLevel"
  GLint sourceImage = -1;    // "inputImageTexture2"
  GLint lookupImage = -1;    // "inputImageTexture3"
  GLint secondCoords = -1;   // "inputTextureCoordinate2"
};

}  // namespace velmora::beauty
