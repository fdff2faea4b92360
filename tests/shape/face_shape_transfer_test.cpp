/*
 * Checks the transfer of a target face's shape onto the live points. fitTriangleAffines gives one
 * affine map per pair of model and live triangles; transferFaceShape truncates each face point to
 * a pixel, looks up its triangle in the model's map and carries the point into the live frame by
 * that triangle's map. reshaperOnModel loads the sample model and sets the live points to a scaled
 * and moved copy of it, so results can be predicted with toLive. transferByFullFit is a second,
 * direct calculation that the transfer must match to the bit.
 */
#include "shape/face_shape_transfer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <opencv2/core.hpp>
#include <random>
#include <vector>

#include "image_io.h"
#include "reshape/region_reshaper.h"
#include "shape/shape_files.h"

using namespace velmora::mesh;
using namespace velmora::shape;
using namespace velmora::reshape;

namespace {

// Model-frame point p taken to the live frame: scaled by 1.25 and moved.
constexpr float kScale = 1.25f;
cv::Point2f toLive(cv::Point2f p) { return {kScale * p.x + 37.0f, kScale * p.y - 12.0f}; }

// A reshaper holding the sample model, with live points that are the model scaled and moved.
std::unique_ptr<RegionReshaper> reshaperOnModel() {
  auto r = std::make_unique<RegionReshaper>();
  // ASSERT macros return without a value and cannot be used in a function that returns one, so a
  // failed load is recorded with EXPECT.
  EXPECT_EQ(PointFileStatus::Complete,
            loadShapeModelFile(r->model, testsupport::assetPath("overstate/model.txt").c_str()));
  // Leaves early after a failed load, since the loop would index past the end of the points. Tests
  // must check the model themselves before relying on it.
  if (r->model.points.size() != kMeshPointCount) return r;
  for (int i = 0; i < kMeshPointCount; ++i) {
    const cv::Point2f p = toLive(r->model.points[i]);
    r->mesh.livePoints[2 * i] = p.x;
    r->mesh.livePoints[2 * i + 1] = p.y;
  }
  return r;
}

// Copies the live points, so that a later transfer cannot change the saved values.
std::vector<float> live(const RegionReshaper& r) {
  return {r.mesh.livePoints, r.mesh.livePoints + kMeshPointFloats};
}

TEST(FitTriangleAffines, MapsEachSourceTriangleOntoItsTarget) {
  std::mt19937 random(3);
  std::uniform_real_distribution<float> coordinate(-300.0f, 300.0f);
  std::vector<MeshTriangle> source, target;
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    MeshTriangle s{}, t{};
    do {
      s = {coordinate(random), coordinate(random), coordinate(random),
           coordinate(random), coordinate(random), coordinate(random)};
    } while (std::fabs((s.xb - s.xa) * (s.yc - s.ya) - (s.xc - s.xa) * (s.yb - s.ya)) < 1000.0f);
    // Targets may be as thin as chance makes them: only the source triangle has to be inverted.
    t = {coordinate(random), coordinate(random), coordinate(random),
         coordinate(random), coordinate(random), coordinate(random)};
    source.push_back(s);
    target.push_back(t);
  }
  const std::vector<cv::Mat> affines = fitTriangleAffines(source, target);
  ASSERT_EQ(static_cast<size_t>(kFaceTriangleCount), affines.size());
  // Applies the upper two rows of the 3 x 3 matrix to (x, y, 1).
  auto apply = [](const cv::Mat& m, float x, float y) {
    return cv::Point2f(m.at<float>(0, 0) * x + m.at<float>(0, 1) * y + m.at<float>(0, 2),
                       m.at<float>(1, 0) * x + m.at<float>(1, 1) * y + m.at<float>(1, 2));
  };
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    const cv::Mat& m = affines[k];
    // Checked before the reads below, because at<float> is valid only for a matrix of that element
    // type.
    ASSERT_EQ(CV_32FC1, m.type());
    ASSERT_EQ(3, m.rows);
    ASSERT_EQ(3, m.cols);
    const MeshTriangle& s = source[k];
    const MeshTriangle& t = target[k];
    // An affine map is fully determined by three corners that are not in line, so checking the
    // corners covers the whole triangle.
    const cv::Point2f a = apply(m, s.xa, s.ya), b = apply(m, s.xb, s.yb), c = apply(m, s.xc, s.yc);
    EXPECT_NEAR(t.xa, a.x, 0.02) << k;
    EXPECT_NEAR(t.ya, a.y, 0.02) << k;
    EXPECT_NEAR(t.xb, b.x, 0.02) << k;
    EXPECT_NEAR(t.yb, b.y, 0.02) << k;
    EXPECT_NEAR(t.xc, c.x, 0.02) << k;
    EXPECT_NEAR(t.yc, c.y, 0.02) << k;
  }
}

