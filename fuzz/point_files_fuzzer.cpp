// The point-file reader and both loaders on arbitrary file contents.

#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "shape/point_file.h"
#include "shape/shape_files.h"

namespace {

using namespace velmora;

// One scratch file per fuzzing process, rewritten for every input.
const std::string& scratchFile() {
  static const std::string path = [] {
    char name[] = "/tmp/velmora_fuzz_points_XXXXXX";
    const int fd = ::mkstemp(name);
    if (fd < 0) std::abort();
    ::close(fd);
    return std::string(name);
  }();
  return path;
}

struct RemoveScratch {
  ~RemoveScratch() { ::unlink(scratchFile().c_str()); }
} removeScratch;

void writeAll(const uint8_t* data, size_t size) {
  const int fd = ::open(scratchFile().c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
  if (fd < 0) std::abort();
  while (size > 0) {
    const ssize_t wrote = ::write(fd, data, size);
    if (wrote <= 0) std::abort();
    data += wrote;
    size -= static_cast<size_t>(wrote);
  }
  ::close(fd);
}

void require(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  writeAll(data, size);
  const char* path = scratchFile().c_str();

  // A fence after the 100 points catches a write past them.
  struct {
    float points[mesh::kMeshPointFloats];
    float fence[8];
  } read;
  for (float& f : read.fence) f = 1234.5f;
  int lines = -1;
  const shape::PointFileStatus status = shape::readPointFile(path, read.points, &lines);
  for (float f : read.fence) require(f == 1234.5f);
  require(lines >= 0 && lines <= mesh::kLandmarkCount);
  require((status == shape::PointFileStatus::Complete) == (lines == mesh::kLandmarkCount));
  // A number that is not finite refuses its line: no landmark point holds one.
  for (int i = 0; i < mesh::kLandmarkFloats; ++i) require(std::isfinite(read.points[i]));

  shape::ShapeModel model;
  const shape::PointFileStatus modelStatus = shape::loadShapeModelFile(model, path);
  require(modelStatus == status);
  require(model.loaded() == (status == shape::PointFileStatus::Complete));

  mesh::PointList face = {cv::Point2f(1.0f, 2.0f)};
  const shape::PointFileStatus faceStatus = shape::loadShapeFaceFile(face, path);
  require(faceStatus == status);
  require(face.size() == (status == shape::PointFileStatus::Complete ? 100u : 0u));
  return 0;
}
