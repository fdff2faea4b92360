#include "reshape/face_eye_reshape.h"

#include <algorithm>
#include <cmath>

namespace velmora::reshape {

using namespace velmora::mesh;

namespace {

constexpr int kContourEnd = 18;  // the contour runs 0..18; point i pairs with 18 - i
constexpr int kContourPairs = 9;
// Pulls hardest near the chin (pair 8) and barely at the temples (pair 0).
constexpr float kContourDivisors[kContourPairs] = {100.0f, 80.0f, 70.0f, 45.0f, 20.0f,
                                                   20.0f,  15.0f, 10.0f, 10.0f};
constexpr int kCentreA = 63;
constexpr int kCentreB = 74;
// Slimming fades out over this fraction of the width next to either border.
constexpr float kBorderFade = 0.1f;

constexpr int kEyePairCount = 10;
constexpr int kEyePairs[kEyePairCount][2] = {{40, 50}, {41, 49}, {42, 48}, {43, 47}, {44, 46},
                                             {52, 62}, {53, 61}, {54, 60}, {55, 59}, {56, 58}};
constexpr float kEyeFactor = 0.25f;

float& xOf(float* points, int i) { return points[2 * i]; }
float& yOf(float* points, int i) { return points[2 * i + 1]; }

// Single-precision differences, squared and summed in double, rounded back.
float distance(float dx, float dy) {
  const double x = dx;
  const double y = dy;
  return static_cast<float>(std::sqrt(x * x + y * y));
}

// 1 when both contour ends are equally far from the centre, smaller as the face turns away.
float symmetryFactor(float* p) {
  const float cx = (xOf(p, kCentreA) + xOf(p, kCentreB)) / 2.0f;
  const float cy = (yOf(p, kCentreA) + yOf(p, kCentreB)) / 2.0f;
  const float a = distance(xOf(p, 0) - cx, yOf(p, 0) - cy);
  const float b = distance(xOf(p, kContourEnd) - cx, yOf(p, kContourEnd) - cy);
  if (a == 0.0f) return 0.0f;
  const float e = b / a;
  return e > 1.0f ? 1.0f / e : e;
}

// 1 when both contour ends are well inside the frame, falling to 0 at the border.
float borderFade(float* p, float width) {
  const double left = xOf(p, 0) / width;
  const double right = xOf(p, kContourEnd) / width;
  const float r = static_cast<float>(std::min(std::max(left, 0.0), std::max(1.0 - right, 0.0)));
  return r > kBorderFade ? 1.0f : r / kBorderFade;
}

void slimFace(float* p, float width, float level) {
  const float e = symmetryFactor(p);
  const float t = borderFade(p, width);
  for (int i = 0; i < kContourPairs; ++i) {
    const int j = kContourEnd - i;
    const float dx = (xOf(p, j) - xOf(p, i)) / kContourDivisors[i] * e * t;
    const float dy = (yOf(p, j) - yOf(p, i)) / kContourDivisors[i] * e * t;
    xOf(p, i) += dx * level;
    yOf(p, i) += dy * level;
    xOf(p, j) -= dx * level;
    yOf(p, j) -= dy * level;
  }
}

void enlargeEyes(float* p, float level) {
  for (const auto& pair : kEyePairs) {
    const int u = pair[0];
    const int v = pair[1];
    const float dx = (xOf(p, u) - xOf(p, v)) * kEyeFactor;
    const float dy = (yOf(p, u) - yOf(p, v)) * kEyeFactor;
    xOf(p, u) += dx * level;
    yOf(p, u) += dy * level;
    xOf(p, v) -= dx * level;
    yOf(p, v) -= dy * level;
  }
}

}  // namespace

void reshapeFaceAndEyes(FaceMesh& mesh, float face, float eye) {
  completeMeshPoints(mesh.livePoints, MeshCompletion::Frame);
  completeMeshPoints(mesh.basePoints, MeshCompletion::Frame);
  slimFace(mesh.livePoints, static_cast<float>(mesh.width), face);
  enlargeEyes(mesh.livePoints, eye);
  mesh.emitMesh();
}

}  // namespace velmora::reshape
