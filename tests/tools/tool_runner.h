#pragma once

#include <map>
#include <string>
#include <vector>

namespace tooltest {

struct RunResult {
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs the velmora launcher of this build tree with the arguments; extra environment on top.
RunResult runVelmora(const std::vector<std::string>& args,
                     const std::map<std::string, std::string>& env = {});

// A fresh, empty folder under the test output folder.
std::string freshDir(const std::string& name);

bool fileExists(const std::string& path);
std::string readText(const std::string& path);
void writeText(const std::string& path, const std::string& text);

// The source tree's tools/ folder.
std::string toolsDir();

}  // namespace tooltest
