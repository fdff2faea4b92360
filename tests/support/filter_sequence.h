#pragma once

#include <vector>

#include "velmora/landmarks.h"

namespace testsupport {

// Synthetic camera frames of one face: the bundled portrait's 95 landmarks held still with noise
// of 1 to 2 px on every point (a random direction, a length uniform in 1..2 px, a fixed seed), then
// moved by a step and held still again.
struct FilterSequence {
  static constexpr double kFramesPerSecond = 30.0;
  static constexpr int kStillFrames = 90;  // before the step, and again after it
  static constexpr float kStepX = 40.0f, kStepY = 10.0f;

  std::vector<velmora::Landmarks> truth;  // without noise
  std::vector<velmora::Landmarks> noisy;  // what a tracker would give
  int stepFrame = kStillFrames;           // the first frame at the new place

  static FilterSequence make(unsigned seed = 15);
  double seconds(int frame) const { return frame / kFramesPerSecond; }
};

struct FilterFigures {
  double jitter = 0;  // mean movement of a point from frame to frame while still (after settling), px
  int lag = 0;        // frames after the step until the points' mean lies within 1 px of the truth and stays
  double stillError = 0;  // mean distance of a point from the truth while still, px
};

// Figures of frames (one per frame of `sequence`).
FilterFigures measureFilter(const FilterSequence& sequence, const std::vector<velmora::Landmarks>& frames);

}  // namespace testsupport
