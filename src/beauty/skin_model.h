#pragma once

// The adaptive skin likelihood: how much of a pixel's colour is skin, measured in a space where
// brightness does not move the chromaticity, either around a generic locus that runs through
// every tone of the Monk scale and ruddy and tanned skin, or around the colour of one face.

#include <GLES2/gl2.h>

#include <array>
#include <memory>
#include <string>

#include "gl/program.h"

namespace velmora {
class Logger;
}

namespace velmora::beauty {

// A colour in the model's space: u = ln(r / g), w = ln(b / g), l = ln(luma), each channel
// first held at one 8-bit level or more so that black has no infinite logarithm.
struct SkinPoint {
  float u = 0.0f;
  float w = 0.0f;
  float l = 0.0f;

  bool operator==(const SkinPoint& other) const { return u == other.u && w == other.w && l == other.l; }
};

// r, g, b in 0..1.
SkinPoint skinPointOf(float r, float g, float b);
// 8-bit channels.
SkinPoint skinPointOfBytes(const unsigned char* rgb);

// Segments of the generic locus: the ten Monk tones in order (nine segments) and the three
// ruddy, flushed and tanned tones (one point each).
constexpr int kGenericSegmentCount = 12;

// What the skin pass centres its likelihood on.
struct SkinLikelihood {
  // false: the generic locus; true: the face colour below.
  bool followsFace = false;
  SkinPoint face;

  bool operator==(const SkinLikelihood& other) const {
    return followsFace == other.followsFace && (!followsFace || face == other.face);
  }
  bool operator!=(const SkinLikelihood& other) const { return !(*this == other); }
};

inline SkinLikelihood genericSkinLikelihood() { return SkinLikelihood{}; }
inline SkinLikelihood faceSkinLikelihood(const SkinPoint& face) { return SkinLikelihood{true, face}; }

// The likelihood in 0..1 that the skin pass computes for a colour (r, g, b in 0..1); the pass
// writes 0.5 + 0.5 * likelihood, the range of the classic model.
float skinLikelihood(const SkinLikelihood& model, float r, float g, float b);

// The fragment shader of the adaptive skin pass: the reduced frame's colour, the squeezed
// likelihood in alpha. Uniforms "skinFace" (vec4: the face colour, w 1 to follow it, 0 for
// the generic locus). externalInput: the variant that reads a camera's external OES texture.
std::string adaptiveSkinMaskFragmentShader(bool externalInput = false);

// The GL program of the adaptive skin pass, drawn in place of the classic one.
class AdaptiveSkinMask {
 public:
  explicit AdaptiveSkinMask(const Logger& log);
  ~AdaptiveSkinMask();
  AdaptiveSkinMask(const AdaptiveSkinMask&) = delete;
  AdaptiveSkinMask& operator=(const AdaptiveSkinMask&) = delete;

  // Builds the program on the current context; a second call does nothing.
  void onInit();
  void onDestroy();
  bool ready() const;
  bool initialized() const;

  // Sent to the program only when it differs from what it holds.
  void setLikelihood(const SkinLikelihood& model);
  void onDraw(GLuint texture, const float* positions, const float* texCoords);
  // The same pass reading an external OES texture through the matrix (16 floats); its program is
  // built on first use and given the likelihood last set.
  void onDrawExternal(GLuint texture, const float* positions, const float* texCoords, const float* texMatrix);

 private:
  const Logger& log_;
  std::string fragmentSource_;
  std::unique_ptr<gl::Program> program_;
  GLint faceLocation_ = -1;
  SkinLikelihood sent_;
  bool sentValid_ = false;
  SkinLikelihood wanted_;
  std::string externalFragmentSource_;
  std::unique_ptr<gl::Program> externalProgram_;
  GLint externalFaceLocation_ = -1;
  SkinLikelihood externalSent_;
  bool externalSentValid_ = false;
};

}  // namespace velmora::beauty
