/*
 * Checks the four level-driven deformations, narrowOutline, shortenFace, narrowNose and
 * raiseForehead, first as functions on a bare point array and then through
 * RegionReshaper::reshapeFrame. alignedFace makes the face's own frame coincide with the pixel
 * axes, so an expected move is a plain factor on x or y around O. Further tests cover which points
 * move, rotated and scaled faces, and degenerate outlines. The reshaper tests set up the mesh with
 * init, then setLandmarks, then reshapeFrame, and compare its base and live points.
 */
#include "reshape/region_reshaper.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

using namespace velmora::mesh;
using namespace velmora::shape;
using namespace velmora::reshape;

namespace {

using Deformation = void (*)(float*, float);

// Returns a reference, so the tests can both read a coordinate and place a point with it.
float& px(std::vector<float>& p, int i) { return p[2 * i]; }
float& py(std::vector<float>& p, int i) { return p[2 * i + 1]; }

// A face whose frame is axis-aligned: P0 (100, 200), P18 (300, 200), so O = (200, 200) and a
// frame unit is two pixels; C = midpoint of 63 and 74 = (200, 260) keeps both ends equally far.
// The other points are scattered, not round, and completed with the reference completion.
std::vector<float> alignedFace() {
  // Room for the landmarks and for the completed points after them, which completeMeshPoints fills
  // in below.
  std::vector<float> p(kMeshPointFloats);
  for (int i = 0; i < kLandmarkCount; ++i) {
    // The fractions keep scattered points off both axes through O = (200, 200). A point on an axis
    // has a zero offset there, and no factor would move it.
    px(p, i) = 120.0f + static_cast<float>((i * 37) % 160) + 0.375f;
    py(p, i) = 150.0f + static_cast<float>((i * 53) % 200) + 0.625f;
  }
  px(p, 0) = 100.0f, py(p, 0) = 200.0f;
  px(p, 18) = 300.0f, py(p, 18) = 200.0f;
  px(p, 63) = 190.0f, py(p, 63) = 260.0f;
  px(p, 74) = 210.0f, py(p, 74) = 260.0f;
  // Must follow the placing of points 0, 18, 63 and 74, because the completion is computed from
  // the landmarks as they stand.
  completeMeshPoints(p.data(), MeshCompletion::Reference);
  return p;
}

// Turned by 30 degrees, scaled by 1.7 and moved: the deformations must turn along with the face.
std::vector<float> similar(const std::vector<float>& p) {
  const double a = 30.0 * M_PI / 180.0, s = 1.7;
  std::vector<float> q(p.size());
  for (size_t i = 0; i < p.size(); i += 2) {
    // Worked in double and rounded once to float. P0 (100, 200) goes to about (27.22, 359.45) and
    // P18 (300, 200) to about (321.67, 529.45): 340 px apart, 1.7 times the original 200.
    q[i] = static_cast<float>(50.0 + s * (std::cos(a) * p[i] - std::sin(a) * p[i + 1]));
    q[i + 1] = static_cast<float>(-20.0 + s * (std::sin(a) * p[i] + std::cos(a) * p[i + 1]));
  }
  return q;
}

// One deformation at one level, with the effect expected on a single point.
struct FactorCase {
  const char* name;
  Deformation deform;
  float level;
  int point;
  double fx, fy;  // factors on the point's offset from O, along and across the frame
};

TEST(RegionReshaperLevels, FactorsOfEachDeformationInTheFaceFrame) {
  // Fits a factor of (1 + 0.025 * level)^6 across the frame: about 1.16 at level 1, and 0 at level
  // -40, where 1 - 40 * 0.025 = 0.
  const double tb6 = std::pow(1.025, 6);
  // Outline factors are 1 - 3 * level * weight and shortening factors 1 - 1.5 * level * weight, so
  // pair 8/10 with weight 0.1 gives 0.7 and point 9 with the same weight gives 0.85. Lower rings
  // have weight 0.05 in both, but shortenFace shrinks them along both axes. The nose factor is 1 -
  // 0.15 * level.
  const FactorCase cases[] = {
      {"sl pair 8/10", narrowOutline, 1.0f, 8, 0.7, 1.0},
      {"sl pair 8/10 mirror", narrowOutline, 1.0f, 10, 0.7, 1.0},
      {"sl pair 1/17", narrowOutline, 1.0f, 17, 0.97, 1.0},
      {"sl pair 5/13 at half", narrowOutline, 0.5f, 5, 1.0 - 1.5 * 0.035, 1.0},
      {"sl negative widens", narrowOutline, -1.0f, 8, 1.3, 1.0},
      {"sl lower rings", narrowOutline, 1.0f, 80, 0.85, 1.0},
      {"sl point 9 stays", narrowOutline, 1.0f, 9, 1.0, 1.0},
      {"xl point 9", shortenFace, 1.0f, 9, 1.0, 0.85},
      {"xl pair 1/17", shortenFace, 1.0f, 1, 1.0, 0.985},
      {"xl pair 6/12", shortenFace, 1.0f, 12, 1.0, 1.0 - 0.09 * 1.5},
      {"xl pair 0/18 stays", shortenFace, 1.0f, 18, 1.0, 1.0},
      {"xl lower rings", shortenFace, 1.0f, 91, 0.925, 0.925},
      {"xl central pair 68/69", shortenFace, 1.0f, 69, 0.925, 0.925},
      {"xl central pair 64/73", shortenFace, 1.0f, 64, 0.985, 0.985},
      {"xl central pair 63/74 stays", shortenFace, 1.0f, 63, 1.0, 1.0},
      {"sb central chain", narrowNose, 1.0f, 66, 0.85, 1.0},
      {"sb central chain end", narrowNose, 2.0f, 74, 0.7, 1.0},
      {"tb centre-line point", raiseForehead, 1.0f, 95, 1.0, tb6},
      {"tb -40 collapses onto the frame axis", raiseForehead, -40.0f, 95, 1.0, 0.0},
  };
  for (const FactorCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<float> p = alignedFace();
    const std::vector<float> before = p;
    c.deform(p.data(), c.level);
    // O is the midpoint of P0 and P18, and none of the deformations moves those two, so it holds
    // before and after the call.
    const float ox = 200.0f, oy = 200.0f;
    // Point 8 starts at x = 256.375; with factor 0.7 its offset of 56.375 becomes 39.4625, so x
    // should be 239.4625.
    EXPECT_NEAR(ox + (before[2 * c.point] - ox) * c.fx, p[2 * c.point], 2e-4);
    EXPECT_NEAR(oy + (before[2 * c.point + 1] - oy) * c.fy, p[2 * c.point + 1], 2e-4);
  }
}

TEST(RegionReshaperLevels, OnlyTheirOwnGroupsMoveAndLevelZeroMovesNothing) {
  auto range = [](int a, int b) {
    std::set<int> s;
    for (int i = a; i <= b; ++i) s.insert(i);
    return s;
  };
  // Contour ends 0 and 18 are in no set: they define the frame and must stay put under each
  // deformation. Point 9 belongs to shortenFace alone.
  std::set<int> sl = range(1, 8), xl = range(1, 17), sb = range(63, 74), tb = {95};
  for (int i : range(10, 17)) sl.insert(i);
  for (int i : range(75, 94)) sl.insert(i), xl.insert(i);
  for (int i : range(64, 73)) xl.insert(i);  // 63/74 keep factor 1
  struct {
    const char* name;
    Deformation deform;
    std::set<int> moved;
  } cases[] = {
      {"sl", narrowOutline, sl}, {"xl", shortenFace, xl}, {"sb", narrowNose, sb}, {"tb", raiseForehead, tb}};
  for (const auto& c : cases) {
    for (float level : {0.0f, 0.8f}) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
      std::vector<float> p = alignedFace();
      const std::vector<float> before = p;
      c.deform(p.data(), level);
      for (int i = 0; i < kMeshPointCount; ++i) {
        // Level 0 must leave even a group's own points in place, so membership counts only at the
        // other level.
        const bool moves = level != 0.0f && c.moved.count(i) > 0;
        const double d = std::hypot(p[2 * i] - before[2 * i], p[2 * i + 1] - before[2 * i + 1]);
        // The far corners carry rounding in proportion to their size.
        const double tolerance = 1e-3 + 1e-6 * std::hypot(before[2 * i], before[2 * i + 1]);
        if (moves) {
          // The threshold is ten times the base tolerance, which keeps a real move clearly apart
          // from rounding.
          EXPECT_GT(d, 0.01) << "point " << i;
        } else {
          EXPECT_LT(d, tolerance) << "point " << i;
        }
      }
    }
  }
}

