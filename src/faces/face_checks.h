#pragma once

// Our own check of fitted points: whether reshaping through them would go wrong.

#include <array>
#include <string>

#include "velmora/faces.h"
#include "velmora/image.h"
#include "velmora/landmarks.h"

namespace velmora::faces {

struct FaceMeasures {
  // Eye centre to eye centre, picture pixels.
  double eyeDistance = 0;
  // At the nose tip's height, the width from the nose to the outline on the face's narrower side
  // over that on its wider side: about 1 facing the camera, 0.3..0.6 turned by 30 degrees, 0 in
  // profile (the nose on the outline).
  double sideRatio = 0;
  // How far the mouth lies below the eyes, in eye distances (about 1 on a face).
  double mouthDepth = 0;
  // Times the outline crosses itself, and outline points that lie among the eyes, nose and mouth.
  int outlineCrossings = 0;
  int outlinePointsInside = 0;
};

FaceMeasures measureFace(const std::array<float, kLandmarks68Floats>& points, double tiltDegrees);

// The colour of the face's skin where it shows most (both cheeks and the nose's bridge), from the
// picture itself: hue in degrees (-180..180, 0 red, 60 yellow) and saturation (0 grey .. 1).
struct SkinColour {
  double hue = 0;
  double saturation = 0;
};
SkinColour skinColour(const ImageView& picture, const std::array<float, kLandmarks68Floats>& points);

// The picture's mean saturation, from a grid of samples (0 for a grey photo).
double pictureSaturation(const ImageView& picture);

// Whether a face's colour can be skin in a picture of that saturation: human skin of every tone
// lies between red and yellow, and shows some colour wherever the picture has colour at all.
bool mayBeSkin(const SkinColour& colour, double pictureSaturation);

// kNone, or the refusal with a phrase that gives the measure behind it.
FaceRefusal checkFace(const FaceMeasures& measures, std::string& why);

// "0.25": a measure in a message.
std::string fixed2(double value);

}  // namespace velmora::faces
