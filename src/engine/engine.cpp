#include "velmora/engine.h"

#include <cstdarg>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/core.h"
#include "text/c_locale.h"

namespace velmora {

namespace {

using engine::Call;
using engine::Level;

const char* nameOf(Call call) {
  switch (call) {
    case Call::kCreateSlot:
      return "createSlot";
    case Call::kRelease:
      return "release";
    case Call::kSetLookupImage:
      return "setLookupImage";
    case Call::kDrawFrame:
      return "drawFrame";
    case Call::kDrawRegionFrame:
      return "drawRegionFrame";
    case Call::kDrawCaricatureFrame:
      return "drawCaricatureFrame";
    case Call::kLoadShapeModel:
      return "loadShapeModel";
    case Call::kSetShapeFace:
      return "setShapeFace";
    case Call::kBeautifyPhoto:
      return "beautifyPhoto";
  }
  return "?";
}

const char* nameOf(Level level) {
  switch (level) {
    case Level::kSoften:
      return "beauty.soften";
    case Level::kWhiten:
      return "beauty.whiten";
    case Level::kBlurRatio:
      return "beauty.blurRatio";
    case Level::kFace:
      return "reshape.face";
    case Level::kEye:
      return "reshape.eye";
    case Level::kOutline:
      return "regions.outline";
    case Level::kFaceSize:
      return "regions.faceSize";
    case Level::kNose:
      return "regions.nose";
    case Level::kForehead:
      return "regions.forehead";
    case Level::kEyeBulge:
      return "regions.eyeBulge";
    case Level::kCaricature:
      return "level";
  }
  return "?";
}

// The C++ API's words for what a call has to say: error lines on the engine's log.
class EngineReport final : public engine::Report {
 public:
  explicit EngineReport(const Logger& log) : log_(log) {}

  const char* photoCallName() const override { return "beautifyPhoto"; }
  void lookupTooSmall(Call call, int width, int height) override {
    say("%s: the lookup image %dx%d cannot hold the 512x512 table", nameOf(call), width, height);
  }
  void lookupUnreadable(Call call) override {
    say("%s: the lookup image has no pixels or a row stride under width * 4", nameOf(call));
  }
  void callerGlError(Call call, unsigned code) override {
    say("%s: GL error 0x%x was pending before the call: the caller's", nameOf(call), code);
  }
  void engineGlError(Call call, unsigned code, const char* stage, Status status) override {
    say("%s: GL error 0x%x %s (%s)", nameOf(call), code, stage, describe(status));
  }
  void contextUnusable(Call call, bool current) override {
    say("%s: %s; no slot is made", nameOf(call),
        current ? "the current GL context cannot build the camera programs"
                : "no GL context is current on this thread");
  }
  void slotNotLive(Call call) override { say("%s: the slot is not live", nameOf(call)); }
  void outputSizeRefused(Call call, int width, int height, int maxWidth, int maxHeight) override {
    say("%s: output %dx%d outside 1x1..%dx%d", nameOf(call), width, height, maxWidth, maxHeight);
  }
  void levelNotFinite(Call call, Level level, float value) override {
    say("%s: %s = %f is not finite, drawn as 0", nameOf(call), nameOf(level), static_cast<double>(value));
  }
  void landmarksTooShort(Call call, std::size_t floatCount) override {
    say("%s: %zu landmark floats, %d needed: %s", nameOf(call), floatCount, kLandmarkFloats, noFace(call));
  }
  void landmarkNotFinite(Call call, int index, float value) override {
    say("%s: landmark float %d = %f is not finite: %s", nameOf(call), index, static_cast<double>(value),
        noFace(call));
  }
  void landmarkFrameEmpty(Call call, int width, int height) override {
    say("%s: landmark frame %dx%d: %s", nameOf(call), width, height, noFace(call));
  }
  void warpDrawnBack(Call call, float drawnShare) override {
    say(LogPriority::kInfo,
        "%s: the face's warp would fold its mesh: drawn at %.0f%% of its strength (said once per face)",
        nameOf(call), 100.0 * static_cast<double>(drawnShare));
  }
  void regionFrame(int, int, int) override {}
  void regionFace(const RegionLevels&, int, int) override {}
  void photoUnusable(int width, int height, std::size_t rowStride) override {
    say("beautifyPhoto: the photo %dx%d with a row stride of %zu has no usable pixels", width, height,
        rowStride);
  }
  void photoFlagRefused(int flags) override { say("beautifyPhoto: flags %d are not one of 0..3", flags); }
  void pathHoldsNul(Call call) override {
    say("%s: the path holds a NUL character, %s", nameOf(call), consequence(call));
  }
  void pointFileRefused(Call call, const char* path, shape::PointFileStatus status, int linesRead) override {
    say("%s: %s, %s", nameOf(call), shape::describeRefusal(path, status, linesRead).c_str(),
        consequence(call));
  }

