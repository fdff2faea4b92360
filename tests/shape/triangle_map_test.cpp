#include "shape/triangle_map.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <opencv2/core.hpp>
#include <vector>

using namespace velmora::mesh;
using namespace velmora::shape;

namespace {

MeshTriangle tri(float xa, float ya, float xb, float yb, float xc, float yc) {
  return {xa, ya, xb, yb, xc, yc};
}

int countValue(const cv::Mat& map, int value) {
  int n = 0;
  for (int r = 0; r < map.rows; ++r)
    for (int c = 0; c < map.cols; ++c) n += map.at<uint8_t>(r, c) == value;
  return n;
}

TEST(TriangleMap, WorkedTriangleFillsColumns11To20UnderTheSlopedEdge) {
  const cv::Mat map = buildTriangleMap({tri(10.2f, 5, 20.7f, 5, 10.2f, 15)}, 40, 30);
  ASSERT_EQ(40, map.rows);
  ASSERT_EQ(30, map.cols);
  ASSERT_EQ(CV_8UC1, map.type());
  for (int c = 0; c < map.cols; ++c) {
    // Rows 5 up to 15 - (c - 10.2) * 10 / 10.5, exclusive; no value lands near an integer here.
    const double end = 15.0 - (c - 10.2) * 10.0 / 10.5;
    for (int r = 0; r < map.rows; ++r) {
      const bool inside = c >= 11 && c <= 20 && r >= 5 && r < end;
      ASSERT_EQ(inside ? 1 : 0, map.at<uint8_t>(r, c)) << "row " << r << " column " << c;
    }
  }
}

TEST(TriangleMap, DegenerateAndEmptyInputsFillNothing) {
  EXPECT_EQ(0, cv::countNonZero(buildTriangleMap({}, 20, 20)));
  // All three vertices on one column.
  EXPECT_EQ(0, cv::countNonZero(buildTriangleMap({tri(7.5f, 1, 7.5f, 10, 7.5f, 18)}, 20, 20)));
}

TEST(TriangleMap, LaterTriangleWinsWhereTheyOverlap) {
  // Second triangle covers the right part of the first.
  const cv::Mat map = buildTriangleMap(
      {tri(0.5f, 0.5f, 19.5f, 0.5f, 0.5f, 19.5f), tri(5.5f, 0.5f, 19.5f, 0.5f, 19.5f, 14.5f)}, 20, 20);
  EXPECT_EQ(2, map.at<uint8_t>(1, 10));   // in both
  EXPECT_EQ(1, map.at<uint8_t>(10, 2));   // first only
  EXPECT_EQ(2, map.at<uint8_t>(12, 19));  // second only
  EXPECT_EQ(0, map.at<uint8_t>(19, 19));  // neither
  EXPECT_GT(countValue(map, 1), 0);
  EXPECT_GT(countValue(map, 2), 0);

  // The number is the triangle's position in the sequence, as one byte.
  std::vector<MeshTriangle> many(194, tri(0.5f, 0.5f, 9.5f, 0.5f, 0.5f, 9.5f));
  EXPECT_EQ(194, buildTriangleMap(many, 10, 10).at<uint8_t>(1, 1));
}

TEST(TriangleMap, PointsOutsideTheFrameOnlyReachCellsInside) {
  const int rows = 12, cols = 16;
  // Straddles the right and bottom borders: the inside part matches the same triangle on a bigger map.
  const MeshTriangle straddling = tri(10.5f, 6.5f, 40.5f, 6.5f, 10.5f, 30.5f);
  const cv::Mat small = buildTriangleMap({straddling}, rows, cols);
  const cv::Mat big = buildTriangleMap({straddling}, 64, 64);
  EXPECT_EQ(0, cv::countNonZero(small != big(cv::Rect(0, 0, cols, rows))));
  EXPECT_GT(cv::countNonZero(small), 0);

  // Entirely to the left of, above and beyond the frame: nothing.
  for (const MeshTriangle& t : {tri(-30, 2, -5, 3, -20, 9), tri(2, -30, 9, -20, 5, -2),
                                tri(100, 2, 120, 3, 110, 9), tri(2, 100, 9, 120, 5, 110)}) {
    EXPECT_EQ(0, cv::countNonZero(buildTriangleMap({t}, rows, cols)));
  }
}

TEST(TriangleMap, HugeAndNanCoordinatesStayDefinedAndInside) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const int rows = 24, cols = 32;
  // Edges from -1e30 to 1e30 along row 0 and up to 1e30 rows: the whole frame.
  const cv::Mat whole = buildTriangleMap({tri(-1e30f, 0, 1e30f, 0, 0, 1e30f)}, rows, cols);
  EXPECT_EQ(rows * cols, countValue(whole, 1));

  const std::vector<MeshTriangle> wild = {tri(nan, 3, 10, 4, 20, 18),
                                          tri(3, nan, 10, 4, 20, 18),
                                          tri(nan, nan, nan, nan, nan, nan),
                                          tri(-inf, 0, inf, 0, 0, inf),
                                          tri(1e38f, 1e38f, -1e38f, -1e38f, 1e38f, -1e38f),
                                          tri(2e9f, 5, 3e9f, 5, 2.5e9f, 9),
                                          tri(-3e9f, 5, -2e9f, 5, -2.5e9f, 9)};
  const MeshTriangle last = tri(1.5f, 1.5f, 6.5f, 1.5f, 1.5f, 6.5f);
  std::vector<MeshTriangle> all = wild;
  all.push_back(last);
  const cv::Mat map = buildTriangleMap(all, rows, cols);
  ASSERT_EQ(rows, map.rows);
  ASSERT_EQ(cols, map.cols);
  // The ordinary triangle after them is drawn exactly as on its own.
  const cv::Mat alone = buildTriangleMap({last}, rows, cols);
  EXPECT_EQ(0, cv::countNonZero((map == static_cast<uint8_t>(all.size())) != (alone == 1)));
  EXPECT_GT(cv::countNonZero(alone), 0);
}

}  // namespace