TEST(RegionReshaperLevels, DeformationsTurnWithTheFace) {
  for (Deformation deform : {narrowOutline, shortenFace, narrowNose, raiseForehead}) {
    std::vector<float> aligned = alignedFace();
    // Completed points are turned along with the landmarks instead of being completed again, so
    // both copies start from the same geometry.
    std::vector<float> turned = similar(aligned);
    deform(aligned.data(), 0.7f);
    deform(turned.data(), 0.7f);
    // Deforming and then turning must give the same points as turning and then deforming.
    const std::vector<float> expected = similar(aligned);
    // Stops before the far corners, whose rounding grows with their size and would not fit a fixed
    // tolerance.
    for (int i = 0; i < kLandmarkCount + 1; ++i) {  // the centre-line point too
      EXPECT_NEAR(expected[2 * i], turned[2 * i], 5e-3) << "point " << i;
      EXPECT_NEAR(expected[2 * i + 1], turned[2 * i + 1], 5e-3) << "point " << i;
    }
  }
}

TEST(RegionReshaperLevels, SlimmingScalesWithTheOutlineBalance) {
  // Ends 200 and 100 pixels from C: r = 0.5, so pair 8/10 keeps 1 - 3 * 0.5 * 0.1.
  std::vector<float> p = alignedFace();
  // Now P0 = (100, 200), P18 = (400, 200) and C = (300, 200), so O moves to x = 250. Point 8 at
  // 256.375 has the offset 6.375, which shrinks to 5.41875.
  px(p, 18) = 400.0f;
  px(p, 63) = px(p, 74) = 300.0f, py(p, 63) = py(p, 74) = 200.0f;
  std::vector<float> before = p;
  narrowOutline(p.data(), 1.0f);
  const float ox = 250.0f;
  EXPECT_NEAR(ox + (px(before, 8) - ox) * 0.85, px(p, 8), 2e-4);

  // P0 on C: r = 0, nothing moves.
  p = alignedFace();
  // Both points sit on P0, so C does too and the shorter distance is 0.
  px(p, 63) = px(p, 74) = 100.0f, py(p, 63) = py(p, 74) = 200.0f;
  before = p;
  narrowOutline(p.data(), 1.0f);
  for (int i = 0; i < kLandmarkCount; ++i) EXPECT_NEAR(before[2 * i], p[2 * i], 1e-3) << "point " << i;
}

