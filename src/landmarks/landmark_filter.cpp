// An adaptive low-pass filter over camera frames (the One Euro scheme): each coordinate is smoothed
// with a cut-off frequency that rises with the face's speed, so that points stand still while the
// face does and follow it closely when it moves. Unlike the per-coordinate original, the speed is
// the face's own, measured once per frame, which noise of single points hardly moves.
// com.norvi.makeup.gpu.LandmarkFilter is the same filter in Java: keep the two in step.

#include <array>
#include <cmath>
#include <memory>

#include "landmarks/java_math.h"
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
  const double d = landmarks::javaHypot((rx - lx) / kEyeRingPoints, (ry - ly) / kEyeRingPoints);
  return d > kMinFaceSize ? d : kMinFaceSize;
}

}  // namespace

struct LandmarkFilter::State {
  bool started = false;
  double lastSeconds = 0;
  double speed = 0;  // face sizes per second, smoothed
  std::array<double, kLandmarkFloats> points{};
};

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
  State& s = *state_;
  const double smoothing = clamp01(settings_.smoothing);
  const double responsiveness = clamp01(settings_.responsiveness);
  if (!landmarks::allFinite(points.data(), points.size()) || !std::isfinite(seconds)) {
    s = State{};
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
      landmarks::javaHypot(shiftX / kLandmarkCount, shiftY / kLandmarkCount) / faceSize(points) / dt;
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

}  // namespace velmora
