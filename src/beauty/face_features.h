#pragma once

// What the face-aware skin model knows of a face from its 95 landmarks: the features whose
// smoothing it holds back (eyes with their lashes, brows, lips with the mouth between them, the
// nostrils), drawn as triangles whose coverage fades to 0 over a feathered edge, and the size
// that its smoothing distances follow (the eye distance).

#include <GLES2/gl2.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "beauty/face_placement.h"
#include "gl/program.h"

namespace velmora::beauty {

// One vertex of a hold-back drawing: a position in the pixels of the picture it is drawn over and
// how much of the smoothing is held back there (1 all, 0 none).
struct HoldBackVertex {
  float x = 0.0f;
  float y = 0.0f;
  float coverage = 0.0f;
};

// Appends the feature hold-back triangles of a face; edges are feathered over at least minFeather
// pixels.
void appendFeatureHoldBack(const PlacedFace& face, float minFeather, std::vector<HoldBackVertex>& triangles);

// Appends the band in which the rims of glasses lie: round both eyes from above the brows to the
// cheekbones and out beside the eye corners, joined over the nose (coverage 1, feathered over at
// least minFeather pixels). Within it the smoothing is held back by how strong the edges are, so
// that rims and frames stay sharp and the skin behind and around them is smoothed.
void appendGlassesBand(const PlacedFace& face, float minFeather, std::vector<HoldBackVertex>& triangles);

// The edge strength over a glasses band on a picture, per texel of step x step pixels: 0..255
// from the range of luma over the texel's pixels and the pixels round them. A rim spans a strong
// range, skin a weak one. Texel (i, j) covers the pixels from (x0 + i step, y0 + j step).
struct EdgeStrength {
  int x0 = 0;
  int y0 = 0;
  int step = 1;
  int width = 0;
  int height = 0;
  std::vector<unsigned char> strength;  // width x height, rows in the picture's order
};
// Over the box of `band` (appendGlassesBand's triangles) on an RGBA picture; texels a 64th of the
// eye distance or a pixel, whichever is larger.
EdgeStrength glassesEdgeStrength(const std::vector<HoldBackVertex>& band, float eyeDistance,
                                 const unsigned char* rgba, std::size_t rowStride, int width, int height);

// The smoothing zone of a face: everything within kZoneInner eye distances of its centre is
// smoothed, nothing beyond kZoneOuter, with a smooth fall between.
inline constexpr float kZoneInner = 3.0f;
inline constexpr float kZoneOuter = 4.5f;
// 1 inside the zone, 0 beyond it.
float zoneWeight(const PlacedFace& face, float x, float y);
// Where the zones of several faces meet, the share of this face's smoothing: its zone weight,
// falling with the distance from its centre in its own eye distances, so that each face's
// neighbourhood takes that face's colour and distances and a neighbour's fades in between them.
float chainShare(const PlacedFace& face, float x, float y);
// Appends triangles that hold back everything outside the zone, out to farther than `reach` pixels
// from the centre.
void appendOutsideZoneHoldBack(const PlacedFace& face, float reach, std::vector<HoldBackVertex>& triangles);

// The distance between the outer blur taps and the centre, in pixels, for a face: the blur and the
// variance follow the face's size. At the command's blur ratio of 0.25 it is 0.06 eye distances.
inline constexpr float kTapPerEyeDistance = 0.24f;
inline float faceTapDistance(const PlacedFace& face, float blurRatio) {
  return kTapPerEyeDistance * blurRatio * face.eyeDistance;
}

// Draws the triangles with the current program: positions on its "position" attribute, the
// coverage on the attribute `coverage`.
void drawHoldBackTriangles(const gl::Program& program, GLint coverage,
                           const std::vector<HoldBackVertex>& triangles);

// Draws hold-back triangles over the bound framebuffer, whose viewport shows the picture's pixels
// [originX, originX + width) x [originY, originY + height). Two ways:
// - into a weighted blur (blur premultiplied by 1 - keep, keep in alpha): keep becomes
//   1 - (1 - keep)(1 - coverage), the blur scaled to match;
// - over a smoothed picture: the source (a texture of exactly those pixels) laid over it by the
//   coverage, alpha left as it is.
class HoldBackProgram {
 public:
  explicit HoldBackProgram(const Logger& log);
  void build();
  void destroy();
  bool ready() const;

  void drawIntoWeighted(const std::vector<HoldBackVertex>& triangles, float originX, float originY,
                        float width, float height);
  // Into a weighted blur as the first way, the coverage scaled by the edge strength there: the
  // range of luma over the texel and its eight neighbours in `frame`, the reduced picture the blur
  // was made from (texelsWide x texelsHigh texels over the same pixels).
  void drawEdgesIntoWeighted(GLuint frame, int texelsWide, int texelsHigh,
                             const std::vector<HoldBackVertex>& triangles, float originX, float originY,
                             float width, float height);
  void drawSourceOver(GLuint source, const std::vector<HoldBackVertex>& triangles, float originX,
                      float originY, float width, float height);
  // Over a smoothed picture as the second way, the coverage scaled by `edges` (uploaded as
  // strengthTexture by edgeStrengthTexture).
  void drawSourceOverByEdges(GLuint source, GLuint strengthTexture, const EdgeStrength& edges,
                             const std::vector<HoldBackVertex>& triangles, float originX, float originY,
                             float width, float height);

 private:
  // One program over the hold-back vertex shader, with its locations.
  struct Pass {
    explicit Pass(const char* fragmentSource);
    void build(const Logger& log);
    gl::Program program;
    GLint placement = -1;
    GLint secondPlacement = -1;
    GLint coverage = -1;
    GLint secondImage = -1;
  };
  enum class Blend { kIntoWeighted, kSourceOver };
  // Makes the pass current with its blending, placement and image on unit 0; false when it
  // cannot draw.
  bool use(Pass& pass, Blend blend, GLuint image, const std::vector<HoldBackVertex>& triangles, float originX,
           float originY, float width, float height);

  const Logger& log_;
  Pass weighted_;
  Pass sourceOver_;
  Pass edges_;
  Pass edgeSourceOver_;
  GLint edgesTexelStep_ = -1;
  GLint edgesRange_ = -1;
};

// An edge strength as an alpha texture, linearly filtered (0 for none); the caller deletes it.
GLuint edgeStrengthTexture(const EdgeStrength& edges);

}  // namespace velmora::beauty
