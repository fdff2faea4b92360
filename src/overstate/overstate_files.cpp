/*
 * Fills the reshaper from point files. A model is replaced only after a complete read, whereas the
 * face is dropped before its file is opened.
 */
#include "overstate/overstate_files.h"

#include "overstate/triangle_map.h"

PointFileStatus loadOverstateModelFile(FaceReshaper& reshaper, const char* path, int* linesRead) {
  // A local buffer, so a partial read never reaches the reshaper.
  float points[kMeshPointFloats];
  const PointFileStatus status = readPointFile(path, points, linesRead);
  if (status != PointFileStatus::Complete) return status;
  // Order matters: the triangles come from the new points, and the map from the new triangles.
  reshaper.modelPoints = toPointList(points);
  reshaper.modelTriangles = buildTriangles(reshaper.modelPoints);
  reshaper.triangleMap = buildTriangleMap(reshaper.modelTriangles, kModelFrameHeight, kModelFrameWidth);
  return status;
}

PointFileStatus loadOverstateFaceFile(FaceReshaper& reshaper, const char* path, int* linesRead) {
  clearOverstateFace(reshaper);
  float points[kMeshPointFloats];
  const PointFileStatus status = readPointFile(path, points, linesRead);
  if (status == PointFileStatus::Complete) reshaper.facePoints = toPointList(points);
  return status;
}

void clearOverstateFace(FaceReshaper& reshaper) { reshaper.facePoints.clear(); }
