/*
 * Measures whether the triangles of kFaceTriangles, placed at given points, tile the plane without
 * folds, gaps or double cover. checkMeshLayout() takes each row's area and orientation, tests
 * pairs of rows for overlap, then sets the face rows against their outline and all rows against
 * the far quadrilateral; planar() judges those figures and summary() prints them. Orientation is
 * counted relative to a winding derived from shared edges, so rows listed in opposite vertex
 * orders can still agree. rowsTurnedOver() works apart from this and compares two placements of
 * the same mesh.
 */
#include "mesh_layout.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>
#include <utility>
#include <vector>

#include "mesh/face_triangles.h"

namespace testsupport {

using velmora::mesh::kFaceTriangleCount;
using velmora::mesh::kFaceTriangles;
namespace {

// Rows whose three vertices all lie below this index are the face rows.
constexpr int kFirstDerivedPoint = 95;
constexpr int kMaxProblemsListed = 8;

struct P {
  double x, y;
};

P pointOf(const float* points, int i) { return {points[2 * i], points[2 * i + 1]}; }

// Twice the signed area of the triangle o, a, b: (0,0), (1,0), (0,1) gives +1, and swapping a and
// b gives -1.
double cross(P o, P a, P b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

double length2(P a, P b) { return (a.x - b.x) * (a.x - b.x) + (a.y - b.y) * (a.y - b.y); }

bool touchesDerived(int row) {
  for (int v = 0; v < 3; ++v) {
    if (kFaceTriangles[row][v] >= kFirstDerivedPoint) return true;
  }
  return false;
}

// Separating axis test on the six edge normals: interiors are disjoint when the two
// projections on some normal overlap by no more than rounding.
bool interiorsIntersect(const P a[3], const P b[3]) {
  const P* tris[2] = {a, b};
  double scale = 0.0;
  for (const P* t : tris) {
    for (int i = 0; i < 3; ++i) scale = std::max({scale, std::fabs(t[i].x), std::fabs(t[i].y)});
  }
  for (const P* t : tris) {
    for (int e = 0; e < 3; ++e) {
      const P p = t[e];
      const P q = t[(e + 1) % 3];
      const double nx = -(q.y - p.y);
      const double ny = q.x - p.x;
      // The normal is not normalised, so projections grow with its length and with the
      // coordinates, and the allowance does too: an edge of 10 at coordinates up to 1000 gives
      // 1e-8. Triangles that only share an edge therefore count as disjoint.
      const double slack = 1e-12 * std::hypot(nx, ny) * std::max(scale, 1.0);
      double minA = INFINITY, maxA = -INFINITY, minB = INFINITY, maxB = -INFINITY;
      for (int i = 0; i < 3; ++i) {
        const double da = nx * a[i].x + ny * a[i].y;
        const double db = nx * b[i].x + ny * b[i].y;
        minA = std::min(minA, da);
        maxA = std::max(maxA, da);
        minB = std::min(minB, db);
        maxB = std::max(maxB, db);
      }
      if (maxA <= minB + slack || maxB <= minA + slack) return false;
    }
  }
  return true;
}

// True only when each segment's ends lie strictly on opposite sides of the other; touching at an
// end or lying on one line does not count.
bool segmentsCross(P a, P b, P c, P d) {
  const double d1 = cross(a, b, c);
  const double d2 = cross(a, b, d);
  const double d3 = cross(c, d, a);
  const double d4 = cross(c, d, b);
  return ((d1 > 0 && d2 < 0) || (d1 < 0 && d2 > 0)) && ((d3 > 0 && d4 < 0) || (d3 < 0 && d4 > 0));
}

// Shoelace sum over the closed loop. The absolute value makes the direction of travel irrelevant,
// but the points must be in order round the edge.
double polygonArea(const std::vector<P>& loop) {
  double twice = 0.0;
  for (size_t i = 0; i < loop.size(); ++i) {
    const P& p = loop[i];
    const P& q = loop[(i + 1) % loop.size()];
    twice += p.x * q.y - q.x * p.y;
  }
  return std::fabs(twice) / 2.0;
}

// The loop of edges that belong to exactly one face row; empty when they do not form one loop.
std::vector<int> faceOutline(const std::vector<int>& faceRows) {
  std::map<std::pair<int, int>, int> edgeUse;
  for (int row : faceRows) {
    for (int e = 0; e < 3; ++e) {
      const int a = kFaceTriangles[row][e];
      const int b = kFaceTriangles[row][(e + 1) % 3];
      // With the smaller index first, both directions of an edge share one key: an edge between
      // two rows reaches 2, one on the border stays at 1.
      ++edgeUse[{std::min(a, b), std::max(a, b)}];
    }
  }
  std::map<int, std::vector<int>> next;
  size_t edges = 0;
  for (const auto& [edge, uses] : edgeUse) {
    if (uses != 1) continue;
    next[edge.first].push_back(edge.second);
    next[edge.second].push_back(edge.first);
    ++edges;
  }
  for (const auto& [vertex, neighbours] : next) {
    // A vertex where two loops touch has four neighbours and a loose end has one; neither gives a
    // single outline.
    if (neighbours.size() != 2) return {};
  }
  if (next.empty()) return {};
  std::vector<int> loop = {next.begin()->first};
  int previous = -1;
  while (true) {
    const std::vector<int>& n = next[loop.back()];
    // Goes on to the neighbour it did not come from. At the start previous is -1, which matches no
    // vertex, so n[0] is taken.
    const int step = n[0] != previous ? n[0] : n[1];
    previous = loop.back();
    if (step == loop.front()) break;
    loop.push_back(step);
    if (loop.size() > edges) return {};
  }
  if (loop.size() != edges) return {};  // more than one loop
  return loop;
}

// +1 or -1 per row: rows that share an edge in opposite directions wind alike, rows that
// share one in the same direction wind against each other.
std::vector<int> rowWinding() {
  std::map<std::pair<int, int>, std::vector<int>> rowsOfEdge;
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    for (int e = 0; e < 3; ++e) {
      const int a = kFaceTriangles[k][e];
      const int b = kFaceTriangles[k][(e + 1) % 3];
      rowsOfEdge[{std::min(a, b), std::max(a, b)}].push_back(k);
    }
  }
  auto directed = [](int row, int a, int b) {
    for (int e = 0; e < 3; ++e) {
      if (kFaceTriangles[row][e] == a && kFaceTriangles[row][(e + 1) % 3] == b) return true;
    }
    return false;
  };
  // 0 marks a row not yet reached. Row 0 is set to +1 and the signs spread from it across shared
  // edges, so they are relative to row 0 and say nothing about the direction on screen.
  std::vector<int> w(kFaceTriangleCount, 0);
  std::vector<int> queue = {0};
  w[0] = 1;
  while (!queue.empty()) {
    const int k = queue.back();
    queue.pop_back();
    for (int e = 0; e < 3; ++e) {
      const int a = kFaceTriangles[k][e];
      const int b = kFaceTriangles[k][(e + 1) % 3];
      for (int j : rowsOfEdge[{std::min(a, b), std::max(a, b)}]) {
        if (j == k || w[j] != 0) continue;
        // Rows (1,2,3) and (2,1,4) run their shared edge in opposite directions and get the same
        // sign; (1,2,3) and (1,2,4) get opposite ones.
        w[j] = directed(j, a, b) ? -w[k] : w[k];
        queue.push_back(j);
      }
    }
  }
  return w;
}

}  // namespace

int rowsTurnedOver(const float* base, const float* drawn) {
  auto twiceArea = [](const float* p, int a, int b, int c) {
    // Widened to double before subtracting, so that differences of nearby float coordinates are
    // not rounded.
    return (double(p[2 * b]) - p[2 * a]) * (double(p[2 * c + 1]) - p[2 * a + 1]) -
           (double(p[2 * b + 1]) - p[2 * a + 1]) * (double(p[2 * c]) - p[2 * a]);
  };
  // Twice the signed area of the far quadrilateral, whose sign tells which way round the layout
  // lies, for instance with y up or down.
  const double quad = twiceArea(base, 96, 97, 99) + twiceArea(base, 96, 99, 98);
  int turned = 0;
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    const int32_t* t = kFaceTriangles[k];
    // Makes the expected winding positive: opposite to the quadrilateral's, with row 169 taken the
    // other way.
    const double sign = (quad > 0 ? -1.0 : 1.0) * (k == 169 ? -1.0 : 1.0);
    // Point 95 does not count as far here, although touchesDerived() includes it.
    const bool far = t[0] >= 96 || t[1] >= 96 || t[2] >= 96;
    double longest = 0;
    for (int e = 0; e < 3; ++e) {
      const int a = t[e], b = t[(e + 1) % 3];
      longest = std::max(
          longest, std::hypot(double(base[2 * a]) - base[2 * b], double(base[2 * a + 1]) - base[2 * b + 1]));
    }
    const double tolerance = far ? 1.0 : 0.25;
    // Counts only rows that were the right way round in base. Twice the area is edge times height,
    // so the bound asks for a clear turn: with a longest edge of 40, a near row must fall below
    // -20, about half a unit of height past flat, and a far row below -80.
    if (sign * twiceArea(base, t[0], t[1], t[2]) > 0 &&
        sign * twiceArea(drawn, t[0], t[1], t[2]) < -2 * tolerance * longest) {
      ++turned;
    }
  }
  return turned;
}

