/*
 * Checks that loading a model or a face from a text file gives complete data or a status that
 * tells why not. Each test fills a LoadedShape, snapshots it, runs further loads and compares the
 * two. Failures are provoked with a path that does not exist and with shortened copies of the
 * assets. The two loaders differ after a failure: the model keeps its earlier content, while the
 * face ends up empty.
 */
#include "shape/shape_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <opencv2/core.hpp>
#include <string>

#include "image_io.h"

using namespace velmora::mesh;
using namespace velmora::shape;

namespace {

// What the loaders fill: a model and a face.
struct LoadedShape {
  ShapeModel model;
  PointList face;
};

std::string asset(const char* name) { return testsupport::assetPath(std::string("overstate/") + name); }

// The first n lines of an asset, written next to the test's output.
std::string truncatedCopy(const char* name, int n, const std::string& extra = "") {
  // An n beyond the end of the asset copies just the lines there are, because getline then ends
  // the loop.
  std::ifstream in(asset(name));
  // The path holds n and name but not extra, so two copies differing only in extra share one file
  // and the later one replaces the earlier.
  const std::string path = testsupport::scratchPath(std::to_string(n) + "_lines_of_" + name);
  std::ofstream out(path, std::ios::trunc);
  std::string line;
  for (int i = 0; i < n && std::getline(in, line); ++i) out << line << '\n';
  out << extra;
  // Both streams close as the function returns, so the text is flushed before a loader opens the
  // path.
  return path;
}

bool sameMap(const cv::Mat& a, const cv::Mat& b) {
  // Size and type are compared first because OpenCV throws when != gets matrices that differ in
  // them.
  return a.size == b.size && a.type() == b.type() && cv::countNonZero(a != b) == 0;
}

TEST(OverstateFiles, ModelBuildsPointsTrianglesAndAFullMap) {
  auto r = std::make_unique<LoadedShape>();
  EXPECT_EQ(PointFileStatus::Complete, loadShapeModelFile(r->model, asset("model.txt").c_str()));
  ASSERT_EQ(static_cast<size_t>(kMeshPointCount), r->model.points.size());
  ASSERT_EQ(static_cast<size_t>(kFaceTriangleCount), r->model.triangles.size());
  EXPECT_EQ(kModelFrameHeight, r->model.triangleMap.rows);
  EXPECT_EQ(kModelFrameWidth, r->model.triangleMap.cols);
  EXPECT_EQ(CV_8UC1, r->model.triangleMap.type());
  // Row 0 of the table is (24, 23, 25).
  EXPECT_EQ(r->model.points[24].x, r->model.triangles[0].xa);
  EXPECT_EQ(r->model.points[25].y, r->model.triangles[0].yc);
  // The far corners put a triangle under every pixel of the frame.
  EXPECT_EQ(kModelFrameWidth * kModelFrameHeight, cv::countNonZero(r->model.triangleMap));
  double top = 0.0;
  cv::minMaxLoc(r->model.triangleMap, nullptr, &top);
  // Cells number the triangles from 1, so the last triangle's number equals the triangle count and
  // nothing may exceed it.
  EXPECT_LE(top, kFaceTriangleCount);

  // Five further lines change nothing.
  auto longer = std::make_unique<LoadedShape>();
  // The copy holds the first 95 lines and then five more pairs; these must neither become points
  // nor alter the map.
  loadShapeModelFile(longer->model, truncatedCopy("model.txt", 95, "1 2\n3 4\n5 6\n7 8\n9 10\n").c_str());
  EXPECT_EQ(r->model.points, longer->model.points);
  EXPECT_TRUE(sameMap(r->model.triangleMap, longer->model.triangleMap));
}

TEST(OverstateFiles, FailedModelLoadKeepsTheModelInForce) {
  auto r = std::make_unique<LoadedShape>();
  ASSERT_EQ(PointFileStatus::Complete, loadShapeModelFile(r->model, asset("model.txt").c_str()));
  const PointList points = r->model.points;
  // Copying a cv::Mat shares its pixels, so without clone() a load that wrote into the existing
  // buffer would change both sides of the later comparison.
  const cv::Mat map = r->model.triangleMap.clone();
  // No line count is negative, so reading 0 afterwards proves that the loader set it even though
  // the file did not open.
  int lines = -1;
  EXPECT_EQ(PointFileStatus::CannotOpen, loadShapeModelFile(r->model, asset("missing.txt").c_str(), &lines));
  EXPECT_EQ(0, lines);
  EXPECT_EQ(PointFileStatus::TooFewLines,
            loadShapeModelFile(r->model, truncatedCopy("model.txt", 94).c_str(), &lines));
  EXPECT_EQ(94, lines);
  EXPECT_EQ(points, r->model.points);
  EXPECT_EQ(static_cast<size_t>(kFaceTriangleCount), r->model.triangles.size());
  EXPECT_TRUE(sameMap(map, r->model.triangleMap));

  // Before any model: still none.
  auto empty = std::make_unique<LoadedShape>();
  EXPECT_EQ(PointFileStatus::CannotOpen, loadShapeModelFile(empty->model, asset("missing.txt").c_str()));
  EXPECT_TRUE(empty->model.points.empty());
  EXPECT_TRUE(empty->model.triangles.empty());
  EXPECT_TRUE(empty->model.triangleMap.empty());
}

TEST(OverstateFiles, FaceIsSetReplacedOrLeftOutWhole) {
  auto r = std::make_unique<LoadedShape>();
  ASSERT_EQ(PointFileStatus::Complete, loadShapeModelFile(r->model, asset("model.txt").c_str()));
  const PointList model = r->model.points;
  EXPECT_EQ(PointFileStatus::Complete, loadShapeFaceFile(r->face, asset("face_long.txt").c_str()));
  ASSERT_EQ(static_cast<size_t>(kMeshPointCount), r->face.size());
  const PointList first = r->face;

  r->face.clear();
  EXPECT_TRUE(r->face.empty());
  loadShapeFaceFile(r->face, asset("face_long.txt").c_str());
  EXPECT_EQ(first, r->face);

  // A new model keeps the face; a new face keeps the model.
  loadShapeModelFile(r->model, asset("face_wide_eyes.txt").c_str());
  EXPECT_EQ(first, r->face);
  // Puts model.txt back in force, so that the comparison with the snapshot below shows whether the
  // face load touched the model.
  loadShapeModelFile(r->model, asset("model.txt").c_str());
  loadShapeFaceFile(r->face, asset("face_wide_eyes.txt").c_str());
  EXPECT_EQ(model, r->model.points);
  EXPECT_NE(first, r->face);

  // A short or missing face file leaves no face at all, not a half-zero one.
  EXPECT_EQ(PointFileStatus::TooFewLines,
            loadShapeFaceFile(r->face, truncatedCopy("face_long.txt", 60).c_str()));
  EXPECT_TRUE(r->face.empty());
  // Fills the face again, so that its being empty below is the work of the missing file and not
  // left over from the short one.
  loadShapeFaceFile(r->face, asset("face_long.txt").c_str());
  EXPECT_EQ(PointFileStatus::CannotOpen, loadShapeFaceFile(r->face, asset("missing.txt").c_str()));
  EXPECT_TRUE(r->face.empty());
}

}  // namespace
