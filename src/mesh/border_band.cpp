#include "mesh/border_band.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace velmora::mesh {

namespace {

// A point of a polygon being clipped: where it is drawn and where it reads.
struct Vertex {
  double x, y, s, t;
};

// A polygon of the clip: a triangle cut by four lines has at most seven corners.
struct Polygon {
  std::array<Vertex, 8> v;
  int count = 0;
};

// The half-plane a x + b y + c >= 0.
struct Edge {
  double a, b, c;
};

// A convex part of the band: its edges (at most four) and its box.
struct Part {
  std::array<Edge, 4> edges;
  int edgeCount = 0;
  double x0, y0, x1, y1;
};

Edge through(double ax, double ay, double bx, double by) {
  // Left of the direction a -> b is inside (the parts are listed counter-clockwise).
  return {ay - by, bx - ax, ax * by - ay * bx};
}

Part polygonPart(std::initializer_list<std::array<double, 2>> corners) {
  Part part;
  const std::array<double, 2>* c = corners.begin();
  const int n = static_cast<int>(corners.size());
  part.x0 = part.y0 = INFINITY;
  part.x1 = part.y1 = -INFINITY;
  for (int i = 0; i < n; ++i) {
    const std::array<double, 2>& a = c[i];
    const std::array<double, 2>& b = c[(i + 1) % n];
    part.edges[part.edgeCount++] = through(a[0], a[1], b[0], b[1]);
    part.x0 = std::min(part.x0, a[0]);
    part.x1 = std::max(part.x1, a[0]);
    part.y0 = std::min(part.y0, a[1]);
    part.y1 = std::max(part.y1, a[1]);
  }
  return part;
}

// The four strips along the sides and the two halves of each corner square.
int bandParts(const BorderBand& band, std::array<Part, 12>& parts) {
  const double l = band.left, r = band.right, b = band.bottom, t = band.top;
  int n = 0;
  if (l < r) {
    parts[n++] = polygonPart({{l, -1.0}, {r, -1.0}, {r, b}, {l, b}});
    parts[n++] = polygonPart({{l, t}, {r, t}, {r, 1.0}, {l, 1.0}});
  }
  if (b < t) {
    parts[n++] = polygonPart({{-1.0, b}, {l, b}, {l, t}, {-1.0, t}});
    parts[n++] = polygonPart({{r, b}, {1.0, b}, {1.0, t}, {r, t}});
  }
  // Corners: the half along the top or bottom side, then the one along the left or right.
  parts[n++] = polygonPart({{-1.0, -1.0}, {l, -1.0}, {l, b}});
  parts[n++] = polygonPart({{-1.0, -1.0}, {l, b}, {-1.0, b}});
  parts[n++] = polygonPart({{r, -1.0}, {1.0, -1.0}, {r, b}});
  parts[n++] = polygonPart({{1.0, -1.0}, {1.0, b}, {r, b}});
  parts[n++] = polygonPart({{l, t}, {l, 1.0}, {-1.0, 1.0}});
  parts[n++] = polygonPart({{-1.0, t}, {l, t}, {-1.0, 1.0}});
  parts[n++] = polygonPart({{r, t}, {1.0, 1.0}, {r, 1.0}});
  parts[n++] = polygonPart({{r, t}, {1.0, t}, {1.0, 1.0}});
  return n;
}

void clip(Polygon& polygon, const Edge& edge) {
  Polygon out;
  for (int i = 0; i < polygon.count; ++i) {
    const Vertex& p = polygon.v[i];
    const Vertex& q = polygon.v[(i + 1) % polygon.count];
    const double dp = edge.a * p.x + edge.b * p.y + edge.c;
    const double dq = edge.a * q.x + edge.b * q.y + edge.c;
    if (dp >= 0.0) out.v[out.count++] = p;
    if ((dp >= 0.0) != (dq >= 0.0)) {
      const double f = dp / (dp - dq);
      out.v[out.count++] = {p.x + f * (q.x - p.x), p.y + f * (q.y - p.y), p.s + f * (q.s - p.s),
                            p.t + f * (q.t - p.t)};
    }
  }
  polygon = out;
}

void append(std::vector<float>& out, double a, double b) {
  out.push_back(static_cast<float>(a));
  out.push_back(static_cast<float>(b));
}

}  // namespace

void cutToBand(const float* positions, const float* texCoords, int vertexCount, const BorderBand& band,
               std::vector<float>& bandPositions, std::vector<float>& bandTexCoords) {
  bandPositions.clear();
  bandTexCoords.clear();
  std::array<Part, 12> parts;
  const int partCount = bandParts(band, parts);
  for (int t = 0; t + 2 < vertexCount; t += 3) {
    Polygon triangle;
    double x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY;
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      const int i = 2 * (t + k);
      triangle.v[k] = {positions[i], positions[i + 1], texCoords[i], texCoords[i + 1]};
      finite = finite && std::isfinite(positions[i]) && std::isfinite(positions[i + 1]) &&
               std::isfinite(texCoords[i]) && std::isfinite(texCoords[i + 1]);
      x0 = std::min(x0, triangle.v[k].x);
      x1 = std::max(x1, triangle.v[k].x);
      y0 = std::min(y0, triangle.v[k].y);
      y1 = std::max(y1, triangle.v[k].y);
    }
    triangle.count = 3;
    // Inside the inner rectangle (most of the face) or outside the frame: nothing in the band.
    if (!finite || (x0 > band.left && x1 < band.right && y0 > band.bottom && y1 < band.top)) continue;
    for (int p = 0; p < partCount; ++p) {
      const Part& part = parts[p];
      if (x1 <= part.x0 || x0 >= part.x1 || y1 <= part.y0 || y0 >= part.y1) continue;
      Polygon piece = triangle;
      for (int e = 0; e < part.edgeCount && piece.count >= 3; ++e) clip(piece, part.edges[e]);
      for (int k = 1; k + 1 < piece.count; ++k) {
        for (const Vertex* v : {&piece.v[0], &piece.v[k], &piece.v[k + 1]}) {
          append(bandPositions, v->x, v->y);
          append(bandTexCoords, v->s, v->t);
        }
      }
    }
  }
}

}  // namespace velmora::mesh
