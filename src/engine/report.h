#pragma once

#include <cstddef>

#include "shape/point_file.h"
#include "velmora/levels.h"
#include "velmora/status.h"

namespace velmora::engine {

// The engine's calls, as a report names them.
enum class Call {
  kCreateSlot,
  kRelease,
  kSetLookupImage,
  kDrawFrame,
  kDrawRegionFrame,
  kDrawCaricatureFrame,
  kLoadShapeModel,
  kSetShapeFace,
  kBeautifyPhoto,
};

// The levels a call may find not finite.
enum class Level {
  kSoften,
  kWhiten,
  kBlurRatio,
  kFace,
  kEye,
  kOutline,
  kFaceSize,
  kNose,
  kForehead,
  kEyeBulge,
  kCaricature
};

// What a call has to say on its way, in the order it happens: each API words it in its own terms
// (the C++ API in its messages, the Java adapter in the Java API's log lines). One report serves
// one call on one thread.
class Report {
 public:
  virtual ~Report() = default;

  // The name the photo passes' messages begin with.
  virtual const char* photoCallName() const = 0;

  // All ten slots are taken; no lookup image was given (or release dropped it) before a photo.
  virtual void noFreeSlot(Call call) = 0;
  virtual void noLookupImage(Call call) = 0;
  // The lookup image is smaller than the 512 x 512 table, or its rows cannot be read.
  virtual void lookupTooSmall(Call call, int width, int height) = 0;
  virtual void lookupUnreadable(Call call) = 0;
  // GL errors the caller left pending, and those of the engine's own calls (answered by status).
  virtual void callerGlError(Call call, unsigned code) = 0;
  virtual void engineGlError(Call call, unsigned code, const char* stage, Status status) = 0;

  // A slot cannot be made on the thread's GL context: there is none (current false), or it cannot
  // build the camera programs.
  virtual void contextUnusable(Call call, bool current) = 0;

  // Camera frames: a slot that is not live; an output size outside 1 x 1 .. maxWidth x maxHeight.
  virtual void slotNotLive(Call call) = 0;
  virtual void outputSizeRefused(Call call, int width, int height, int maxWidth, int maxHeight) = 0;
  // Levels and landmarks that cannot be used: drawn as 0, drawn without a face.
  virtual void levelNotFinite(Call call, Level level, float value) = 0;
  virtual void landmarksTooShort(Call call, std::size_t floatCount) = 0;
  virtual void landmarkNotFinite(Call call, int index, float value) = 0;
  virtual void landmarkFrameEmpty(Call call, int width, int height) = 0;
  // A face's warp was drawn back to this share of its strength so that its mesh does not fold.
  virtual void warpDrawnBack(Call call, float drawnShare) = 0;
  // A region frame's landmark frame, and the levels it reshapes a face with.
  virtual void regionFrame(int frameWidth, int frameHeight, int rotate) = 0;
  virtual void regionFace(const RegionLevels& levels, int frameWidth, int frameHeight) = 0;

  // Photos: pixels that cannot be used, a flag outside 0..3.
  virtual void photoUnusable(int width, int height, std::size_t rowStride) = 0;
  virtual void photoFlagRefused(int flags) = 0;

  // Shape files: a path that holds a NUL character; a file that did not load.
  virtual void pathHoldsNul(Call call) = 0;
  virtual void pointFileRefused(Call call, const char* path, shape::PointFileStatus status,
                                int linesRead) = 0;
};

}  // namespace velmora::engine
