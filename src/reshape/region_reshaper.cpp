/*
 * Deforms the live points of a face mesh in four steps, outline, face length, nose and forehead,
 * then lets the shape transfer rewrite landmarks from the loaded model and face. Each step builds
 * its own face frame from the current P0 and P18, scales coordinates towards or away from its
 * origin, and maps the points back to pixels. The steps therefore act along the face's own axes
 * however the head is tilted, and later steps build on what earlier ones moved.
 */
#include "reshape/region_reshaper.h"

#include <cmath>

#include "shape/face_shape_transfer.h"

namespace velmora::reshape {

using namespace velmora::mesh;

namespace {

constexpr int kFrameStart = 0;  // the outline ends span the face frame
constexpr int kFrameEnd = 18;
constexpr float kFrameLength = 100.0f;  // |P18 - P0| inside the frame
constexpr int kCentreA = 63;
constexpr int kCentreB = 74;
constexpr int kOutlinePairs = 9;  // point i pairs with 18 - i

constexpr int kLowerRingsFirst = 75;
constexpr int kLowerRingsLast = 94;
constexpr int kCentralChainFirst = 63;
constexpr int kCentralChainLast = 74;
constexpr int kCentralPairs = 6;  // point 63 + i pairs with 74 - i
constexpr int kCentreLinePoint = 95;

// Outline x' weights of pairs 1/17 .. 8/10; pair 0/18 and point 9 do not move.
constexpr double kSlOutlineWeights[kOutlinePairs - 1] = {0.01, 0.0125, 0.014, 0.022, 0.035, 0.05, 0.075, 0.1};
// A keep value is the factor left at strength 1, so 0.95 takes away 5 %; the outline weights above
// are the part taken away.
constexpr double kSlLowerRingsKeep = 0.95;
constexpr float kSlGain = 3.0f;

constexpr float kXlGain = 1.5f;
// Outline y' keep of pairs 0/18 .. 8/10; point 9 takes the last.
constexpr float kXlOutlineKeep[kOutlinePairs + 1] = {1.0f,  0.99f, 0.98f, 0.96f, 0.94f,
                                                     0.92f, 0.91f, 0.90f, 0.90f, 0.90f};
constexpr double kXlLowerRingsKeep = 0.95;
constexpr float kXlCentralKeep[kCentralPairs] = {1.0f, 0.99f, 0.98f, 0.97f, 0.96f, 0.95f};

constexpr double kSbCentralKeep = 0.85;

constexpr int kTbSteps = 6;
constexpr double kTbStep = 0.025;

float& xOf(float* p, int i) { return p[2 * i]; }
float& yOf(float* p, int i) { return p[2 * i + 1]; }

// Single-precision coordinate times a double factor, rounded back.
void scale(float& v, double factor) { v = static_cast<float>(v * factor); }

// The normalised face frame: origin between the outline ends, x' along them, their distance 100.
class FaceFrame {
 public:
  // With P0 at (100, 200) and P18 at (300, 200) the origin is (200, 200), the rotation (1, 0) and
  // k_ 0.5. NaN coordinates make k_ non-finite, so such a frame counts as invalid.
  explicit FaceFrame(const float* p) {
    const float x0 = p[2 * kFrameStart], y0 = p[2 * kFrameStart + 1];
    const float x18 = p[2 * kFrameEnd], y18 = p[2 * kFrameEnd + 1];
    ox_ = (x0 + x18) / 2.0f;
    oy_ = (y0 + y18) / 2.0f;
    const float dx = x18 - x0;
    const float dy = y18 - y0;
    rotation_ = rotationFromDirection(dx, dy);
    const double length = std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy);
    k_ = length != 0.0 ? static_cast<float>(kFrameLength / length) : 0.0f;
    // Coinciding ends give no direction and no finite scale.
    valid_ = (rotation_[0] != 0.0f || rotation_[1] != 0.0f) && std::isfinite(k_) && k_ > 0.0f;
  }

  bool valid() const { return valid_; }

  // Shifts to the origin, turns by the inverse rotation and scales: in the example frame (250,
  // 240) becomes (25, 20).
  void enter(float* p) const {
    const float c = rotation_[0], s = rotation_[1];
    for (int i = 0; i < kMeshPointCount; ++i) {
      const float dx = xOf(p, i) - ox_;
      const float dy = yOf(p, i) - oy_;
      xOf(p, i) = (c * dx + s * dy) * k_;
      yOf(p, i) = (-s * dx + c * dy) * k_;
    }
  }

  // Exact reverse order of enter: unscale, rotate back, shift. It divides by k_, so it may only
  // run on a valid frame.
  void leave(float* p) const {
    const float c = rotation_[0], s = rotation_[1];
    for (int i = 0; i < kMeshPointCount; ++i) {
      const float x = xOf(p, i) / k_;
      const float y = yOf(p, i) / k_;
      xOf(p, i) = ox_ + c * x - s * y;
      yOf(p, i) = oy_ + s * x + c * y;
    }
  }