TEST(FitTriangleAffines, CollinearSourceGivesTheZeroMatrix) {
  // The corners (0, 0), (1, 1) and (2, 2) give a determinant of 1 * 2 - 2 * 1 = 0, so no inverse
  // exists.
  const std::vector<MeshTriangle> source = {{0, 0, 1, 1, 2, 2}};
  const std::vector<MeshTriangle> target = {{5, 5, 9, 1, 3, 7}};
  const std::vector<cv::Mat> affines = fitTriangleAffines(source, target);
  ASSERT_EQ(1u, affines.size());
  EXPECT_EQ(0, cv::countNonZero(affines[0]));
}

TEST(FaceShapeTransfer, FaceEqualToTheModelKeepsTheLivePoints) {
  auto r = reshaperOnModel();
  ASSERT_EQ(static_cast<size_t>(kMeshPointCount), r->model.points.size());
  // Deform first, as the reshape does: the live triangles are no longer one affine image of the model.
  narrowOutline(r->mesh.livePoints, 0.8f);
  shortenFace(r->mesh.livePoints, 0.5f);
  const std::vector<float> before = live(*r);
  // With the face equal to the model, each point should come back to its own live position, apart
  // from the truncation.
  r->face = r->model.points;
  transferFaceShape(r->mesh.livePoints, r->model, r->face);
  // Truncation moves a face point by under a model pixel diagonally; a cell may belong to a neighbour.
  const double bound = kScale * std::sqrt(2.0) + 0.5;
  // The bound comes to about 2.27: truncation drops less than one pixel per axis, at most sqrt(2)
  // diagonally, times the scale 1.25 gives 1.77, plus 0.5 for a neighbouring triangle's map.
  double worst = 0.0;
  for (int j = 0; j < kLandmarkCount; ++j) {
    const double d = std::hypot(r->mesh.livePoints[2 * j] - before[2 * j],
                                r->mesh.livePoints[2 * j + 1] - before[2 * j + 1]);
    worst = std::max(worst, d);
    EXPECT_LT(d, bound) << "point " << j;
  }
  std::printf("face == model: largest move of a live point %.3f px (bound %.3f)\n", worst, bound);
  EXPECT_GT(worst, 0.0);  // it ran
  // The transfer writes landmarks only; the completed points after them must keep their exact
  // bits.
  EXPECT_EQ(0, std::memcmp(before.data() + kLandmarkFloats, r->mesh.livePoints + kLandmarkFloats,
                           sizeof(float) * (kMeshPointFloats - kLandmarkFloats)));
}

TEST(FaceShapeTransfer, LiveFaceTakesTheTargetShapeWhereItStands) {
  auto r = reshaperOnModel();
  ASSERT_EQ(static_cast<size_t>(kMeshPointCount), r->model.points.size());
  ASSERT_EQ(PointFileStatus::Complete,
            loadShapeFaceFile(r->face, testsupport::assetPath("overstate/face_long.txt").c_str()));
  transferFaceShape(r->mesh.livePoints, r->model, r->face);
  // Live = one affine image of the model, so every triangle carries the face by that same map,
  // applied to the truncated face point.
  for (int j = 0; j < kLandmarkCount; ++j) {
    const cv::Point2f f = r->face[j];
    // A face point (200.9, 300.9) becomes (200, 300) and then (1.25 * 200 + 37, 1.25 * 300 - 12) =
    // (287, 363).
    const cv::Point2f expected = toLive({std::trunc(f.x), std::trunc(f.y)});
    EXPECT_NEAR(expected.x, r->mesh.livePoints[2 * j], 0.02) << "point " << j;
    EXPECT_NEAR(expected.y, r->mesh.livePoints[2 * j + 1], 0.02) << "point " << j;
  }
}