TEST(RegionReshaperLevels, CoincidingOutlineEndsLeaveThePointsUnmoved) {
  std::vector<float> p = alignedFace();
  // With both ends in one place the frame has no direction and no length to divide by.
  px(p, 18) = px(p, 0), py(p, 18) = py(p, 0);
  const std::vector<float> before = p;
  for (Deformation deform : {narrowOutline, shortenFace, narrowNose, raiseForehead}) {
    // The calls share one array without a reset, since each of them must leave it identical to the
    // bit.
    deform(p.data(), 1.0f);
    EXPECT_EQ(0, std::memcmp(before.data(), p.data(), sizeof(float) * kMeshPointFloats));
  }
}

TEST(RegionReshaper, RotationFromDirection) {
  // The vector has length 5, giving 3 / 5 and -4 / 5. Read row by row, the four values are a
  // matrix that turns (3, -4) onto (5, 0), the positive x axis.
  const std::array<float, 4> r = rotationFromDirection(3.0f, -4.0f);
  EXPECT_FLOAT_EQ(0.6f, r[0]);
  EXPECT_FLOAT_EQ(-0.8f, r[1]);
  EXPECT_FLOAT_EQ(0.8f, r[2]);
  EXPECT_FLOAT_EQ(0.6f, r[3]);
  // A zero vector has no direction; the result is four zeros, neither NaN nor the identity.
  const std::array<float, 4> zero = rotationFromDirection(0.0f, 0.0f);
  for (float v : zero) EXPECT_EQ(0.0f, v);
}