MeshLayoutReport checkMeshLayout(const float* points, double flatness) {
  MeshLayoutReport report;
  std::ostringstream problems;
  int listed = 0;
  auto note = [&](const std::string& text) {
    // Only the first few texts are kept; the counts in the report go on regardless.
    if (listed++ < kMaxProblemsListed) problems << text << "; ";
  };

  std::vector<std::vector<P>> tri(kFaceTriangleCount, std::vector<P>(3));
  std::vector<double> signedArea(kFaceTriangleCount);
  std::vector<bool> flat(kFaceTriangleCount, false);
  std::vector<int> faceRows;
  const std::vector<int> winding = rowWinding();
  report.minArea = INFINITY;
  report.minFaceArea = INFINITY;
  for (int k = 0; k < kFaceTriangleCount; ++k) {
    for (int v = 0; v < 3; ++v) tri[k][v] = pointOf(points, kFaceTriangles[k][v]);
    const double twice = cross(tri[k][0], tri[k][1], tri[k][2]);
    const double longest = std::max(
        {length2(tri[k][0], tri[k][1]), length2(tri[k][1], tri[k][2]), length2(tri[k][2], tri[k][0])});
    signedArea[k] = twice / 2.0;
    const double area = std::fabs(signedArea[k]);
    report.minArea = std::min(report.minArea, area);
    report.totalArea += area;
    if (!touchesDerived(k)) {
      faceRows.push_back(k);
      report.faceArea += area;
      report.minFaceArea = std::min(report.minFaceArea, area);
    }
    // longest is a squared length, so this compares height to longest edge, whatever the scale:
    // with flatness 0.01 and an edge of 10, a height of 0.1 or less is flat. Written as a negation
    // so that NaN coordinates count as flat too.
    if (!(std::fabs(twice) > flatness * longest)) {
      flat[k] = true;
      ++report.degenerate;
      note("row " + std::to_string(k) + " flat");
    } else if (twice * winding[k] > 0) {
      ++report.positive;
    } else {
      ++report.negative;
    }
  }
  if (report.positive > 0 && report.negative > 0) {
    // The winding signs do not tell which side is right, so the smaller group is named as flipped;
    // on a tie that is the negative one.
    const bool minorityNegative = report.negative <= report.positive;
    for (int k = 0; k < kFaceTriangleCount; ++k) {
      if (!flat[k] && (signedArea[k] * winding[k] < 0) == minorityNegative)
        note("row " + std::to_string(k) + " flipped");
    }
  }

  for (int i = 0; i < kFaceTriangleCount; ++i) {
    // A flat row has no interior to overlap and is already counted as degenerate.
    if (flat[i]) continue;
    for (int j = i + 1; j < kFaceTriangleCount; ++j) {
      if (flat[j]) continue;
      if (interiorsIntersect(tri[i].data(), tri[j].data())) {
        ++report.overlaps;
        note("rows " + std::to_string(i) + " and " + std::to_string(j) + " overlap");
      }
    }
  }

  const std::vector<int> outline = faceOutline(faceRows);
  if (outline.empty()) {
    note("face rows have no single outline loop");
  } else {
    std::vector<P> loop;
    for (int i : outline) loop.push_back(pointOf(points, i));
    report.faceOutlineSimple = true;
    const size_t n = loop.size();
    for (size_t i = 0; i < n && report.faceOutlineSimple; ++i) {
      // Starts two edges on, because neighbouring edges share a vertex.
      for (size_t j = i + 2; j < n; ++j) {
        if (i == 0 && j == n - 1) continue;  // neighbours through the closing edge
        if (segmentsCross(loop[i], loop[(i + 1) % n], loop[j], loop[(j + 1) % n])) {
          report.faceOutlineSimple = false;
          note("face outline crosses itself");
          break;
        }
      }
    }
    report.faceOutlineArea = polygonArea(loop);
  }
  // The corners go round as 96, 97, 99, 98, the same order that rowsTurnedOver() uses.
  report.quadArea =
      polygonArea({pointOf(points, 96), pointOf(points, 97), pointOf(points, 99), pointOf(points, 98)});
  report.problems = problems.str();
  return report;
}

