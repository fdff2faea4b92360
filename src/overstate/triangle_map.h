#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "reshape/face_mesh.h"

// An 8-bit rows x columns image: at each pixel the 1-based number of the last triangle of the
// sequence that covers it, 0 where none does. Only cells inside the image are ever written.
cv::Mat buildTriangleMap(const std::vector<MeshTriangle>& triangles, int rows, int columns);
