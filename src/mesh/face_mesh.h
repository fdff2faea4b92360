#pragma once

#include <cstdint>
#include <opencv2/core/types.hpp>
#include <vector>

#include "mesh/face_triangles.h"

namespace velmora::mesh {

// How points 95..99 are derived from the landmarks.
enum class MeshCompletion {
  Reference,  // axis from the midpoint of 63/74 to that of 68/69; multi-region reshape, point files
  Frame,      // axis to the midpoint of 87/91, P95.x from point 9; face/eye reshape, overstate
};

// The three points of one table row, in the row's order.
struct MeshTriangle {
  float xa, ya, xb, yb, xc, yc;
};

using PointList = std::vector<cv::Point2f>;

// One warp of the 100-point face mesh: live points move, base points stay as delivered.
struct FaceMesh {
  bool flipX = false;
  bool flipY = false;
  int32_t width = 0;
  int32_t height = 0;
  float livePoints[kMeshPointFloats] = {};
  float basePoints[kMeshPointFloats] = {};
  float positions[kMeshVertexFloats] = {};
  float texCoords[kMeshVertexFloats] = {};
  // The share of the warp's displacement that emitMesh drew: 1 unless the whole warp would have
  // turned a triangle over (mesh/fold_guard.h).
  float drawnShare = 1.0f;

  void init(int32_t frameWidth, int32_t frameHeight, bool mirrorX, bool mirrorY);
  // Copies the first 190 floats into both point copies; floats 190..199 are left as they are.
  void setLandmarks(const float* landmarks);
  // Positions from livePoints, texture coordinates from basePoints, through kFaceTriangles.
  // A warp that would fold the picture is drawn back towards the base points by drawnShare
  // (livePoints keep the warp's result). Needs a positive width and height.
  void emitMesh();
};

// Writes points 95..99 of a 100-point array from its landmarks.
void completeMeshPoints(float* points, MeshCompletion variant);

// 194 triangles, row k from row k of kFaceTriangles. Needs at least 100 points.
std::vector<MeshTriangle> buildTriangles(const PointList& points);

// Exactly 100 points in index order.
PointList toPointList(const float* points);

}  // namespace velmora::mesh
