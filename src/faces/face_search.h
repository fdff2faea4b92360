#pragma once

// The detector's search over a grey copy of the picture, upright and turned, with the hits of
// the turned copies merged into one list of faces.

#include <memory>
#include <vector>

#include "faces/grey_image.h"

namespace velmora::faces {

// One face as the detector saw it, in pixels of the picture the copy was made from.
struct Detection {
  double centreX = 0;
  double centreY = 0;
  // Side of the detector's square (about brows to chin), picture pixels.
  double size = 0;
  // Degrees clockwise: the turn of the copy in which the face stood upright.
  double tilt = 0;
  double score = 0;
};

// dlib's frontal face detector. Decoding it from the library's compressed data takes about half a
// second, so a finder does it once, beside reading its model, and every search copies it.
struct Detector;
std::shared_ptr<const Detector> makeDetector();

// Every detector hit of at least `minScore` in `copy` (made at `scale` copy pixels per picture
// pixel), searched upright and, with `turns`, turned by each multiple of 45 degrees; hits that
// are one face seen in several copies are merged and each face's candidates are given best first.
// Uses up to `threads` threads (at least 1).
std::vector<std::vector<Detection>> searchFaces(const Detector& detector, const GreyImage& copy, double scale,
                                                bool turns, double minScore, int threads);

// The detector's best confidence of at least `minScore` for a face centred within `reach` pixels
// of `centre` in `view` (searched upright only); -1e9 when it finds none there. All of the
// detector's work is in this file, which the sanitizer tree leaves uninstrumented.
double detectorScoreNear(const Detector& detector, const GreyImage& view, const dlib::dpoint& centre,
                         double reach, double minScore);

}  // namespace velmora::faces
