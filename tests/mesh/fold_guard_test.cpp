/*
 * Checks the guard that keeps a warp from turning mesh triangles over. When the mesh is emitted,
 * the guard finds what share of the move from base to live points can be drawn, and the mesh keeps
 * it as drawnShare; the live points hold the whole move. The tests load a face, run a warp and
 * rebuild the drawn points from that share. They ask that ordinary warps stay untouched, that
 * excessive ones or broken faces give no fold, that the share causes no jumps as a level rises,
 * and that NaN never reaches the positions.
 */
#include "mesh/fold_guard.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "caricature/caricature_deform.h"
#include "image_io.h"
#include "mesh/face_margin.h"
#include "mesh/face_mesh.h"
#include "mesh_layout.h"
#include "real_faces.h"
#include "reshape/face_eye_reshape.h"
#include "reshape/region_reshaper.h"
#include "velmora/landmarks.h"

using namespace velmora::mesh;

namespace {

constexpr int kW = 1000;
constexpr int kH = 1000;

// One warp of a face mesh, as the engine runs it.
using Warp = std::function<void(FaceMesh&)>;

struct NamedWarp {
  const char* name;
  Warp warp;
};

// The model and face files are read on the first call and the one reshaper is then shared, so a
// loading failure is reported only in the test that gets here first. The mesh left in it belongs
// to the previous warp; a caller must set its own before reshaping.
velmora::reshape::RegionReshaper& regionReshaperWithShape() {
  static velmora::reshape::RegionReshaper reshaper = [] {
    velmora::reshape::RegionReshaper r;
    EXPECT_EQ(
        velmora::shape::PointFileStatus::Complete,
        velmora::shape::loadShapeModelFile(r.model, testsupport::assetPath("overstate/model.txt").c_str()));
    EXPECT_EQ(velmora::shape::PointFileStatus::Complete,
              velmora::shape::loadShapeFaceFile(
                  r.face, testsupport::assetPath("overstate/face_wide_eyes.txt").c_str()));
    return r;
  }();
  return reshaper;
}

// The levels are captured by value, so the warp can be stored and run after this function has
// returned.
Warp faceAndEyes(float face, float eye) {
  return [face, eye](FaceMesh& m) { velmora::reshape::reshapeFaceAndEyes(m, face, eye); };
}
// The photo's reshape confined to a margin around the face.
Warp faceAndEyesWithinMargin(float face, float eye) {
  return [face, eye](FaceMesh& m) {
    velmora::reshape::reshapeFaceAndEyes(m, face, eye);
    ringWithMargin(m);
    // The ring changes the points after the reshape, so positions and share have to be made anew
    // from them.
    m.emitMesh();
  };
}
Warp caricatureAt(float level) {
  return [level](FaceMesh& m) { velmora::caricature::deformCaricature(m, level); };
}
Warp regions(float sl, float xl, float sb, float tb, bool withShape) {
  return [=](FaceMesh& m) {
    velmora::reshape::RegionReshaper plain;
    velmora::reshape::RegionReshaper& r = withShape ? regionReshaperWithShape() : plain;
    // The reshaper works on its own mesh, so the caller's is copied in and the result copied back.
    // Without the shape a new reshaper serves each run, and nothing carries over from the last
    // one.
    r.mesh = m;
    r.reshapeFrame(sl, xl, sb, tb);
    m = r.mesh;
  };
}

// The order matters: the frame size first, then the landmarks, then the warp, which needs both.
FaceMesh warped(const std::vector<float>& landmarks, const Warp& warp, int width = kW, int height = kH) {
  FaceMesh mesh;
  mesh.init(width, height, false, false);
  mesh.setLandmarks(landmarks.data());
  warp(mesh);
  return mesh;
}

// The 100 points the mesh was drawn with.
std::vector<float> drawnPoints(const FaceMesh& mesh) {
  // A copy is scaled, so the mesh keeps the whole move in its live points for comparison.
  std::vector<float> drawn(mesh.livePoints, mesh.livePoints + kMeshPointFloats);
  scaleDisplacement(mesh.basePoints, drawn.data(), kMeshPointCount, mesh.drawnShare);
  return drawn;
}

std::vector<float> adapted(const std::vector<float>& mesh478) {
  velmora::Landmarks points{};
  EXPECT_EQ(velmora::Status::kOk, velmora::landmarksFromMesh(mesh478.data(), mesh478.size(), points));
  return std::vector<float>(points.begin(), points.end());
}

// A real face, moved so that its middle sits at (x, y) of the frame.
std::vector<float> realFaceAt(float x, float y) {
  // The face is only shifted by the distance from its mean point to (x, y); size and tilt stay as
  // they were. At x = 0 part of it gets negative coordinates.
  std::vector<float> p = adapted(testsupport::loadRealFaces().at(0).mesh478);
  float cx = 0, cy = 0;
  for (int i = 0; i < kLandmarkCount; ++i) {
    cx += p[2 * i] / kLandmarkCount;
    cy += p[2 * i + 1] / kLandmarkCount;
  }
  for (int i = 0; i < kLandmarkCount; ++i) {
    p[2 * i] += x - cx;
    p[2 * i + 1] += y - cy;
  }
  return p;
}

// Building this table runs no warp and reads no file: the entries hold only their levels, and the
// shape files are opened when that entry first runs.
const NamedWarp kEveryWarp[] = {
    {"face and eyes 1, 1", faceAndEyes(1, 1)},
    {"face and eyes -1, -1", faceAndEyes(-1, -1)},
    {"face and eyes 1, 1 within a margin", faceAndEyesWithinMargin(1, 1)},
    {"regions 1, 1, 1, 1", regions(1, 1, 1, 1, false)},
    {"regions with the shape transfer", regions(0.5f, 0.5f, 0.5f, 0.5f, true)},
    {"caricature 1", caricatureAt(1)},
    {"caricature -1", caricatureAt(-1)},
};

// A single triangle whose third corner is carried straight through the opposite edge: it turns
// over at half the move, and the guard draws 0.5 (1 + 0.5) / 2 of it.
TEST(FoldGuard, OneTriangleTurningOverHalfway) {
  // The third corner's height after a share t of the move is 10 - 20 t, which is 0 at t = 0.5. The
  // guard stops short of that: at 0.375 the height is 2.5 and the triangle still faces the same
  // way.
  static const int32_t kTriangle[1][3] = {{0, 1, 2}};
  const float base[6] = {0, 0, 10, 0, 0, 10};
  const float live[6] = {0, 0, 10, 0, 0, -10};
  TriangleWarp warp;
  warp.base = base;
  warp.live = live;
  warp.triangles = kTriangle;
  warp.triangleCount = 1;
  EXPECT_FLOAT_EQ(0.375f, foldFreeShare(warp));
  const int8_t against[1] = {-1};
  warp.orientation = against;  // the same move, told that the triangle is upside down already
  EXPECT_EQ(0.0f, foldFreeShare(warp));
  const float still[6] = {0, 0, 10, 0, 0, 5};  // flattened to half, never turned
  // The -1 has to go, or this triangle too would be taken as upside down before it moves.
  warp.orientation = nullptr;
  warp.live = still;
  EXPECT_EQ(1.0f, foldFreeShare(warp));
}

// Every warp at its usual levels on every real face through both adapters folds nothing, so the
// guard changes nothing: positions come from the live points as the warp left them, bit for bit.
TEST(FoldGuard, SoundWarpsOfRealFacesAreDrawnAsTheyAre) {
  for (const testsupport::RealFace& face : testsupport::loadRealFaces()) {
    velmora::Landmarks from68{};
    ASSERT_EQ(velmora::Status::kOk, velmora::landmarksFrom68(face.ibug68.data(), face.ibug68.size(), from68));
    // The two adapters place the 95 points from different inputs, so each face is tried as two
    // separate sets of landmarks.
    const std::vector<float> sources[2] = {adapted(face.mesh478),
                                           std::vector<float>(from68.begin(), from68.end())};
    for (const std::vector<float>& landmarks : sources) {
      for (const NamedWarp& w : kEveryWarp) {
        SCOPED_TRACE(face.name + ", " + w.name);
        const FaceMesh mesh = warped(landmarks, w.warp);
        ASSERT_EQ(1.0f, mesh.drawnShare);
        for (int v = 0; v < kMeshVertexCount; ++v) {
          const int point = kFaceTriangles[v / 3][v % 3];
          // Compared exactly, so the formula has to keep this form: an equal one such as (2x - W)
          // / W may round differently and fail.
          ASSERT_EQ(2.0f * mesh.livePoints[2 * point] / kW - 1.0f, mesh.positions[2 * v]) << v;
          ASSERT_EQ(1.0f - 2.0f * mesh.livePoints[2 * point + 1] / kH, mesh.positions[2 * v + 1]) << v;
        }
      }
    }
  }
}

// One face and warp with the range, ends included, in which the drawn share must fall. Equal
// bounds demand an exact value, such as 0 for no warp at all.
struct AwkwardFace {
  const char* name;
  std::function<std::vector<float>()> landmarks;
  Warp warp;
  float lowestShare, highestShare;
  bool soundBase;  // the delivered points tile the plane
};

// Takes the points by value, so the caller's face is unchanged. Exchanging points keeps every
// position but gives it to another index, so the rows that use them fold before any warp.
std::vector<float> swapped(std::vector<float> p, std::initializer_list<std::pair<int, int>> pairs) {
  for (const auto& [a, b] : pairs) {
    std::swap(p[2 * a], p[2 * b]);
    std::swap(p[2 * a + 1], p[2 * b + 1]);
  }
  return p;
}

TEST(FoldGuard, AwkwardFacesAreDrawnWithoutAFold) {
  const auto face = [] { return realFaceAt(500, 500); };
  // Leaving the frame is no fold, so the half-outside face keeps its full share of 1. The reversed
  // outline and the flat line have a base that is already broken, and nothing of the warp may be
  // drawn.
  const AwkwardFace cases[] = {
      {"eyes enlarged twelve times", face, faceAndEyes(0, 12), 0.05f, 0.9f, true},
      {"caricature at 4", face, caricatureAt(4), 0.05f, 0.9f, true},
      {"outline pulled in at 8", face, regions(8, 0, 0, 0, false), 0.05f, 0.9f, true},
      {"half outside the frame", [] { return realFaceAt(0, 500); }, faceAndEyes(1, 1), 1, 1, true},
      {"upper and lower lids swapped",
       [&] {
         return swapped(face(), {{40, 50}, {41, 49}, {42, 48}, {43, 47}, {44, 46}});
       },
       faceAndEyes(1, 1), 0.0f, 0.9f, false},
      {"outline run backwards",
       [&] {
         return swapped(face(),
                        {{0, 18}, {1, 17}, {2, 16}, {3, 15}, {4, 14}, {5, 13}, {6, 12}, {7, 11}, {8, 10}});
       },
       faceAndEyes(1, 1), 0, 0, false},
      {"collapsed onto a line",
       [&] {
         std::vector<float> p = face();
         for (int i = 0; i < kLandmarkCount; ++i) p[2 * i + 1] = 500;
         return p;
       },
       faceAndEyes(1, 1), 0, 0, false},
  };
  for (const AwkwardFace& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<float> landmarks = c.landmarks();
    const FaceMesh mesh = warped(landmarks, c.warp);
    EXPECT_GE(mesh.drawnShare, c.lowestShare);
    EXPECT_LE(mesh.drawnShare, c.highestShare);
    const std::vector<float> drawn = drawnPoints(mesh);
    // Turning over is judged against the base points, so a share of 0 passes even where the base
    // itself is folded.
    EXPECT_EQ(0, testsupport::rowsTurnedOver(mesh.basePoints, drawn.data()));
    if (c.soundBase) {
      // The whole warp does fold: the guard is what keeps it from it.
      const std::vector<float> whole(mesh.livePoints, mesh.livePoints + kMeshPointFloats);
      // A share below 1 must have had a cause: a guard that reduced sound warps would pass the
      // check above but fail here. At a share of 1 there is nothing to justify.
      if (mesh.drawnShare < 1) {
        EXPECT_GT(testsupport::rowsTurnedOver(mesh.basePoints, whole.data()), 0);
      }
    }
  }
}

// As a level rises through the point where its warp would fold, what is drawn moves on smoothly:
// no step between neighbouring levels is more than a few times an ordinary one.
TEST(FoldGuard, DrawnDisplacementIsContinuousThroughTheFold) {
  const std::vector<float> face = realFaceAt(500, 500);
  for (const auto& [name, warpAt] :
       {std::pair<const char*, std::function<Warp(float)>>{"eyes", [](float l) { return faceAndEyes(0, l); }},
        {"caricature", [](float l) { return caricatureAt(l); }},
        {"outline", [](float l) { return regions(l, 0, 0, 0, false); }}}) {
    SCOPED_TRACE(name);
    std::vector<float> previous;
    double largestStep = 0, firstStep = 0;
    bool reduced = false;
    // Steps of 0.04, small enough that an ordinary step is short and a jump in the share stands
    // out against it.
    for (int i = 0; i <= 400; ++i) {  // levels 0..16
      const FaceMesh mesh = warped(face, warpAt(0.04f * static_cast<float>(i)));
      reduced = reduced || mesh.drawnShare < 1;
      const std::vector<float> drawn = drawnPoints(mesh);
      if (!previous.empty()) {
        // The step is the largest change of a single coordinate, in pixels, over the 95 landmarks;
        // the derived points 95 to 99 are left out.
        double step = 0;
        for (int k = 0; k < kLandmarkFloats; ++k)
          step = std::max(step, std::fabs(double(drawn[k]) - previous[k]));
        // The move from level 0 to 0.04 is the yardstick for all later steps.
        if (i == 1) firstStep = step;
        largestStep = std::max(largestStep, step);
      }
      previous = drawn;
    }
    // Without a reduced share somewhere, the levels never reached a fold and the test showed
    // nothing.
    EXPECT_TRUE(reduced);
    // A warp that did nothing would have steps of 0 and pass the last check, as 0 <= 3 * 0.
    EXPECT_GT(firstStep, 0);
    EXPECT_LE(largestStep, 3 * firstStep);
  }
}

TEST(FoldGuard, PointsThatAreNotFiniteAreDrawnUnwarped) {
  FaceMesh mesh = warped(realFaceAt(500, 500), faceAndEyes(0, 0));
  // One bad coordinate, set after a sound run so that the base points stay finite and can be drawn
  // instead.
  mesh.livePoints[2 * 42] = NAN;
  mesh.emitMesh();
  EXPECT_EQ(0.0f, mesh.drawnShare);
  // A share of 0 is not enough by itself, because 0 times NaN is still NaN: the positions must
  // come from the base points without touching the live ones.
  for (int i = 0; i < kMeshVertexFloats; ++i) ASSERT_TRUE(std::isfinite(mesh.positions[i])) << i;
}

}  // namespace
