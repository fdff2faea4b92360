#pragma once

// Progress of long work on the terminal: one line on standard error, redrawn in place, and
// nothing at all when standard error is a file or a pipe.

#include <cstdio>
#include <mutex>
#include <string>

namespace velmora::tool {

class Progress {
 public:
  // `total` things (`unit`: "photos", "frames") to do; 0 for one piece of work in stages.
  Progress(int total, std::string unit);
  ~Progress();
  Progress(const Progress&) = delete;
  Progress& operator=(const Progress&) = delete;

  bool shown() const { return enabled_; }
  // `done` of the total are finished; `detail` follows the count.
  void update(int done, const std::string& detail = "");
  // What a single piece of work is doing now ("finding faces in a.jpg").
  void stage(const std::string& what);
  // Writes a line of its own to `stream` (stdout or stderr), above the progress line.
  void print(std::FILE* stream, const std::string& line);
  // Clears the progress line.
  void finish();

 private:
  void draw(const std::string& text);
  void clear();

  const int total_;
  const std::string unit_;
  const bool enabled_;
  std::mutex mutex_;
  std::string line_;
};

}  // namespace velmora::tool
