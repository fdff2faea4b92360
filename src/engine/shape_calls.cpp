#include "engine/core.h"
#include "shape/point_file.h"
#include "shape/shape_files.h"

namespace velmora::engine {

namespace {

// Why a point file did not load, for the error log.
void logReadFailure(const Logger& log, const char* call, const char* path, shape::PointFileStatus status,
                    int linesRead, const char* consequence) {
  if (status == shape::PointFileStatus::CannotOpen) {
    log.error("%s cannot open %s, %s", call, path, consequence);
  } else {
    log.error("%s %s holds %d of %d points, %s", call, path, linesRead, mesh::kLandmarkCount, consequence);
  }
}

}  // namespace

Status Core::loadShapeModel(const char* path) {
  constexpr const char* kCall = "faceLum_makeup_load_overstatemodel";
  if (path == nullptr) {
    log_.error("%s modelFile = null return -1", kCall);
    return Status::kInvalidInput;
  }
  log_.debug("faceLum_makeup_load_overstatemodel modelFile = %s", path);
  int linesRead = 0;
  const shape::PointFileStatus status = shape::loadShapeModelFile(reshaper_.model, path, &linesRead);
  if (status != shape::PointFileStatus::Complete) {
    logReadFailure(log_, kCall, path, status, linesRead, "the previous model stays, return -1");
    return Status::kInvalidInput;
  }
  return Status::kOk;
}

Status Core::setShapeFace(const char* path) {
  constexpr const char* kCall = "faceLum_makeup_set_overstateface";
  if (path == nullptr) {
    log_.error("faceLum_makeup_set_overstateface overstateFaceFile = %s", "null");
    clearShapeFace();
    return Status::kOk;
  }
  log_.error("faceLum_makeup_set_overstateface overstateFaceFile = %s", path);
  int linesRead = 0;
  const shape::PointFileStatus status = shape::loadShapeFaceFile(reshaper_.face, path, &linesRead);
  if (status != shape::PointFileStatus::Complete) {
    logReadFailure(log_, kCall, path, status, linesRead, "no face set");
    return Status::kInvalidInput;
  }
  return Status::kOk;
}

void Core::clearShapeFace() { reshaper_.face.clear(); }

}  // namespace velmora::engine
