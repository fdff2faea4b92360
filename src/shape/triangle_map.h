#pragma once

#include <opencv2/core/mat.hpp>
#include <vector>

#include "mesh/face_mesh.h"

namespace velmora::shape {

// An 8-bit rows x columns image: at each pixel the 1-based number of the last triangle of the
// sequence that covers it, 0 where none does. Only cells inside the image are ever written.
cv::Mat buildTriangleMap(const std::vector<mesh::MeshTriangle>& triangles, int rows, int columns);

}  // namespace velmora::shape
