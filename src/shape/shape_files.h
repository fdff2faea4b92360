#pragma once

#include <opencv2/core/mat.hpp>
#include <opencv2/core/matx.hpp>
#include <vector>

#include "mesh/face_mesh.h"
#include "shape/point_file.h"

namespace velmora::shape {

// The reference face of the shape transfer, from an overstate model file: its 100 completed points
// in the 480 x 640 model frame, the 194 triangles over them and the map of which triangle covers
// each pixel of the frame.
struct ShapeModel {
  mesh::PointList points;                     // 100 model points, or empty
  std::vector<mesh::MeshTriangle> triangles;  // 194 model triangles, or empty
  cv::Mat triangleMap;                        // 640 x 480 8-bit map of 1-based triangle numbers
  // Per triangle, the inverse of its vertex columns (x, y, 1) taken about the midpoint of points
  // 63 and 74 (zero for a flat triangle): the half of each frame's triangle fit that only the
  // model decides, made once when the model loads.
  std::vector<cv::Matx33f> inverses;

  bool loaded() const;
};

// Replaces the model with the one in the file. Anything but a complete file leaves the model
// already loaded in force.
PointFileStatus loadShapeModelFile(ShapeModel& model, const char* path, int* linesRead = nullptr);

// Replaces the face (100 points in the model frame) with the one in the file; anything but a
// complete file leaves no face loaded, so the shape transfer stays off.
PointFileStatus loadShapeFaceFile(mesh::PointList& face, const char* path, int* linesRead = nullptr);

}  // namespace velmora::shape
