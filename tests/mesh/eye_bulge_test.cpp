#include "mesh/eye_bulge.h"

#include <gtest/gtest.h>

#include <vector>

#include "mesh/face_triangles.h"

using namespace velmora::mesh;

namespace {

void setPoint(std::vector<float>& p, int i, float x, float y) {
  p[2 * i] = x;
  p[2 * i + 1] = y;
}

TEST(EyeBulge, WorkedExampleInAPortraitFrame) {
  std::vector<float> p(kLandmarkFloats, 0.0f);
  setPoint(p, 42, 300, 500);
  setPoint(p, 48, 340, 500);
  setPoint(p, 45, 320, 490);
  // Second eye: centre (400, 640), rim 30 pixels away.
  setPoint(p, 54, 380, 650);
  setPoint(p, 60, 420, 630);
  setPoint(p, 51, 400, 670);
  BulgeMeshParams params{};
  params.scale = 0.75f;
  computeEyeBulge(p.data(), 720, 1280, params);
  EXPECT_NEAR(1.5 * 10 / 720, params.radius1, 1e-6);
  EXPECT_NEAR(1.0 - 320.0 / 720, params.center1[0], 1e-6);
  EXPECT_NEAR(0.609375, params.center1[1], 1e-6);
  EXPECT_NEAR(1.5 * 30 / 720, params.radius2, 1e-6);
  EXPECT_NEAR(1.0 - 400.0 / 720, params.center2[0], 1e-6);
  EXPECT_NEAR(0.5, params.center2[1], 1e-6);
  EXPECT_FLOAT_EQ(static_cast<float>(1280.0 / 720.0), params.aspectRatio);
  EXPECT_EQ(0.75f, params.scale);  // not its business
}

}  // namespace
