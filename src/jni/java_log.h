#pragma once

#include <cstddef>

#include "engine/report.h"
#include "log/logger.h"

namespace velmora::jni {

// The Android log tags of the Java API: the engine's lines (gated by setLogable) and the shader
// build errors.
inline constexpr LogTags kJavaLogTags = {"Tavo_Native", "NvMakeUp"};

// Every log line of the Java API, in one place: the traces of the natives, what the adapter
// refuses while it decodes Java arguments, and the engine's reports in the Java API's words. Lines
// go to the engine's log, written while setLogable has it on.
class JavaLog {
 public:
  explicit JavaLog(const Logger& log) : log_(log) {}

  // The name a call's lines begin with ("faceLum_makeup_draw", ...).
  static const char* callName(engine::Call call);

  // Library entry and the classes beside the API.
  void getEnvFailed() const;
  void apiClassNotFound(const char* className) const;
  void registrationFailed(int result) const;
  void registerFailed(const char* className) const;

  // Slots.
  void logableOn() const;
  void initTrace(int width, int height) const;
  void lookupBitmapRefused() const;
  void releaseTrace(int index) const;
  void setFrameBufferTrace(int handle, int frameBuffer) const;
  void setUseOesTrace(int handle, int useOes) const;
  void setSkinModelTrace(int handle, int model) const;
  void skinModelRefused(int handle, int model) const;

  // Bitmaps.
  void bitmapInfoFailed() const;
  void bitmapFormatRefused() const;
  void bitmapLockFailed() const;

  // Camera frames: the traces, and the first pass's buffers.
  struct FrameTrace {
    int handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, flag, textID;
    float softLevel, whiteLevel, ratioLevel;
  };
  void drawFrameTrace(const FrameTrace& frame, float faceLevel, float eyeLevel) const;
  void drawCaricatureFrameTrace(const FrameTrace& frame, float overstateLevel) const;
  void drawRegionFrameTrace(const FrameTrace& frame, const RegionLevels& regions) const;
  void noFloatBufferClass(engine::Call call) const;
  void noFloatBufferMethods(engine::Call call) const;
  void bufferFloatUnreadable(engine::Call call, int verxLength, int fragLength, int index) const;
  void buffersMissing(engine::Call call, bool verx, bool frag) const;
  void buffersShort(engine::Call call, int verxLength, int fragLength) const;
  void matrixMissing(engine::Call call) const;
  void matrixShort(engine::Call call, int length) const;

  // Photos.
  void drawBitmapTrace(int width, int height, int flag, int flipX, int pointFlipX, int pointFlipY,
                       float softLevel, float whiteLevel, float faceLevel, float eyeLevel,
                       float ratioLevel) const;
  void photoBitmapRefused() const;
  void photoSkinModelRefused(int model) const;
  void memoryBudgetRefused(long long bytes) const;

  // Shape files.
  void modelPathNull() const;
  void modelTrace(const char* path) const;
  void modelPathUnreadable() const;
  void faceTrace(const char* path) const;
  void facePathUnreadable() const;

  const Logger& logger() const { return log_; }

 private:
  const Logger& log_;
};

// The engine's reports of one call, in the Java API's words.
class JavaReport final : public engine::Report {
 public:
  explicit JavaReport(const Logger& log) : log_(log) {}

  const char* photoCallName() const override;
  // The Java API answers these with their codes alone.
  void noFreeSlot(engine::Call) override {}
  void noLookupImage(engine::Call) override {}
  void lookupTooSmall(engine::Call call, int width, int height) override;
  void lookupUnreadable(engine::Call) override {}  // said by the caller, which refuses the Bitmap
  void callerGlError(engine::Call call, unsigned code) override;
  void engineGlError(engine::Call call, unsigned code, const char* stage, Status status) override;
  void contextUnusable(engine::Call call, bool current) override;
  void slotNotLive(engine::Call call) override;
  void outputSizeRefused(engine::Call call, int width, int height, int maxWidth, int maxHeight) override;
  void levelNotFinite(engine::Call call, engine::Level level, float value) override;
  void landmarksTooShort(engine::Call call, std::size_t floatCount) override;
  void landmarkNotFinite(engine::Call call, int index, float value) override;
  void landmarkFrameEmpty(engine::Call call, int width, int height) override;
  void warpDrawnBack(engine::Call call, float drawnShare) override;
  void regionFrame(int frameWidth, int frameHeight, int rotate) override;
  void regionFace(const RegionLevels& levels, int frameWidth, int frameHeight) override;
  void photoUnusable(int width, int height, std::size_t rowStride) override;
  void photoFlagRefused(int flags) override;
  void pathHoldsNul(engine::Call call) override;
  void pointFileRefused(engine::Call call, const char* path, shape::PointFileStatus status,
                        int linesRead) override;

 private:
  const Logger& log_;
};

}  // namespace velmora::jni
