/*
 * Loads the shape model and the face from point files and tells whether a model is complete enough
 * for the transfer. The model's triangles, map and inverses are all derived from its points.
 */
#include "shape/shape_files.h"

#include "shape/face_shape_transfer.h"
#include "shape/triangle_map.h"

namespace velmora::shape {

// transferFaceShape relies on these sizes and the 8-bit map type when it indexes by triangle
// number.
bool ShapeModel::loaded() const {
  return points.size() >= static_cast<size_t>(mesh::kMeshPointCount) &&
         triangles.size() >= static_cast<size_t>(mesh::kFaceTriangleCount) &&
         inverses.size() >= static_cast<size_t>(mesh::kFaceTriangleCount) && triangleMap.type() == CV_8UC1 &&
         triangleMap.rows == kModelFrameHeight && triangleMap.cols == kModelFrameWidth;
}

PointFileStatus loadShapeModelFile(ShapeModel& model, const char* path, int* linesRead) {
  float points[mesh::kMeshPointFloats];
  const PointFileStatus status = readPointFile(path, points, linesRead);
  // A refused file leaves the previous model whole.
  if (status != PointFileStatus::Complete) return status;
  model.points = mesh::toPointList(points);
  model.triangles = mesh::buildTriangles(model.points);
  model.triangleMap = buildTriangleMap(model.triangles, kModelFrameHeight, kModelFrameWidth);
  model.inverses = modelTriangleInverses(model.points, model.triangles);
  return status;
}

PointFileStatus loadShapeFaceFile(mesh::PointList& face, const char* path, int* linesRead) {
  // Unlike the model, the old face is dropped first, so a failed load leaves it empty and turns
  // the transfer off.
  face.clear();
  float points[mesh::kMeshPointFloats];
  const PointFileStatus status = readPointFile(path, points, linesRead);
  if (status == PointFileStatus::Complete) face = mesh::toPointList(points);
  return status;
}

}  // namespace velmora::shape
