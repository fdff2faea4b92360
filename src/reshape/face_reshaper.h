#pragma once

#include <array>
#include <vector>

#include <opencv2/core/mat.hpp>

#include "reshape/face_mesh.h"

// The multi-region reshape state of drawFrameV2, shared by every slot: a face mesh plus the
// overstate model and face that the loaders fill.
struct FaceReshaper : FaceMesh {
  PointList modelPoints;                    // 100 model points, or empty
  std::vector<MeshTriangle> modelTriangles;  // 194 model triangles, or empty
  cv::Mat triangleMap;                       // 640 x 480 8-bit map of model triangle numbers
  PointList facePoints;                      // 100 face points, or empty: no transfer

  // Completes the points, applies the four deformations and the face transfer, emits the mesh.
  void reshapeFrame(float slLevel, float xlLevel, float sbLevel, float tbLevel);
};

// The one instance: built when the library loads, freed when it unloads.
extern FaceReshaper g_faceReshaper;

// (c, s, -s, c) of the direction of v; all zero for a zero vector.
std::array<float, 4> rotationFromDirection(float vx, float vy);

// One deformation each, in the face frame of P0 and P18, on 100 points in place.
// A zero-length frame (P0 == P18) leaves the points as they are.
void applySlLevel(float* points, float slLevel);
void applyXlLevel(float* points, float xlLevel);
void applySbLevel(float* points, float sbLevel);
void applyTbLevel(float* points, float tbLevel);
