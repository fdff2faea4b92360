/*
 * Builds a repeatable noisy landmark track with one jump in it, and scores a filter's output
 * against the noise-free track. Jitter and error come from the settled frames alone, whereas lag
 * looks at the frames from the jump onwards.
 */
#include "filter_sequence.h"

#include <cmath>
#include <random>

#include "image_io.h"

namespace testsupport {
namespace {

constexpr int kSettleFrames = 30;  // frames after the start and after the step left out of the jitter
constexpr double kPi = 3.14159265358979323846;
constexpr double kNearPx = 1.0;

// Uniform in [0, 1) from the engine's own bits, the same on every standard library.
double unit(std::mt19937& random) { return random() / 4294967296.0; }

double meanDistance(const velmora::Landmarks& a, const velmora::Landmarks& b) {
  double sum = 0;
  for (int i = 0; i < velmora::kLandmarkCount; ++i)
    sum += std::hypot(a[2 * i] - b[2 * i], a[2 * i + 1] - b[2 * i + 1]);
  return sum / velmora::kLandmarkCount;
}

}  // namespace

FilterSequence FilterSequence::make(unsigned seed) {
  FilterSequence s;
  const std::vector<float> xy68 = loadPointPairs(assetPath("portrait.ibug68.txt"));
  velmora::Landmarks base{};
  velmora::landmarksFrom68(xy68.data(), xy68.size(), base);
  std::mt19937 random(seed);
  for (int frame = 0; frame < 2 * kStillFrames; ++frame) {
    velmora::Landmarks t = base;
    if (frame >= s.stepFrame) {
      for (int i = 0; i < velmora::kLandmarkCount; ++i) {
        t[2 * i] += kStepX;
        t[2 * i + 1] += kStepY;
      }
    }
    velmora::Landmarks n = t;
    for (int i = 0; i < velmora::kLandmarkCount; ++i) {
      // Each point draws its angle first and its length second; changing the order or number of
      // draws changes the whole sequence for a given seed.
      const double angle = 2 * kPi * unit(random);
      const double length = 1.0 + unit(random);
      n[2 * i] += static_cast<float>(length * std::cos(angle));
      n[2 * i + 1] += static_cast<float>(length * std::sin(angle));
    }
    s.truth.push_back(t);
    s.noisy.push_back(n);
  }
  return s;
}

FilterFigures measureFilter(const FilterSequence& sequence, const std::vector<velmora::Landmarks>& frames) {
  FilterFigures f;
  double moved = 0, error = 0;
  int still = 0;
  const int n = static_cast<int>(frames.size());
  for (int frame = 1; frame < n; ++frame) {
    // With the step at frame 90 and 180 frames, this keeps 30 to 89 and 120 to 179.
    const bool settled =
        (frame >= kSettleFrames && frame < sequence.stepFrame) || frame >= sequence.stepFrame + kSettleFrames;
    if (!settled) continue;
    moved += meanDistance(frames[frame], frames[frame - 1]);
    error += meanDistance(frames[frame], sequence.truth[frame]);
    ++still;
  }
  // At least 31 frames are needed, otherwise still is 0 and the quotients are not numbers.
  f.jitter = moved / still;
  f.stillError = error / still;
  // This value remains if even the last frame is off: 180 - 90 = 90.
  f.lag = n - sequence.stepFrame;
  // Going backwards ignores a brief pass near the truth. If frame 97 is the last one too far off,
  // the lag is 98 - 90 = 8.
  for (int frame = n - 1; frame >= sequence.stepFrame; --frame) {
    double dx = 0, dy = 0;
    for (int i = 0; i < velmora::kLandmarkCount; ++i) {
      // Signed differences let opposite noise cancel, which meanDistance() would not.
      dx += frames[frame][2 * i] - sequence.truth[frame][2 * i];
      dy += frames[frame][2 * i + 1] - sequence.truth[frame][2 * i + 1];
    }
    if (std::hypot(dx / velmora::kLandmarkCount, dy / velmora::kLandmarkCount) > kNearPx) break;
    f.lag = frame - sequence.stepFrame;
  }
  return f;
}

}  // namespace testsupport
