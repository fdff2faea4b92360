#pragma once

#include <array>

#include "velmora/landmarks.h"

namespace velmora::landmarks {

// What a landmark filter keeps between frames; the default is a filter that has seen no frame.
struct FilterState {
  bool started = false;
  double lastSeconds = 0;
  double speed = 0;  // face sizes per second, smoothed
  std::array<double, kLandmarkFloats> points{};
};

// One frame of LandmarkFilter::filter on a state kept by the caller.
void filterFrame(FilterState& state, const LandmarkFilterSettings& settings, Landmarks& points,
                 double seconds);

}  // namespace velmora::landmarks
