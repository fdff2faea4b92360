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

// Bulge centres, radii and aspect ratio of both eyes from the delivered landmarks (190 floats) in a
// width x height frame; the other fields of params are left as they are.
void computeEyeBulge(const float* landmarks, int width, int height, BulgeMeshParams& params);

}  // namespace velmora::mesh
