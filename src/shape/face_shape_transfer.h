#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/matx.hpp>
#include <vector>

#include "mesh/face_mesh.h"
#include "shape/shape_files.h"

namespace velmora::shape {

// One 3 x 3 CV_32F matrix per triangle pair, mapping source triangle k onto target triangle k.
// A degenerate source triangle gets the zero matrix.
std::vector<cv::Mat> fitTriangleAffines(const std::vector<mesh::MeshTriangle>& source,
                                        const std::vector<mesh::MeshTriangle>& target);

// ShapeModel::inverses for these model points and triangles.
std::vector<cv::Matx33f> modelTriangleInverses(const mesh::PointList& points,
                                               const std::vector<mesh::MeshTriangle>& triangles);

// Carries face points 0..94 from the model onto the live mesh, rewriting live points 0..94 of the
// 100-point array. Runs only with a full face and a loaded model.
void transferFaceShape(float* livePoints, const ShapeModel& model, const mesh::PointList& face);

}  // namespace velmora::shape
