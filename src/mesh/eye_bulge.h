#pragma once

namespace velmora::mesh {

// What the region-reshape draw hands to its pass sequence for one frame: the deformed mesh and
// the two eye bulges (centres in texture coordinates, radii in frame widths).
struct BulgeMeshParams {
  bool hasMesh;
  const float* positions;  // 582 (x, y) pairs, owned by the region reshaper
  const float* texCoords;
  float center1[2];
  float center2[2];
  float radius1;
  float radius2;
  float scale;
  float aspectRatio;
};

// Pixels [x0, x1) x [y0, y1) of a width x height output, rows from the bottom.
struct PixelBox {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
  bool empty() const { return x1 <= x0 || y1 <= y0; }
};

// For each eye (boxes[0] the first, boxes[1] the second), the output pixels that the mesh of
// params draws from inside its bulge: every pixel whose mesh texture coordinate lies within the
// bulge's radius is inside. Empty when the bulge moves nothing (no mesh, scale 0, no radius).
void bulgeOutputBoxes(const BulgeMeshParams& params, int width, int height, PixelBox* boxes);

// Bulge centres, radii and aspect ratio of both eyes from the delivered landmarks (190 floats) in a
// width x height frame; the other fields of params are left as they are. The centres are placed as
// the face mesh places the points under the same flips; the Java API's drawFrameV2 places them as
// flipX true, flipY false do, whatever its own flips.
void computeEyeBulge(const float* landmarks, int width, int height, BulgeMeshParams& params,
                     bool flipX = true, bool flipY = false);

}  // namespace velmora::mesh
