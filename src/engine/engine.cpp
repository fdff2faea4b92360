/*
 * Puts the public C++ API on top of engine::Core. A typical call makes an EngineReport on the
 * stack, hands it to the matching Core method, which reports problems through it, and then turns
 * the returned status and the collected text into a Result. What is said to the report goes both
 * to the log and into that result. Draw calls also convert the frame's flipY to the sense Core
 * expects, and the two slot setters word their message from the status alone, without a report.
 */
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

// A value without a case leaves the switch and becomes "?". Having no default lets a compiler with
// switch warnings point at an enumerator that has no name yet.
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

// The names are the argument paths of the public calls, such as beauty.soften, or plain level for
// drawCaricatureFrame, so they have to follow when a parameter or field is renamed.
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

// The C++ API's words for what a call has to say: lines on the engine's log, and the message of
// the call's result.
class EngineReport final : public engine::Report {
 public:
  EngineReport(const Logger& log, Call call) : log_(log), call_(call) {}

  // The call's result: its status with what it said, or, when it said nothing, why in a word.
  Result result(Status status) {
    // A call can succeed and still carry a message, for instance when a GL error was pending
    // before it; the fallback text is for a failure that reported nothing.
    if (message_.empty() && status != Status::kOk)
      message_ = std::string(nameOf(call_)) + ": " + describe(status);
    // Moves the text out of the report, so the result is to be taken once, at the end of the call.
    return {status, std::move(message_)};
  }
  SlotResult slotResult(const SlotResult& slot) {
    // Index and status pass through unchanged; only the message is filled in.
    SlotResult done = slot;
    done.message = result(slot.status).message;
    return done;
  }

  void noFreeSlot(Call call) override { say("%s: all %d slots are taken", nameOf(call), Engine::kSlotCount); }
  void noLookupImage(Call call) override {
    say("%s: no lookup image; give one with setLookupImage or createSlot (release drops it)", nameOf(call));
  }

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
    // Said at info priority, unlike the other messages, because the frame is still drawn. A
    // drawnShare of 0.75 prints as 75%.
    say(LogPriority::kInfo,
        "%s: the face's warp would fold its mesh: drawn at %.0f%% of its strength (said once per face)",
        nameOf(call), 100.0 * static_cast<double>(drawnShare));
  }
  // These two add nothing to the log or to the result's message.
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
    // A temporary string lives until the end of the full expression, so c_str() stays valid while
    // say formats it.
    say("%s: %s, %s", nameOf(call), shape::describeRefusal(path, status, linesRead).c_str(),
        consequence(call));
  }

 private:
  static const char* noFace(Call call) {
    return call == Call::kBeautifyPhoto ? "no reshape" : "drawn without a face";
  }
  // Words the outcome for the calls that take a path: kLoadShapeModel has its own ending, and any
  // other call gets the one for the face.
  static const char* consequence(Call call) {
    return call == Call::kLoadShapeModel ? "the previous model stays" : "no face set";
  }
  // The attribute lets the compiler check the arguments against the format. It counts the implicit
  // this as argument 1, so the format is 2 and the first value 3; in the overload with a priority
  // both are one higher.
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
    // A longer message is cut to 511 characters and the terminator, so a very long path can cost a
    // line its ending.
    char text[512];
    {
      // %f takes its decimal separator from the locale in force, so the formatting runs inside
      // this scope, which ends before the text is stored and logged.
      const text::CLocaleScope cLocale;
      std::vsnprintf(text, sizeof text, format, args);
    }
    // Several messages of one call are joined in the order they were said, with "; " between them.
    if (!message_.empty()) message_ += "; ";
    message_ += text;
    // The finished text is passed as an argument to "%s", not as the format, since it can hold
    // percent signs of its own, from a path or from warpDrawnBack.
    if (priority == LogPriority::kInfo) {
      log_.info("%s", text);
    } else {
      log_.error("%s", text);
    }
  }

  // Borrowed from Core; a report is local to one Engine call and so ends before the logger does.
  const Logger& log_;
  // Used only for the fallback text in result; the other messages name the call they are handed.
  Call call_;
  std::string message_;
};

}  // namespace

Engine::Engine(EngineOptions options) : core_(std::make_unique<engine::Core>(std::move(options))) {}

// Defaulted here, where Core is a complete type, as destroying a std::unique_ptr requires. It can
// block, since ~Core waits for the photos still running.
Engine::~Engine() = default;

void Engine::setLogging(bool on) { core_->setLogging(on); }

bool Engine::logging() const { return core_->log().enabled(); }

