#pragma once

// Running a helper program (the landmark finder) with bytes on its standard input and its two
// output streams captured.

#include <cstddef>
#include <string>
#include <vector>

namespace velmora::tool {

// Bytes handed to the child without a copy.
struct ByteSpan {
  const void* data;
  std::size_t size;
};

struct ChildResult {
  // Whether the program could be started at all; `startError` is errno when not.
  bool started = false;
  int startError = 0;
  // The exit code, or 128 + the signal that ended it.
  int exitCode = -1;
  std::string out;
  std::string err;
};

// Runs argv[0] (looked up in PATH when it has no '/') with `input` written to its standard input,
// which is then closed, and collects everything it writes until it ends. A child that stops
// reading early is no error: the rest of the input is dropped. Safe to call from several threads at
// once: each child inherits only its own three streams.
ChildResult runChild(const std::vector<std::string>& argv, const std::vector<ByteSpan>& input);

}  // namespace velmora::tool
