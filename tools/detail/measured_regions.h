#pragma once

// The regions of a face that fine detail is measured on, from its 95 landmarks (docs/landmarks95.md):
// the eyes (both eye rings), the brows (both brow rings), the mouth (the outer lip ring: lips and
// teeth), the cheeks (two squares of 0.3 eye distances a side, centred half way between the
// outline at cheek height and the nose wing, where the skin estimate measures skin) and, around all
// faces, the background: pixels farther than one face size (the longer side of the face outline's
// box) from every face's box.

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "velmora/landmarks.h"

namespace finedetail {

enum class RegionKind { kEyes, kBrows, kMouth, kCheeks };
inline constexpr std::array<RegionKind, 4> kRegionKinds = {RegionKind::kEyes, RegionKind::kBrows,
                                                           RegionKind::kMouth, RegionKind::kCheeks};

inline const char* regionName(RegionKind kind) {
  switch (kind) {
    case RegionKind::kEyes:
      return "eyes";
    case RegionKind::kBrows:
      return "brows";
    case RegionKind::kMouth:
      return "mouth";
    case RegionKind::kCheeks:
      return "cheeks";
  }
  return "?";
}

struct Point {
  double x, y;
};

inline Point landmark(const velmora::Landmarks& face, int i) { return {face[2 * i], face[2 * i + 1]}; }
inline Point midpoint(Point a, Point b) { return {(a.x + b.x) / 2, (a.y + b.y) / 2}; }

// Distance between the eye centres (the mid points of each eye's corners).
inline double eyeDistance(const velmora::Landmarks& face) {
  const Point left = midpoint(landmark(face, 39), landmark(face, 45));
  const Point right = midpoint(landmark(face, 51), landmark(face, 57));
  return std::hypot(right.x - left.x, right.y - left.y);
}

// Pixels whose centre lies inside the polygon (even-odd), inside the width x height picture.
inline void addPolygon(const std::vector<Point>& polygon, int width, int height, std::vector<int>& pixels) {
  double x0 = polygon[0].x, x1 = x0, y0 = polygon[0].y, y1 = y0;
  for (const Point& p : polygon) {
    x0 = std::min(x0, p.x);
    x1 = std::max(x1, p.x);
    y0 = std::min(y0, p.y);
    y1 = std::max(y1, p.y);
  }
  const int px0 = std::max(0, static_cast<int>(std::floor(x0)));
  const int px1 = std::min(width, static_cast<int>(std::ceil(x1)) + 1);
  const int py0 = std::max(0, static_cast<int>(std::floor(y0)));
  const int py1 = std::min(height, static_cast<int>(std::ceil(y1)) + 1);
  const size_t n = polygon.size();
  for (int y = py0; y < py1; ++y) {
    for (int x = px0; x < px1; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      bool inside = false;
      for (size_t i = 0, j = n - 1; i < n; j = i++) {
        const Point& a = polygon[i];
        const Point& b = polygon[j];
        if ((a.y > cy) != (b.y > cy) && cx < (b.x - a.x) * (cy - a.y) / (b.y - a.y) + a.x) inside = !inside;
      }
      if (inside) pixels.push_back(y * width + x);
    }
  }
}

inline std::vector<Point> ring(const velmora::Landmarks& face, int first, int last) {
  std::vector<Point> points;
  for (int i = first; i <= last; ++i) points.push_back(landmark(face, i));
  return points;
}

inline std::vector<Point> square(Point centre, double half) {
  return {{centre.x - half, centre.y - half},
          {centre.x + half, centre.y - half},
          {centre.x + half, centre.y + half},
          {centre.x - half, centre.y + half}};
}

inline constexpr double kCheekHalfSide = 0.15;

// The pixels of one kind of region of a face, sorted and without repeats.
inline std::vector<int> regionPixels(const velmora::Landmarks& face, RegionKind kind, int width, int height) {
  std::vector<int> pixels;
  switch (kind) {
    case RegionKind::kEyes:
      addPolygon(ring(face, 39, 50), width, height, pixels);
      addPolygon(ring(face, 51, 62), width, height, pixels);
      break;
    case RegionKind::kBrows:
      addPolygon(ring(face, 19, 28), width, height, pixels);
      addPolygon(ring(face, 29, 38), width, height, pixels);
      break;
    case RegionKind::kMouth:
      addPolygon(ring(face, 75, 86), width, height, pixels);
      break;
    case RegionKind::kCheeks: {
      const double half = kCheekHalfSide * eyeDistance(face);
      addPolygon(square(midpoint(landmark(face, 3), landmark(face, 66)), half), width, height, pixels);
      addPolygon(square(midpoint(landmark(face, 15), landmark(face, 71)), half), width, height, pixels);
      break;
    }
  }
  std::sort(pixels.begin(), pixels.end());
  pixels.erase(std::unique(pixels.begin(), pixels.end()), pixels.end());
  return pixels;
}

// The box of a face's 95 points: x0, y0, x1, y1.
inline std::array<double, 4> faceBox(const velmora::Landmarks& face) {
  std::array<double, 4> box = {face[0], face[1], face[0], face[1]};
  for (int i = 0; i < velmora::kLandmarkCount; ++i) {
    box[0] = std::min<double>(box[0], face[2 * i]);
    box[1] = std::min<double>(box[1], face[2 * i + 1]);
    box[2] = std::max<double>(box[2], face[2 * i]);
    box[3] = std::max<double>(box[3], face[2 * i + 1]);
  }
  return box;
}

// Pixels farther than one face size from every face's box.
inline std::vector<int> backgroundPixels(const std::vector<velmora::Landmarks>& faces, int width,
                                         int height) {
  std::vector<std::array<double, 4>> grown;
  for (const velmora::Landmarks& face : faces) {
    std::array<double, 4> b = faceBox(face);
    const double size = std::max(b[2] - b[0], b[3] - b[1]);
    grown.push_back({b[0] - size, b[1] - size, b[2] + size, b[3] + size});
  }
  std::vector<int> pixels;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      bool near = false;
      for (const auto& b : grown) near = near || (cx >= b[0] && cx <= b[2] && cy >= b[1] && cy <= b[3]);
      if (!near) pixels.push_back(y * width + x);
    }
  }
  return pixels;
}

}  // namespace finedetail
