// An adaptive low-pass filter over camera frames (the One Euro scheme): each coordinate is smoothed
// with a cut-off frequency that rises with the face's speed, so that points stand still while the
// face does and follow it closely when it moves. Unlike the per-coordinate original, the speed is
// the face's own, measured once per frame, which noise of single points hardly moves. The Java
// LandmarkFilter keeps its state in a Java array and calls filterFrame.

#include <array>
#include <cmath>
#include <memory>

#include "landmarks/filter_state.h"
#include "landmarks/point_checks.h"
#include "velmora/landmarks.h"

namespace velmora {
namespace {

// Smoothing 0..1 sets the cut-off for a still face from kStillCutoffAtZero down to
// kStillCutoffAtOne, evenly on a log scale; 0 itself passes points through unchanged.
constexpr double kStillCutoffAtZeroHz = 30.0;
constexpr double kStillCutoffAtOneHz = 0.1;
// Responsiveness 0..1 sets how much each face size per second of speed raises the cut-off, from
// kSpeedGainAtZero up to kSpeedGainAtOne, evenly on a log scale; 0 itself leaves the cut-off fixed.
constexpr double kSpeedGainAtZero = 0.1;
constexpr double kSpeedGainAtOne = 20.0;
// The speed itself is smoothed at this cut-off, so that one noisy frame does not open the filter.
constexpr double kSpeedCutoffHz = 1.0;
constexpr double kPi = 3.14159265358979323846;
// Eye rings, whose centres give the face's size.
constexpr int kLeftEyeFirst = 39;
constexpr int kRightEyeFirst = 51;
constexpr int kEyeRingPoints = 12;
// The face size never counts as less than this, in pixels.
constexpr double kMinFaceSize = 1.0;

// Share of the way a first-order low-pass moves towards a new value after dt seconds.
double blend(double cutoffHz, double dt) {
  const double tau = 1.0 / (2.0 * kPi * cutoffHz);
  return 1.0 / (1.0 + tau / dt);
}

double logBetween(double atZero, double atOne, double share) {
  return atZero * std::pow(atOne / atZero, share);
}

double clamp01(float v) { return std::isfinite(v) ? (v < 0.0f ? 0.0 : v > 1.0f ? 1.0 : v) : 0.0; }

double faceSize(const Landmarks& p) {
  double lx = 0, ly = 0, rx = 0, ry = 0;
  for (int k = 0; k < kEyeRingPoints; ++k) {
    lx += p[2 * (kLeftEyeFirst + k)];
    ly += p[2 * (kLeftEyeFirst + k) + 1];
    rx += p[2 * (kRightEyeFirst + k)];
    ry += p[2 * (kRightEyeFirst + k) + 1];
  }
  const double d = std::hypot((rx - lx) / kEyeRingPoints, (ry - ly) / kEyeRingPoints);
  return d > kMinFaceSize ? d : kMinFaceSize;
}

}  // namespace

namespace landmarks {

void filterFrame(FilterState& s, const LandmarkFilterSettings& settings, Landmarks& points, double seconds) {
  const double smoothing = clamp01(settings.smoothing);
  const double responsiveness = clamp01(settings.responsiveness);
  if (!allFinite(points.data(), points.size()) || !std::isfinite(seconds)) {
    s = FilterState{};
    return;
  }
  if (!s.started || !(seconds > s.lastSeconds) || smoothing == 0.0) {
    s.started = true;
    s.lastSeconds = seconds;
    s.speed = 0;
    for (int i = 0; i < kLandmarkFloats; ++i) s.points[i] = points[i];
    return;
  }
  const double dt = seconds - s.lastSeconds;
  s.lastSeconds = seconds;

  // The face's speed: how far its points moved together (their mean shift), in face sizes.
  double shiftX = 0, shiftY = 0;
  for (int i = 0; i < kLandmarkCount; ++i) {
    shiftX += points[2 * i] - s.points[2 * i];
    shiftY += points[2 * i + 1] - s.points[2 * i + 1];
  }
  const double rawSpeed =
      std::hypot(shiftX / kLandmarkCount, shiftY / kLandmarkCount) / faceSize(points) / dt;
  s.speed += blend(kSpeedCutoffHz, dt) * (rawSpeed - s.speed);

  const double stillCutoff = logBetween(kStillCutoffAtZeroHz, kStillCutoffAtOneHz, smoothing);
  const double gain =
      responsiveness == 0.0 ? 0.0 : logBetween(kSpeedGainAtZero, kSpeedGainAtOne, responsiveness);
  const double share = blend(stillCutoff + gain * s.speed, dt);
  for (int i = 0; i < kLandmarkFloats; ++i) {
    s.points[i] += share * (points[i] - s.points[i]);
    points[i] = static_cast<float>(s.points[i]);
  }
}

}  // namespace landmarks

struct LandmarkFilter::State : landmarks::FilterState {};

LandmarkFilter::LandmarkFilter(LandmarkFilterSettings settings)
    : state_(std::make_unique<State>()), settings_(settings) {}
LandmarkFilter::~LandmarkFilter() = default;
LandmarkFilter::LandmarkFilter(LandmarkFilter&&) noexcept = default;
LandmarkFilter& LandmarkFilter::operator=(LandmarkFilter&&) noexcept = default;

void LandmarkFilter::reset() {
  if (state_) *state_ = State{};
}

void LandmarkFilter::filter(Landmarks& points, double seconds) {
  if (!state_) state_ = std::make_unique<State>();
  landmarks::filterFrame(*state_, settings_, points, seconds);
}

}  // namespace velmora
