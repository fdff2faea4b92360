/*
 * Reads the point files of real photographed faces into RealFace records and puts landmark sets
 * through the mesh completions to see whether the result lies flat. Both face loaders share
 * loadFacesIn and differ in folder and in how many faces they demand. Wrong counts are reported
 * through non-fatal gtest expectations, so a test goes on after a bad file with whatever was
 * returned.
 */
#include "real_faces.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "image_io.h"
#include "mesh/face_mesh.h"
#include "mesh_layout.h"

namespace testsupport {

using namespace velmora::mesh;

namespace {

// A face with a wrong number of floats fails the test and is also left out, so callers can index
// 956 and 136 floats in each face they get.
std::vector<RealFace> loadFacesIn(const std::string& folder, size_t least) {
  const std::filesystem::path dir = std::filesystem::path(VELMORA_TEST_DATA_DIR) / folder;
  const std::string suffix = ".mesh478.txt";
  std::vector<RealFace> faces;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string file = entry.path().filename().string();
    // The length test comes first because the unsigned subtraction would wrap for a name shorter
    // than the suffix.
    if (file.size() <= suffix.size() || file.compare(file.size() - suffix.size(), suffix.size(), suffix) != 0)
      continue;
    RealFace face;
    face.name = file.substr(0, file.size() - suffix.size());
    face.mesh478 = loadPointPairs(entry.path().string());
    face.ibug68 = loadPointPairs((dir / (face.name + ".ibug68.txt")).string());
    EXPECT_EQ(956u, face.mesh478.size()) << face.name;
    EXPECT_EQ(136u, face.ibug68.size()) << face.name;
    if (face.mesh478.size() == 956u && face.ibug68.size() == 136u) faces.push_back(std::move(face));
  }
  // directory_iterator gives entries in no set order; sorting keeps runs and failure messages
  // comparable.
  std::sort(faces.begin(), faces.end(), [](const RealFace& a, const RealFace& b) { return a.name < b.name; });
  EXPECT_GE(faces.size(), least) << "faces in " << dir;
  return faces;
}

}  // namespace

std::vector<RealFace> loadRealFaces() { return loadFacesIn("real", 5); }

std::vector<RealFace> loadAwkwardFaces() { return loadFacesIn("awkward", 10); }

std::vector<double> loadFaceWithDepth() {
  std::ifstream file(std::filesystem::path(VELMORA_TEST_DATA_DIR) / "awkward" /
                     "grace_hopper.mesh478xyz.txt");
  std::vector<double> xyz;
  double v = 0;
  while (file >> v) xyz.push_back(v);
  EXPECT_EQ(478u * 3, xyz.size());
  return xyz;
}

std::string meshLayoutProblems(const std::vector<float>& landmarks) {
  if (landmarks.size() != static_cast<size_t>(2 * 95)) return "not 190 floats";
  std::string problems;
  for (MeshCompletion variant : {MeshCompletion::Reference, MeshCompletion::Frame}) {
    std::vector<float> p = landmarks;
    // The points after the 95 landmarks start at zero. The buffer must reach full size before
    // completion, which gets only a bare pointer.
    p.resize(kMeshPointFloats, 0.0f);
    completeMeshPoints(p.data(), variant);
    const MeshLayoutReport report = checkMeshLayout(p.data());
    if (!report.planar()) {
      problems += std::string(variant == MeshCompletion::Reference ? "reference" : "frame") +
                  " completion: " + report.summary() + "; ";
    }
  }
  return problems;
}

}  // namespace testsupport
