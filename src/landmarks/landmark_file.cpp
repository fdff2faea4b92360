// Landmark text files: one "x y" line a point. Read bounded, so that a file without line ends or a
// runaway file is refused early, and only when it is a regular file, so that a FIFO or a device
// cannot block the caller.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "velmora/landmarks.h"

namespace velmora {

namespace {

constexpr int kPoints68 = 68;
constexpr int kPoints95 = kLandmarkCount;
// Far more than any layout has, and lines far longer than any point needs.
constexpr std::size_t kMaxPoints = 1000;
constexpr std::size_t kMaxLineBytes = 4096;
// What a message quotes of a line.
constexpr std::size_t kExcerptBytes = 40;

Result refused(std::string message) { return {Status::kInvalidInput, std::move(message)}; }

std::string excerpt(const std::string& line) {
  return line.size() <= kExcerptBytes ? line : line.substr(0, kExcerptBytes) + "...";
}

// Why the path is no regular file, from what it is: "" for a regular file.
std::string kindProblem(const std::string& path, mode_t mode) {
  if (S_ISREG(mode)) return "";
  const char* kind = S_ISDIR(mode)                    ? "a folder"
                     : S_ISFIFO(mode)                 ? "a named pipe (FIFO)"
                     : S_ISCHR(mode) || S_ISBLK(mode) ? "a device"
                     : S_ISSOCK(mode)                 ? "a socket"
                                                      : nullptr;
  if (kind == nullptr) return path + " is not a regular file";
  return path + " is " + kind + ", not a landmark file";
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\r'; }

// One number of a line at `at`, skipping separators before it; from_chars reads '.' whatever the
// locale.
bool number(const std::string& line, std::size_t& at, float& value) {
  while (at < line.size() && isSeparator(line[at])) ++at;
  if (at < line.size() && line[at] == '+') ++at;
  const char* begin = line.data() + at;
  const auto [end, error] = std::from_chars(begin, line.data() + line.size(), value);
  if (error != std::errc() || !std::isfinite(value)) return false;
  at += static_cast<std::size_t>(end - begin);
  return true;
}

// A file descriptor closed when it goes.
struct OpenFile {
  int fd = -1;
  ~OpenFile() {
    if (fd >= 0) close(fd);
  }
};

}  // namespace

Result readLandmarkText(const std::string& path, std::vector<float>& xy) {
  struct stat info;
  if (stat(path.c_str(), &info) != 0) {
    if (errno == ENOENT) return refused("no such landmark file: " + path);
    return refused("cannot read " + path + ": " + std::strerror(errno));
  }
  if (std::string problem = kindProblem(path, info.st_mode); !problem.empty()) return refused(problem);
  // Opened without blocking and looked at again: the path may have become a FIFO meanwhile.
  OpenFile file;
  file.fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (file.fd < 0) return refused("cannot read landmark file " + path);
  if (fstat(file.fd, &info) != 0) return refused("cannot read landmark file " + path);
  if (std::string problem = kindProblem(path, info.st_mode); !problem.empty()) return refused(problem);

  std::vector<float> points;
  std::string line;
  int lineNumber = 1;
  const auto finishLine = [&]() -> Result {
    if (points.size() / 2 >= kMaxPoints) {
      return refused(path + " holds more than " + std::to_string(kMaxPoints) +
                     " points; a landmark file holds 68 or 95");
    }
    std::size_t at = 0;
    while (at < line.size() && isSeparator(line[at])) ++at;
    // Blank lines are skipped, and so are the lines `velmora landmarks --all` puts before each face.
    if (at < line.size() && line[at] != '#') {
      float x = 0;
      float y = 0;
      const bool pair = number(line, at, x) && number(line, at, y);
      while (at < line.size() && isSeparator(line[at])) ++at;
      if (!pair || at != line.size()) {
        return refused(path + " line " + std::to_string(lineNumber) + ": expected \"x y\", found \"" +
                       excerpt(line) + "\"");
      }
      points.push_back(x);
      points.push_back(y);
    }
    line.clear();
    ++lineNumber;
    return {};
  };
  // Read in pieces, so that a file without line ends is refused after its first kMaxLineBytes.
  char piece[8192];
  for (;;) {
    const ssize_t got = read(file.fd, piece, sizeof piece);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return refused("cannot read landmark file " + path);
    if (got == 0) break;
    for (ssize_t i = 0; i < got; ++i) {
      if (piece[i] == '\n') {
        if (Result done = finishLine(); !done.ok()) return done;
        continue;
      }
      line += piece[i];
      if (line.size() > kMaxLineBytes) {
        return refused(path + " line " + std::to_string(lineNumber) + " is longer than " +
                       std::to_string(kMaxLineBytes) + " bytes: \"" + excerpt(line) + "\"");
      }
    }
  }
  if (!line.empty()) {
    if (Result done = finishLine(); !done.ok()) return done;
  }
  xy = std::move(points);
  return {};
}

Result readLandmarkFile(const std::string& path, int layout, Landmarks& out) {
  std::vector<float> xy;
  if (Result read = readLandmarkText(path, xy); !read.ok()) return read;
  const int count = static_cast<int>(xy.size() / 2);
  if (layout == kLandmarkFileAnyLayout && count != kPoints68 && count != kPoints95) {
    return refused(path + " holds " + std::to_string(count) +
                   " points; a landmark file holds 68 or 95 (one \"x y\" line each)");
  }
  if (layout != kLandmarkFileAnyLayout && count != layout) {
    return refused(path + " holds " + std::to_string(count) + " points, not the " + std::to_string(layout) +
                   " of layout " + std::to_string(layout));
  }
  if (count == kPoints95) {
    std::copy(xy.begin(), xy.end(), out.begin());
    return {};
  }
  Landmarks converted{};
  const Status status = landmarksFrom68(xy.data(), xy.size(), converted);
  if (status != Status::kOk) return {status, path + ": the 68 points cannot be converted"};
  out = converted;
  return {};
}

}  // namespace velmora
