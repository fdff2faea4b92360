/*
 * Checks the caricature deformation by working out, from the undeformed points, where each group
 * of points should land and comparing that with the mesh. Each test gets its data from deformed(),
 * which loads the sample face, keeps an undeformed copy and runs deformCaricature once at the
 * given level. The copy is read through was() and the mesh's live points through at(). The tests
 * share no state, since every call builds a new mesh.
 */
#include "caricature/caricature_deform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "image_io.h"
#include "shape/point_file.h"

using namespace velmora::mesh;
using namespace velmora::caricature;
using namespace velmora::shape;

namespace {

constexpr int kW = 480;
constexpr int kH = 640;

// Doubles, so the expected values add very little rounding of their own to the float points they
// are compared with.
struct P {
  double x, y;
};
P operator-(P a, P b) { return {a.x - b.x, a.y - b.y}; }
P operator+(P a, P b) { return {a.x + b.x, a.y + b.y}; }
P operator*(double k, P a) { return {k * a.x, k * a.y}; }
P mid(P a, P b) { return 0.5 * (a + b); }
double length(P a) { return std::hypot(a.x, a.y); }

// The sample model face as landmarks, deformed on a fresh mesh at the given level.
struct Deformed {
  std::unique_ptr<FaceMesh> mesh = std::make_unique<FaceMesh>();
  // Interleaved x and y: point i sits at 2 * i and 2 * i + 1, as in livePoints.
  float before[kMeshPointFloats];
  P at(int i) const { return {mesh->livePoints[2 * i], mesh->livePoints[2 * i + 1]}; }
  P was(int i) const { return {before[2 * i], before[2 * i + 1]}; }
};

std::unique_ptr<Deformed> deformed(float level) {
  auto d = std::make_unique<Deformed>();
  float points[kMeshPointFloats];
  // ASSERT macros return without a value, so a function with a result has to use EXPECT.
  EXPECT_EQ(PointFileStatus::Complete,
            readPointFile(testsupport::assetPath("overstate/model.txt").c_str(), points));
  d->mesh->init(kW, kH, false, false);
  d->mesh->setLandmarks(points);
  std::memcpy(d->before, points, sizeof(points));
  // The copy is completed separately, in Frame mode; the level 0 test compares it byte for byte
  // with the mesh's basePoints.
  completeMeshPoints(d->before, MeshCompletion::Frame);
  deformCaricature(*d->mesh, level);
  return d;
}

void expectNear(P expected, P actual, double tolerance, int point) {
  EXPECT_NEAR(expected.x, actual.x, tolerance) << "point " << point;
  EXPECT_NEAR(expected.y, actual.y, tolerance) << "point " << point;
}

TEST(OverstateDeform, LevelZeroReproducesTheFrame) {
  auto d = deformed(0.0f);
  for (int i = 0; i < kMeshPointCount; ++i) expectNear(d->was(i), d->at(i), 1e-3, i);
  EXPECT_EQ(0, std::memcmp(d->before, d->mesh->basePoints, sizeof(d->before)));
  for (int v = 0; v < kMeshVertexCount; ++v) {
    // Texture coordinates from 0 to 1 map to positions from -1 to 1, so an undeformed vertex draws
    // its texel in place: 0.25 gives -0.5.
    EXPECT_NEAR(2.0f * d->mesh->texCoords[2 * v] - 1.0f, d->mesh->positions[2 * v], 1e-5);
    EXPECT_NEAR(2.0f * d->mesh->texCoords[2 * v + 1] - 1.0f, d->mesh->positions[2 * v + 1], 1e-5);
  }
}

TEST(OverstateDeform, EyeRingsShrinkToSixTenthsAtLevelOneAndGrowWhenNegative) {
  struct Ring {
    int first, last, a, b;
  } rings[] = {{39, 50, 42, 48}, {51, 62, 54, 60}};
  for (float level : {1.0f, -1.0f, 0.5f}) {
    auto d = deformed(level);
    // Levels 1, -1 and 0.5 give factors of 0.6, 1.4 and 0.8.
    const double keep = 1.0 - 0.4 * level;
    for (const Ring& r : rings) {
      const P centre = mid(d->was(r.a), d->was(r.b));
      for (int i = r.first; i <= r.last; ++i) {
        expectNear(centre + keep * (d->was(i) - centre), d->at(i), 1e-3, i);
      }
      EXPECT_NEAR(keep * length(d->was(r.b) - d->was(r.a)), length(d->at(r.b) - d->at(r.a)), 1e-3);
    }
  }
}

TEST(OverstateDeform, CentralPairsMoveApartOrTogether) {
  const struct {
    int a, b;
    double f;
  } pairs[] = {{63, 74, 0.05}, {65, 72, -0.05}, {66, 71, 0.1}, {67, 70, 0.15}, {68, 69, 0.05}};
  auto d = deformed(1.0f);
  for (const auto& pair : pairs) {
    // Both points move by f of their distance, so the gap scales by 1 + 2f: 1.2 for 66 and 71, 0.9
    // for 65 and 72.
    const P diff = pair.f * (d->was(pair.b) - d->was(pair.a));
    expectNear(d->was(pair.b) + diff, d->at(pair.b), 1e-3, pair.b);
    expectNear(d->was(pair.a) - diff, d->at(pair.a), 1e-3, pair.a);
  }
}

// Lower rings at level 1, from the table: lift, drop, spread, then the pair turns about K.
TEST(OverstateDeform, LowerRingsAreLiftedSpreadAndTurnedTenDegreesAtLevelOne) {
  auto d = deformed(1.0f);
  P q[kMeshPointCount];
  for (int i = 0; i < kMeshPointCount; ++i) q[i] = d->was(i);
  // Both vectors are taken before any point moves, because 78 and 84 are themselves shifted below.
  const P lift = 0.3 * (q[78] - q[89]);
  const P drop = 0.2 * (q[84] - q[93]);
  for (int i : {76, 77, 78, 79, 80}) q[i] = q[i] + lift;
  for (int i : {82, 83, 84, 85, 86}) q[i] = q[i] + drop;
  const int spread[][2] = {{75, 81}, {76, 80}, {77, 79}, {82, 86}, {83, 85}, {87, 91}, {88, 90}, {92, 94}};
  for (const auto& s : spread) {
    // Computed once for both ends: a gap of 10 moves each by 1 and becomes 12. Recomputed after
    // the first move, it would shift the second by 1.1.
    const P diff = 0.1 * (q[s[1]] - q[s[0]]);
    q[s[1]] = q[s[1]] + diff;
    q[s[0]] = q[s[0]] - diff;
  }
  // Points 78 and 84 are lifted and dropped only.
  expectNear(q[78], d->at(78), 1e-3, 78);
  expectNear(q[84], d->at(84), 1e-3, 84);

  // Neither 89 nor 93 is lifted, dropped or spread, so K is still their undeformed midpoint.
  const P k = mid(q[89], q[93]);
  auto turned = [&](P p, double degrees) {
    const double a = degrees * M_PI / 180.0;
    const P r = p - k;
    return P{k.x + r.x * std::cos(a) - r.y * std::sin(a), k.y + r.x * std::sin(a) + r.y * std::cos(a)};
  };
  // The first of each pair turns by -10 degrees, the second by 10. Three pairs are listed in the
  // reverse order of the spread table, which puts 86, 94 and 85 in the group that turns with 75.
  const int turns[][2] = {{75, 81}, {87, 91}, {76, 80}, {86, 82}, {77, 79}, {88, 90}, {94, 92}, {85, 83}};
  for (const auto& t : turns) {
    expectNear(turned(q[t[0]], -10.0), d->at(t[0]), 2e-3, t[0]);
    expectNear(turned(q[t[1]], 10.0), d->at(t[1]), 2e-3, t[1]);
  }
  // Angle measured about K, image y down: the first point of a pair goes anticlockwise on screen.
  const P before = q[75] - k, after = d->at(75) - k;
  const double angle = std::atan2(after.y, after.x) - std::atan2(before.y, before.x);
  // The remainder undoes a jump of atan2 at 180 degrees: from -175 to 175 is a difference of 350,
  // which becomes -10.
  EXPECT_NEAR(-10.0, std::remainder(angle, 2.0 * M_PI) * 180.0 / M_PI, 1e-3);
}

TEST(OverstateDeform, OutlineFollowsTheLowerOuterRing) {
  const struct {
    int o, t;
    double g;
  } rows[] = {{6, 75, 0.1},  {7, 86, 0.15},  {8, 85, 0.2}, {9, 84, 0.25},
              {10, 83, 0.2}, {11, 82, 0.15}, {12, 81, 0.1}};
  for (float level : {1.0f, -0.5f}) {
    auto d = deformed(level);
    for (const auto& row : rows) {
      const P o = d->was(row.o);
      // The target is the ring point after its own deformation, not before. At level 1, point 9
      // goes a quarter of the way to the moved 84; at -0.5 it goes an eighth of that distance away
      // from it.
      expectNear(o - (level * row.g) * (o - d->at(row.t)), d->at(row.o), 1e-3, row.o);
    }
  }
}

TEST(OverstateDeform, FixedPointsKeepPositionAndTextureCoordinate) {
  auto still = deformed(0.0f);
  auto d = deformed(1.0f);
  std::vector<int> fixed = {64, 73, 89, 93, 95, 96, 97, 98, 99};
  for (int i = 0; i <= 5; ++i) fixed.push_back(i);
  for (int i = 13; i <= 38; ++i) fixed.push_back(i);
  for (int i : fixed) {
    // Exact equality: a fixed point must keep its very bits, not merely come out close after
    // arithmetic.
    EXPECT_EQ(d->before[2 * i], d->mesh->livePoints[2 * i]) << "point " << i;
    EXPECT_EQ(d->before[2 * i + 1], d->mesh->livePoints[2 * i + 1]) << "point " << i;
  }
  // Vertex 0 is point 24 and vertex 581 point 99: both drawn as if undeformed.
  for (int v : {0, kMeshVertexCount - 1}) {
    EXPECT_EQ(still->mesh->positions[2 * v], d->mesh->positions[2 * v]);
    EXPECT_EQ(still->mesh->positions[2 * v + 1], d->mesh->positions[2 * v + 1]);
    EXPECT_EQ(still->mesh->texCoords[2 * v], d->mesh->texCoords[2 * v]);
  }
  // Every other landmark moves.
  int moved = 0;
  for (int i = 0; i < kLandmarkCount; ++i) moved += length(d->at(i) - d->was(i)) > 0.05;
  // The list holds 41 points, but 95 to 99 are not landmarks, hence the 5 added back: 95 - 41 + 5
  // = 59 must move.
  EXPECT_EQ(kLandmarkCount - static_cast<int>(fixed.size()) + 5, moved);
}

}  // namespace
