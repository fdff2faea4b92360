#pragma once

#include "mesh/face_triangles.h"

namespace velmora::shape {

// The fixed frame of the overstate point files.
constexpr int kModelFrameWidth = 480;
constexpr int kModelFrameHeight = 640;

enum class PointFileStatus {
  Complete,     // all 95 landmark lines were there
  CannotOpen,   // nothing was read
  TooFewLines,  // the file ended (or failed) before line 94
};

// Reads one point per line into points 0..94 ("%f %f", missing points 0) and derives 95..99 with
// the reference completion. The points are filled whatever the status; *linesRead, when given,
// receives how many of the 95 landmark lines were present.
PointFileStatus readPointFile(const char* path, float (&points)[mesh::kMeshPointFloats],
                              int* linesRead = nullptr);

}  // namespace velmora::shape
