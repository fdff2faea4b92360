#pragma once

/// @file
/// Results of the engine's calls.

namespace velmora {

/// What an engine call did. The values are the ones the Java API returns, so an app that drives
/// the engine from both sides reads the same codes.
enum class Status : int {
  /// Done.
  kOk = 0,
  /// Bad input: an unreadable lookup image, a negative handle given to a setter, a missing or too
  /// short quad or texture matrix, an output size that is not positive or beyond the GL limits, a
  /// photo call before any lookup image was given, a point file that cannot be loaded.
  kInvalidInput = -1,
  /// No slot: all ten are taken, or the handle names no live slot; a photo whose pixels cannot be
  /// had.
  kNoSlot = -2,
  /// The offscreen EGL context or a GL step failed; a photo is left untouched unless a part of it
  /// was already written.
  kGlFailed = -3,
  /// The GL implementation refused memory even for the smallest tile; a photo is left untouched.
  kTooLarge = -4,
  /// A photo call with a flag outside 0..3; the photo is left untouched.
  kBadFlag = -5,
};

/// The Java API's int for a status.
constexpr int toInt(Status status) { return static_cast<int>(status); }

/// A short English description of a status, for messages ("no slot", ...). Never null.
const char* describe(Status status);

}  // namespace velmora
