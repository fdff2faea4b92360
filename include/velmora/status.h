#pragma once

/// @file
/// Results of the engine's calls.

namespace velmora {

/// What an engine call did. The values are the ones the Java API returns, so an app that drives
/// the engine from both sides reads the same codes.
enum class Status : int {
  /// Done.
  kOk = 0,
  /// Bad input: an unreadable lookup image or one smaller than 512 x 512, a negative handle given
  /// to a setter, a missing quad or one under 8 floats, a missing texture matrix or one under 16,
  /// an output size that is not positive or beyond the GL limits, a photo call before any lookup
  /// image was given, a point file that cannot be loaded.
  kInvalidInput = -1,
  /// No slot: all ten are taken, or the handle names no live slot; a photo whose pixels cannot be
  /// had.
  kNoSlot = -2,
  /// The offscreen EGL context or a GL step failed: a photo is left untouched unless a part of it
  /// was already written when the GL failed. Camera calls: the engine's own GL calls raised an
  /// error (read off the context and logged).
  kGlFailed = -3,
  /// The GL implementation refused memory even for the smallest tile, or a photo cannot be cut
  /// into tiles the GL can draw; the photo is left untouched.
  /// Camera calls: no memory for the slot's pass textures (freed again).
  kTooLarge = -4,
  /// A photo call with a flag outside 0..3; the photo is left untouched.
  kBadFlag = -5,
  /// Landmarks that describe no face the mesh can follow soundly (folded over, collapsed, or
  /// turned too far from the camera): a landmark adapter gives no points for them. The C++
  /// adapters' answer only: the Java adapters give 190 NaN, which the draw calls take as no face.
  kNoFace = -6,
};

/// The Java API's int for a status.
constexpr int toInt(Status status) { return static_cast<int>(status); }

/// A short English description of a status, for messages ("no slot", ...). Never null.
const char* describe(Status status);

}  // namespace velmora
