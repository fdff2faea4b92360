#pragma once

// What the face-aware skin model knows of a face from its 95 landmarks: the features whose
// smoothing it holds back (eyes with their lashes, brows, lips with the mouth between them, the
// nostrils), drawn as triangles whose coverage fades to 0 over a feathered edge, and the size
// that its smoothing distances follow (the eye distance).

#include <GLES2/gl2.h>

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

// The smoothing zone of a face: everything within kZoneInner eye distances of its centre is
// smoothed, nothing beyond kZoneOuter, with a smooth fall between.
inline constexpr float kZoneInner = 3.0f;
inline constexpr float kZoneOuter = 4.5f;
// 1 inside the zone, 0 beyond it.
float zoneWeight(const PlacedFace& face, float x, float y);
// Appends triangles that hold back everything outside the zone, out to farther than `reach` pixels
// from the centre.
void appendOutsideZoneHoldBack(const PlacedFace& face, float reach, std::vector<HoldBackVertex>& triangles);

// The distance between the outer blur taps and the centre, in pixels, for a face: the blur and the
// variance follow the face's size. At the command's blur ratio of 0.25 it is 0.06 eye distances.
inline constexpr float kTapPerEyeDistance = 0.24f;
inline float faceTapDistance(const PlacedFace& face, float blurRatio) {
  return kTapPerEyeDistance * blurRatio * face.eyeDistance;
}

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
  void drawSourceOver(GLuint source, const std::vector<HoldBackVertex>& triangles, float originX,
                      float originY, float width, float height);

 private:
  void draw(gl::Program& program, GLint placement, GLint coverage,
            const std::vector<HoldBackVertex>& triangles, float originX, float originY, float width,
            float height);

  const Logger& log_;
  gl::Program weighted_;
  gl::Program sourceOver_;
  GLint weightedPlacement_ = -1;
  GLint weightedCoverage_ = -1;
  GLint sourcePlacement_ = -1;
  GLint sourceCoverage_ = -1;
  GLint sourceImage_ = -1;
};

}  // namespace velmora::beauty
