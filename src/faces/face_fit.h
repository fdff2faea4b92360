#pragma once

// The 68 points of one face, fitted on the picture itself around the face, turned upright.

#include <dlib/image_processing/shape_predictor.h>

#include <array>
#include <optional>

#include "faces/face_search.h"
#include "velmora/image.h"
#include "velmora/landmarks.h"

namespace velmora::faces {

struct FaceFit {
  // Picture pixels.
  std::array<float, kLandmarks68Floats> points{};
  // Degrees clockwise, from the eyes.
  double tilt = 0;
  // The detector's confidence in the face seen upright, as fitted, at its own scale; -1e9 when
  // it does not find the face there at all.
  double confirmScore = -1e9;
};

// Fits the model's 68 points to the face `hit` found in `picture`: the face is cut out at up to
// kFitFaceSide pixels (never enlarged beyond what is needed, never shrunk below the picture's own
// pixels unless it is larger), turned upright by the detection's tilt, fitted, then turned by the
// tilt its eyes show and fitted again when that differs. The detector confirms the face; the
// cut-outs of a large face are made on up to `threads` threads.
FaceFit fitFace(const ImageView& picture, const dlib::shape_predictor& model, const Detector& detector,
                const Detection& hit, int threads);

}  // namespace velmora::faces
