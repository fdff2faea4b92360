#pragma once

/// @file
/// A still photo handed to Engine::beautifyPhoto.

#include <cstddef>
#include <vector>

#include "velmora/frame.h"
#include "velmora/landmarks.h"
#include "velmora/levels.h"

namespace velmora {

/// What to do to one photo.
struct PhotoRequest {
  /// FrameFlags: 0 copy, 1 smoothing and whitening, 2 the face and eye reshape only, 3 both.
  /// 2 and 3 need landmarks; without them the reshape bit is dropped. Other values: kBadFlag.
  /// The smoothing leaves every pixel opaque; the reshape alone moves the alpha with the colours.
  int flags = kFrameBeauty;
  /// Mirror the photo left to right (the Java API's flipX == 1).
  bool mirror = false;
  /// Landmarks of the face to reshape, in a landmarkWidth x landmarkHeight frame (usually the
  /// photo's own size). One face; for several, use `faces`.
  LandmarkView landmarks;
  /// Further faces, in the same frame; `landmarks` (when given) comes first. Every face is
  /// reshaped, all in one resampling of the photo whatever their number, each within its own
  /// neighbourhood: a face's displacement fades to zero within a margin of about two thirds of
  /// its size, and every pixel that no face displaces keeps its value bit for bit (flag 2; with
  /// flag 3 it has the smoothing's value). Neighbourhoods that overlap add up; where the sum would
  /// fold the picture or reach outside it, the faces involved are reshaped less (with a log line),
  /// and the picture's edges never move. A face whose landmarks are unusable (fewer than 190
  /// floats, a coordinate that is not finite) is left out with an error line.
  std::vector<LandmarkView> faces;
  /// Keeps the photo's alpha: the colours are made as for an opaque photo, and the alpha goes
  /// where the mirror and the reshape take the colours. Without it the smoothing leaves every
  /// pixel opaque (the Java API's drawBitmap). Costs a byte a pixel while the call runs.
  bool keepAlpha = false;
  /// Reshapes the first face only, through a mesh that spans the whole photo, as the Java API's
  /// drawBitmap does: the picture around the face moves slightly with it. For callers that want
  /// drawBitmap's pictures; further faces are then left as they are.
  bool wholeFrameMesh = false;
  int landmarkWidth = 0;
  int landmarkHeight = 0;
  /// How the landmark frame lies on the photo (pointFlipX, pointFlipY): landmarks measured
  /// downwards from the photo's top row need pointFlipY; landmarks measured on the unmirrored
  /// photo need pointFlipX when mirror is set.
  bool pointFlipX = false;
  bool pointFlipY = true;
  BeautyLevels beauty;
  FaceEyeLevels reshape;
};

/// Default memory budget of one photo call: what its textures, its own buffers and the GL
/// driver's share may hold at once beside the photo itself. Photos that need more are processed
/// tile by tile with the same result (within one level; two where the smoothing's quarter-size
/// chain is cut too, from about 200 MP at this budget). 160 MiB keeps a 12 MP photo, what most
/// phones save, in one piece (about 120 MiB measured) and cuts a 50 MP one into four tiles of
/// 4084 x 3064, which also fit the 4096-texel limit of older phone GPUs, while staying well
/// inside the memory a phone gives the app that holds the photo's own 48 to 200 MB.
inline constexpr std::size_t kDefaultPhotoMemoryBudget = std::size_t{160} << 20;

}  // namespace velmora
