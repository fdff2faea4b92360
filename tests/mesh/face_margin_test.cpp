/*
 * Checks that the ring put around a face leaves a mesh that tiles the plane without overlap and
 * has its corners close to the face. Landmarks from both adapters and from an upright and a turned
 * portrait are collected first, then each set is loaded, completed, ringed and measured.
 */
#include "mesh/face_margin.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "face_collage.h"
#include "mesh_layout.h"
#include "real_faces.h"
#include "velmora/landmarks.h"

namespace {

using namespace velmora::mesh;

// Every real face, the portrait and a face turned in the picture's plane: the ring around the
// face keeps the mesh flat (one orientation, no overlap, the quadrilateral tiled), and its
// corners stay within one face size of the face's box.
TEST(FaceMargin, RingedMeshesStayFlatAndNearTheFace) {
  std::vector<std::pair<std::string, velmora::Landmarks>> faces;
  for (const testsupport::RealFace& real : testsupport::loadRealFaces()) {
    velmora::Landmarks from68{}, fromMesh{};
    ASSERT_EQ(velmora::landmarksFrom68(real.ibug68.data(), real.ibug68.size(), from68), velmora::Status::kOk);
    ASSERT_EQ(velmora::landmarksFromMesh(real.mesh478.data(), real.mesh478.size(), fromMesh),
              velmora::Status::kOk);
    faces.emplace_back(real.name + " (68)", from68);
    faces.emplace_back(real.name + " (mesh)", fromMesh);
  }
  faces.emplace_back("portrait", testsupport::portraitFace(1.0f, 0.0f, 0.0f));
  velmora::Landmarks turned = testsupport::portraitFace(1.0f, 0.0f, 0.0f);
  // A rotation about (256, 256) with cosine 0.6 and sine 0.8, which keeps lengths since 0.36 +
  // 0.64 = 1: (356, 256) goes to (316, 336).
  for (int i = 0; i < velmora::kLandmarkCount; ++i) {
    const float x = turned[2 * i] - 256.0f, y = turned[2 * i + 1] - 256.0f;
    turned[2 * i] = 256.0f + 0.6f * x - 0.8f * y;
    turned[2 * i + 1] = 256.0f + 0.8f * x + 0.6f * y;
  }
  faces.emplace_back("portrait turned by 53 degrees", turned);

  for (const auto& [name, landmarks] : faces) {
    SCOPED_TRACE(name);
    FaceMesh mesh;
    mesh.init(1000, 1000, false, true);
    mesh.setLandmarks(landmarks.data());
    // The landmarks fill only points 0 to 94. Live and base points are completed the same way,
    // before the ring, so that they agree.
    completeMeshPoints(mesh.livePoints, MeshCompletion::Frame);
    completeMeshPoints(mesh.basePoints, MeshCompletion::Frame);
    ringWithMargin(mesh);
    const testsupport::MeshLayoutReport report = testsupport::checkMeshLayout(mesh.basePoints);
    EXPECT_TRUE(report.planar()) << report.summary();
    const testsupport::FaceBox box = testsupport::faceBox(landmarks);
    // Points 96 to 99 are the mesh's outer corners. Live and base must match there exactly, so the
    // picture at the ring's edge stays where it was, and each corner must lie between half and one
    // face size from the face's box.
    for (int corner = 96; corner < 100; ++corner) {
      EXPECT_EQ(mesh.livePoints[2 * corner], mesh.basePoints[2 * corner]);
      EXPECT_EQ(mesh.livePoints[2 * corner + 1], mesh.basePoints[2 * corner + 1]);
      const double distance = box.distance(mesh.basePoints[2 * corner], mesh.basePoints[2 * corner + 1]);
      EXPECT_LE(distance, box.size()) << "corner " << corner;
      EXPECT_GE(distance, 0.5 * box.size()) << "corner " << corner;
    }
  }
}

}  // namespace
