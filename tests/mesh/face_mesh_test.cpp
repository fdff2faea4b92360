/*
 * Checks how the face mesh is built from landmarks: points 95 to 99 are derived from the first 95,
 * then the table of triangles turns all 100 into vertices. Base points give the texture
 * coordinates and live points the positions, so a mesh whose points have not moved draws the
 * picture unchanged. The tests cover the derived points down to their rounding, both flips of
 * either axis, and the order of the table. Those that set landmarks complete both point arrays
 * before emitting, as the far corners are vertices too.
 */
#include "mesh/face_mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "real_faces.h"
#include "velmora/landmarks.h"

using namespace velmora::mesh;

namespace {

// Width and height differ, so a formula that divides by the wrong one gives a wrong value.
constexpr int kW = 640;
constexpr int kH = 480;

// Distinct, non-round landmark values spread over a 640 x 480 frame.
std::vector<float> scatteredLandmarks(float shift = 0.0f) {
  // Point 1 is at (57.25, 68.125). The steps 37 and 53 share no factor with 600 and 450, so no two
  // points have the same x or y. Without a shift the values stay below 620 and 465, inside the
  // frame. The points make no sensible face, so their mesh folds; use them only where nothing
  // moves.
  std::vector<float> p(kLandmarkFloats);
  for (int i = 0; i < kLandmarkCount; ++i) {
    p[2 * i] = 20.0f + static_cast<float>((i * 37) % 600) + 0.25f * static_cast<float>(i % 4) + shift;
    p[2 * i + 1] = 15.0f + static_cast<float>((i * 53) % 450) + 0.125f * static_cast<float>(i % 8);
  }
  return p;
}

// The 95 points of a real face (tests/data/real), whose mesh tiles the plane.
std::vector<float> realLandmarks() {
  // EXPECT rather than ASSERT below, because a fatal assertion needs a function that returns void.
  const std::vector<testsupport::RealFace> faces = testsupport::loadRealFaces();
  velmora::Landmarks points{};
  EXPECT_EQ(velmora::Status::kOk,
            velmora::landmarksFromMesh(faces.at(0).mesh478.data(), faces.at(0).mesh478.size(), points));
  return std::vector<float>(points.begin(), points.end());
}

void setPoint(float* p, int i, float x, float y) {
  p[2 * i] = x;
  p[2 * i + 1] = y;
}

float px(const float* p, int i) { return p[2 * i]; }
float py(const float* p, int i) { return p[2 * i + 1]; }

// A 100-point array with the completion's inputs at round values: C = (100, 100),
// reference axis midpoint (100, 120), frame axis midpoint (100, 130), P9.x = 104.
std::vector<float> workedPoints() {
  // The filler 7 is none of the expected results, so a point from 95 to 99 that was left unwritten
  // fails its check.
  std::vector<float> p(kMeshPointFloats, 7.0f);
  setPoint(p.data(), 63, 90.0f, 100.0f);
  setPoint(p.data(), 74, 110.0f, 100.0f);
  setPoint(p.data(), 68, 98.0f, 120.0f);
  setPoint(p.data(), 69, 102.0f, 120.0f);
  setPoint(p.data(), 87, 95.0f, 130.0f);
  setPoint(p.data(), 91, 105.0f, 130.0f);
  setPoint(p.data(), 9, 104.0f, 160.0f);
  setPoint(p.data(), 0, 60.0f, 110.0f);
  setPoint(p.data(), 18, 140.0f, 110.0f);
  return p;
}

// The expected point 95 for one variant, and the length of its axis U, which runs from C to the
// midpoint that the variant uses.
struct CompletionCase {
  MeshCompletion variant;
  float p95x, p95y;
  float axisY;  // U = (0, axisY)
};

TEST(MeshCompletion, WorkedValuesAndOnlyPoints95To99Written) {
  // Reference: U = (0, 20), so y = 100 - 40 = 60. Frame: U = (0, 30), so y = 100 - 15 = 85, and x
  // = 100 - (104 - 100) / 2 = 98.
  const CompletionCase cases[] = {
      {MeshCompletion::Reference, 100.0f, 60.0f, 20.0f},  // C - 2U
      {MeshCompletion::Frame, 98.0f, 85.0f, 30.0f},       // x from point 9, y = C.y - U.y / 2
  };
  for (const auto& c : cases) {
    std::vector<float> p = workedPoints();
    const std::vector<float> before = p;
    completeMeshPoints(p.data(), c.variant);
    SCOPED_TRACE(c.variant == MeshCompletion::Reference ? "reference" : "frame");
    // The 95 landmarks must come through bit for bit, since the completion works in place on the
    // caller's array.
    EXPECT_EQ(0, std::memcmp(p.data(), before.data(), sizeof(float) * kLandmarkFloats));
    EXPECT_FLOAT_EQ(c.p95x, px(p.data(), 95));
    EXPECT_FLOAT_EQ(c.p95y, py(p.data(), 95));
    // C + 500 (P0 - C) = (-19900, 5100), C + 500 (P18 - C) = (20100, 5100).
    const float axis = 2000.0f * c.axisY;
    // Points 96 and 98 lie on point 0's side, 97 and 99 on point 18's, each pair 2000 U to either
    // side of the shared height 5100. For the reference variant that is 5100 - 40000 = -34900 and
    // 5100 + 40000 = 45100.
    EXPECT_FLOAT_EQ(-19900.0f, px(p.data(), 96));
    EXPECT_FLOAT_EQ(5100.0f - axis, py(p.data(), 96));
    EXPECT_FLOAT_EQ(20100.0f, px(p.data(), 97));
    EXPECT_FLOAT_EQ(5100.0f - axis, py(p.data(), 97));
    EXPECT_FLOAT_EQ(-19900.0f, px(p.data(), 98));
    EXPECT_FLOAT_EQ(5100.0f + axis, py(p.data(), 98));
    EXPECT_FLOAT_EQ(20100.0f, px(p.data(), 99));
    EXPECT_FLOAT_EQ(5100.0f + axis, py(p.data(), 99));
  }
}

// Values chosen so that the order of rounding shows: U = A - C is rounded to single precision,
// then P95 is formed from it in double precision and rounded once more. Frame P95.x rounds once,
// after the whole expression.
TEST(MeshCompletion, CentrePointRoundingOrder) {
  const float c = 120.88996124267578f;
  const float a = 332.6951904296875f;
  const float p9x = 333.3333435058594f;
  std::vector<float> p(kMeshPointFloats, 0.0f);
  // Both points of each midpoint coincide, so the averages are exact and the only rounding left is
  // that of U and of point 95. Points 68, 69, 87 and 91 all hold a, which gives both variants the
  // same U.
  for (int i : {63, 74}) setPoint(p.data(), i, c, c);
  for (int i : {68, 69, 87, 91}) setPoint(p.data(), i, a, a);
  setPoint(p.data(), 9, p9x, 0.0f);
  // The difference of these two floats is exact in double; the cast to float below is the rounding
  // under test.
  const double exactU = static_cast<double>(a) - c;
  const float u = static_cast<float>(exactU);

  std::vector<float> ref = p;
  completeMeshPoints(ref.data(), MeshCompletion::Reference);
  const float expectRef = static_cast<float>(c - 2.0 * u);
  ASSERT_NE(expectRef, static_cast<float>(c - 2.0 * exactU)) << "fixture no longer tells the orders apart";
  // Exact equality on purpose: EXPECT_FLOAT_EQ allows a few units in the last place and would hide
  // a single wrong rounding.
  EXPECT_EQ(expectRef, px(ref.data(), 95));
  EXPECT_EQ(expectRef, py(ref.data(), 95));

  std::vector<float> frame = p;
  completeMeshPoints(frame.data(), MeshCompletion::Frame);
  const float expectX = static_cast<float>(c - 0.5 * (static_cast<double>(p9x) - c));
  ASSERT_NE(expectX, c - 0.5f * (p9x - c)) << "fixture no longer tells the precisions apart";
  EXPECT_EQ(expectX, px(frame.data(), 95));
  // Here y still goes through the rounded u, unlike x, which never passes through a float on the
  // way.
  EXPECT_EQ(static_cast<float>(c - 0.5 * u), py(frame.data(), 95));
}

// With U = 0 nothing separates the corners above the face from those below: 95 falls on C, 96 on
// 98 and 97 on 99. The mesh must still be written in full.
TEST(MeshCompletion, ZeroAxisCollapsesCornersButWritesEverything) {
  std::vector<float> p = workedPoints();
  setPoint(p.data(), 68, 95.0f, 100.0f);  // midpoint of 68/69 on C
  setPoint(p.data(), 69, 105.0f, 100.0f);
  completeMeshPoints(p.data(), MeshCompletion::Reference);
  EXPECT_EQ(100.0f, px(p.data(), 95));
  EXPECT_EQ(100.0f, py(p.data(), 95));
  EXPECT_EQ(px(p.data(), 96), px(p.data(), 98));
  EXPECT_EQ(py(p.data(), 96), py(p.data(), 98));
  EXPECT_EQ(px(p.data(), 97), px(p.data(), 99));
  EXPECT_EQ(py(p.data(), 97), py(p.data(), 99));

  FaceMesh mesh;
  mesh.init(kW, kH, false, false);
  // The completed points are copied in whole, which keeps the collapsed corners as they are for
  // both live and base.
  std::memcpy(mesh.livePoints, p.data(), sizeof(mesh.livePoints));
  std::memcpy(mesh.basePoints, p.data(), sizeof(mesh.basePoints));
  // NaN marks every output float, so one that emitMesh skips is still NaN afterwards.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  std::fill(std::begin(mesh.positions), std::end(mesh.positions), nan);
  std::fill(std::begin(mesh.texCoords), std::end(mesh.texCoords), nan);
  mesh.emitMesh();
  for (int i = 0; i < kMeshVertexFloats; ++i) {
    ASSERT_FALSE(std::isnan(mesh.positions[i])) << i;
    ASSERT_FALSE(std::isnan(mesh.texCoords[i])) << i;
  }
  // Rows 183 (1 96 98) and 191 (97 17 99) degenerate: two of their corners are one point. (Their
  // area, computed here, need not come out 0 exactly where the compiler fuses multiply-adds.)
  for (int row : {183, 191}) {
    const float* v = mesh.positions + 6 * row;
    const auto same = [v](int a, int b) { return v[2 * a] == v[2 * b] && v[2 * a + 1] == v[2 * b + 1]; };
    EXPECT_TRUE(same(0, 1) || same(1, 2) || same(0, 2)) << "row " << row;
  }
}

// The expected mappings are written out per flip instead of being computed from the flags, so a
// sign error in the mesh code cannot repeat itself in the test.
struct FlipCase {
  bool flipX, flipY;
  // Texture coordinate and position of pixel (x, y) in a W x H frame.
  float (*s)(float x), (*t)(float y), (*posX)(float x), (*posY)(float y);
};

const FlipCase kFlipCases[] = {
    {false, false, [](float x) { return x / kW; }, [](float y) { return 1 - y / kH; },
     [](float x) { return 2 * x / kW - 1; }, [](float y) { return 1 - 2 * y / kH; }},
    {true, false, [](float x) { return 1 - x / kW; }, [](float y) { return 1 - y / kH; },
     [](float x) { return 1 - 2 * x / kW; }, [](float y) { return 1 - 2 * y / kH; }},
    {false, true, [](float x) { return x / kW; }, [](float y) { return y / kH; },
     [](float x) { return 2 * x / kW - 1; }, [](float y) { return 2 * y / kH - 1; }},
    {true, true, [](float x) { return 1 - x / kW; }, [](float y) { return y / kH; },
     [](float x) { return 1 - 2 * x / kW; }, [](float y) { return 2 * y / kH - 1; }},
};

// Live points differ from base points, so a swap of the two sources shows: a real face, moved
// 3.5 px to the right inside its fixed far corners, which folds nothing.
TEST(FaceMeshEmit, EveryVertexForAllFlipCombinations) {
  const std::vector<float> face = realLandmarks();
  for (const auto& c : kFlipCases) {
    SCOPED_TRACE(::testing::Message() << "flipX " << c.flipX << " flipY " << c.flipY);
    FaceMesh mesh;
    mesh.init(kW, kH, c.flipX, c.flipY);
    mesh.setLandmarks(face.data());
    completeMeshPoints(mesh.livePoints, MeshCompletion::Frame);
    completeMeshPoints(mesh.basePoints, MeshCompletion::Frame);
    // Done after the completion and only for points 0 to 94: moved earlier, the live corners would
    // be derived from the shifted face and move as well.
    for (int i = 0; i < kLandmarkCount; ++i) mesh.livePoints[2 * i] += 3.5f;
    mesh.emitMesh();
    // With a smaller share the positions would no longer be those of the live points, and the
    // comparisons below would mean nothing.
    ASSERT_EQ(1.0f, mesh.drawnShare);
    for (int v = 0; v < kMeshVertexCount; ++v) {
      // Vertices are not shared between rows: vertex 7 is corner 1 of row 2.
      const int point = kFaceTriangles[v / 3][v % 3];
      const float* base = mesh.basePoints + 2 * point;
      const float* live = mesh.livePoints + 2 * point;
      ASSERT_NEAR(c.s(base[0]), mesh.texCoords[2 * v], 1e-6f) << "vertex " << v;
      ASSERT_NEAR(c.t(base[1]), mesh.texCoords[2 * v + 1], 1e-6f) << "vertex " << v;
      // The far corners lie many frame widths out, where float spacing exceeds 1e-6, so the
      // tolerance grows with the value.
      const float tol = 1e-6f * std::max(1.0f, std::fabs(mesh.positions[2 * v]));
      ASSERT_NEAR(c.posX(live[0]), mesh.positions[2 * v], tol) << "vertex " << v;
      ASSERT_NEAR(c.posY(live[1]), mesh.positions[2 * v + 1],
                  1e-6f * std::max(1.0f, std::fabs(mesh.positions[2 * v + 1])))
          << "vertex " << v;
    }
  }
}

TEST(FaceMeshEmit, FirstVertexIsPoint24AndLastIsPoint99) {
  FaceMesh mesh;
  mesh.init(kW, kH, false, false);
  // The temporary vector is gone after this statement, so setLandmarks must be done with the
  // pointer when it returns.
  mesh.setLandmarks(scatteredLandmarks().data());
  completeMeshPoints(mesh.livePoints, MeshCompletion::Reference);
  completeMeshPoints(mesh.basePoints, MeshCompletion::Reference);
  mesh.emitMesh();
  EXPECT_FLOAT_EQ(px(mesh.basePoints, 24) / kW, mesh.texCoords[0]);
  EXPECT_FLOAT_EQ(1 - py(mesh.basePoints, 24) / kH, mesh.texCoords[1]);
  // The last two floats are the x and y of the last vertex. Live and base points are equal here,
  // so the guard has no move to reduce.
  EXPECT_FLOAT_EQ(2 * px(mesh.livePoints, 99) / kW - 1, mesh.positions[kMeshVertexFloats - 2]);
  EXPECT_FLOAT_EQ(1 - 2 * py(mesh.livePoints, 99) / kH, mesh.positions[kMeshVertexFloats - 1]);
}

// Unmoved points: each position is the clip-space image (2u - 1, 2v - 1) of its texture coordinate.
TEST(FaceMeshEmit, UnmovedMeshIsTheIdentity) {
  // This holds for every flip, since a flip changes texture coordinate and position together: 0.25
  // always goes with -0.5.
  for (const auto& c : kFlipCases) {
    SCOPED_TRACE(::testing::Message() << "flipX " << c.flipX << " flipY " << c.flipY);
    FaceMesh mesh;
    mesh.init(kW, kH, c.flipX, c.flipY);
    mesh.setLandmarks(scatteredLandmarks().data());
    completeMeshPoints(mesh.livePoints, MeshCompletion::Reference);
    completeMeshPoints(mesh.basePoints, MeshCompletion::Reference);
    mesh.emitMesh();
    for (int i = 0; i < kMeshVertexFloats; ++i) {
      const float clip = 2.0f * mesh.texCoords[i] - 1.0f;
      ASSERT_NEAR(clip, mesh.positions[i], 1e-5f * std::max(1.0f, std::fabs(clip))) << i;
    }
  }
}

TEST(MeshLists, TrianglesFollowTableRowsAndPointsKeepIndexOrder) {
  std::vector<float> p(kMeshPointFloats);
  // Each point carries its own index, as x and as y - 1000, so a wrong row, corner or swapped
  // coordinate shows up as the wrong number.
  for (int i = 0; i < kMeshPointCount; ++i) setPoint(p.data(), i, static_cast<float>(i), 1000.0f + i);
  const PointList list = toPointList(p.data());
  ASSERT_EQ(static_cast<size_t>(kMeshPointCount), list.size());
  for (int i = 0; i < kMeshPointCount; ++i) {
    EXPECT_EQ(static_cast<float>(i), list[i].x);
    EXPECT_EQ(1000.0f + i, list[i].y);
  }
  const std::vector<MeshTriangle> triangles = buildTriangles(list);
  ASSERT_EQ(static_cast<size_t>(kFaceTriangleCount), triangles.size());
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    const MeshTriangle& t = triangles[k];
    const float got[6] = {t.xa, t.ya, t.xb, t.yb, t.xc, t.yc};
    for (int v = 0; v < 3; ++v) {
      ASSERT_EQ(static_cast<float>(kFaceTriangles[k][v]), got[2 * v]) << "row " << k;
      ASSERT_EQ(1000.0f + kFaceTriangles[k][v], got[2 * v + 1]) << "row " << k;
    }
  }
}

}  // namespace
