#pragma once

#include <GLES2/gl2.h>

#include "beauty/shaders.h"
#include "gl/program.h"
#include "mesh/eye_bulge.h"

namespace velmora::beauty {

// The camera pipeline's programs that carry uniforms of their own, each owning its locations and
// the caches of its strength uniforms. All need the program current (use()) before a send.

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

// Recombination of the weighted blur with the source, then whitening by the lookup. One class for
// the four programs that end a frame: the full-frame pass and the region frame's pass through the
// mesh with both eye bulges, each reading the source as a 2D texture or as the camera's external
// texture through its matrix. Locations a program lacks are -1.
class CombineLookupProgram {
 public:
  explicit CombineLookupProgram(const ShaderProgramSource& source);
  void build(const Logger& log, float initialWhiten);
  void destroy() { program.destroy(); }
  // Both eyes' bulges (region programs); sourceMatrix: how the source's texture coordinates follow
  // from the frame's (16 floats, column-major), or null when they are the same.
  void setBulges(const mesh::BulgeMeshParams& params, const float* sourceMatrix) const;

  gl::Program program;
  gl::CachedUniform whiten;  // "whitenLevel"
  GLint sourceImage = -1;    // "inputImageTexture2"
  GLint lookupImage = -1;    // "inputImageTexture3"
  GLint secondCoords = -1;   // "inputTextureCoordinate2"
  GLint texMatrix = -1;      // "uTexMatrix"

 private:
  GLint eyeCenters_ = -1;        // "eyeCenters": both centres
  GLint sourceEyeCenters_ = -1;  // "sourceEyeCenters": both centres in the source
  GLint eyeBulges_ = -1;         // "eyeBulges": radius1, radius2, scale, aspectRatio
};

}  // namespace velmora::beauty
