#pragma once

#include <array>

#include "velmora/landmarks.h"

namespace velmora::landmarks {

// The 95 points in double precision while an adapter builds them.
using Points95 = std::array<double, kLandmarkFloats>;

// Closed eyes and lips are opened to a thin slit and inner lip corners kept inside the outer ones,
// so that no mesh triangle loses its area. Fractions of the eye width and the mouth width.
constexpr double kMinEyeOpening = 0.1;
constexpr double kMinMouthOpening = 0.04;
constexpr double kMinLipCornerInset = 0.08;

// The face's down direction, a unit vector from the eyes towards the mouth.
struct DownDirection {
  double x;
  double y;
};

// Opens the eye ring of 12 starting at `first` (corner, five upper, corner, five lower).
void openEye(DownDirection down, Points95& out, int first, double eyeWidth);

// Keeps the inner lip ring 87..94 open and its corners inside the outer corners 75 and 81;
// (centreX, centreY) is the middle of the inner lips.
void openMouth(DownDirection down, Points95& out, double mouthWidth, double centreX, double centreY);

}  // namespace velmora::landmarks
