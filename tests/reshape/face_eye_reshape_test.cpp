/*
 * Runs reshapeFaceAndEyes on made-up landmarks and compares the mesh's live points with positions
 * worked out from the input. symmetricFace supplies a face on which neither the symmetry nor the
 * borders weaken the slimming, and reshaped takes it through a fresh mesh: init, landmarks,
 * reshape. The tests then vary the levels, the flips and the two contour ends, first with contour
 * and eyes apart, then together. The last test holds the points outside both groups to exact
 * equality.
 */
#include "reshape/face_eye_reshape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velmora::mesh;
using namespace velmora::reshape;

namespace {

constexpr int kW = 400;
constexpr int kH = 300;
// Divisor D of the contour pair i and 18 - i: at full strength each point moves 1 / D of the
// pair's separation towards the other. Point 9 would be its own partner (18 - 9), so there are
// nine entries, not ten.
constexpr float kDivisors[9] = {100, 80, 70, 45, 20, 20, 15, 10, 10};
// Partners sum to 90 in the first five pairs and to 114 in the last five, so points 45 and 57 have
// no partner and stay out of the table.
constexpr int kEyePairs[10][2] = {{40, 50}, {41, 49}, {42, 48}, {43, 47}, {44, 46},
                                  {52, 62}, {53, 61}, {54, 60}, {55, 59}, {56, 58}};

float px(const float* p, int i) { return p[2 * i]; }
float py(const float* p, int i) { return p[2 * i + 1]; }
void setPoint(std::vector<float>& p, int i, float x, float y) {
  p[2 * i] = x;
  p[2 * i + 1] = y;
}

// A face with its centre C = (200, 150) and both contour ends 100 px from it, a quarter of the
// width inside the borders; the other points are scattered but distinct.
std::vector<float> symmetricFace() {
  std::vector<float> p(kLandmarkFloats);
  for (int i = 0; i < kLandmarkCount; ++i) {
    // The steps 29 and 41 share no factor with 280 and 220, so no two scattered points have the
    // same x or the same y. The half pixel keeps them off the whole-numbered x of the four points
    // set below.
    setPoint(p, i, 60.0f + static_cast<float>((i * 29) % 280) + 0.5f,
             40.0f + static_cast<float>((i * 41) % 220));
  }
  // These four overwrite scattered points, so they must come after the loop. C is the midpoint of
  // 63 and 74.
  setPoint(p, 63, 190.0f, 140.0f);
  setPoint(p, 74, 210.0f, 160.0f);
  setPoint(p, 0, 100.0f, 150.0f);
  setPoint(p, 18, 300.0f, 150.0f);
  return p;
}

// Builds a new mesh on each call, so no deformation carries over from one level or case to the
// next.
FaceMesh reshaped(const std::vector<float>& landmarks, float faceLevel, float eyeLevel, int width = kW,
                  bool flipX = false, bool flipY = false) {
  FaceMesh mesh;
  mesh.init(width, kH, flipX, flipY);
  mesh.setLandmarks(landmarks.data());
  reshapeFaceAndEyes(mesh, faceLevel, eyeLevel);
  return mesh;
}

TEST(FaceEyeReshape, ZeroLevelsAreTheIdentity) {
  for (bool flipX : {false, true}) {
    for (bool flipY : {false, true}) {
      const FaceMesh mesh = reshaped(symmetricFace(), 0.0f, 0.0f, kW, flipX, flipY);
      for (int i = 0; i < kMeshPointFloats; ++i) ASSERT_EQ(mesh.basePoints[i], mesh.livePoints[i]) << i;
      for (int i = 0; i < kMeshVertexFloats; ++i) {
        // Texture coordinates 0..1 map to clip coordinates -1..1, for example 0.25 to -0.5. The
        // relation is between two arrays of the same mesh, so it must hold under each flip.
        const float clip = 2.0f * mesh.texCoords[i] - 1.0f;
        // Above a magnitude of 1 the tolerance grows with the coordinate, because float rounding
        // does too.
        ASSERT_NEAR(clip, mesh.positions[i], 1e-5f * std::max(1.0f, std::fabs(clip))) << i;
      }
    }
  }
}

// With e = t = 1 and level 1, pair i closes by 2 / D of its separation: pair 8 by a fifth.
TEST(FaceEyeReshape, ContourPairsCloseByTheirDivisors) {
  const std::vector<float> in = symmetricFace();
  for (float level : {1.0f, -0.5f}) {
    const FaceMesh mesh = reshaped(in, level, 0.0f);
    for (int i = 0; i < 9; ++i) {
      const int j = 18 - i;
      // Both points move, hence the 2. Pair 8 has D = 10: level 1 leaves 1 - 2 / 10 = 0.8 of the
      // separation, and level -0.5 widens it to 1.1.
      const float factor = 1.0f - 2.0f * level / kDivisors[i];
      SCOPED_TRACE(::testing::Message() << "level " << level << " pair " << i);
      EXPECT_NEAR((px(in.data(), j) - px(in.data(), i)) * factor,
                  px(mesh.livePoints, j) - px(mesh.livePoints, i), 1e-3f);
      EXPECT_NEAR((py(in.data(), j) - py(in.data(), i)) * factor,
                  py(mesh.livePoints, j) - py(mesh.livePoints, i), 1e-3f);
      // Both points of a pair move by the same amount, so the pair's midpoint stays.
      EXPECT_NEAR(px(in.data(), i) + px(in.data(), j), px(mesh.livePoints, i) + px(mesh.livePoints, j),
                  1e-3f);
    }
  }
}

struct FadeCase {
  const char* name;
  // Pixel positions that replace contour ends 0 and 18 of symmetricFace.
  float p0x, p0y, p18x, p18y;
  // Mesh width in pixels; the border fade is measured against it, so the same x can be faded or
  // not.
  int width;
  float expectedScale;  // e * t
};

// C is (200, 150) throughout; the pairs' moves scale with e * t.
TEST(FaceEyeReshape, SymmetryAndBorderScaleTheSlimming) {
  // The expected values follow e = shorter / longer distance of the two ends from C, and t =
  // distance to the nearer border / (0.1 * width), held to 0..1. In the last case e = 100 / 290,
  // and P18 is 10 px from the border of a 500 px mesh, so t = 10 / 50 = 0.2.
  const FadeCase cases[] = {
      {"balanced, inside", 100, 150, 300, 150, kW, 1.0f},
      {"P18 twice as far", 150, 150, 300, 150, kW, 0.5f},
      {"P0 twice as far", 100, 150, 250, 150, kW, 0.5f},
      {"P0 on C", 200, 150, 300, 150, kW, 0.0f},
      {"P0 at the left border", 0, 150, 400, 150, 1000, 0.0f},
      {"P0 beyond the left border", -20, 150, 300, 150, kW, 0.0f},
      {"P18 beyond the right border", 100, 150, 420, 150, kW, 0.0f},
      {"P0 at 0.05 W", 50, 150, 350, 150, 1000, 0.5f},
      {"P18 at 0.98 W, 2.9 times as far", 100, 150, 490, 150, 500, 0.2f * 100 / 290},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> in = symmetricFace();
    setPoint(in, 0, c.p0x, c.p0y);
    setPoint(in, 18, c.p18x, c.p18y);
    const FaceMesh mesh = reshaped(in, 1.0f, 1.0f, c.width);
    for (int i = 0; i < 9; ++i) {
      const int j = 18 - i;
      // Share of the separation that each point travels. For "P18 twice as far", pair 0 is 150 px
      // apart and the share is 0.5 / 100, so P0 moves from 150 to 150.75.
      const float scale = c.expectedScale / kDivisors[i];
      EXPECT_NEAR(px(in.data(), i) + (px(in.data(), j) - px(in.data(), i)) * scale, px(mesh.livePoints, i),
                  1e-3f);
      EXPECT_NEAR(py(in.data(), i) + (py(in.data(), j) - py(in.data(), i)) * scale, py(mesh.livePoints, i),
                  1e-3f);
      // Point j moves against the sign of the difference, by the same share, so the two points
      // approach each other.
      EXPECT_NEAR(px(in.data(), j) - (px(in.data(), j) - px(in.data(), i)) * scale, px(mesh.livePoints, j),
                  1e-3f);
    }
    // The eyes open whatever the contour does.
    EXPECT_NEAR(1.5f * (px(in.data(), 42) - px(in.data(), 48)),
                px(mesh.livePoints, 42) - px(mesh.livePoints, 48), 1e-3f);
  }
}

// Each eye pair's separation grows by half the level's worth: x1.5 at 1, x2 at 2, x0.5 at -1.
TEST(FaceEyeReshape, EyePairsSeparateByAQuarterPerSide) {
  const std::vector<float> in = symmetricFace();
  for (float level : {1.0f, 2.0f, -1.0f}) {
    const FaceMesh mesh = reshaped(in, 0.0f, level);
    for (const auto& pair : kEyePairs) {
      const int u = pair[0];
      const int v = pair[1];
      SCOPED_TRACE(::testing::Message() << "level " << level << " pair " << u << "/" << v);
      // Each point moves a quarter of the separation times the level. Points 40 and 50 start at x
      // = 100.5 and 110.5; at level 1 they go to 98 and 113, so the signed difference grows from
      // -10 to -15.
      const float growth = 1.0f + 0.5f * level;
      EXPECT_NEAR((px(in.data(), u) - px(in.data(), v)) * growth,
                  px(mesh.livePoints, u) - px(mesh.livePoints, v), 1e-3f);
      EXPECT_NEAR((py(in.data(), u) - py(in.data(), v)) * growth,
                  py(mesh.livePoints, u) - py(mesh.livePoints, v), 1e-3f);
      EXPECT_NEAR(py(in.data(), u) + py(in.data(), v), py(mesh.livePoints, u) + py(mesh.livePoints, v),
                  1e-3f);
    }
  }
}

// Only the contour pairs and the paired eye points move; the far frame points agree in both copies.
TEST(FaceEyeReshape, FixedPointsNeverMove) {
  std::vector<bool> mayMove(kMeshPointCount, false);
  // Marks points that are allowed to move, not ones that must: the loop below skips them, and the
  // tests above check their positions.
  for (int i = 0; i <= 18; ++i) mayMove[i] = i != 9;
  for (const auto& pair : kEyePairs) mayMove[pair[0]] = mayMove[pair[1]] = true;
  const std::vector<float> in = symmetricFace();
  // Levels below 0 and above 1 are included, since a larger move must not spill over to other
  // points either.
  for (float face : {0.0f, 1.0f, -2.5f}) {
    for (float eye : {0.0f, 1.0f, 3.0f}) {
      const FaceMesh mesh = reshaped(in, face, eye);
      for (int i = 0; i < kMeshPointCount; ++i) {
        if (mayMove[i]) continue;
        ASSERT_EQ(mesh.basePoints[2 * i], mesh.livePoints[2 * i]) << "point " << i;
        ASSERT_EQ(mesh.basePoints[2 * i + 1], mesh.livePoints[2 * i + 1]) << "point " << i;
      }
    }
  }
}

}  // namespace
