#pragma once

// The skin colour of one face, measured on patches that the landmarks mark as skin (cheeks,
// lower cheeks, forehead, chin), and the camera slot's use of it: patches read back from the
// reduced frame every few frames, the estimate smoothed over time.

#include <GLES2/gl2.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "beauty/face_placement.h"
#include "beauty/skin_model.h"
#include "velmora/landmarks.h"
#include "velmora/levels.h"

namespace velmora::beauty {

constexpr int kSkinPatchCount = 8;
// Fewer patches wholly inside the image, or with enough skin-like samples, give no estimate.
constexpr int kMinSkinPatches = 4;

// Pixels [x0, x1) x [y0, y1).
struct PixelRect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;
};

struct SkinPatches {
  std::array<PixelRect, kSkinPatchCount> rects{};
  int count = 0;     // patches wholly inside the image, in rects[0..count)
  PixelRect bounds;  // of those patches
  int step = 1;      // pixels between two samples of a patch
};

// Places the patches of the face given by 95 landmarks (190 floats); false for landmarks that are
// not finite, a face whose eyes lie under 4 pixels apart on the image, or fewer than
// kMinSkinPatches patches wholly inside it.
bool placeSkinPatches(const float* landmarks, const FacePlacement& placement, int imageWidth, int imageHeight,
                      SkinPatches* patches);

// RGBA pixels holding at least the patches' bounds: image pixel (x, y) is at
// pixels + (y - originY) * rowStride + (x - originX) * 4. Each sample is the mean of a box x box
// block (1 on the reduced frame; 2 on a full-size photo, as the reduction averages).
struct SampledPixels {
  const uint8_t* pixels = nullptr;
  size_t rowStride = 0;
  int originX = 0;
  int originY = 0;
  int box = 1;
};

// The face's skin colour: per patch the median of the samples that may be skin (not clipped, not
// black, near the generic locus), per face the median over the patches that have enough of them.
// Nothing when fewer than kMinSkinPatches patches qualify.
std::optional<SkinPoint> estimateSkinColour(const SkinPatches& patches, const SampledPixels& pixels);

// The likelihood for a photo in memory (RGBA rows, top first): centred on the face's colour, or
// the generic locus without landmarks (null) or without a usable estimate.
SkinLikelihood photoSkinLikelihood(const uint8_t* pixels, size_t rowStride, int width, int height,
                                   const float* landmarks, const FacePlacement& placement);

// The camera path's estimate over frames: measured on the first frame of a face and then every
// kReadInterval frames, each measurement moved towards by a fixed share, forgotten after a few
// failed measurements in a row or a second without a face.
class SkinColourTracker {
 public:
  static constexpr int kReadInterval = 8;

  bool readDue() const;
  // One frame with a face: its measurement when it was read this frame.
  void faceFrame(bool measured, const std::optional<SkinPoint>& measurement);
  void noFaceFrame();
  const std::optional<SkinPoint>& estimate() const { return estimate_; }
  void reset();

 private:
  std::optional<SkinPoint> estimate_;
  int framesSinceRead_ = 0;
  int failedReads_ = 0;
  int framesWithoutFace_ = 0;
};

// The skin pass of one camera slot when the adaptive model is chosen.
class CameraSkinModel {
 public:
  explicit CameraSkinModel(const Logger& log) : mask_(log) {}

  void setModel(SkinModel model);
  SkinModel model() const { return model_; }
  // The adaptive and the face-aware model: the skin pass follows the face's colour.
  bool adaptive() const { return model_ == SkinModel::kAdaptive || model_ == SkinModel::kFaceAware; }
  bool faceAware() const { return model_ == SkinModel::kFaceAware; }

  // With the face-aware model and a face for the next frame: that face placed on the output's
  // width x height pixels (as the pass textures hold it, rows from the bottom); else null.
  const PlacedFace* faceAwareFace(int outputWidth, int outputHeight);

  // The face of the next frame: 190 landmark floats or null, placed as the face mesh places
  // them on the pass textures. Holds for one skin pass.
  void setFace(const float* landmarks, int frameWidth, int frameHeight, bool flipX, bool flipY);

  // Draws the skin pass from input into the bound w x h framebuffer (its program is built on
  // first use) and, when due, reads the face's patches back from it. With externalMatrix the
  // input is an external OES texture read through that matrix.
  void drawSkinPass(GLuint input, const float* positions, const float* texCoords, int w, int h,
                    const float* externalMatrix = nullptr);
  void onDestroy();

  const SkinColourTracker& tracker() const { return tracker_; }
  // The likelihood of the last skin pass.
  const SkinLikelihood& lastLikelihood() const { return last_; }
  // Patch read-backs so far.
  long readCount() const { return reads_; }

 private:
  SkinModel model_ = SkinModel::kClassic;
  AdaptiveSkinMask mask_;
  SkinColourTracker tracker_;
  bool hasFace_ = false;
  std::array<float, kLandmarkFloats> face_{};
  PlacedFace placed_;
  FacePlacement placement_;
  SkinLikelihood last_;
  std::vector<uint8_t> readBuffer_;
  long reads_ = 0;
};

}  // namespace velmora::beauty
