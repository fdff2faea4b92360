#include "shape/point_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>

#include "mesh/face_mesh.h"
#include "text/c_locale.h"

namespace velmora::shape {

using namespace velmora::mesh;

namespace {

constexpr std::size_t kReadChunkBytes = 4096;

// An open file descriptor, closed on every way out.
class FileDescriptor {
 public:
  explicit FileDescriptor(int fd) : fd_(fd) {}
  ~FileDescriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  FileDescriptor(const FileDescriptor&) = delete;
  FileDescriptor& operator=(const FileDescriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The file's lines, one at a time, each at most kMaxPointLineBytes long.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  enum class Result { Line, End, TooLong };

  // The next line, without its line feed, NUL-terminated in line. The last line may end at the
  // end of the file; a read error ends the file.
  Result next(char (&line)[kMaxPointLineBytes + 1]) {
    std::size_t length = 0;
    for (;;) {
      if (position_ == filled_ && !refill()) {
        line[length] = '\0';
        return length > 0 ? Result::Line : Result::End;
      }
      const char byte = chunk_[position_++];
      if (byte == '\n') {
        line[length] = '\0';
        return Result::Line;
      }
      if (length == kMaxPointLineBytes) return Result::TooLong;
      line[length++] = byte;
    }
  }

 private:
  bool refill() {
    if (ended_) return false;
    ssize_t got = 0;
    do {
      got = ::read(fd_, chunk_, sizeof chunk_);
    } while (got < 0 && errno == EINTR);
    if (got <= 0) {
      ended_ = true;
      return false;
    }
    position_ = 0;
    filled_ = static_cast<std::size_t>(got);
    return true;
  }

  int fd_;
  char chunk_[kReadChunkBytes];
  std::size_t position_ = 0;
  std::size_t filled_ = 0;
  bool ended_ = false;
};

PointFileStatus readLines(const char* path, float (&points)[kMeshPointFloats], int& lines) {
  // Without O_NONBLOCK a FIFO nobody writes to would hold open() until a writer comes.
  const FileDescriptor file(::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (file.get() < 0) return PointFileStatus::CannotOpen;
  struct stat info {};
  if (::fstat(file.get(), &info) != 0) return PointFileStatus::CannotOpen;
  if (!S_ISREG(info.st_mode)) return PointFileStatus::NotRegularFile;

  LineReader reader(file.get());
  const text::CLocaleScope cLocale;  // "%f" reads a '.' whatever the process's locale
  char line[kMaxPointLineBytes + 1];
  // Lines past the landmarks would only be overwritten by the completion: they are never read.
  while (lines < kLandmarkCount) {
    const LineReader::Result result = reader.next(line);
    if (result == LineReader::Result::End) break;
    if (result == LineReader::Result::TooLong) return PointFileStatus::LineTooLong;
    float x = 0.0f;
    float y = 0.0f;
    std::sscanf(line, "%f %f", &x, &y);
    if (!std::isfinite(x) || !std::isfinite(y)) return PointFileStatus::NotFinite;
    points[2 * lines] = x;
    points[2 * lines + 1] = y;
    ++lines;
  }
  return lines < kLandmarkCount ? PointFileStatus::TooFewLines : PointFileStatus::Complete;
}

}  // namespace

PointFileStatus readPointFile(const char* path, float (&points)[kMeshPointFloats], int* linesRead) {
  for (float& v : points) v = 0.0f;
  int lines = 0;
  const PointFileStatus status = readLines(path, points, lines);
  completeMeshPoints(points, MeshCompletion::Reference);
  if (linesRead) *linesRead = lines;
  return status;
}

std::string describeRefusal(const char* path, PointFileStatus status, int linesRead) {
  char text[96];
  switch (status) {
    case PointFileStatus::CannotOpen:
      return std::string("cannot open ") + path;
    case PointFileStatus::NotRegularFile:
      return std::string(path) + " is not a regular file";
    case PointFileStatus::LineTooLong:
      std::snprintf(text, sizeof text, " line %d is longer than %zu bytes: not a point file", linesRead + 1,
                    kMaxPointLineBytes);
      return path + std::string(text);
    case PointFileStatus::NotFinite:
      std::snprintf(text, sizeof text, " line %d holds a number that is not finite", linesRead + 1);
      return path + std::string(text);
    default:
      std::snprintf(text, sizeof text, " holds %d of %d points", linesRead, mesh::kLandmarkCount);
      return path + std::string(text);
  }
}

}  // namespace velmora::shape