bool MeshLayoutReport::planar(double relativeAreaTolerance) const {
  // Unequal bools act as an exclusive or: all rows positive or all negative. Flat rows are in
  // neither count, so a single one makes this false.
  const bool oneOrientation = (positive == kFaceTriangleCount) != (negative == kFaceTriangleCount);
  // The row areas are unsigned, so a fold or double cover makes their sum exceed the area inside
  // the outline.
  const bool tiles =
      faceOutlineSimple && std::fabs(faceArea - faceOutlineArea) <= relativeAreaTolerance * faceOutlineArea;
  // Coarse, but it sees a gap or a double cover out among the far triangles.
  const bool fillsQuad = std::fabs(totalArea - quadArea) <= relativeAreaTolerance * quadArea;
  return oneOrientation && degenerate == 0 && overlaps == 0 && tiles && fillsQuad;
}

std::string MeshLayoutReport::summary() const {
  std::ostringstream s;
  s.precision(10);
  // The relative gap is positive for double cover and negative for a hole: face rows adding up to
  // 1010 within an outline of 1000 print 0.01. Without an outline it prints 0.
  s << "orientation +" << positive << " -" << negative << " flat " << degenerate << ", min area " << minArea
    << " (face " << minFaceArea << "), overlapping pairs " << overlaps << ", face area sum " << faceArea
    << " vs outline " << faceOutlineArea << (faceOutlineSimple ? "" : " (outline not simple)")
    << ", relative gap " << (faceOutlineArea > 0 ? (faceArea - faceOutlineArea) / faceOutlineArea : 0.0)
    << ", all rows " << totalArea << " vs far quadrilateral " << quadArea;
  if (!problems.empty()) s << "; problems: " << problems;
  return s.str();
}

}  // namespace testsupport
