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
  // With a face: the likelihood written whole (0..1), so that what is not skin keeps its pixels;
  // otherwise squeezed into 0.5..1 as the classic model's.
  bool whole = false;

  bool operator==(const SkinLikelihood& other) const {
    return followsFace == other.followsFace && (!followsFace || (face == other.face && whole == other.whole));
  }
  bool operator!=(const SkinLikelihood& other) const { return !(*this == other); }
};

inline SkinLikelihood genericSkinLikelihood() { return SkinLikelihood{}; }
inline SkinLikelihood faceSkinLikelihood(const SkinPoint& face, bool whole = false) {
  return SkinLikelihood{true, face, whole};
}

// The likelihood in 0..1 that the skin pass computes for a colour (r, g, b in 0..1); the pass
// writes 0.5 + 0.5 * likelihood, the range of the classic model.
float skinLikelihood(const SkinLikelihood& model, float r, float g, float b);

// The fragment shaders of the adaptive skin pass: the reduced frame's colour, the likelihood in
// alpha. One program per kind of likelihood, so that no pixel pays for a branch it does not take:
// the generic locus (squeezed), or a face colour (uniform vec3 "skinFaceRatios": its r / g, b / g
// and luma) squeezed or whole.
// externalInput: the variant that reads a camera's external OES texture.
enum class SkinPassKind { kGeneric, kFaceSqueezed, kFaceWhole };
inline constexpr int kSkinPassKinds = 3;
std::string adaptiveSkinMaskFragmentShader(SkinPassKind kind, bool externalInput = false);

// The GL programs of the adaptive skin pass, drawn in place of the classic one.
class AdaptiveSkinMask {
 public:
  explicit AdaptiveSkinMask(const Logger& log);
  ~AdaptiveSkinMask();
  AdaptiveSkinMask(const AdaptiveSkinMask&) = delete;
  AdaptiveSkinMask& operator=(const AdaptiveSkinMask&) = delete;

  // Builds the programs that read 2D textures on the current context; a second call does nothing.
  void onInit();
  void onDestroy();
  bool ready() const;
  bool initialized() const;

  // The likelihood of the next draws.
  void setLikelihood(const SkinLikelihood& model);
  void onDraw(GLuint texture, const float* positions, const float* texCoords);
  // The same pass reading an external OES texture through the matrix (16 floats); its programs
  // are built on first use.
  void onDrawExternal(GLuint texture, const float* positions, const float* texCoords, const float* texMatrix);

 private:
  struct Pass {
    std::string fragmentSource;
    std::unique_ptr<gl::Program> program;
    GLint faceLocation = -1;
    SkinPoint sent;
    bool sentValid = false;
  };
  Pass& prepare(bool external);

  const Logger& log_;
  // [external][kind]
  std::array<std::array<Pass, kSkinPassKinds>, 2> passes_;
  SkinLikelihood wanted_;
};

}  // namespace velmora::beauty