TEST(FaceShapeTransfer, FractionalFacePointsAreTruncated) {
  auto a = reshaperOnModel();
  auto b = reshaperOnModel();
  ASSERT_EQ(static_cast<size_t>(kMeshPointCount), a->model.points.size());
  a->face = a->model.points;
  b->face = a->model.points;
  a->face[30] = {200.9f, 300.9f};
  b->face[30] = {200.0f, 300.0f};
  transferFaceShape(a->mesh.livePoints, a->model, a->face);
  transferFaceShape(b->mesh.livePoints, b->model, b->face);
  // Floats 60 and 61 are x and y of point 30. They must match exactly, because the fraction is
  // dropped before both the lookup and the mapping.
  EXPECT_EQ(a->mesh.livePoints[60], b->mesh.livePoints[60]);
  EXPECT_EQ(a->mesh.livePoints[61], b->mesh.livePoints[61]);
}

TEST(FaceShapeTransfer, PointsWithoutACellKeepTheirPlace) {
  auto r = reshaperOnModel();
  ASSERT_EQ(static_cast<size_t>(kMeshPointCount), r->model.points.size());
  ASSERT_EQ(PointFileStatus::Complete,
            loadShapeFaceFile(r->face, testsupport::assetPath("overstate/face_long.txt").c_str()));
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Outside the 480 x 640 frame on every side, NaN, huge; and one inside whose cell holds 0.
  const cv::Point2f outside[] = {{-1.5f, 10}, {480.0f, 10}, {10, -1.0f},    {10, 640.0f},
                                 {nan, 10},   {10, nan},    {1e30f, 1e30f}, {-1e30f, 5}};
  // Lies above the indices 0 to 7 that the outside points take over, so its face point is still
  // the one from the file.
  const int zeroCellPoint = 9;
  int j = 0;
  for (const cv::Point2f& p : outside) r->face[j++] = p;
  const cv::Point2f z = r->face[zeroCellPoint];
  // The map is indexed by row and then column, so y comes first. A cell of 0 means that no
  // triangle covers the pixel.
  r->model.triangleMap.at<uint8_t>(static_cast<int>(z.y), static_cast<int>(z.x)) = 0;
  const std::vector<float> before = live(*r);
  transferFaceShape(r->mesh.livePoints, r->model, r->face);
  // After filling, j is the number of outside points, 8.
  for (int i = 0; i < j; ++i) {
    EXPECT_EQ(before[2 * i], r->mesh.livePoints[2 * i]) << "point " << i;
    EXPECT_EQ(before[2 * i + 1], r->mesh.livePoints[2 * i + 1]) << "point " << i;
  }
  EXPECT_EQ(before[2 * zeroCellPoint], r->mesh.livePoints[2 * zeroCellPoint]);
  // Its neighbours on the outline still move.
  EXPECT_NE(before[2 * (zeroCellPoint + 1)], r->mesh.livePoints[2 * (zeroCellPoint + 1)]);
}

