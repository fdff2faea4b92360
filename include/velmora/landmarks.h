#pragma once

/// @file
/// The engine's 95 face landmarks, adapters from the layouts trackers give, and a filter that
/// steadies landmarks across camera frames.

#include <array>
#include <cstddef>
#include <memory>

#include "velmora/status.h"

namespace velmora {

/// Landmarks of the engine's layout: 0..18 face outline (image left to right through the chin at
/// 9), 19..28 and 29..38 the brow rings, 39..50 and 51..62 the eye rings, 63..74 the nose
/// outline, 75..86 the outer and 87..94 the inner lip ring.
inline constexpr int kLandmarkCount = 95;
/// Floats of a landmark array: x, y per point, in pixels of the landmark frame, origin top-left,
/// y down.
inline constexpr int kLandmarkFloats = kLandmarkCount * 2;

/// One face's 95 landmarks.
using Landmarks = std::array<float, kLandmarkFloats>;

/// Landmarks handed to a draw call, without copying: `floatCount` floats at `xy`. No face is
/// null; fewer than 190 floats, or a coordinate that is not finite, is drawn as no face (with an
/// error line). Only the first 190 floats are read.
struct LandmarkView {
  const float* xy = nullptr;
  std::size_t floatCount = 0;

  LandmarkView() = default;
  LandmarkView(const float* points, std::size_t count) : xy(points), floatCount(count) {}
  /// A view of a whole landmark array.
  LandmarkView(const Landmarks& points) : xy(points.data()), floatCount(points.size()) {}  // NOLINT
};

/// Floats of the common 68-point layout (iBUG 300-W order).
inline constexpr int kLandmarks68Floats = 68 * 2;

/// Converts 68 landmarks (jaw 0..16 from the image's left, brows 17..26, nose 27..35, eyes
/// 36..47, lips 48..67) to the engine's 95, in the same pixel frame. Points the 68-point layout
/// lacks are interpolated along its curves or placed by the face's proportions; closed eyes and
/// lips are opened to a thin slit so that no mesh triangle loses its area.
/// @return kOk, or kInvalidInput (out untouched) for fewer than 136 floats or a value that is
///         not finite.
Status landmarksFrom68(const float* xy, std::size_t floatCount, Landmarks& out);

/// Floats of the 468-point face mesh of the common mobile face tracker, and of its 478-point
/// form with the two irises (points 468..477).
inline constexpr int kMeshLandmarks468Floats = 468 * 2;
inline constexpr int kMeshLandmarks478Floats = 478 * 2;

/// Converts a 468- or 478-point face mesh (pixels, origin top-left, y down) to the engine's 95.
/// The irises of a 478-point mesh are not needed and not read.
/// @return kOk, or kInvalidInput (out untouched) for another length or a value that is not
///         finite.
Status landmarksFromMesh(const float* xy, std::size_t floatCount, Landmarks& out);

/// Settings of LandmarkFilter, both 0..1.
struct LandmarkFilterSettings {
  /// How strongly points are held still while the face is still: 0 none, 1 strongest.
  float smoothing = 0.5f;
  /// How quickly points follow a moving face: 0 slowest (most lag), 1 fastest.
  float responsiveness = 0.5f;
};

/// Steadies landmarks across camera frames: strong smoothing while the face is still, little lag
/// while it moves (an adaptive low-pass filter per coordinate whose cut-off rises with the speed
/// of the face, measured in face sizes per second so that it works at any resolution). Off by
/// default: a draw call uses what it is given; filter the landmarks before handing them over.
/// One filter follows one face; it costs a few hundred floats and no allocation per frame.
class LandmarkFilter {
 public:
  explicit LandmarkFilter(LandmarkFilterSettings settings = {});
  ~LandmarkFilter();
  LandmarkFilter(LandmarkFilter&&) noexcept;
  LandmarkFilter& operator=(LandmarkFilter&&) noexcept;

  /// Filters one frame's landmarks in place. `seconds` is the frame's time stamp and must grow
  /// from frame to frame; a frame whose time does not grow, or landmarks that are not finite,
  /// restart the filter from this frame.
  void filter(Landmarks& points, double seconds);
  /// Forgets the past frames (a new face, a cut in the video).
  void reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
  LandmarkFilterSettings settings_;
};

}  // namespace velmora
