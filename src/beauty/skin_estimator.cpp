#include "beauty/skin_estimator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace velmora::beauty {

namespace {

// Landmarks of the 95-point layout that the patches are built from.
constexpr int kLeftEyeOuter = 39, kLeftEyeInner = 45, kRightEyeInner = 51, kRightEyeOuter = 57;
constexpr int kUpperLipTop = 78, kLowerLipBottom = 84, kChin = 9;
constexpr int kLeftMouthCorner = 75, kRightMouthCorner = 81;
constexpr int kLeftBrowInner = 24, kRightBrowInner = 29;
constexpr int kLeftBrowUpperMid1 = 21, kLeftBrowUpperMid2 = 22, kRightBrowUpperMid1 = 31,
              kRightBrowUpperMid2 = 32;
constexpr int kLeftNoseWing = 66, kRightNoseWing = 71;
constexpr int kLeftOutlineCheek = 3, kRightOutlineCheek = 15, kLeftOutlineJaw = 5, kRightOutlineJaw = 13;

// Patch size and forehead height in eye distances: the patch fits between the nose wing and the
// outline on a frontal face; the forehead patches sit above the brows, under a fringe.
constexpr float kPatchHalfSize = 0.12f;
constexpr float kForeheadRise = 0.35f;
constexpr float kForeheadCentreRise = 0.45f;
// At most this many samples a side per patch.
constexpr int kSamplesPerSide = 7;

// A sample may be skin when no channel is clipped, it is not black, and it lies near the generic
// locus; a patch counts when at least half of its samples may be.
constexpr int kClippedLevel = 250;
constexpr float kMinLuma = 0.02f;
constexpr float kMinGenericLikelihood = 0.02f;
constexpr float kMinSkinShare = 0.5f;

// The camera estimate moves this share of the way to each new measurement; after this many failed
// measurements in a row, or this many frames without a face, it is forgotten.
constexpr float kSmoothingShare = 0.3f;
constexpr int kMaxFailedReads = 3;
constexpr int kMaxFramesWithoutFace = 30;

struct Point {
  float x, y;
};

Point mid(Point a, Point b) { return {(a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f}; }

float median(float* values, int count) {
  std::sort(values, values + count);
  return count % 2 == 1 ? values[count / 2] : 0.5f * (values[count / 2 - 1] + values[count / 2]);
}

// Median per component.
SkinPoint medianPoint(std::vector<SkinPoint>& points) {
  const int n = static_cast<int>(points.size());
  std::vector<float> values(points.size());
  SkinPoint result;
  for (float SkinPoint::*component : {&SkinPoint::u, &SkinPoint::w, &SkinPoint::l}) {
    for (int i = 0; i < n; ++i) values[i] = points[i].*component;
    result.*component = median(values.data(), n);
  }
  return result;
}

}  // namespace

bool placeSkinPatches(const float* landmarks, const FacePlacement& placement, int imageWidth, int imageHeight,
                      SkinPatches* patches) {
  *patches = SkinPatches{};
  PlacedFace face;
  if (!placeFace(landmarks, placement, imageWidth, imageHeight, &face)) return false;
  // Landmark i on the image, in pixels.
  auto at = [&face](int i) { return Point{face.points[2 * i], face.points[2 * i + 1]}; };

  const Point leftEye = mid(at(kLeftEyeOuter), at(kLeftEyeInner));
  const Point rightEye = mid(at(kRightEyeInner), at(kRightEyeOuter));
  const float eyeDistance = face.eyeDistance;

  // Up the face: from the mouth to the eyes, whatever the face's roll or the image's flips.
  const Point eyes = mid(leftEye, rightEye);
  const Point mouth = mid(at(kUpperLipTop), at(kLowerLipBottom));
  const float upLength = std::hypot(eyes.x - mouth.x, eyes.y - mouth.y);
  if (!(upLength > 0.0f)) return false;
  const Point up = {(eyes.x - mouth.x) / upLength, (eyes.y - mouth.y) / upLength};
  auto above = [&](Point p, float rise) {
    return Point{p.x + up.x * rise * eyeDistance, p.y + up.y * rise * eyeDistance};
  };

  const Point centres[kSkinPatchCount] = {
      mid(at(kLeftOutlineCheek), at(kLeftNoseWing)),
      mid(at(kRightOutlineCheek), at(kRightNoseWing)),
      mid(at(kLeftOutlineJaw), at(kLeftMouthCorner)),
      mid(at(kRightOutlineJaw), at(kRightMouthCorner)),
      mid(at(kLowerLipBottom), at(kChin)),
      above(mid(at(kLeftBrowUpperMid1), at(kLeftBrowUpperMid2)), kForeheadRise),
      above(mid(at(kRightBrowUpperMid1), at(kRightBrowUpperMid2)), kForeheadRise),
      above(mid(at(kLeftBrowInner), at(kRightBrowInner)), kForeheadCentreRise),
  };

  const int half = std::max(0, static_cast<int>(std::lround(kPatchHalfSize * eyeDistance)));
  patches->step = std::max(1, (2 * half) / (kSamplesPerSide - 1));
  for (const Point& c : centres) {
    const PixelRect rect = {
        static_cast<int>(std::floor(c.x)) - half, static_cast<int>(std::floor(c.y)) - half,
        static_cast<int>(std::floor(c.x)) + half + 1, static_cast<int>(std::floor(c.y)) + half + 1};
    // A patch partly outside the picture (or centred far outside it) is left out.
    if (!(c.x >= 0.0f && c.y >= 0.0f) || rect.x0 < 0 || rect.y0 < 0 || rect.x1 > imageWidth ||
        rect.y1 > imageHeight) {
      continue;
    }
    PixelRect& bounds = patches->bounds;
    if (patches->count == 0) {
      bounds = rect;
    } else {
      bounds = {std::min(bounds.x0, rect.x0), std::min(bounds.y0, rect.y0), std::max(bounds.x1, rect.x1),
                std::max(bounds.y1, rect.y1)};
    }
    patches->rects[patches->count++] = rect;
  }
  return patches->count >= kMinSkinPatches;
}

std::optional<SkinPoint> estimateSkinColour(const SkinPatches& patches, const SampledPixels& pixels) {
  if (pixels.pixels == nullptr || patches.count < kMinSkinPatches) return std::nullopt;
  const SkinLikelihood generic = genericSkinLikelihood();
  const int box = std::max(1, pixels.box);
  std::vector<SkinPoint> patchValues;
  std::vector<SkinPoint> samples;
  for (int p = 0; p < patches.count; ++p) {
    const PixelRect& rect = patches.rects[p];
    samples.clear();
    int total = 0;
    for (int y = rect.y0; y < rect.y1; y += patches.step) {
      for (int x = rect.x0; x < rect.x1; x += patches.step) {
        ++total;
        // The box stays inside the patch, so inside the pixels the caller holds.
        const int bw = std::min(box, rect.x1 - x);
        const int bh = std::min(box, rect.y1 - y);
        float sum[3] = {0.0f, 0.0f, 0.0f};
        bool clipped = false;
        for (int by = 0; by < bh; ++by) {
          const uint8_t* row = pixels.pixels +
                               static_cast<size_t>(y + by - pixels.originY) * pixels.rowStride +
                               static_cast<size_t>(x - pixels.originX) * 4;
          for (int bx = 0; bx < bw; ++bx) {
            const uint8_t* px = row + bx * 4;
            clipped = clipped || px[0] >= kClippedLevel || px[1] >= kClippedLevel || px[2] >= kClippedLevel;
            for (int c = 0; c < 3; ++c) sum[c] += px[c];
          }
        }
        const float scale = 1.0f / (255.0f * static_cast<float>(bw * bh));
        const float r = sum[0] * scale, g = sum[1] * scale, b = sum[2] * scale;
        if (clipped || 0.299f * r + 0.587f * g + 0.114f * b < kMinLuma ||
            skinLikelihood(generic, r, g, b) < kMinGenericLikelihood) {
          continue;
        }
        samples.push_back(skinPointOf(r, g, b));
      }
    }
    if (total == 0 || static_cast<float>(samples.size()) < kMinSkinShare * static_cast<float>(total))
      continue;
    patchValues.push_back(medianPoint(samples));
  }
  if (static_cast<int>(patchValues.size()) < kMinSkinPatches) return std::nullopt;
  return medianPoint(patchValues);
}

SkinLikelihood photoSkinLikelihood(const uint8_t* pixels, size_t rowStride, int width, int height,
                                   const float* landmarks, const FacePlacement& placement) {
  // A full-size photo: each sample averages 2 x 2 pixels, as the reduction to a quarter does.
  constexpr int kPhotoSampleBox = 2;
  SkinPatches patches;
  if (landmarks == nullptr || !placeSkinPatches(landmarks, placement, width, height, &patches)) {
    return genericSkinLikelihood();
  }
  const std::optional<SkinPoint> face =
      estimateSkinColour(patches, {pixels, rowStride, 0, 0, kPhotoSampleBox});
  return face ? faceSkinLikelihood(*face) : genericSkinLikelihood();
}

// The first frame of a face is read at once; after that, and after a failed measurement, every
// kReadInterval frames.
bool SkinColourTracker::readDue() const {
  return (!estimate_ && failedReads_ == 0) || framesSinceRead_ >= kReadInterval - 1;
}

void SkinColourTracker::faceFrame(bool measured, const std::optional<SkinPoint>& measurement) {
  framesWithoutFace_ = 0;
  if (!measured) {
    ++framesSinceRead_;
    return;
  }
  framesSinceRead_ = 0;
  if (!measurement) {
    if (++failedReads_ >= kMaxFailedReads) estimate_.reset();
    return;
  }
  failedReads_ = 0;
  if (!estimate_) {
    estimate_ = measurement;
    return;
  }
  estimate_->u += kSmoothingShare * (measurement->u - estimate_->u);
  estimate_->w += kSmoothingShare * (measurement->w - estimate_->w);
  estimate_->l += kSmoothingShare * (measurement->l - estimate_->l);
}

void SkinColourTracker::noFaceFrame() {
  if (++framesWithoutFace_ >= kMaxFramesWithoutFace) reset();
}

void SkinColourTracker::reset() {
  estimate_.reset();
  framesSinceRead_ = 0;
  failedReads_ = 0;
  framesWithoutFace_ = 0;
}

void CameraSkinModel::setModel(SkinModel model) {
  if (model != model_) tracker_.reset();
  model_ = model;
}

void CameraSkinModel::setFace(const float* landmarks, int frameWidth, int frameHeight, bool flipX,
                              bool flipY) {
  hasFace_ = landmarks != nullptr && frameWidth > 0 && frameHeight > 0;
  if (!hasFace_) return;
  std::memcpy(face_.data(), landmarks, sizeof(float) * face_.size());
  // The face mesh maps landmark y to 1 - y / height (y / height when flipped) on the pass textures,
  // whose rows read back bottom first.
  placement_ = {frameWidth, frameHeight, flipX, flipY};
}

void CameraSkinModel::drawSkinPass(GLuint input, const float* positions, const float* texCoords, int w, int h,
                                   const float* externalMatrix) {
  mask_.onInit();
  const bool face = hasFace_;
  hasFace_ = false;
  last_ = face && tracker_.estimate() ? faceSkinLikelihood(*tracker_.estimate(), faceAware())
                                      : genericSkinLikelihood();
  mask_.setLikelihood(last_);
  if (externalMatrix != nullptr) {
    mask_.onDrawExternal(input, positions, texCoords, externalMatrix);
  } else {
    mask_.onDraw(input, positions, texCoords);
  }

  if (!face) {
    tracker_.noFaceFrame();
    return;
  }
  if (!tracker_.readDue()) {
    tracker_.faceFrame(false, std::nullopt);
    return;
  }
  SkinPatches patches;
  std::optional<SkinPoint> measurement;
  if (placeSkinPatches(face_.data(), placement_, w, h, &patches)) {
    const PixelRect& b = patches.bounds;
    const int bw = b.x1 - b.x0;
    const int bh = b.y1 - b.y0;
    const size_t bytes = static_cast<size_t>(bw) * static_cast<size_t>(bh) * 4;
    if (readBuffer_.size() < bytes) readBuffer_.resize(bytes);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(b.x0, b.y0, bw, bh, GL_RGBA, GL_UNSIGNED_BYTE, readBuffer_.data());
    ++reads_;
    measurement =
        estimateSkinColour(patches, {readBuffer_.data(), static_cast<size_t>(bw) * 4, b.x0, b.y0, 1});
  }
  tracker_.faceFrame(true, measurement);
}

const PlacedFace* CameraSkinModel::faceAwareFace(int outputWidth, int outputHeight) {
  if (!faceAware() || !hasFace_) return nullptr;
  return placeFace(face_.data(), placement_, outputWidth, outputHeight, &placed_) ? &placed_ : nullptr;
}

void CameraSkinModel::onDestroy() {
  mask_.onDestroy();
  tracker_.reset();
}

}  // namespace velmora::beauty
