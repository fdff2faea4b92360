#pragma once

#include <cstdint>

namespace velmora::mesh {

// A warp of a triangle mesh: every point moves from where it was delivered (base) to where the
// warp puts it (live), and the picture follows the triangles. The warp folds the picture when a
// triangle turns over; drawing base + share * (live - base) with a smaller share folds less.
//
// Guarantee: no triangle that the base has the right way up is turned over (by more than the
// tolerance) at the returned share, so with a base that tiles its outline and an outline that does not move,
// no two triangles overlap either. The share is 1, and nothing needs to change, whenever the whole warp turns
// nothing over; below 1 it falls continuously as the warp's fold deepens, so that a face moving across frames
// never jumps. Triangles the base already has turned over (a tracker's noise crossing two lids) are the
// input's own folds: they lower the share in proportion to their area, to 0 when they cover 2 % of the
// measured area (points flipped or collapsed).
struct TriangleWarp {
  const float* base = nullptr;  // x, y per point, as delivered
  const float* live = nullptr;  // x, y per point, as warped
  const int32_t (*triangles)[3] = nullptr;
  int triangleCount = 0;
  // +1 or -1 per triangle: the sign that its area (x right, y down) has in a base that tiles
  // the plane. Null: +1 for every triangle.
  const int8_t* orientation = nullptr;
  // Nonzero for the triangles whose area the input's own folds are measured against (the face,
  // not a frame around it). Null: all of them.
  const uint8_t* measured = nullptr;
  // How far, in the points' units, a corner may go beyond the line of its triangle's longest edge
  // (as delivered) before the triangle counts as turned over: in the measured triangles, and in
  // the others.
  float foldTolerance = 0.0f;
  float frameFoldTolerance = 0.0f;
};

// The share (0..1) of the warp's displacement that can be drawn without turning a triangle over:
// 1 when the whole warp turns none over; otherwise s (1 + s) / 2 of the first share s at which one
// turns, so that the squeezed triangle keeps some area and the share is continuous in the points.
// Scaled down by the base's own folds as above; 0 when a point is not finite.
float foldFreeShare(const TriangleWarp& warp);

// live = base + share * (live - base) for `pointCount` points.
void scaleDisplacement(const float* base, float* live, int pointCount, float share);

// foldFreeShare for the 194-triangle face mesh over 100 completed points. The outline is the
// quadrilateral of the far corners 96..99 (a base whose corners do not span one gets 0), the
// measured area that of the rows that do not reach it; folds of under a quarter of a pixel of the
// landmark frame in the face, and of under one pixel in the rows that reach the far corners, are
// allowed.
float faceWarpFoldFreeShare(const float* basePoints, const float* livePoints);

}  // namespace velmora::mesh
