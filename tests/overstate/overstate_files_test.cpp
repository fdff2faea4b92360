/*
 * Loads model and face point files into a FaceReshaper and checks the returned status together
 * with the state left behind. Model and face are independent: loading one leaves the other as it
 * was. They differ on failure, since a failed model load keeps the previous model while a failed
 * face load removes the face. Short and overlong inputs are made on the spot from the sample files
 * by truncatedCopy.
 */
#include "overstate/overstate_files.h"

#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "image_io.h"

namespace {

std::string asset(const char* name) { return testsupport::assetPath(std::string("overstate/") + name); }

// The first n lines of an asset, written next to the test's output.
std::string truncatedCopy(const char* name, int n, const std::string& extra = "") {
  std::ifstream in(asset(name));
  // The line count in the name keeps copies of different lengths apart; a copy with the same name
  // and count replaces the earlier one.
  const std::string path = testsupport::scratchPath(std::to_string(n) + "_lines_of_" + name);
  std::ofstream out(path, std::ios::trunc);
  std::string line;
  for (int i = 0; i < n && std::getline(in, line); ++i) out << line << '\n';
  out << extra;
  // The stream closes as the function returns, so the caller opens a fully written file.
  return path;
}

bool sameMap(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because OpenCV cannot compare arrays element by element when
  // these differ.
  return a.size == b.size && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

TEST(OverstateFiles, ModelBuildsPointsTrianglesAndAFullMap) {
  auto r = std::make_unique<FaceReshaper>();
  EXPECT_EQ(PointFileStatus::Complete, loadOverstateModelFile(*r, asset("model.txt").c_str()));
  // ASSERT here, since the checks below index into both lists.
  ASSERT_EQ(static_cast<size_t>(kMeshPointCount), r->modelPoints.size());
  ASSERT_EQ(static_cast<size_t>(kFaceTriangleCount), r->modelTriangles.size());
  EXPECT_EQ(kModelFrameHeight, r->triangleMap.rows);
  EXPECT_EQ(kModelFrameWidth, r->triangleMap.cols);
  EXPECT_EQ(CV_8UC1, r->triangleMap.type());
  // Row 0 of the table is (24, 23, 25).
  EXPECT_EQ(r->modelPoints[24].x, r->modelTriangles[0].xa);
  EXPECT_EQ(r->modelPoints[25].y, r->modelTriangles[0].yc);
  // The far corners put a triangle under every pixel of the frame.
  EXPECT_EQ(kModelFrameWidth * kModelFrameHeight, cv::countNonZero(r->triangleMap));
  double top = 0.0;
  cv::minMaxLoc(r->triangleMap, nullptr, &top);
  // With no zero in the map, this bounds its values to 1 through kFaceTriangleCount.
  EXPECT_LE(top, kFaceTriangleCount);

  // Five further lines change nothing.
  auto longer = std::make_unique<FaceReshaper>();
  // The extra lines stand where the five added mesh points would go, so a loader that read them
  // would end up with other points.
  loadOverstateModelFile(*longer, truncatedCopy("model.txt", 95, "1 2\n3 4\n5 6\n7 8\n9 10\n").c_str());
  EXPECT_EQ(r->modelPoints, longer->modelPoints);
  EXPECT_TRUE(sameMap(r->triangleMap, longer->triangleMap));
}

TEST(OverstateFiles, FailedModelLoadKeepsTheModelInForce) {
  auto r = std::make_unique<FaceReshaper>();
  ASSERT_EQ(PointFileStatus::Complete, loadOverstateModelFile(*r, asset("model.txt").c_str()));
  const PointList points = r->modelPoints;
  // Copying a Mat shares its pixels. Without the clone, a map overwritten in place would be
  // compared with itself and pass.
  const cv::Mat map = r->triangleMap.clone();
  // Starting at -1 shows that the 0 expected below was written by the loader.
  int lines = -1;
  EXPECT_EQ(PointFileStatus::CannotOpen, loadOverstateModelFile(*r, asset("missing.txt").c_str(), &lines));
  EXPECT_EQ(0, lines);
  // 94 lines is one short of a complete file, the closest miss.
  EXPECT_EQ(PointFileStatus::TooFewLines,
            loadOverstateModelFile(*r, truncatedCopy("model.txt", 94).c_str(), &lines));
  EXPECT_EQ(94, lines);
  EXPECT_EQ(points, r->modelPoints);
  EXPECT_EQ(static_cast<size_t>(kFaceTriangleCount), r->modelTriangles.size());
  EXPECT_TRUE(sameMap(map, r->triangleMap));

  // Before any model: still none.
  auto empty = std::make_unique<FaceReshaper>();
  EXPECT_EQ(PointFileStatus::CannotOpen, loadOverstateModelFile(*empty, asset("missing.txt").c_str()));
  EXPECT_TRUE(empty->modelPoints.empty());
  EXPECT_TRUE(empty->modelTriangles.empty());
  EXPECT_TRUE(empty->triangleMap.empty());
}

TEST(OverstateFiles, FaceIsSetReplacedOrLeftOutWhole) {
  auto r = std::make_unique<FaceReshaper>();
  ASSERT_EQ(PointFileStatus::Complete, loadOverstateModelFile(*r, asset("model.txt").c_str()));
  const PointList model = r->modelPoints;
  EXPECT_EQ(PointFileStatus::Complete, loadOverstateFaceFile(*r, asset("face_long.txt").c_str()));
  ASSERT_EQ(static_cast<size_t>(kMeshPointCount), r->facePoints.size());
  const PointList first = r->facePoints;

  clearOverstateFace(*r);
  EXPECT_TRUE(r->facePoints.empty());
  loadOverstateFaceFile(*r, asset("face_long.txt").c_str());
  // Equal points after clearing and reloading show that the result depends on the file alone.
  EXPECT_EQ(first, r->facePoints);

  // A new model keeps the face; a new face keeps the model.
  loadOverstateModelFile(*r, asset("face_wide_eyes.txt").c_str());
  EXPECT_EQ(first, r->facePoints);
  // Puts the first model back, so that the comparison with model below tests only the face load.
  loadOverstateModelFile(*r, asset("model.txt").c_str());
  loadOverstateFaceFile(*r, asset("face_wide_eyes.txt").c_str());
  EXPECT_EQ(model, r->modelPoints);
  EXPECT_NE(first, r->facePoints);

  // A short or missing face file leaves no face at all, not a half-zero one.
  EXPECT_EQ(PointFileStatus::TooFewLines, loadOverstateFaceFile(*r, truncatedCopy("face_long.txt", 60).c_str()));
  EXPECT_TRUE(r->facePoints.empty());
  // A face must be in place again, or the empty check after the missing file would pass without
  // anything having been removed.
  loadOverstateFaceFile(*r, asset("face_long.txt").c_str());
  EXPECT_EQ(PointFileStatus::CannotOpen, loadOverstateFaceFile(*r, asset("missing.txt").c_str()));
  EXPECT_TRUE(r->facePoints.empty());
}

}  // namespace
