/*
 * Reads point files, completes each to the full mesh array and asks the layout checker whether the
 * triangles lie flat side by side without folds. Points travel as one float vector: meshPoints
 * loads and pads it, completedReport completes a copy and returns the checker's report. Two tests
 * judge the sample files themselves, by layout and by face proportions. The other two spoil a
 * sound model on purpose, to show that the checker notices.
 */
#include "mesh_layout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "image_io.h"
#include "mesh/face_mesh.h"

using namespace velmora::mesh;

namespace {

using testsupport::checkMeshLayout;
using testsupport::MeshLayoutReport;

constexpr float kModelWidth = 480;
constexpr float kModelHeight = 640;

// 95 points of a point file, padded to the 100-point mesh array.
std::vector<float> meshPoints(const std::string& asset) {
  std::vector<float> p = testsupport::loadPointPairs(testsupport::assetPath(asset));
  // EXPECT rather than ASSERT, because ASSERT needs a void function. After a wrong count the
  // resize below still gives an array of full length, so later indexing stays in bounds.
  EXPECT_EQ(static_cast<size_t>(kLandmarkFloats), p.size()) << asset;
  p.resize(kMeshPointFloats, 0.0f);
  return p;
}

// Taking p by value lets a caller run both completions on the same points. The callees get a bare
// pointer, so p must already hold kMeshPointFloats values.
MeshLayoutReport completedReport(std::vector<float> p, MeshCompletion variant) {
  completeMeshPoints(p.data(), variant);
  return checkMeshLayout(p.data());
}

// Coordinates are interleaved: point 9 has its x at index 18 and its y at index 19.
float px(const std::vector<float>& p, int i) { return p[2 * i]; }
float py(const std::vector<float>& p, int i) { return p[2 * i + 1]; }
void setPoint(std::vector<float>& p, int i, float x, float y) {
  p[2 * i] = x;
  p[2 * i + 1] = y;
}

const char* const kOverstateFiles[] = {"overstate/model.txt", "overstate/face_long.txt",
                                       "overstate/face_wide_eyes.txt"};

TEST(OverstateSamples, PlanarUnderBothCompletionsAndInsideTheModelFrame) {
  for (const char* file : kOverstateFiles) {
    const std::vector<float> p = meshPoints(file);
    for (int i = 0; i < kLandmarkCount; ++i) {
      EXPECT_TRUE(px(p, i) >= 0 && px(p, i) < kModelWidth && py(p, i) >= 0 && py(p, i) < kModelHeight)
          << file << " point " << i;
    }
    for (MeshCompletion variant : {MeshCompletion::Reference, MeshCompletion::Frame}) {
      const MeshLayoutReport report = completedReport(p, variant);
      EXPECT_TRUE(report.planar()) << file << ": " << report.summary();
      std::printf("%s, %s completion: %s\n", file,
                  variant == MeshCompletion::Reference ? "reference" : "frame", report.summary().c_str());
    }
  }
}

// Face height (brows to chin) and eye spacing, both per face width (outline end to end).
struct Proportions {
  float length, eyeSpacing;
};

// Dividing by the width cancels the picture scale, so a face drawn twice as large gives the same
// ratios. Height is measured along y only and eye spacing along x only, so compare faces that are
// about equally upright.
Proportions proportionsOf(const std::vector<float>& p) {
  const float width = std::hypot(px(p, 18) - px(p, 0), py(p, 18) - py(p, 0));
  const float browY = (py(p, 21) + py(p, 32)) / 2;
  const float eye1 = (px(p, 42) + px(p, 48)) / 2;
  const float eye2 = (px(p, 54) + px(p, 60)) / 2;
  return {(py(p, 9) - browY) / width, (eye2 - eye1) / width};
}

TEST(OverstateSamples, TargetsDifferFromTheModelInProportion) {
  const Proportions model = proportionsOf(meshPoints("overstate/model.txt"));
  const Proportions longFace = proportionsOf(meshPoints("overstate/face_long.txt"));
  const Proportions wideEyes = proportionsOf(meshPoints("overstate/face_wide_eyes.txt"));
  // Each target must stretch one proportion by more than 15 % and keep the other nearly unchanged:
  // a model length of 1.0 calls for more than 1.15 here.
  EXPECT_GT(longFace.length, 1.15f * model.length);
  EXPECT_NEAR(model.eyeSpacing, longFace.eyeSpacing, 0.01f);
  EXPECT_GT(wideEyes.eyeSpacing, 1.15f * model.eyeSpacing);
  EXPECT_NEAR(model.length, wideEyes.length, 0.02f);
}

struct DamageCase {
  const char* name;
  std::function<void(std::vector<float>&)> damage;
  bool fold;  // a fold shows in orientation, overlap and area; otherwise only flatness is expected
};

TEST(MeshLayoutChecker, CatchesFoldsAndFlatTriangles) {
  const DamageCase cases[] = {
      {"upper and lower lid centres swapped",
       [](std::vector<float>& p) {
         const float x = px(p, 42), y = py(p, 42);
         setPoint(p, 42, px(p, 48), py(p, 48));
         setPoint(p, 48, x, y);
       },
       true},
      {"chin moved into the lower lip",
       [](std::vector<float>& p) {
         // The mean of three corners lies inside their triangle, so the chin lands well within the
         // lip.
         setPoint(p, 9, (px(p, 84) + px(p, 93) + px(p, 94)) / 3, (py(p, 84) + py(p, 93) + py(p, 94)) / 3);
       },
       true},
      {"inner eye corner a little past the lid chord",
       [](std::vector<float>& p) {
         // Reflect 45 through the line 44-46 and go 10 % beyond: only the corner triangle folds.
         const float ax = px(p, 44), ay = py(p, 44), bx = px(p, 46), by = py(p, 46);
         const float dx = bx - ax, dy = by - ay;
         // t is the place along 44-46 of the foot of the perpendicular from 45. With 44 at (0,0),
         // 46 at (10,0) and 45 at (4,5), t is 0.4, the foot is (4,0) and 45 moves to (4,-0.5).
         const float t = ((px(p, 45) - ax) * dx + (py(p, 45) - ay) * dy) / (dx * dx + dy * dy);
         const float fx = ax + t * dx, fy = ay + t * dy;
         setPoint(p, 45, fx - 0.1f * (px(p, 45) - fx), fy - 0.1f * (py(p, 45) - fy));
       },
       true},
      {"brow point on the line of its row's other two",
       [](std::vector<float>& p) {
         // The midpoint of 19 and 28 leaves their triangle with 20 no area, yet turns nothing
         // over.
         setPoint(p, 20, (px(p, 19) + px(p, 28)) / 2, (py(p, 19) + py(p, 28)) / 2);
       },
       false},
  };
  const std::vector<float> intact = meshPoints("overstate/model.txt");
  // Without a planar starting point, a failed layout below would prove nothing about the damage.
  ASSERT_TRUE(completedReport(intact, MeshCompletion::Reference).planar());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh copy for each case keeps the damages from adding up.
    std::vector<float> p = intact;
    c.damage(p);
    const MeshLayoutReport report = completedReport(p, MeshCompletion::Reference);
    EXPECT_FALSE(report.planar()) << report.summary();
    if (c.fold) {
      EXPECT_GT(report.positive, 0) << report.summary();
      EXPECT_GT(report.overlaps, 0) << report.summary();
      // Folded triangles cover some ground twice, so their summed area exceeds the outline's. The
      // small relative margin keeps rounding from passing as a fold.
      EXPECT_GT(report.faceArea, report.faceOutlineArea * (1 + 1e-6)) << report.summary();
    } else {
      EXPECT_GT(report.degenerate, 0) << report.summary();
    }
  }
}

// The axis midpoint on the centre collapses the far corners pairwise: rows 183 and 191 go flat.
TEST(MeshLayoutChecker, ZeroAxisLeavesTwoFlatCornerRows) {
  std::vector<float> p = meshPoints("overstate/model.txt");
  const float cx = (px(p, 63) + px(p, 74)) / 2;
  const float cy = (py(p, 63) + py(p, 74)) / 2;
  // 68 and 69 stay two distinct points, but their midpoint is the centre: with cx at 240 they sit
  // at 239 and 241.
  setPoint(p, 68, cx - 1, cy);
  setPoint(p, 69, cx + 1, cy);
  const MeshLayoutReport report = completedReport(p, MeshCompletion::Reference);
  // The exact count matters: the two rows named below must be the only flat ones.
  EXPECT_EQ(2, report.degenerate) << report.summary();
  EXPECT_NE(std::string::npos, report.problems.find("row 183 flat"));
  EXPECT_NE(std::string::npos, report.problems.find("row 191 flat"));
}

}  // namespace
