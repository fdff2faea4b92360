// Calls into the Java landmark API for the tests of this folder.

#pragma once

#include <string>
#include <vector>

namespace landmarktest {

// A file of tests/data.
std::string dataPath(const std::string& name);

// Calls a static float[] -> float[] method of LandmarkAdapter (a null `xy` passes null). An
// exception is described in `exception`, or fails the test when that is null; either way the
// result is empty.
std::vector<float> callAdapter(const char* method, const std::vector<float>* xy,
                               std::string* exception = nullptr);

}  // namespace landmarktest
