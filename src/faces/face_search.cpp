#include "faces/face_search.h"

#include <dlib/image_processing/frontal_face_detector.h>
#include <dlib/image_transforms/interpolation.h>

#include <algorithm>
#include <atomic>
#include <cmath>

#include "threads/worker_threads.h"

namespace velmora::faces {

struct Detector {
  dlib::frontal_face_detector prototype;
};

namespace {

constexpr double kPi = 3.14159265358979323846;

// The 45-degree turns are searched at this share of the copy's side: a turned copy holds the
// whole picture in a larger square, and faces lying at such angles are seldom small.
constexpr double kDiagonalShare = 0.75;

struct Pass {
  double tilt = 0;  // degrees clockwise the faces it finds are turned
  std::vector<Detection> hits;
};

// The copy turned so that a face tilted by `tilt` degrees clockwise stands upright, searched.
void runPass(const dlib::frontal_face_detector& prototype, const GreyImage& copy, double scale,
             double minScore, Pass& pass) {
  dlib::frontal_face_detector detector = prototype;  // its search keeps state
  GreyImage turned;
  dlib::point_transform_affine toCopy;  // from the turned copy back to the copy
  double shrink = 1;
  const int quarter = static_cast<int>(std::lround(pass.tilt / 90));
  if (std::fmod(pass.tilt, 90) == 0) {
    // Quarter turns exactly, pixel for pixel.
    const long w = copy.nc(), h = copy.nr();
    const int q = ((quarter % 4) + 4) % 4;
    if (q == 0) {
      dlib::assign_image(turned, copy);
    } else {
      turned.set_size(q % 2 ? w : h, q % 2 ? h : w);
      for (long y = 0; y < h; ++y) {
        for (long x = 0; x < w; ++x) {
          // Turning the copy anticlockwise by q quarters makes a face tilted clockwise stand up.
          long tx = x, ty = y;
          if (q == 1) tx = y, ty = w - 1 - x;
          if (q == 2) tx = w - 1 - x, ty = h - 1 - y;
          if (q == 3) tx = h - 1 - y, ty = x;
          turned[ty][tx] = copy[y][x];
        }
      }
    }
    // The map from the turned copy back to the copy: x = m00 tx + m01 ty + bx, y = m10 tx + m11 ty + by.
    static const double kMaps[4][4] = {{1, 0, 0, 1}, {0, -1, 1, 0}, {-1, 0, 0, -1}, {0, 1, -1, 0}};
    const double offsets[4][2] = {
        {0, 0}, {double(w - 1), 0}, {double(w - 1), double(h - 1)}, {0, double(h - 1)}};
    dlib::matrix<double, 2, 2> m;
    m(0, 0) = kMaps[q][0], m(0, 1) = kMaps[q][1], m(1, 0) = kMaps[q][2], m(1, 1) = kMaps[q][3];
    const dlib::dpoint b(offsets[q][0], offsets[q][1]);
    toCopy = dlib::point_transform_affine(m, b);
  } else {
    GreyImage smaller;
    shrink = kDiagonalShare;
    smaller.set_size(std::max(1L, std::lround(copy.nr() * shrink)),
                     std::max(1L, std::lround(copy.nc() * shrink)));
    dlib::resize_image(copy, smaller, dlib::interpolate_bilinear());
    // rotate_image turns anticlockwise by its angle and gives the map into the turned copy.
    toCopy =
        dlib::inv(dlib::rotate_image(smaller, turned, pass.tilt * kPi / 180, dlib::interpolate_bilinear()));
  }
  std::vector<dlib::rect_detection> found;
  detector(turned, found, minScore);
  for (const dlib::rect_detection& d : found) {
    const dlib::dpoint c =
        toCopy(dlib::dpoint((d.rect.left() + d.rect.right()) / 2.0, (d.rect.top() + d.rect.bottom()) / 2.0));
    Detection hit;
    hit.centreX = c.x() / shrink / scale;
    hit.centreY = c.y() / shrink / scale;
    hit.size = d.rect.width() / shrink / scale;
    hit.tilt = pass.tilt > 180 ? pass.tilt - 360 : pass.tilt;
    hit.score = d.detection_confidence;
    pass.hits.push_back(hit);
  }
}

// Two hits are one face when their centres lie within half a face of each other and their
// sizes differ by less than a factor of two.
bool sameFace(const Detection& a, const Detection& b) {
  const double size = std::max(a.size, b.size);
  const double dx = a.centreX - b.centreX, dy = a.centreY - b.centreY;
  return dx * dx + dy * dy < 0.25 * size * size && std::min(a.size, b.size) * 2 > size;
}

}  // namespace

std::shared_ptr<const Detector> makeDetector() {
  return std::make_shared<const Detector>(Detector{dlib::get_frontal_face_detector()});
}

double detectorScoreNear(const Detector& prototype, const GreyImage& view, const dlib::dpoint& centre,
                         double reach, double minScore) {
  dlib::frontal_face_detector detector = prototype.prototype;
  std::vector<dlib::rect_detection> found;
  detector(view, found, minScore);
  double best = -1e9;
  for (const dlib::rect_detection& d : found) {
    if (dlib::length(dlib::center(d.rect) - centre) < reach) best = std::max(best, d.detection_confidence);
  }
  return best;
}

std::vector<std::vector<Detection>> searchFaces(const Detector& detector, const GreyImage& copy, double scale,
                                                bool turns, double minScore, int threads) {
  const dlib::frontal_face_detector& prototype = detector.prototype;
  std::vector<Pass> passes;
  for (int tilt = 0; tilt < 360; tilt += turns ? 45 : 360)
    passes.push_back(Pass{static_cast<double>(tilt), {}});
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (std::size_t i = next++; i < passes.size(); i = next++)
      runPass(prototype, copy, scale, minScore, passes[i]);
  };
  velmora::threads::runOnThreads(std::min<int>(std::max(1, threads), static_cast<int>(passes.size())), work);

  // Merged in a fixed order, whatever thread ran which pass, so that results never depend on timing.
  std::vector<Detection> hits;
  for (const Pass& pass : passes) hits.insert(hits.end(), pass.hits.begin(), pass.hits.end());
  std::stable_sort(hits.begin(), hits.end(),
                   [](const Detection& a, const Detection& b) { return a.score > b.score; });
  std::vector<std::vector<Detection>> faces;
  for (const Detection& hit : hits) {
    auto face = std::find_if(faces.begin(), faces.end(),
                             [&](const std::vector<Detection>& f) { return sameFace(f.front(), hit); });
    if (face == faces.end()) {
      faces.push_back({hit});
    } else {
      face->push_back(hit);
    }
  }
  return faces;
}

}  // namespace velmora::faces
