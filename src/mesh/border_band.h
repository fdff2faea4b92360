#pragma once

#include <vector>

namespace velmora::mesh {

// The band along a frame's border where a mesh pass fades its displacement out, and the mesh's
// triangles cut to it. In clip space: the band lies outside the inner rectangle
// [left, right] x [bottom, top] and inside [-1, 1] x [-1, 1].
struct BorderBand {
  float left = -1.0f, right = 1.0f, bottom = -1.0f, top = 1.0f;
};

// The parts of the triangles (vertexCount vertices, three a triangle: clip-space positions and
// texture coordinates, x y each) that lie in the band, as triangles again, texture coordinates
// interpolated. The band is cut along the lines through its corners' diagonals too, so that in
// every part one side of the frame is the nearest (the fade is affine there). Triangles that
// cover the band draw it once: the parts tile it as the triangles tile the frame, in their order.
// The output vectors are replaced (their memory kept).
void cutToBand(const float* positions, const float* texCoords, int vertexCount, const BorderBand& band,
               std::vector<float>& bandPositions, std::vector<float>& bandTexCoords);

}  // namespace velmora::mesh
