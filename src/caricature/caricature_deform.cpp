/*
 * Exaggerates a face by moving its landmarks in place, with every step scaled by one level.
 * deformCaricature completes the points, shrinks the eye rings, moves pairs of central points,
 * shifts and turns the lower rings, pulls part of the outline after them and emits the mesh. The
 * steps work on the same livePoints, so their order is part of the result: the outline follows
 * points that have already been shifted and turned.
 */
#include "caricature/caricature_deform.h"

#include <cmath>

namespace velmora::caricature {

using namespace velmora::mesh;

namespace {

// A run of points with both ends included: 39 to 50 and 51 to 62 are twelve points each. The two
// centre points belong to the run themselves.
struct EyeRing {
  int first, last;       // ring points
  int centreA, centreB;  // the centre is their midpoint
};
constexpr EyeRing kEyeRings[] = {{39, 50, 42, 48}, {51, 62, 54, 60}};
constexpr double kEyeRingPull = 0.4;

struct CentralPair {
  int a, b;
  float f;  // negative: the pair comes together
};
// No point occurs in two rows, so row order does not matter. A gap changes by the factor 1 + 2 * f
// * level: at level 1, f = 0.15 makes it 1.3 times as wide and f = -0.05 makes it 0.9 times.
constexpr CentralPair kCentralPairs[] = {
    {63, 74, 0.05f}, {65, 72, -0.05f}, {66, 71, 0.1f}, {67, 70, 0.15f}, {68, 69, 0.05f}};

constexpr double kUpperLift = 0.3;
constexpr int kUpperLiftHead = 78, kUpperLiftBase = 89;  // along P78 - P89
constexpr int kUpperLiftPoints[] = {76, 77, 78, 79, 80};
constexpr double kLowerDrop = 0.2;
constexpr int kLowerDropHead = 84, kLowerDropBase = 93;  // along P84 - P93
constexpr int kLowerDropPoints[] = {82, 83, 84, 85, 86};
constexpr double kSpread = 0.1;
constexpr int kSpreadPairs[][2] = {{75, 81}, {76, 80}, {77, 79}, {82, 86},
                                   {83, 85}, {87, 91}, {88, 90}, {92, 94}};

// About the midpoint of these two unmoved points; the first of a pair turns by -10 degrees per
// unit of level, the second by +10.
constexpr int kTurnCentreA = 89, kTurnCentreB = 93;
constexpr double kTurnPerLevel = 0.17453292519943295;  // pi / 18
// The order inside a pair decides which way each point turns, so {86, 82} here must not be swapped
// to match the {82, 86} of kSpreadPairs.
constexpr int kTurnPairs[][2] = {{75, 81}, {87, 91}, {76, 80}, {86, 82},
                                 {77, 79}, {88, 90}, {94, 92}, {85, 83}};

struct OutlineFollow {
  int point, target;
  float g;
};
constexpr OutlineFollow kOutlineFollow[] = {{6, 75, 0.1f},  {7, 86, 0.15f},  {8, 85, 0.2f}, {9, 84, 0.25f},
                                            {10, 83, 0.2f}, {11, 82, 0.15f}, {12, 81, 0.1f}};

struct Vec2 {
  float x, y;
};

class Points {
 public:
  // Only borrows the array and checks no index; writes go straight to the caller's floats.
  explicit Points(float* p) : p_(p) {}
  Vec2 get(int i) const { return {p_[2 * i], p_[2 * i + 1]}; }
  void set(int i, Vec2 v) {
    p_[2 * i] = v.x;
    p_[2 * i + 1] = v.y;
  }
  void add(int i, Vec2 d) { set(i, {p_[2 * i] + d.x, p_[2 * i + 1] + d.y}); }
  Vec2 midpoint(int a, int b) const {
    return {(p_[2 * a] + p_[2 * b]) / 2.0f, (p_[2 * a + 1] + p_[2 * b + 1]) / 2.0f};
  }
  // Pb - Pa
  Vec2 difference(int a, int b) const { return {p_[2 * b] - p_[2 * a], p_[2 * b + 1] - p_[2 * a + 1]}; }

