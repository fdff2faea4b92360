#pragma once

#include <string>
#include <vector>

namespace testsupport {

// The words that start one of the build's own programs: in a cross build the emulator that runs
// the tests (an arm64 program cannot be executed directly on the build machine), natively none.
std::vector<std::string> emulatorCommand();

// emulatorCommand() and then program, as the argument vector of a child process.
std::vector<std::string> ownProgramCommand(const std::string& program);

}  // namespace testsupport
