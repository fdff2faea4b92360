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

// Landmarks (190 floats) completed with points 95..99 and checked for planarity under both
// completions; returns an empty string or what is wrong.
std::string meshLayoutProblems(const std::vector<float>& landmarks);

}  // namespace testsupport
