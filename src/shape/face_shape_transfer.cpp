#include "shape/face_shape_transfer.h"

#include <algorithm>
#include <opencv2/core.hpp>

#include "mesh/face_triangles.h"

namespace velmora::shape {

using namespace velmora::mesh;

namespace {

constexpr int kCentreA = 63;
constexpr int kCentreB = 74;

cv::Mat vertexColumns(const MeshTriangle& t) {
  return (cv::Mat_<float>(3, 3) << t.xa, t.xb, t.xc, t.ya, t.yb, t.yc, 1.0f, 1.0f, 1.0f);
}

void shift(MeshTriangle& t, const cv::Point2f& by) {
  t.xa -= by.x;
  t.ya -= by.y;
  t.xb -= by.x;
  t.yb -= by.y;
  t.xc -= by.x;
  t.yc -= by.y;
}

cv::Point2f midpoint(const PointList& points, int a, int b) {
  return {(points[a].x + points[b].x) / 2.0f, (points[a].y + points[b].y) / 2.0f};
}

// The map cell under a model-frame point, or 0 when the truncated point lies outside the map.
int triangleUnder(const cv::Mat& map, float x, float y, int* xi, int* yi) {
  // Comparing before converting keeps NaN and huge coordinates away from the int conversion.
  if (!(x > -1.0f && x < static_cast<float>(map.cols) && y > -1.0f && y < static_cast<float>(map.rows))) {
    return 0;
  }
  *xi = static_cast<int>(x);
  *yi = static_cast<int>(y);
  return map.at<uint8_t>(*yi, *xi);
}

}  // namespace

std::vector<cv::Mat> fitTriangleAffines(const std::vector<MeshTriangle>& source,
                                        const std::vector<MeshTriangle>& target) {
  const size_t count = std::min(source.size(), target.size());
  std::vector<cv::Mat> affines;
  affines.reserve(count);
  for (size_t k = 0; k < count; ++k) {
    const cv::Mat a = vertexColumns(source[k]);
    const cv::Mat b = vertexColumns(target[k]);
    affines.push_back(b * a.inv(cv::DECOMP_LU));
  }
  return affines;
}

std::vector<cv::Matx33f> modelTriangleInverses(const PointList& points,
                                               const std::vector<MeshTriangle>& triangles) {
  std::vector<cv::Matx33f> inverses;
  if (points.size() < static_cast<size_t>(kMeshPointCount)) return inverses;
  const cv::Point2f cm = midpoint(points, kCentreA, kCentreB);
  inverses.reserve(triangles.size());
  for (MeshTriangle t : triangles) {
    shift(t, cm);
    const cv::Mat inverse = vertexColumns(t).inv(cv::DECOMP_LU);
    inverses.emplace_back(inverse.ptr<float>());
  }
  return inverses;
}

void transferFaceShape(float* livePoints, const ShapeModel& model, const PointList& face) {
  if (face.size() < static_cast<size_t>(kMeshPointCount)) return;
  // A face without a model has nothing to be carried by.
  if (!model.loaded()) return;

  // Every triangle is fitted to the live points as they came in, before any is rewritten.
  float live[kMeshPointFloats];
  std::copy_n(livePoints, kMeshPointFloats, live);
  const cv::Point2f cm = midpoint(model.points, kCentreA, kCentreB);
  const cv::Point2f cl = {(live[2 * kCentreA] + live[2 * kCentreB]) / 2.0f,
                          (live[2 * kCentreA + 1] + live[2 * kCentreB + 1]) / 2.0f};

  for (int j = 0; j < kLandmarkCount; ++j) {
    const cv::Point2f& point = face[j];
    int xi = 0;
    int yi = 0;
    const int n = triangleUnder(model.triangleMap, point.x, point.y, &xi, &yi);
    if (n == 0 || n > kFaceTriangleCount) continue;
    // Rows 0 and 1 of (live vertex columns) x (model inverse): the affine map of triangle n - 1,
    // each entry the sum of its three products in this order, as the 3 x 3 matrix product rounds.
    const int32_t* row = kFaceTriangles[n - 1];
    const float target[2][3] = {
        {live[2 * row[0]] - cl.x, live[2 * row[1]] - cl.x, live[2 * row[2]] - cl.x},
        {live[2 * row[0] + 1] - cl.y, live[2 * row[1] + 1] - cl.y, live[2 * row[2] + 1] - cl.y}};
    const cv::Matx33f& inverse = model.inverses[n - 1];
    float m[2][3];
    for (int r = 0; r < 2; ++r) {
      for (int c = 0; c < 3; ++c) {
        const float p0 = target[r][0] * inverse(0, c);
        const float p1 = target[r][1] * inverse(1, c);
        const float p2 = target[r][2] * inverse(2, c);
        m[r][c] = (p0 + p1) + p2;
      }
    }
    const float mx = static_cast<float>(xi) - cm.x;
    const float my = static_cast<float>(yi) - cm.y;
    livePoints[2 * j] = m[0][0] * mx + m[0][1] * my + m[0][2] + cl.x;
    livePoints[2 * j + 1] = m[1][0] * mx + m[1][1] * my + m[1][2] + cl.y;
  }
}

}  // namespace velmora::shape
