#pragma once

/// @file
/// Results of the engine's calls.

#include <string>

namespace velmora {

/// What an engine call did. The Java API answers with ints of its own, which its adapter maps
/// these to.
enum class Status : int {
  /// Done.
  kOk = 0,
  /// Bad input: an unreadable lookup image or one smaller than 512 x 512, a negative slot given
  /// to a setter, an output size that is not positive or beyond the GL limits, a photo call before
  /// any lookup image was given, a point file that cannot be loaded.
  kInvalidInput = -1,
  /// No slot: all ten are taken, or the slot number names no live slot.
  kNoSlot = -2,
  /// The offscreen EGL context or a GL step failed: a photo is left untouched unless a part of it
  /// was already written when the GL failed. Camera calls: the engine's own GL calls raised an
  /// error (read off the context and logged).
  kGlFailed = -3,
  /// The GL implementation refused memory even for the smallest tile; a photo is left untouched.
  /// Camera calls: no memory for the slot's pass textures (freed again).
  kTooLarge = -4,
  /// A photo call with flags outside 0..3 (FrameFlags); the photo is left untouched.
  kBadFlag = -5,
  /// Landmarks that describe no face the mesh can follow soundly (folded over, collapsed, or
  /// turned too far from the camera): a landmark adapter gives no points for them. The C++
  /// adapters' answer only: the Java adapters give 190 NaN, which the draw calls take as no face.
  kNoFace = -6,
  /// A photo without pixels, with a width or height that is not positive, or with a row stride
  /// under width * 4; the photo is left untouched.
  kBadImage = -7,
};

/// A short English description of a status, for messages ("no slot", ...). Never null.
const char* describe(Status status);

/// What a call did, and why: a status and, when the call has anything to say, a message. The
/// message says why a call was refused ("beautifyPhoto: flags 7 are not one of 0..3") and what a
/// call that succeeded did otherwise than asked ("drawFrame: landmark float 12 = nan is not
/// finite: drawn without a face"); several are joined with "; ". It belongs to the call that
/// returned it, so calls on several threads at once each get their own. The same messages go to
/// the log (EngineOptions::logSink) while logging is on.
struct Result {
  Status status = Status::kOk;
  /// Empty when there is nothing to say.
  std::string message;

  bool ok() const { return status == Status::kOk; }
  /// The status alone, so that a result compares with a Status (`engine.drawFrame(...) == Status::kOk`).
  operator Status() const { return status; }  // NOLINT: implicit by design
};

}  // namespace velmora
