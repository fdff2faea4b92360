/*
 * Checks the two adapters that turn a tracker's points, a face mesh of 468 or 478 points or a set
 * of 68, into the engine's landmark layout. Small wrappers run an adapter, expect success and
 * return a vector, which the tests compare or pass to the mesh layout check. Other helpers turn a
 * face or shut its eyes and mouth, so that real faces also yield harder input. The tests cover the
 * layout that results, the mesh points that are copied unchanged, and the input that is refused
 * with the output left alone.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "image_io.h"
#include "real_faces.h"
#include "velmora/landmarks.h"

namespace {

using velmora::Landmarks;
using velmora::Status;

std::vector<float> toVector(const Landmarks& l) { return std::vector<float>(l.begin(), l.end()); }

// A failed conversion is recorded but does not end the test, as gtest's ASSERT macros cannot be
// used in a function that returns a value. The caller then gets whatever out holds.
std::vector<float> fromMesh(const std::vector<float>& mesh) {
  Landmarks out{};
  EXPECT_EQ(Status::kOk, velmora::landmarksFromMesh(mesh.data(), mesh.size(), out));
  return toVector(out);
}

std::vector<float> from68(const std::vector<float>& xy) {
  Landmarks out{};
  EXPECT_EQ(Status::kOk, velmora::landmarksFrom68(xy.data(), xy.size(), out));
  return toVector(out);
}

// Turns points about (cx, cy).
std::vector<float> turned(std::vector<float> p, double degrees, float cx, float cy) {
  const double r = degrees * 3.14159265358979 / 180;
  for (size_t i = 0; i + 1 < p.size(); i += 2) {
    // Both offsets are taken before either coordinate is written, since each new coordinate needs
    // both old ones. At 90 degrees the point (cx + 10, cy) goes to (cx, cy + 10).
    const double x = p[i] - cx, y = p[i + 1] - cy;
    p[i] = static_cast<float>(cx + std::cos(r) * x - std::sin(r) * y);
    p[i + 1] = static_cast<float>(cy + std::sin(r) * x + std::cos(r) * y);
  }
  return p;
}

void setPoint(std::vector<float>& p, int i, float x, float y) {
  p[2 * i] = x;
  p[2 * i + 1] = y;
}

// Lids and lips of a mesh shut: each lower lid and lower lip point onto its upper partner.
std::vector<float> shutMesh(std::vector<float> p) {
  // Each pair is two mesh point indices: seven for each eye, then seven for the lips.
  const int pairs[][2] = {{246, 7},   {161, 163}, {160, 144}, {159, 145}, {158, 153}, {157, 154}, {173, 155},
                          {398, 382}, {384, 381}, {385, 380}, {386, 374}, {387, 373}, {388, 390}, {466, 249},
                          {82, 87},   {13, 14},   {312, 317}, {81, 178},  {311, 402}, {80, 88},   {310, 318}};
  for (const auto& pair : pairs) {
    // Both points of a pair move to their midpoint, worked out before either is written: y values
    // of 100 and 110 both become 105. The pair then coincides exactly, leaving no opening between
    // them.
    const float x = (p[2 * pair[0]] + p[2 * pair[1]]) / 2, y = (p[2 * pair[0] + 1] + p[2 * pair[1] + 1]) / 2;
    setPoint(p, pair[0], x, y);
    setPoint(p, pair[1], x, y);
  }
  // Inner lip corners onto the outer ones.
  setPoint(p, 78, p[2 * 61], p[2 * 61 + 1]);
  // The outer corners, 61 and 291, are in none of the pairs above, so they are still where the
  // tracker put them.
  setPoint(p, 308, p[2 * 291], p[2 * 291 + 1]);
  return p;
}

// Every real face, upright, turned, with eyes and mouth shut, tiles the engine's mesh from either
// layout.
TEST(LandmarkAdapters, RealFacesTileTheMeshFromBothLayouts) {
  const std::vector<testsupport::RealFace> faces = testsupport::loadRealFaces();
  for (const testsupport::RealFace& face : faces) {
    // Mesh point 1 is the pivot for both layouts, so a turned mesh and its turned 68 points still
    // describe the same face.
    const float cx = face.mesh478[2 * 1], cy = face.mesh478[2 * 1 + 1];
    const struct {
      std::string variant;
      std::vector<float> mesh, ibug68;
    } cases[] = {
        {"as found", face.mesh478, face.ibug68},
        {"turned 30 degrees", turned(face.mesh478, 30, cx, cy), turned(face.ibug68, 30, cx, cy)},
        {"turned -90 degrees", turned(face.mesh478, -90, cx, cy), turned(face.ibug68, -90, cx, cy)},
        {"mesh shut", shutMesh(face.mesh478), face.ibug68},
    };
    // In the shut case only the mesh is altered; its 68 points are those of the first case again.
    for (const auto& c : cases) {
      SCOPED_TRACE(face.name + ", " + c.variant);
      EXPECT_EQ("", testsupport::meshLayoutProblems(fromMesh(c.mesh))) << "from the mesh";
      EXPECT_EQ("", testsupport::meshLayoutProblems(from68(c.ibug68))) << "from 68 points";
    }
  }
}

// The irises of a 478-point mesh change nothing; points both layouts share are the mesh's own.
TEST(LandmarkAdapters, MeshPointsAreTakenAsTheyAre) {
  const std::vector<testsupport::RealFace> faces = testsupport::loadRealFaces();
  ASSERT_FALSE(faces.empty());
  std::vector<float> mesh = faces.front().mesh478;
  const std::vector<float> with = fromMesh(mesh);
  // 468 points take 936 floats, so the irises start at index 936. A value this far out would
  // visibly shift any result that used it.
  for (size_t i = 936; i < mesh.size(); ++i) mesh[i] = -1e6f;
  EXPECT_EQ(with, fromMesh(mesh)) << "irises read";
  mesh.resize(936);
  EXPECT_EQ(with, fromMesh(mesh)) << "468 and 478 points differ";

  // Pairs of engine point and mesh point. They are compared for exact equality, so the adapter has
  // to copy these coordinates without any arithmetic or rounding.
  const std::pair<int, int> same[] = {{0, 127},  {9, 152},  {18, 356}, {39, 33},  {45, 133}, {51, 362},
                                      {57, 263}, {63, 193}, {68, 20},  {69, 250}, {74, 417}, {75, 61},
                                      {78, 0},   {81, 291}, {84, 17},  {89, 13},  {93, 14}};
  for (const auto& [engine, source] : same) {
    EXPECT_EQ(mesh[2 * source], with[2 * engine]) << engine << " from " << source;
    EXPECT_EQ(mesh[2 * source + 1], with[2 * engine + 1]) << engine << " from " << source;
  }
}

TEST(LandmarkAdapters, RefuseWrongLengthsAndValuesThatAreNotFinite) {
  const std::vector<testsupport::RealFace> faces = testsupport::loadRealFaces();
  ASSERT_FALSE(faces.empty());
  const std::vector<float>& mesh = faces.front().mesh478;
  const std::vector<float>& ibug = faces.front().ibug68;
  // Every refused call starts from this fill, so a partly written result shows up as a difference.
  Landmarks untouched;
  untouched.fill(7.0f);
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  struct Case {
    std::string name;
    const float* xy;
    size_t count;
    bool mesh;
  };
  std::vector<float> meshNan = mesh, meshInf = mesh, ibugNan = ibug, ibugInf = ibug;
  // The bad values sit at telling places: here the y of point 300, below the last float of a
  // 468-point mesh (935), then the first and the last of the 136 floats.
  meshNan[2 * 300 + 1] = nan;
  meshInf[935] = -inf;
  ibugNan[0] = nan;
  ibugInf[135] = inf;
  const Case cases[] = {
      {"mesh null", nullptr, 956, true},
      {"mesh of 467 points", mesh.data(), 934, true},
      {"mesh of 469 points", mesh.data(), 938, true},
      {"mesh of 477 points", mesh.data(), 954, true},
      {"mesh with an odd float", mesh.data(), 937, true},
      {"mesh of 479 points", mesh.data(), 956 - 2 + 4, true},
      {"mesh empty", mesh.data(), 0, true},
      {"mesh with NaN", meshNan.data(), meshNan.size(), true},
      {"mesh with infinity", meshInf.data(), meshInf.size(), true},
      {"68 null", nullptr, 136, false},
      {"68 short", ibug.data(), 135, false},
      {"68 with NaN", ibugNan.data(), 136, false},
      {"68 with infinity", ibugInf.data(), 136, false},
  };
  // The mesh holds 956 floats, but the 479-point case claims 956 - 2 + 4 = 958. This longer buffer
  // backs that claim with real memory, so an adapter that did read that far would stay in bounds.
  std::vector<float> padded(956 + 2, 0.0f);
  std::copy(mesh.begin(), mesh.end(), padded.begin());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The padded buffer is built after the table, so it is swapped in by the case's name; renaming
    // the case would silently undo that.
    const float* xy = c.name == "mesh of 479 points" ? padded.data() : c.xy;
    Landmarks out = untouched;
    const Status s =
        c.mesh ? velmora::landmarksFromMesh(xy, c.count, out) : velmora::landmarksFrom68(xy, c.count, out);
    EXPECT_EQ(Status::kInvalidInput, s);
    EXPECT_EQ(untouched, out);
  }
  // 68 points followed by more floats: only the first 136 are read.
  std::vector<float> longer = ibug;
  // The NaN is float 137. If it were looked at, the call would be refused as in the table above.
  longer.push_back(nan);
  EXPECT_EQ(from68(ibug), from68(longer));
}

}  // namespace
