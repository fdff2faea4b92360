#pragma once

#include <array>

#include "mesh/face_mesh.h"
#include "shape/shape_files.h"

namespace velmora::reshape {

// The region reshape: the shape model and face that the loaders fill (an engine's, shared by all
// its slots), and a face mesh for callers with one frame at a time.
struct RegionReshaper {
  mesh::FaceMesh mesh;
  shape::ShapeModel model;
  mesh::PointList face;  // 100 face points, or empty: no transfer

  // Completes the points of `target`, applies the four deformations and the face transfer, emits
  // its mesh. Reads only the model and the face.
  void reshapeFrame(mesh::FaceMesh& target, float outline, float faceSize, float nose, float forehead) const;
  // The same on the reshaper's own mesh.
  void reshapeFrame(float outline, float faceSize, float nose, float forehead) {
    reshapeFrame(mesh, outline, faceSize, nose, forehead);
  }
};

// (c, s, -s, c) of the direction of v; all zero for a zero vector.
std::array<float, 4> rotationFromDirection(float vx, float vy);

// One deformation each, in the face frame of P0 and P18, on 100 points in place.
// A zero-length frame (P0 == P18) leaves the points as they are.
void narrowOutline(float* points, float outline);
void shortenFace(float* points, float faceSize);
void narrowNose(float* points, float nose);
void raiseForehead(float* points, float forehead);

}  // namespace velmora::reshape
