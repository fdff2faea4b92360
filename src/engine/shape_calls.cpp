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
  int linesRead = 0;
  const shape::PointFileStatus status = shape::loadShapeModelFile(reshaper_.model, path.c_str(), &linesRead);
  if (status != shape::PointFileStatus::Complete) {
    report.pointFileRefused(Call::kLoadShapeModel, path.c_str(), status, linesRead);
    return Status::kInvalidInput;
  }
  return Status::kOk;
}

Status Core::setShapeFace(const std::string& path, Report& report) {
  if (path.find('\0') != std::string::npos) {
    report.pathHoldsNul(Call::kSetShapeFace);
    clearShapeFace();
    return Status::kInvalidInput;
  }
  int linesRead = 0;
  const shape::PointFileStatus status = shape::loadShapeFaceFile(reshaper_.face, path.c_str(), &linesRead);
  if (status != shape::PointFileStatus::Complete) {
    report.pointFileRefused(Call::kSetShapeFace, path.c_str(), status, linesRead);
    return Status::kInvalidInput;
  }
  return Status::kOk;
}

void Core::clearShapeFace() { reshaper_.face.clear(); }

}  // namespace velmora::engine
