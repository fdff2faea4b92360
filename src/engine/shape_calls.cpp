#include "engine/core.h"
#include "shape/point_file.h"
#include "shape/shape_files.h"

namespace velmora::engine {

namespace {

// Why a point file did not load, for the error log.
void logReadFailure(const Logger& log, const char* call, const char* path, shape::PointFileStatus status,
                    int linesRead, const char* consequence) {
  switch (status) {
    case shape::PointFileStatus::CannotOpen:
      log.error("%s cannot open %s, %s", call, path, consequence);
      break;
    case shape::PointFileStatus::NotRegularFile:
      log.error("%s %s is not a regular file, %s", call, path, consequence);
      break;
    case shape::PointFileStatus::LineTooLong:
      log.error("%s %s line %d is longer than %zu bytes: not a point file, %s", call, path, linesRead + 1,
                shape::kMaxPointLineBytes, consequence);
      break;
    case shape::PointFileStatus::NotFinite:
      log.error("%s %s line %d holds a number that is not finite, %s", call, path, linesRead + 1,
                consequence);
      break;
    default:
      log.error("%s %s holds %d of %d points, %s", call, path, linesRead, mesh::kLandmarkCount, consequence);
      break;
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
