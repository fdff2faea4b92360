#include "shape/face_shape_transfer.h"

#include <algorithm>
#include <opencv2/core.hpp>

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

void transferFaceShape(float* livePoints, const ShapeModel& model, const PointList& face) {
  if (face.size() < static_cast<size_t>(kMeshPointCount)) return;
  // A face without a model has nothing to be carried by.
  if (!model.loaded()) return;

  const PointList live = toPointList(livePoints);
  std::vector<MeshTriangle> liveTriangles = buildTriangles(live);
  std::vector<MeshTriangle> modelTriangles = model.triangles;
  const cv::Point2f cm = midpoint(model.points, kCentreA, kCentreB);
  const cv::Point2f cl = midpoint(live, kCentreA, kCentreB);
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    shift(modelTriangles[k], cm);
    shift(liveTriangles[k], cl);
  }
  const std::vector<cv::Mat> affines = fitTriangleAffines(modelTriangles, liveTriangles);

  for (int j = 0; j < kLandmarkCount; ++j) {
    const cv::Point2f& point = face[j];
    int xi = 0;
    int yi = 0;
    const int n = triangleUnder(model.triangleMap, point.x, point.y, &xi, &yi);
    if (n == 0 || n > static_cast<int>(affines.size())) continue;
    const cv::Mat& m = affines[n - 1];
    const float mx = static_cast<float>(xi) - cm.x;
    const float my = static_cast<float>(yi) - cm.y;
    livePoints[2 * j] = m.at<float>(0, 0) * mx + m.at<float>(0, 1) * my + m.at<float>(0, 2) + cl.x;
    livePoints[2 * j + 1] = m.at<float>(1, 0) * mx + m.at<float>(1, 1) * my + m.at<float>(1, 2) + cl.y;
  }
}

}  // namespace velmora::shape
