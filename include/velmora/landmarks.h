#pragma once

/// @file
/// The engine's 95 face landmarks, adapters from the layouts trackers give, and a filter that
/// steadies landmarks across camera frames.

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <vector>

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
/// lips are opened to a thin slit so that no mesh triangle loses its area. The points' mesh tiles the
/// picture (docs/landmarks95.md, "A mesh that never folds"). Gives, bit for bit, the
/// floats of the Java API's LandmarkAdapter.from68. Only the first 136 floats are read. Logs
/// nothing: the status says what went wrong.
/// @return kOk, or kInvalidInput (out untouched) for a null array, fewer than 136 floats or one of
///         the first 136 that is not finite; kNoFace (out untouched) for points whose mesh cannot
///         be made to tile the picture (folded over, collapsed, turned too far).
Status landmarksFrom68(const float* xy, std::size_t floatCount, Landmarks& out);

/// Floats of the 468-point face mesh of the common mobile face tracker, and of its 478-point
/// form with the two irises (points 468..477).
inline constexpr int kMeshLandmarks468Floats = 468 * 2;
inline constexpr int kMeshLandmarks478Floats = 478 * 2;

/// Converts a 468- or 478-point face mesh (pixels, origin top-left, y down) to the engine's 95:
/// outline, brows, eye rings, nose outline and lip rings are the mesh's own points, resampled by
/// length along its contours where the counts differ (the table is in docs/landmarks95.md); closed
/// eyes and lips are opened as by landmarksFrom68. The image-left eye is the one with corners 33
/// and 133. The far side of a turned face follows the mesh's visible edge, and the points' mesh tiles
/// the picture (docs/landmarks95.md, "A mesh that never folds"). The irises of a 478-point mesh are
/// not needed and not read. Gives the floats of the
/// Java API's LandmarkAdapter.fromMesh. Logs nothing: the status says what went wrong.
/// @return kOk, or kInvalidInput (out untouched) for a null array, a length other than 936 or 956
///         floats, or one of the first 936 that is not finite; kNoFace (out untouched) as for
///         landmarksFrom68.
Status landmarksFromMesh(const float* xy, std::size_t floatCount, Landmarks& out);

/// The layout argument of readLandmarkFile that goes by the number of points (68 or 95).
inline constexpr int kLandmarkFileAnyLayout = 0;

/// The points of a landmark text file: x, y per point, one "x y" line each (apart by spaces, tabs
/// or a comma, '.' as the decimal mark whatever the locale), blank lines and lines starting with
/// '#' (as `velmora landmarks --all` writes before each face) skipped. Only a regular file is
/// read, opened without blocking (a FIFO, a device or a folder is refused at once), in lines of at
/// most 4096 bytes and at most 1000 points. Safe on any thread.
/// @return kOk; kInvalidInput (xy untouched) with a message naming the file and, for its
///         contents, the line ("faces.txt line 2: expected "x y", found "3"") quoted as it is,
///         cut to 40 bytes.
Result readLandmarkText(const std::string& path, std::vector<float>& xy);

/// The engine's 95 landmarks of a landmark text file (readLandmarkText): 95 points as they are, 68
/// through landmarksFrom68. `layout` is 68 or 95, or kLandmarkFileAnyLayout to go by the number of
/// points.
/// @return kOk; kInvalidInput (out untouched) as readLandmarkText, or for a number of points that
///         fits no layout or not the one given; the status of landmarksFrom68 for 68 points it
///         refuses.
Result readLandmarkFile(const std::string& path, int layout, Landmarks& out);

/// Settings of LandmarkFilter, both 0..1 (values outside are taken as the nearer end, NaN as 0).
/// On 1..2 px of noise at 30 frames per second the defaults leave 23 % of the frame-to-frame
/// jitter and follow a step within 3 frames (docs/landmarks-accuracy.md has the other settings).
struct LandmarkFilterSettings {
  /// How strongly points are held still while the face is still: 0 not at all (points pass
  /// unchanged), 1 strongest. Sets the still face's cut-off from 30 Hz down to 0.1 Hz.
  float smoothing = 0.5f;
  /// How quickly points follow a moving face: 0 slowest (a fixed cut-off, most lag), 1 fastest
  /// (least lag, more jitter). Sets how far each face size per second of speed raises the cut-off,
  /// from 0.1 Hz to 20 Hz.
  float responsiveness = 0.5f;
};

/// Steadies landmarks across camera frames: strong smoothing while the face is still, little lag
/// while it moves (an adaptive low-pass filter per coordinate whose cut-off rises with the speed
/// of the face, measured in face sizes per second so that it works at any resolution). Off by
/// default: a draw call uses what it is given; filter the landmarks before handing them over.
/// One filter follows one face; it costs a few hundred doubles and no allocation per frame. The
/// Java API's LandmarkFilter is the same filter.
class LandmarkFilter {
 public:
  explicit LandmarkFilter(LandmarkFilterSettings settings = {});
  ~LandmarkFilter();
  LandmarkFilter(LandmarkFilter&&) noexcept;
  LandmarkFilter& operator=(LandmarkFilter&&) noexcept;

  /// Filters one frame's landmarks in place. `seconds` is the frame's time stamp and must grow
  /// from frame to frame; a frame whose time does not grow restarts the filter from this frame
  /// (handed back unchanged). Landmarks or a time that are not finite are handed back unchanged
  /// and make the filter start afresh with the next frame.
  void filter(Landmarks& points, double seconds);
  /// Forgets the past frames (a new face, a cut in the video).
  void reset();

 private:
  struct State;
  std::unique_ptr<State> state_;
  LandmarkFilterSettings settings_;
};

}  // namespace velmora
