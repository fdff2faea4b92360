#include "shape/triangle_map.h"

#include <cmath>
#include <cstdint>
#include <utility>

namespace velmora::shape {

using namespace velmora::mesh;

namespace {

// Below this x distance the first edge counts as vertical and its lower end is used as is.
constexpr double kVerticalEdgeTolerance = 0.1;

struct Vertex {
  float x, y;
};

// trunc(v) clamped to [lo, hi]; NaN gives lo. Keeps the float-to-int conversion defined for
// coordinates far outside the frame.
int truncClamped(float v, int lo, int hi) {
  if (!(v > static_cast<float>(lo))) return lo;
  if (v >= static_cast<float>(hi)) return hi;
  return static_cast<int>(v);
}

float inverseOrZero(float d) { return d != 0.0f ? 1.0f / d : 0.0f; }

void fillColumn(cv::Mat& map, int column, float yLong, float yShort, uint8_t value) {
  const float lo = std::fmin(yLong, yShort);
  const float hi = std::fmax(yLong, yShort);
  if (std::isnan(yLong) || std::isnan(yShort)) return;
  const int first = truncClamped(lo, 0, map.rows);
  for (int r = first; r < map.rows && static_cast<float>(r) < hi; ++r) {
    map.at<uint8_t>(r, column) = value;
  }
}

void drawTriangle(cv::Mat& map, const MeshTriangle& t, uint8_t value) {
  Vertex v[3] = {{t.xa, t.ya}, {t.xb, t.yb}, {t.xc, t.yc}};
  // Ascending x; equal x keeps the triangle's own order.
  if (v[1].x < v[0].x) std::swap(v[0], v[1]);
  if (v[2].x < v[1].x) std::swap(v[1], v[2]);
  if (v[1].x < v[0].x) std::swap(v[0], v[1]);
  const float x0 = v[0].x, y0 = v[0].y, x1 = v[1].x, y1 = v[1].y, x2 = v[2].x, y2 = v[2].y;
  const float kL = inverseOrZero(x2 - x0);
  const float kA = inverseOrZero(x1 - x0);
  const float kB = inverseOrZero(x2 - x1);
  auto longEdge = [&](float c) { return y0 + (y2 - y0) * kL * (c - x0); };

  const int firstBegin = truncClamped(x0 + 1.0f, 0, map.cols);
  const int firstEnd = truncClamped(x1 + 1.0f, 0, map.cols);
  const bool steepFirst = std::fabs(static_cast<double>(x1) - x0) < kVerticalEdgeTolerance;
  for (int column = firstBegin; column < firstEnd; ++column) {
    const float c = static_cast<float>(column);
    const float yS = steepFirst ? y1 : y0 + (c - x0) * (y1 - y0) * kA;
    fillColumn(map, column, longEdge(c), yS, value);
  }

  const int secondBegin = firstEnd;
  const int secondEnd = truncClamped(x2 + 1.0f, 0, map.cols);
  for (int column = secondBegin; column < secondEnd; ++column) {
    const float c = static_cast<float>(column);
    const float yS = x2 != x1 ? y2 + (y1 - y2) * kB * (x2 - c) : y1;
    fillColumn(map, column, longEdge(c), yS, value);
  }
}

}  // namespace

cv::Mat buildTriangleMap(const std::vector<MeshTriangle>& triangles, int rows, int columns) {
  cv::Mat map = cv::Mat::zeros(rows, columns, CV_8UC1);
  for (size_t i = 0; i < triangles.size(); ++i) {
    drawTriangle(map, triangles[i], static_cast<uint8_t>(i + 1));
  }
  return map;
}

}  // namespace velmora::shape