TEST(RegionReshaper, LevelsZeroWithoutAFaceGiveAnUndeformedMesh) {
  auto reshaper = std::make_unique<RegionReshaper>();
  const std::vector<float> face = alignedFace();
  reshaper->mesh.init(480, 640, false, false);
  reshaper->mesh.setLandmarks(face.data());
  // No model or target face is loaded, so nothing but the four levels could deform the points.
  reshaper->reshapeFrame(0.0f, 0.0f, 0.0f, 0.0f);
  for (int i = 0; i < kMeshPointFloats; ++i) {
    EXPECT_NEAR(reshaper->mesh.basePoints[i], reshaper->mesh.livePoints[i],
                1e-3 + 1e-6 * std::fabs(reshaper->mesh.basePoints[i]));
  }
  // The mesh's own completed points must equal, to the bit, those that alignedFace made with the
  // Reference completion.
  EXPECT_EQ(0, std::memcmp(face.data() + kLandmarkFloats, reshaper->mesh.basePoints + kLandmarkFloats,
                           sizeof(float) * (kMeshPointFloats - kLandmarkFloats)));
  // Every vertex is drawn where it samples: position = 2 * texture coordinate - 1.
  for (int v = 0; v < kMeshVertexCount; ++v) {
    EXPECT_NEAR(2.0f * reshaper->mesh.texCoords[2 * v] - 1.0f, reshaper->mesh.positions[2 * v], 1e-4);
    EXPECT_NEAR(2.0f * reshaper->mesh.texCoords[2 * v + 1] - 1.0f, reshaper->mesh.positions[2 * v + 1], 1e-4);
  }
}

TEST(RegionReshaper, LevelsApplyInOrderOnTheLivePointsOnly) {
  auto reshaper = std::make_unique<RegionReshaper>();
  std::vector<float> face = alignedFace();
  reshaper->mesh.init(480, 640, false, false);
  reshaper->mesh.setLandmarks(face.data());
  // Four different levels, so that swapped arguments would show up in the comparison.
  reshaper->reshapeFrame(0.5f, 0.4f, 0.3f, 0.2f);
  std::vector<float> expected = face;
  // The order matters in general: narrowNose can shift points 63 and 74, and with them the C from
  // which narrowOutline takes its balance.
  narrowOutline(expected.data(), 0.5f);
  shortenFace(expected.data(), 0.4f);
  narrowNose(expected.data(), 0.3f);
  raiseForehead(expected.data(), 0.2f);
  // A comparison to the bit is possible because both sides do the same float operations in the
  // same order.
  EXPECT_EQ(0, std::memcmp(expected.data(), reshaper->mesh.livePoints, sizeof(float) * kMeshPointFloats));
  // The base points keep the undeformed face, whatever happened to the live ones.
  EXPECT_EQ(0, std::memcmp(face.data(), reshaper->mesh.basePoints, sizeof(float) * kMeshPointFloats));
}

}  // namespace
