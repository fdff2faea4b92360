#pragma once

#include <string>
#include <vector>

namespace testsupport {

// A real face from a photo of a Debian package (tests/data/real/README.md): what the mesh
// finder and the 68-point finder gave for it.
struct RealFace {
  std::string name;
  std::vector<float> mesh478;  // 956 floats
  std::vector<float> ibug68;   // 136 floats
};

// Every face in tests/data/real, in name order. Fails the test when a file is missing or short.
std::vector<RealFace> loadRealFaces();

// Every face in tests/data/awkward (turned, tilted, small, leaving the frame), in name order.
std::vector<RealFace> loadAwkwardFaces();

// A real face's 478-point mesh with depth (tests/data/awkward/grace_hopper.mesh478xyz.txt): x, y, z
// per point, in pixels.
std::vector<double> loadFaceWithDepth();

// Landmarks (190 floats) completed with points 95..99 and checked for planarity under both
// completions; returns an empty string or what is wrong.
std::string meshLayoutProblems(const std::vector<float>& landmarks);

}  // namespace testsupport