 private:
  static const char* noFace(Call call) {
    return call == Call::kBeautifyPhoto ? "no reshape" : "drawn without a face";
  }
  static const char* consequence(Call call) {
    return call == Call::kLoadShapeModel ? "the previous model stays" : "no face set";
  }
  void say(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    va_list args;
    va_start(args, format);
    write(LogPriority::kError, format, args);
    va_end(args);
  }
  void say(LogPriority priority, const char* format, ...) __attribute__((format(printf, 3, 4))) {
    va_list args;
    va_start(args, format);
    write(priority, format, args);
    va_end(args);
  }
  void write(LogPriority priority, const char* format, va_list args) {
    if (!log_.enabled()) return;
    const text::CLocaleScope cLocale;
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    if (priority == LogPriority::kInfo) {
      log_.info("%s", text);
    } else {
      log_.error("%s", text);
    }
  }

  const Logger& log_;
};

}  // namespace

Engine::Engine(EngineOptions options) : core_(std::make_unique<engine::Core>(std::move(options))) {}

Engine::~Engine() = default;

void Engine::setLogging(bool on) { core_->setLogging(on); }

bool Engine::logging() const { return core_->log().enabled(); }

SlotResult Engine::createSlot(const ImageView& lookup) {
  EngineReport report(core_->log());
  return core_->createSlot(lookup, report);
}

Status Engine::release(int slot) {
  EngineReport report(core_->log());
  core_->release(slot, report);
  return Status::kOk;
}

Status Engine::setOutputFramebuffer(int slot, unsigned framebuffer) {
  return core_->setOutputFramebuffer(slot, framebuffer);
}

Status Engine::setUseOes(int slot, bool useOes) { return core_->setUseOes(slot, useOes); }

Status Engine::drawFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                         const BeautyLevels& beauty, const FaceEyeLevels& reshape) {
  EngineReport report(core_->log());
  return core_->drawFrame(slot, frame, flags, landmarks, beauty, reshape, report);
}

Status Engine::drawRegionFrame(int slot, const FrameInput& frame, LandmarkView landmarks,
                               const BeautyLevels& beauty, const RegionLevels& regions) {
  EngineReport report(core_->log());
  return core_->drawRegionFrame(slot, frame, landmarks, beauty, regions, report);
}

Status Engine::drawCaricatureFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                                   const BeautyLevels& beauty, float level) {
  EngineReport report(core_->log());
  return core_->drawCaricatureFrame(slot, frame, flags, landmarks, beauty, level, report);
}

Status Engine::loadShapeModel(const std::string& path) {
  EngineReport report(core_->log());
  return core_->loadShapeModel(path, report);
}

Status Engine::setShapeFace(const std::string& path) {
  EngineReport report(core_->log());
  return core_->setShapeFace(path, report);
}

void Engine::clearShapeFace() { core_->clearShapeFace(); }

Status Engine::setLookupImage(const ImageView& lookup) {
  EngineReport report(core_->log());
  return core_->setLookupImage(lookup, report);
}

Status Engine::beautifyPhoto(const MutableImageView& photo, const PhotoRequest& request) {
  EngineReport report(core_->log());
  return core_->beautifyPhoto(photo, request, report);
}

void Engine::setPhotoMemoryBudget(std::size_t bytes) { core_->setPhotoMemoryBudget(bytes); }

std::size_t Engine::photoMemoryBudget() const { return core_->photoMemoryBudget(); }

}  // namespace velmora
