#include <mutex>
#include <shared_mutex>
#include <utility>

#include "engine/core.h"
#include "shape/point_file.h"
#include "shape/shape_files.h"

namespace velmora::engine {

// A NUL inside the string would end the file system's path early: another file than the one named.
Status Core::loadShapeModel(const std::string& path, Report& report) {
  if (path.find('\0') != std::string::npos) {
    report.pathHoldsNul(Call::kLoadShapeModel);
    return Status::kInvalidInput;
  }
  // Read apart and put in place at once: region frames drawn meanwhile see the old model or the new.
  int linesRead = 0;
  shape::ShapeModel model;
  const shape::PointFileStatus status = shape::loadShapeModelFile(model, path.c_str(), &linesRead);
  if (status != shape::PointFileStatus::Complete) {
    report.pointFileRefused(Call::kLoadShapeModel, path.c_str(), status, linesRead);
    return Status::kInvalidInput;
  }
  const std::unique_lock<std::shared_mutex> shape(shapeMutex_);
  reshaper_.model = std::move(model);
  return Status::kOk;
}

Status Core::setShapeFace(const std::string& path, Report& report) {
  if (path.find('\0') != std::string::npos) {
    report.pathHoldsNul(Call::kSetShapeFace);
    clearShapeFace();
    return Status::kInvalidInput;
  }
  int linesRead = 0;
  mesh::PointList face;
  const shape::PointFileStatus status = shape::loadShapeFaceFile(face, path.c_str(), &linesRead);
  {
    // Anything but a complete file leaves no face.
    const std::unique_lock<std::shared_mutex> shape(shapeMutex_);
    reshaper_.face = status == shape::PointFileStatus::Complete ? std::move(face) : mesh::PointList();
  }
  if (status != shape::PointFileStatus::Complete) {
    report.pointFileRefused(Call::kSetShapeFace, path.c_str(), status, linesRead);
    return Status::kInvalidInput;
  }
  return Status::kOk;
}

void Core::clearShapeFace() {
  const std::unique_lock<std::shared_mutex> shape(shapeMutex_);
  reshaper_.face.clear();
}

}  // namespace velmora::engine
