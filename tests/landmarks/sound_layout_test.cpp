#include "landmarks/sound_layout.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "mesh/face_mesh.h"
#include "mesh_layout.h"
#include "real_faces.h"
#include "velmora/landmarks.h"

namespace {

using velmora::Landmarks;
using velmora::Status;
using namespace velmora::mesh;

// What is wrong with the mesh of 95 points under either completion: a row turned over or flat, two
// rows overlapping, a gap, or a face row under 1 % high over its longest edge. Empty when sound.
std::string meshFaults(const Landmarks& points) {
  std::string faults;
  for (MeshCompletion variant : {MeshCompletion::Reference, MeshCompletion::Frame}) {
    std::vector<float> p(points.begin(), points.end());
    p.resize(kMeshPointFloats);
    completeMeshPoints(p.data(), variant);
    const testsupport::MeshLayoutReport report = testsupport::checkMeshLayout(p.data(), 0.0);
    if (!report.planar()) faults += report.summary() + "; ";
    for (int k = 0; k < kFaceTriangleCount; ++k) {
      const int32_t* t = kFaceTriangles[k];
      if (t[0] >= 96 || t[1] >= 96 || t[2] >= 96) continue;
      double longest = 0;
      for (int e = 0; e < 3; ++e) {
        const int a = t[e], b = t[(e + 1) % 3];
        longest =
            std::max(longest, std::hypot(double(p[2 * a]) - p[2 * b], double(p[2 * a + 1]) - p[2 * b + 1]));
      }
      const double twice = (double(p[2 * t[1]]) - p[2 * t[0]]) * (double(p[2 * t[2] + 1]) - p[2 * t[0] + 1]) -
                           (double(p[2 * t[1] + 1]) - p[2 * t[0] + 1]) * (double(p[2 * t[2]]) - p[2 * t[0]]);
      if (std::fabs(twice) < 0.01 * longest * longest) faults += "row " + std::to_string(k) + " a sliver; ";
    }
  }
  return faults;
}

Status from68(const std::vector<float>& xy, Landmarks& out) {
  return velmora::landmarksFrom68(xy.data(), xy.size(), out);
}
Status fromMesh(const std::vector<float>& xy, Landmarks& out) {
  return velmora::landmarksFromMesh(xy.data(), xy.size(), out);
}

// Turned, tilted, small and cut-off real faces, many of which folded the mesh as the tracker gave
// them: each adapter gives a sound mesh, or refuses the 68 points that the 68-point finder got
// wrong on a rotated photo (hundreds of their rows overlap).
TEST(SoundLayout, AwkwardRealFacesThroughBothAdapters) {
  struct Expected {
    const char* name;
    Status from68;
  };
  const Expected expected[] = {
      {"bar55_2_20px", Status::kOk},         {"bar55_2_tilted_110", Status::kNoFace},
      {"bar55_tilted_23", Status::kOk},      {"cold_water_15px", Status::kOk},
      {"jesper_close_up", Status::kOk},      {"jesper_tilted_110", Status::kOk},
      {"jesper_tilted_65", Status::kOk},     {"messi5_turned", Status::kOk},
      {"new_wave_1_tilted_23", Status::kOk}, {"new_wave_1_turned", Status::kOk},
      {"qt_logo_3_turned", Status::kOk},     {"qt_logo_upside_down", Status::kNoFace},
  };
  const std::vector<testsupport::RealFace> faces = testsupport::loadAwkwardFaces();
  ASSERT_EQ(std::size(expected), faces.size());
  for (size_t i = 0; i < faces.size(); ++i) {
    SCOPED_TRACE(faces[i].name);
    ASSERT_EQ(expected[i].name, faces[i].name);
    Landmarks points{};
    ASSERT_EQ(Status::kOk, fromMesh(faces[i].mesh478, points));
    EXPECT_EQ("", meshFaults(points)) << "mesh";
    Landmarks untouched{};
    untouched.fill(-1.0f);
    Landmarks out = untouched;
    ASSERT_EQ(expected[i].from68, from68(faces[i].ibug68, out));
    if (expected[i].from68 == Status::kOk) {
      EXPECT_EQ("", meshFaults(out)) << "68 points";
    } else {
      EXPECT_EQ(untouched, out);
    }
  }
}

// A layout that is already sound comes out exactly as it went in: the adapters' points for the
// faces they always handled do not move.
TEST(SoundLayout, SoundLayoutsAreLeftAsTheyAre) {
  for (const testsupport::RealFace& face : testsupport::loadRealFaces()) {
    SCOPED_TRACE(face.name);
    Landmarks points{};
    ASSERT_EQ(Status::kOk, fromMesh(face.mesh478, points));
    velmora::landmarks::Points95 layout{};
    std::copy(points.begin(), points.end(), layout.begin());
    const velmora::landmarks::Points95 before = layout;
    ASSERT_TRUE(velmora::landmarks::layoutIsSound(layout));
    EXPECT_TRUE(velmora::landmarks::mendLayout(layout, velmora::landmarks::faceSize(layout)));
    EXPECT_EQ(before, layout);
  }
}

// Points that are no face the mesh can follow are refused, with nothing written; points that are a
// face, however placed, are not.
TEST(SoundLayout, HostilePointsAreRefusedOrSound) {
  const testsupport::RealFace face = testsupport::loadRealFaces().at(0);
  const auto moved = [](std::vector<float> xy, const std::function<void(float&, float&)>& move) {
    for (size_t i = 0; i + 1 < xy.size(); i += 2) move(xy[i], xy[i + 1]);
    return xy;
  };
  struct Case {
    const char* name;
    std::function<std::vector<float>(const std::vector<float>&)> points;
    bool refused;
  };
  const Case cases[] = {
      {"collapsed onto one point",
       [&](const std::vector<float>& p) { return moved(p, [](float& x, float& y) { x = 40, y = 50; }); },
       true},
      {"collapsed onto a line",
       [&](const std::vector<float>& p) { return moved(p, [](float&, float& y) { y = 50; }); }, true},
      {"left and right exchanged (mirrored)",
       [&](const std::vector<float>& p) { return moved(p, [](float& x, float&) { x = -x; }); }, false},
      {"half outside the frame",
       [&](const std::vector<float>& p) { return moved(p, [](float& x, float&) { x -= 300; }); }, false},
      {"a 15 px face",
       [&](const std::vector<float>& p) {
         return moved(p, [](float& x, float& y) { x *= 0.08f, y *= 0.08f; });
       },
       false},
  };
  for (const Case& c : cases) {
    for (bool mesh : {true, false}) {
      SCOPED_TRACE(std::string(c.name) + (mesh ? ", mesh" : ", 68 points"));
      Landmarks out{};
      out.fill(-1.0f);
      const Landmarks untouched = out;
      const Status status = mesh ? fromMesh(c.points(face.mesh478), out) : from68(c.points(face.ibug68), out);
      if (c.refused) {
        EXPECT_EQ(Status::kNoFace, status);
        EXPECT_EQ(untouched, out);
      } else {
        ASSERT_EQ(Status::kOk, status);
        EXPECT_EQ("", meshFaults(out));
      }
    }
  }
  // The 68 points of a jaw that runs backwards fold the whole outline over the face.
  std::vector<float> backwards = face.ibug68;
  for (int i = 0; i < 8; ++i) {
    std::swap(backwards[2 * i], backwards[2 * (16 - i)]);
    std::swap(backwards[2 * i + 1], backwards[2 * (16 - i) + 1]);
  }
  Landmarks out{};
  EXPECT_EQ(Status::kNoFace, from68(backwards, out));
}

}  // namespace
