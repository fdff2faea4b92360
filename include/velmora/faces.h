#pragma once

/// @file
/// Finding every face in a photo, with its landmarks in the engine's 95-point layout and in the
/// common 68-point layout. The library Velmora::faces (desktop builds with dlib; the engine
/// itself never needs it).

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "velmora/image.h"
#include "velmora/landmarks.h"

namespace velmora {

/// Why a found face is not offered for reshaping.
enum class FaceRefusal {
  /// Accepted.
  kNone,
  /// Turned too far from the camera (a profile or close to one): the outline runs into an eye.
  kTurnedTooFar,
  /// The outline folds: it crosses itself or the eyes, nose or mouth.
  kFoldedOutline,
  /// The detector's two looks together do not make it a face (a pattern, an animal, a face seen
  /// in a wrong turn), or it scored low and is not skin-coloured (a badge, a logo).
  kNotConfirmed,
  /// The 68-to-95 adapter refused the points (landmarksFrom68's status).
  kAdapterRefused,
};

/// One face as found in a picture. Coordinates are in pixels of the picture as given (origin
/// top-left, y down, pixel centres at whole numbers).
struct FoundFace {
  /// x, y, width, height: the axis-aligned box around the face's 68 points.
  std::array<float, 4> box{};
  /// The detector's confidence, the mean of its two looks at the face (in the search, and once
  /// the face is turned upright at the detector's own scale): above 0 is a face, 1 and more a
  /// clear one.
  float score = 0;
  /// How far the face is turned in the picture's plane, in degrees clockwise (-180..180): 0
  /// upright, 90 lying with the top of the head to the right, 180 upside down.
  float tilt = 0;
  /// The 68 points (x, y), iBUG 300-W order: jaw 0..16 from the image's left of the upright
  /// face, brows 17..26, nose 27..35, eyes 36..47, lips 48..67.
  std::array<float, kLandmarks68Floats> points68{};
  /// The engine's 95 points through landmarksFrom68; all zero when refused.
  Landmarks landmarks{};
  /// kNone when the face may be reshaped.
  FaceRefusal refusal = FaceRefusal::kNone;
  /// Why it was refused, a short English phrase with the measure; empty when accepted.
  std::string why;

  bool accepted() const { return refusal == FaceRefusal::kNone; }
};

/// How FaceFinder searches.
struct FaceFinderSettings {
  /// The longer side, in pixels, of the grey copy the detector searches (the picture is shrunk
  /// or enlarged to it). The detector sees faces of about 80 px and more in that copy: at 1600, a
  /// face of 5 % of the picture's longer side. Larger finds smaller faces and costs with its
  /// square. 200..8000.
  int workingSide = 1600;
  /// Also search the picture turned by quarter turns and by 45 degrees in between, so that
  /// tilted and lying faces are found (about 3 times the work, spread over the threads).
  bool searchTurns = true;
  /// Faces whose score is at or below this are refused as not confirmed; 0 is the detector's own
  /// threshold.
  float minScore = 0;
  /// Threads for the search: 0 uses one per turn, at most the machine's cores.
  int threads = 0;
};

/// Finds faces with dlib's HOG face detector and its 68-point shape predictor, and checks each
/// face with a plausibility check of its own. One finder can serve many threads at once: find is
/// const and keeps no state between calls. The model is read once, by load.
class FaceFinder {
 public:
  /// Where Debian's libdlib-data puts the 68-point model.
  static const char* defaultModelPath();

  /// Reads the 68-point shape predictor (shape_predictor_68_face_landmarks.dat, about 100 MB;
  /// about a second) and decodes dlib's face detector beside it. Null, with `error` saying why,
  /// when the model cannot be read.
  static std::unique_ptr<FaceFinder> load(const std::string& modelPath, FaceFinderSettings settings = {},
                                          std::string* error = nullptr);

  /// The same, on threads of its own: returns at once, so that the caller can decode its picture
  /// meanwhile. find() waits for what it needs when it needs it (its search for the detector,
  /// about half a second, its fits for the model), and throws std::runtime_error, saying why, when
  /// the model could not be read; ready() tells beforehand. Never null.
  static std::unique_ptr<FaceFinder> startLoading(const std::string& modelPath,
                                                  FaceFinderSettings settings = {});

  /// Waits until the model is read: false, with `error` saying why, when it could not be.
  bool ready(std::string* error = nullptr) const;

  ~FaceFinder();
  FaceFinder(const FaceFinder&) = delete;
  FaceFinder& operator=(const FaceFinder&) = delete;

  /// Every face in the picture, accepted or refused, from left to right. The search works on a
  /// reduced grey copy; each face's landmarks are then fitted on the picture itself, around the
  /// face, upright. Alpha is ignored. A picture of 0 pixels, null pixels or a row stride under
  /// width * 4 gives no face. Throws std::bad_alloc when memory runs out, std::runtime_error when
  /// the model of startLoading could not be read.
  std::vector<FoundFace> find(const ImageView& picture) const;

  const FaceFinderSettings& settings() const;

 private:
  struct Model;
  explicit FaceFinder(std::unique_ptr<Model> model, FaceFinderSettings settings);
  std::unique_ptr<Model> model_;
  FaceFinderSettings settings_;
};

/// A short English name of a refusal ("turned too far", ...). Never null.
const char* describe(FaceRefusal refusal);

}  // namespace velmora
