#pragma once

#include <vector>

#include <opencv2/core/mat.hpp>

#include "reshape/face_mesh.h"
#include "reshape/face_reshaper.h"

// One 3 x 3 CV_32F matrix per triangle pair, mapping source triangle k onto target triangle k.
// A degenerate source triangle gets the zero matrix.
std::vector<cv::Mat> fitTriangleAffines(const std::vector<MeshTriangle>& source,
                                        const std::vector<MeshTriangle>& target);

// Carries face points 0..94 from the model onto the live mesh, rewriting live points 0..94.
// Runs only with a full face, a full model and its 640 x 480 map.
void transferFaceShape(FaceReshaper& reshaper);