// The transfer as one full fit per frame gives it: every live triangle fitted with a fresh
// inverse of its model triangle, then the face points carried.
void transferByFullFit(float* livePoints, const ShapeModel& model, const PointList& face) {
  // A snapshot taken before any write: the loop at the end overwrites livePoints, and the fit must
  // not see those new values.
  const PointList livePointList = toPointList(livePoints);
  std::vector<MeshTriangle> liveTriangles = buildTriangles(livePointList);
  // A copy, because the shift below would otherwise alter the loaded model.
  std::vector<MeshTriangle> modelTriangles = model.triangles;
  // Both sides are measured from the midpoint of points 63 and 74. This keeps the numbers in the
  // fit small, and cl is added back at the end.
  const cv::Point2f cm = (model.points[63] + model.points[74]) / 2.0f;
  const cv::Point2f cl = (livePointList[63] + livePointList[74]) / 2.0f;
  auto shift = [](MeshTriangle& t, cv::Point2f by) {
    t = {t.xa - by.x, t.ya - by.y, t.xb - by.x, t.yb - by.y, t.xc - by.x, t.yc - by.y};
  };
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    shift(modelTriangles[k], cm);
    shift(liveTriangles[k], cl);
  }
  const std::vector<cv::Mat> affines = fitTriangleAffines(modelTriangles, liveTriangles);
  for (int j = 0; j < kLandmarkCount; ++j) {
    // There is no range check here, so the face passed in must have finite points inside the map.
    const int xi = static_cast<int>(face[j].x), yi = static_cast<int>(face[j].y);
    // Triangle numbers in the map start at 1, since 0 is taken for "none"; number 1 uses
    // affines[0].
    const int n = model.triangleMap.at<uint8_t>(yi, xi);
    if (n == 0) continue;
    const cv::Mat& m = affines[n - 1];
    // The point must be shifted by the same cm as the model triangles, or the fitted map would not
    // apply to it.
    const float mx = static_cast<float>(xi) - cm.x, my = static_cast<float>(yi) - cm.y;
    livePoints[2 * j] = m.at<float>(0, 0) * mx + m.at<float>(0, 1) * my + m.at<float>(0, 2) + cl.x;
    livePoints[2 * j + 1] = m.at<float>(1, 0) * mx + m.at<float>(1, 1) * my + m.at<float>(1, 2) + cl.y;
  }
}

// The model's inverses, made once at load, give the live points to the bit that a fresh fit of
// every triangle gives, for deformed faces and both target faces.
TEST(FaceShapeTransfer, InversesMadeAtLoadGiveTheFullFitToTheBit) {
  // The fixed seed repeats the same faces from run to run, so a failing trial can be reproduced.
  std::mt19937 random(11);
  std::uniform_real_distribution<float> jitter(-6.0f, 6.0f);
  for (const char* faceFile : {"overstate/face_long.txt", "overstate/face_wide_eyes.txt"}) {
    SCOPED_TRACE(faceFile);
    for (int trial = 0; trial < 20; ++trial) {
      auto r = reshaperOnModel();
      ASSERT_TRUE(r->model.loaded());
      ASSERT_EQ(PointFileStatus::Complete,
                loadShapeFaceFile(r->face, testsupport::assetPath(faceFile).c_str()));
      // Moves each coordinate by up to 6 px on its own, so the triangles no longer share one map
      // and a wrong triangle or inverse shows up.
      for (float& v : r->mesh.livePoints) v += jitter(random);
      // Taken after the jitter and before either transfer, so both calculations start from the
      // same points.
      std::vector<float> expected = live(*r);
      transferByFullFit(expected.data(), r->model, r->face);
      transferFaceShape(r->mesh.livePoints, r->model, r->face);
      // Float arithmetic depends on the order of operations. A change to that order in the
      // transfer, even one that is equal on paper, can fail here unless transferByFullFit follows
      // it.
      ASSERT_EQ(0, std::memcmp(expected.data(), r->mesh.livePoints, sizeof(float) * kMeshPointFloats))
          << "trial " << trial;
    }
  }
}

TEST(FaceShapeTransfer, RunsOnlyWithBothAFaceAndAModel) {
  auto r = reshaperOnModel();
  ASSERT_EQ(static_cast<size_t>(kMeshPointCount), r->model.points.size());
  const std::vector<float> before = live(*r);
  // The face list is still empty, as reshaperOnModel loads the model only.
  transferFaceShape(r->mesh.livePoints, r->model, r->face);  // no face
  EXPECT_EQ(before, live(*r));

  // A face but no model.
  auto bare = std::make_unique<RegionReshaper>();
  // Gives the second reshaper the same live points, so that the saved copy serves for both checks.
  std::memcpy(bare->mesh.livePoints, r->mesh.livePoints, sizeof(bare->mesh.livePoints));
  ASSERT_EQ(PointFileStatus::Complete,
            loadShapeFaceFile(bare->face, testsupport::assetPath("overstate/face_long.txt").c_str()));
  transferFaceShape(bare->mesh.livePoints, bare->model, bare->face);
  EXPECT_EQ(before, live(*bare));
}

}  // namespace
