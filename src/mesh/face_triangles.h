#pragma once

#include <cstdint>

namespace velmora::mesh {

// Landmarks delivered per frame, points after completion, and the fixed mesh that joins them.
constexpr int kLandmarkCount = 95;
constexpr int kLandmarkFloats = kLandmarkCount * 2;
constexpr int kMeshPointCount = 100;
constexpr int kMeshPointFloats = kMeshPointCount * 2;
constexpr int kFaceTriangleCount = 194;
constexpr int kMeshVertexCount = kFaceTriangleCount * 3;  // 582
constexpr int kMeshVertexFloats = kMeshVertexCount * 2;   // 1164

// Row order and the order inside a row fix the vertex order of the mesh arrays
// and the 1-based triangle numbers of the overstate triangle map.
extern const int32_t kFaceTriangles[kFaceTriangleCount][3];

}  // namespace velmora::mesh