SlotResult Engine::createSlot(const ImageView& lookup) {
  EngineReport report(core_->log(), Call::kCreateSlot);
  // The inner call runs to its end and fills the report before the text is taken from it; the
  // calls below rely on the same nesting.
  return report.slotResult(core_->createSlot(lookup, report));
}

Result Engine::release(int slot) {
  EngineReport report(core_->log(), Call::kRelease);
  core_->release(slot, report);
  // The status is kOk whatever happened: GL errors met on the way appear in the message alone, and
  // an index that is out of range or free is no failure.
  return report.result(Status::kOk);
}

namespace {

// The setters answer for the slot alone.
Result slotSetterResult(const Logger& log, Status status, const char* call, int slot) {
  if (status == Status::kOk) return {};
  // Core's setters fail in just two ways, so a status other than kNoSlot means a negative index:
  // 12 gives "slot 12 is not live" and -1 gives "slot -1 is negative".
  Result result{status, std::string(call) + ": slot " + std::to_string(slot) +
                            (status == Status::kNoSlot ? " is not live" : " is negative")};
  log.error("%s", result.message.c_str());
  return result;
}

}  // namespace

Result Engine::setOutputFramebuffer(int slot, unsigned framebuffer) {
  return slotSetterResult(core_->log(), core_->setOutputFramebuffer(slot, framebuffer),
                          "setOutputFramebuffer", slot);
}

Result Engine::setUseOes(int slot, bool useOes) {
  return slotSetterResult(core_->log(), core_->setUseOes(slot, useOes), "setUseOes", slot);
}

namespace {

// The C++ API's frames as the engine's inside takes them: the inside reads landmark y against the
// texture's t unless flipY is set, the C++ API along it (the frame as uploaded top row first).
FrameInput insideFrame(const FrameInput& frame) {
  // Works on a copy, so the caller's frame keeps its flag. Converting twice would undo the change,
  // so each draw call does it exactly once, on the way into Core.
  FrameInput inside = frame;
  inside.flipY = !frame.flipY;
  return inside;
}

}  // namespace

Result Engine::drawFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                         const BeautyLevels& beauty, const FaceEyeLevels& reshape) {
  EngineReport report(core_->log(), Call::kDrawFrame);
  return report.result(core_->drawFrame(slot, insideFrame(frame), flags, landmarks, beauty, reshape, report));
}

Result Engine::drawRegionFrame(int slot, const FrameInput& frame, LandmarkView landmarks,
                               const BeautyLevels& beauty, const RegionLevels& regions) {
  EngineReport report(core_->log(), Call::kDrawRegionFrame);
  // With kAsTheMesh the eye bulges follow the flips of the frame, which kJavaApi would leave out
  // of account.
  return report.result(core_->drawRegionFrame(slot, insideFrame(frame), landmarks, beauty, regions,
                                              engine::Core::BulgeCentres::kAsTheMesh, report));
}

Result Engine::drawCaricatureFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                                   const BeautyLevels& beauty, float level) {
  EngineReport report(core_->log(), Call::kDrawCaricatureFrame);
  return report.result(
      core_->drawCaricatureFrame(slot, insideFrame(frame), flags, landmarks, beauty, level, report));
}

Result Engine::loadShapeModel(const std::string& path) {
  EngineReport report(core_->log(), Call::kLoadShapeModel);
  return report.result(core_->loadShapeModel(path, report));
}

Result Engine::setShapeFace(const std::string& path) {
  EngineReport report(core_->log(), Call::kSetShapeFace);
  return report.result(core_->setShapeFace(path, report));
}

// Core returns no status for this call, so there is no report and no Result.
void Engine::clearShapeFace() { core_->clearShapeFace(); }

Result Engine::setLookupImage(const ImageView& lookup) {
  EngineReport report(core_->log(), Call::kSetLookupImage);
  return report.result(core_->setLookupImage(lookup, report));
}

Result Engine::beautifyPhoto(const MutableImageView& photo, const PhotoRequest& request) {
  // Each call has a report of its own, so photos running at the same time on several threads do
  // not mix their messages.
  EngineReport report(core_->log(), Call::kBeautifyPhoto);
  return report.result(core_->beautifyPhoto(photo, request, report));
}

// Core keeps the budget in an atomic, so it can be changed while photos run on other threads.
void Engine::setPhotoMemoryBudget(std::size_t bytes) { core_->setPhotoMemoryBudget(bytes); }

std::size_t Engine::photoMemoryBudget() const { return core_->photoMemoryBudget(); }

}  // namespace velmora