 private:
  std::array<float, 4> rotation_;
  float ox_ = 0.0f, oy_ = 0.0f, k_ = 0.0f;
  bool valid_ = false;
};

// Runs one deformation inside the face frame of the points; nothing moves without a frame.
template <typename Deform>
void inFaceFrame(float* points, Deform deform) {
  // The frame is fixed before deform runs, so leave undoes the very mapping enter applied even if
  // deform moves P0 or P18.
  const FaceFrame frame(points);
  if (!frame.valid()) return;
  frame.enter(points);
  deform(points);
  frame.leave(points);
}

float distance(float dx, float dy) {
  return static_cast<float>(std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
}

// 1 when both outline ends are equally far from the centre, towards 0 as the face turns.
float outlineBalance(float* p) {
  const float cx = (xOf(p, kCentreA) + xOf(p, kCentreB)) / 2.0f;
  const float cy = (yOf(p, kCentreA) + yOf(p, kCentreB)) / 2.0f;
  const float a = distance(xOf(p, kFrameStart) - cx, yOf(p, kFrameStart) - cy);
  const float b = distance(xOf(p, kFrameEnd) - cx, yOf(p, kFrameEnd) - cy);
  // Avoids dividing by zero when P0 lies on the centre; the result 0 switches the outline step
  // off.
  if (a == 0.0f) return 0.0f;
  const float r = b / a;
  // Inverting ratios above 1 treats both turning directions alike: distances 80 and 100 give 0.8
  // either way round.
  return r > 1.0f ? 1.0f / r : r;
}

}  // namespace

std::array<float, 4> rotationFromDirection(float vx, float vy) {
  // The squares are single precision, so a vector short enough to underflow also gives zeros, and
  // one long enough to overflow divides down to zero; FaceFrame rejects both.
  const float l = std::sqrt(vx * vx + vy * vy);
  if (l == 0.0f) return {0.0f, 0.0f, 0.0f, 0.0f};
  const float c = vx / l;
  const float s = vy / l;
  return {c, s, -s, c};
}

// The balance is measured before entering the frame and weakens the effect on a turned face. With
// outline 1 and balance 1, k is 3, so pair 8/10 keeps 1 - 3 * 0.1 = 0.7 of its x' and the lower
// rings 0.85.
void narrowOutline(float* points, float outline) {
  const float k = outline * kSlGain * outlineBalance(points);
  inFaceFrame(points, [k](float* p) {
    for (int i = 1; i < kOutlinePairs; ++i) {
      const double factor = 1.0 - k * kSlOutlineWeights[i - 1];
      scale(xOf(p, i), factor);
      scale(xOf(p, kFrameEnd - i), factor);
    }
    const double rings = 1.0 - (1.0 - kSlLowerRingsKeep) * k;
    for (int i = kLowerRingsFirst; i <= kLowerRingsLast; ++i) scale(xOf(p, i), rings);
  });
}

// Pulls y' of the outline towards the line through P0 and P18. With faceSize 1, l is 1.5 and point
// 9 keeps 1 - 0.1 * 1.5 = 0.85.
void shortenFace(float* points, float faceSize) {
  const float l = faceSize * kXlGain;
  inFaceFrame(points, [l](float* p) {
    for (int i = 0; i <= kOutlinePairs; ++i) {
      const double factor = 1.0 - (1.0 - kXlOutlineKeep[i]) * l;
      scale(yOf(p, i), factor);
      // Point 9 is its own partner; without this test it would be scaled twice, to 0.7225 instead
      // of 0.85.
      if (kFrameEnd - i != i) scale(yOf(p, kFrameEnd - i), factor);
    }
    const double rings = 1.0 - (1.0 - kXlLowerRingsKeep) * l;
    for (int i = kLowerRingsFirst; i <= kLowerRingsLast; ++i) {
      // Rings and central chain shrink on both axes, so they move towards the frame origin and not
      // just upwards or downwards.
      scale(xOf(p, i), rings);
      scale(yOf(p, i), rings);
    }
    for (int i = 0; i < kCentralPairs; ++i) {
      const double factor = 1.0 - (1.0 - kXlCentralKeep[i]) * l;
      for (int point : {kCentralChainFirst + i, kCentralChainLast - i}) {
        scale(xOf(p, point), factor);
        scale(yOf(p, point), factor);
      }
    }
  });
}

void narrowNose(float* points, float nose) {
  inFaceFrame(points, [nose](float* p) {
    // At nose 1 the chain keeps 0.85 of its x', on top of what shortenFace already took from the
    // same points.
    const double factor = 1.0 - (1.0 - kSbCentralKeep) * nose;
    for (int i = kCentralChainFirst; i <= kCentralChainLast; ++i) scale(xOf(p, i), factor);
  });
}

void raiseForehead(float* points, float forehead) {
  inFaceFrame(points, [forehead](float* p) {
    float& y = yOf(p, kCentreLinePoint);
    // The steps compound: forehead 1 multiplies y' by 1.025 six times, about 1.16 in all, rounding
    // to float after each step.
    for (int step = 0; step < kTbSteps; ++step) {
      y = static_cast<float>(y + y * (forehead * kTbStep));
    }
  });
}

void RegionReshaper::reshapeFrame(FaceMesh& target, float outline, float faceSize, float nose,
                                  float forehead) const {
  // Both point sets are completed, but only the live points are deformed; the base points stay as
  // the undeformed counterpart.
  completeMeshPoints(target.livePoints, MeshCompletion::Reference);
  completeMeshPoints(target.basePoints, MeshCompletion::Reference);
  // Comes before narrowNose, which moves points 63 and 74 that the balance is measured from.
  narrowOutline(target.livePoints, outline);
  shortenFace(target.livePoints, faceSize);
  narrowNose(target.livePoints, nose);
  raiseForehead(target.livePoints, forehead);
  // Fits the model to the already deformed points, so it must follow the four steps. It rewrites
  // landmarks 0..94 only, so the forehead change to point 95 survives.
  shape::transferFaceShape(target.livePoints, model, face);
  target.emitMesh();
}

}  // namespace velmora::reshape
