#include "mesh/eye_bulge.h"

#include <cmath>

namespace velmora::mesh {

namespace {

struct EyeBulgePoints {
  int cornerA, cornerB;  // the centre is their midpoint
  int rim;               // the radius reaches this point
};
constexpr EyeBulgePoints kFirstEye = {42, 48, 45};
constexpr EyeBulgePoints kSecondEye = {54, 60, 51};
constexpr double kRadiusScale = 1.5;

// Midpoint in frame units, and the radius in frame widths.
void eyeBulge(const float* p, const EyeBulgePoints& eye, float w, float h, float* centre, float* radius) {
  const float mx = ((p[2 * eye.cornerA] + p[2 * eye.cornerB]) / w) * 0.5f;
  const float my = ((p[2 * eye.cornerA + 1] + p[2 * eye.cornerB + 1]) / h) * 0.5f;
  const double dx = static_cast<double>(w * mx) - p[2 * eye.rim];
  const double dy = static_cast<double>(h * my) - p[2 * eye.rim + 1];
  *radius = static_cast<float>(kRadiusScale * std::sqrt(dx * dx + dy * dy) / w);
  centre[0] = 1.0f - mx;
  centre[1] = 1.0f - my;
}

}  // namespace

void computeEyeBulge(const float* landmarks, int width, int height, BulgeMeshParams& params) {
  const float w = static_cast<float>(width);
  const float h = static_cast<float>(height);
  eyeBulge(landmarks, kFirstEye, w, h, params.center1, &params.radius1);
  eyeBulge(landmarks, kSecondEye, w, h, params.center2, &params.radius2);
  params.aspectRatio = static_cast<float>(static_cast<double>(height) / width);
}

}  // namespace velmora::mesh
