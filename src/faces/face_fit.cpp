#include "faces/face_fit.h"

#include <dlib/image_transforms/interpolation.h>

#include <algorithm>
#include <cmath>

#include "faces/grey_image.h"

namespace velmora::faces {

namespace {

constexpr double kPi = 3.14159265358979323846;
// The face's side in the cut-out it is fitted on: smaller faces are enlarged to it (the model
// was trained on faces of this order), larger ones shrunk to at most kFitFaceMax.
constexpr double kFitFaceMin = 120;
constexpr double kFitFaceMax = 320;
// The cut-out holds the face with this much around it on every side, in face sides.
constexpr double kContext = 0.5;
// Refit when the eyes show a tilt this far (degrees) from the one the face was cut out at.
constexpr double kRefitDegrees = 4;
// The check's view: the face at this side, for the detector (which sees faces of 80 px and up).
constexpr double kConfirmFace = 100;
// Detections in the upright view count down to this confidence.
constexpr double kConfirmThreshold = -0.4;

struct Cutout {
  GreyImage pixels;
  dlib::point_transform_affine toPicture;
  dlib::rectangle face;  // the face's square in the cut-out
};

// The face at (cx, cy) of side `size`, turned upright by `tilt` degrees, at `faceSide` pixels.
Cutout cutOut(const ImageView& picture, double cx, double cy, double size, double tilt, double faceSide,
              int threads) {
  const double side = size * (1 + 2 * kContext);
  const double reach = side * 0.75;  // half the diagonal of the turned square, and a margin
  const int factor = std::max(1, static_cast<int>(std::floor(size / faceSide)));
  dlib::point_transform_affine regionToPicture;
  const GreyImage region =
      regionGrey(picture, dlib::drectangle(cx - reach, cy - reach, cx + reach, cy + reach), factor,
                 regionToPicture, threads);
  const dlib::point_transform_affine pictureToRegion = dlib::inv(regionToPicture);
  const dlib::dpoint centre = pictureToRegion(dlib::dpoint(cx, cy));
  const double regionSide = side / factor;
  const auto pixels = static_cast<unsigned long>(std::lround(faceSide * (1 + 2 * kContext)));
  const dlib::chip_details details(dlib::drectangle(centre.x() - regionSide / 2, centre.y() - regionSide / 2,
                                                    centre.x() + regionSide / 2, centre.y() + regionSide / 2),
                                   dlib::chip_dims(pixels, pixels), tilt * kPi / 180);
  Cutout cut;
  dlib::extract_image_chip(region, details, cut.pixels, dlib::interpolate_bilinear());
  cut.toPicture = regionToPicture * dlib::inv(dlib::get_mapping_to_chip(details));
  const long margin = std::lround(faceSide * kContext);
  const long face = std::lround(faceSide);
  cut.face = dlib::rectangle(margin, margin, margin + face - 1, margin + face - 1);
  return cut;
}

double eyeTilt(const std::array<float, kLandmarks68Floats>& p) {
  double lx = 0, ly = 0, rx = 0, ry = 0;
  for (int i = 36; i < 42; ++i) lx += p[2 * i], ly += p[2 * i + 1];
  for (int i = 42; i < 48; ++i) rx += p[2 * i], ry += p[2 * i + 1];
  return std::atan2(ry - ly, rx - lx) * 180 / kPi;
}

double wrapped(double degrees) {
  while (degrees > 180) degrees -= 360;
  while (degrees <= -180) degrees += 360;
  return degrees;
}

std::array<float, kLandmarks68Floats> fitted(const dlib::shape_predictor& model, const Cutout& cut) {
  const dlib::full_object_detection shape = model(cut.pixels, cut.face);
  std::array<float, kLandmarks68Floats> points{};
  for (unsigned long i = 0; i < shape.num_parts() && i < 68; ++i) {
    const dlib::dpoint p = cut.toPicture(dlib::dpoint(shape.part(i)));
    points[2 * i] = static_cast<float>(p.x());
    points[2 * i + 1] = static_cast<float>(p.y());
  }
  return points;
}

double detectedAgain(const ImageView& picture, const Detector& detector, const Detection& hit, double tilt,
                     int threads) {
  const Cutout view = cutOut(picture, hit.centreX, hit.centreY, hit.size, tilt, kConfirmFace, threads);
  return detectorScoreNear(detector, view.pixels, dlib::center(view.face), 0.35 * kConfirmFace,
                           kConfirmThreshold);
}

}  // namespace

FaceFit fitFace(const ImageView& picture, const dlib::shape_predictor& model, const Detector& detector,
                const Detection& hit, int threads) {
  const double faceSide = std::clamp(hit.size, kFitFaceMin, kFitFaceMax);
  FaceFit fit;
  fit.points =
      fitted(model, cutOut(picture, hit.centreX, hit.centreY, hit.size, hit.tilt, faceSide, threads));
  fit.tilt = wrapped(eyeTilt(fit.points));
  double cutTilt = hit.tilt;
  if (std::abs(wrapped(fit.tilt - hit.tilt)) > kRefitDegrees) {
    cutTilt = fit.tilt;
    fit.points =
        fitted(model, cutOut(picture, hit.centreX, hit.centreY, hit.size, cutTilt, faceSide, threads));
    fit.tilt = wrapped(eyeTilt(fit.points));
  }
  fit.confirmScore = detectedAgain(picture, detector, hit, cutTilt, threads);
  return fit;
}

}  // namespace velmora::faces