 private:
  float* p_;
};

Vec2 times(float k, Vec2 v) { return {k * v.x, k * v.y}; }

void shrinkEyeRings(Points& p, float level) {
  // At level 1 a point 10 units from the centre ends 6 units from it; at level 2.5 the factor
  // reaches 1 and the ring collapses onto its centre.
  const float v = static_cast<float>(kEyeRingPull * level);
  for (const EyeRing& ring : kEyeRings) {
    // Taken before the loop because the centre points are moved in it: with 42 moved and 48 not
    // yet, a fresh midpoint would drift.
    const Vec2 m = p.midpoint(ring.centreA, ring.centreB);
    for (int i = ring.first; i <= ring.last; ++i) {
      const Vec2 q = p.get(i);
      p.set(i, {q.x + v * (m.x - q.x), q.y + v * (m.y - q.y)});
    }
  }
}

void moveCentralPairs(Points& p, float level) {
  for (const CentralPair& pair : kCentralPairs) {
    const Vec2 d = times(pair.f, p.difference(pair.a, pair.b));
    p.add(pair.b, times(level, d));
    p.add(pair.a, times(-level, d));
  }
}

void shiftLowerRings(Points& p, float level) {
  const float q = static_cast<float>(kUpperLift * level);
  const float s = static_cast<float>(kLowerDrop * level);
  const float r = static_cast<float>(kSpread * level);
  // Both vectors are fixed before any point moves, since their heads 78 and 84 are themselves
  // shifted. At level 1 a distance of 10 from P89 to P78 lifts points 76 to 80 by 3.
  const Vec2 lift = times(q, p.difference(kUpperLiftBase, kUpperLiftHead));
  const Vec2 drop = times(s, p.difference(kLowerDropBase, kLowerDropHead));
  for (int i : kUpperLiftPoints) p.add(i, lift);
  for (int i : kLowerDropPoints) p.add(i, drop);
  // Lift and drop moved both ends of a pair alike or not at all, so these differences are still
  // the unshifted ones. At level 1 each gap becomes 1.2 times as wide.
  for (const auto& pair : kSpreadPairs) {
    const Vec2 d = times(r, p.difference(pair[0], pair[1]));
    p.add(pair[1], d);
    p.add(pair[0], times(-1.0f, d));
  }
}

// Rotates point i about k and keeps its distance from k: with phi at 90 degrees the offset (1, 0)
// becomes (0, 1).
void turnAbout(Points& p, int i, Vec2 k, float phi) {
  const float c = std::cos(phi);
  const float s = std::sin(phi);
  const Vec2 q = p.get(i);
  const float dx = q.x - k.x;
  const float dy = q.y - k.y;
  p.set(i, {k.x + dx * c - dy * s, k.y + dx * s + dy * c});
}

void turnLowerRings(Points& p, float level) {
  const Vec2 k = p.midpoint(kTurnCentreA, kTurnCentreB);
  const float theta = static_cast<float>(-level * kTurnPerLevel);
  for (const auto& pair : kTurnPairs) {
    turnAbout(p, pair[0], k, theta);
    turnAbout(p, pair[1], k, -theta);
  }
}

// Each point goes the share level * g of the way to its target: at level 1, point 9 moves a
// quarter of the way to where 84 now lies.
void followOutline(Points& p, float level) {
  for (const OutlineFollow& row : kOutlineFollow) {
    const Vec2 o = p.get(row.point);
    const Vec2 t = p.get(row.target);
    const float lg = level * row.g;
    p.set(row.point, {o.x - lg * (o.x - t.x), o.y - lg * (o.y - t.y)});
  }
}

}  // namespace

void deformCaricature(mesh::FaceMesh& mesh, float level) {
  completeMeshPoints(mesh.livePoints, MeshCompletion::Frame);
  completeMeshPoints(mesh.basePoints, MeshCompletion::Frame);
  // A view on the mesh's own array, so nothing has to be copied back before emitMesh. The steps
  // leave basePoints completed but undeformed.
  Points live(mesh.livePoints);
  shrinkEyeRings(live, level);
  moveCentralPairs(live, level);
  shiftLowerRings(live, level);
  turnLowerRings(live, level);
  followOutline(live, level);
  mesh.emitMesh();
}

}  // namespace velmora::caricature
