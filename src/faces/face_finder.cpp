#include <dlib/image_processing/shape_predictor.h>
#include <dlib/serialize.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <future>
#include <stdexcept>
#include <system_error>
#include <thread>

#include "faces/face_checks.h"
#include "faces/face_fit.h"
#include "faces/face_search.h"
#include "faces/grey_image.h"
#include "threads/worker_threads.h"
#include "velmora/faces.h"

namespace velmora {

// The model as read on its thread: the predictor, or why there is none.
struct ReadModel {
  std::shared_ptr<const dlib::shape_predictor> predictor;
  std::string error;
};

// Each part read on a thread of its own and waited for where it is first needed: the search needs
// the detector only, the fits the model too. A future of std::async waits for its thread when it
// is destroyed, so that nothing outlives the finder.
struct FaceFinder::Model {
  std::shared_future<std::shared_ptr<const faces::Detector>> detector;
  std::shared_future<ReadModel> predictor;
};

namespace {

constexpr int kMinWorkingSide = 200;
constexpr int kMaxWorkingSide = 8000;

// Hits the search passes on, and how low the upright look may go: the face's score is the mean
// of both looks, so a face seen faintly once and clearly once still counts.
constexpr double kSearchThreshold = -0.4;
// Faces scored below this need skin colour as well (grey and sepia pictures pass).
constexpr double kClearScore = 0.5;

FoundFace foundFace(const ImageView& picture, double saturation, const dlib::shape_predictor& predictor,
                    const faces::Detector& detector, const std::vector<faces::Detection>& candidates,
                    float minScore, int threads) {
  // The candidates are one face seen in several turned copies, best first: the first that is
  // confirmed is the face; when none is, the best is reported refused.
  FoundFace best;
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    const faces::Detection& hit = candidates[i];
    const faces::FaceFit fit = faces::fitFace(picture, predictor, detector, hit, threads);
    FoundFace face;
    face.score = static_cast<float>((hit.score + std::max(fit.confirmScore, kSearchThreshold)) / 2);
    face.tilt = static_cast<float>(fit.tilt);

    face.points68 = fit.points;
    float x0 = fit.points[0], x1 = x0, y0 = fit.points[1], y1 = y0;
    for (int p = 0; p < 68; ++p) {
      x0 = std::min(x0, fit.points[2 * p]), x1 = std::max(x1, fit.points[2 * p]);
      y0 = std::min(y0, fit.points[2 * p + 1]), y1 = std::max(y1, fit.points[2 * p + 1]);
    }
    face.box = {x0, y0, x1 - x0, y1 - y0};
    bool confirmed = face.score > minScore;
    if (!confirmed) {
      face.refusal = FaceRefusal::kNotConfirmed;
      face.why = "not a face: the detector's score " + faces::fixed2(face.score) + " is not above " +
                 faces::fixed2(minScore);
    } else if (face.score < kClearScore &&
               !faces::mayBeSkin(faces::skinColour(picture, fit.points), saturation)) {
      // The detector's weak word needs the colour's: patterns it mistakes for faces (badges, logos)
      // are seldom skin-coloured, faces always are, whatever their tone.
      confirmed = false;
      face.refusal = FaceRefusal::kNotConfirmed;
      const faces::SkinColour colour = faces::skinColour(picture, fit.points);
      face.why = "not a face: scored " + faces::fixed2(face.score) +
                 " and its cheeks are not skin-coloured (hue " + faces::fixed2(colour.hue) +
                 " degrees, saturation " + faces::fixed2(colour.saturation) + ")";
    } else {
      face.refusal = faces::checkFace(faces::measureFace(fit.points, fit.tilt), face.why);
    }
    if (face.accepted()) {
      const Status adapted = landmarksFrom68(face.points68.data(), face.points68.size(), face.landmarks);
      if (adapted != Status::kOk) {
        face.landmarks = {};
        face.refusal = FaceRefusal::kAdapterRefused;
        face.why = adapted == Status::kNoFace
                       ? "its mesh cannot be drawn without folding (the adapter's kNoFace)"
                       : std::string("the 68-to-95 adapter refuses these points: ") + describe(adapted);
      }
    }
    if (face.accepted()) return face;
    if (i == 0) best = face;
    // A refusal by our own check is the face's: its other turns would fit the same shape.
    if (confirmed) return face;
  }
  return best;
}

bool within(const FoundFace& inner, const FoundFace& outer) {
  const float cx = inner.box[0] + inner.box[2] / 2, cy = inner.box[1] + inner.box[3] / 2;
  return cx > outer.box[0] && cx < outer.box[0] + outer.box[2] && cy > outer.box[1] &&
         cy < outer.box[1] + outer.box[3];
}

// The share of the smaller box that the two boxes have in common.
float overlap(const FoundFace& a, const FoundFace& b) {
  const float w = std::min(a.box[0] + a.box[2], b.box[0] + b.box[2]) - std::max(a.box[0], b.box[0]);
  const float h = std::min(a.box[1] + a.box[3], b.box[1] + b.box[3]) - std::max(a.box[1], b.box[1]);
  const float smaller = std::min(a.box[2] * a.box[3], b.box[2] * b.box[3]);
  return w <= 0 || h <= 0 || smaller <= 0 ? 0.0f : w * h / smaller;
}

// A face found twice (seen in a wrong turn, the detector's square lands elsewhere on it), or a
// face inside a face: the accepted, larger one stays. A refused face that shares a fifth of its
// box with an accepted one is that face seen wrongly, and is left out.
std::vector<FoundFace> withoutDoubles(std::vector<FoundFace> faces) {
  constexpr float kSameFace = 0.2f;
  std::stable_sort(faces.begin(), faces.end(), [](const FoundFace& a, const FoundFace& b) {
    if (a.accepted() != b.accepted()) return a.accepted();
    return a.box[2] * a.box[3] > b.box[2] * b.box[3];
  });
  std::vector<FoundFace> kept;
  for (FoundFace& face : faces) {
    const bool twice = std::any_of(kept.begin(), kept.end(), [&](const FoundFace& k) {
      return within(face, k) || within(k, face) ||
             (k.accepted() && !face.accepted() && overlap(face, k) > kSameFace);
    });
    if (!twice) kept.push_back(std::move(face));
  }
  return kept;
}

// The model's file through a larger buffer than the stream's own: dlib reads it a few bytes at a
// time, 100 MB of them.
void readPredictor(const std::string& path, dlib::shape_predictor& predictor) {
  std::vector<char> buffer(std::size_t{1} << 20);
  std::ifstream in;
  in.rdbuf()->pubsetbuf(buffer.data(), static_cast<std::streamsize>(buffer.size()));
  in.open(path, std::ios::binary);
  if (!in) throw dlib::serialization_error("cannot open the file");
  dlib::deserialize(predictor, in);
}

ReadModel readModel(const std::string& path) {
  ReadModel read;
  auto predictor = std::make_shared<dlib::shape_predictor>();
  try {
    readPredictor(path, *predictor);
  } catch (const std::exception& e) {
    read.error = "cannot read the face model " + path + ": " + e.what();
    return read;
  }
  if (predictor->num_parts() != 68) {
    read.error =
        "the face model " + path + " has " + std::to_string(predictor->num_parts()) + " points, not 68";
    return read;
  }
  read.predictor = std::move(predictor);
  return read;
}

// On a thread of its own when the system gives one, else when first waited for.
template <typename Function>
auto onItsOwnThread(Function function) {
  try {
    return std::async(std::launch::async, function).share();
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, function).share();
  }
}

}  // namespace

const char* FaceFinder::defaultModelPath() { return "/usr/share/dlib/shape_predictor_68_face_landmarks.dat"; }

std::unique_ptr<FaceFinder> FaceFinder::load(const std::string& modelPath, FaceFinderSettings settings,
                                             std::string* error) {
  std::unique_ptr<FaceFinder> finder = startLoading(modelPath, settings);
  std::string why;
  if (!finder->ready(&why)) {
    if (error != nullptr) *error = why;
    return nullptr;
  }
  return finder;
}

std::unique_ptr<FaceFinder> FaceFinder::startLoading(const std::string& modelPath,
                                                     FaceFinderSettings settings) {
  auto model = std::make_unique<Model>();
  // Each takes over half a second: the detector is decoded beside the model.
  model->detector = onItsOwnThread(faces::makeDetector);
  model->predictor = onItsOwnThread([modelPath] { return readModel(modelPath); });
  settings.workingSide = std::clamp(settings.workingSide, kMinWorkingSide, kMaxWorkingSide);
  return std::unique_ptr<FaceFinder>(new FaceFinder(std::move(model), settings));
}

bool FaceFinder::ready(std::string* error) const {
  const ReadModel& read = model_->predictor.get();
  model_->detector.wait();
  if (error != nullptr) *error = read.error;
  return read.predictor != nullptr;
}

FaceFinder::FaceFinder(std::unique_ptr<Model> model, FaceFinderSettings settings)
    : model_(std::move(model)), settings_(settings) {}

FaceFinder::~FaceFinder() = default;

const FaceFinderSettings& FaceFinder::settings() const { return settings_; }

std::vector<FoundFace> FaceFinder::find(const ImageView& picture) const {
  if (picture.pixels == nullptr || picture.width <= 0 || picture.height <= 0 ||
      picture.rowStride < static_cast<std::size_t>(picture.width) * kBytesPerPixel) {
    return {};
  }
  int threads = settings_.threads;
  if (threads <= 0) threads = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
  double scale = 1;
  const faces::GreyImage copy = faces::scaledGrey(picture, settings_.workingSide, scale, threads);
  const std::shared_ptr<const faces::Detector> detector = model_->detector.get();
  const std::vector<std::vector<faces::Detection>> candidates =
      faces::searchFaces(*detector, copy, scale, settings_.searchTurns, kSearchThreshold, threads);
  const ReadModel& model = model_->predictor.get();
  if (!model.predictor) throw std::runtime_error(model.error);
  const double saturation = faces::pictureSaturation(picture);
  // Each face is fitted on a thread of its own, up to `threads`; a thread left over shares the
  // cut-outs of a large face.
  std::vector<FoundFace> found(candidates.size());
  const int workers = std::clamp<int>(static_cast<int>(candidates.size()), 1, threads);
  const int cutThreads = std::max(1, threads / workers);
  std::atomic<std::size_t> next{0};
  const auto fitAll = [&] {
    for (std::size_t i = next++; i < candidates.size(); i = next++) {
      found[i] = foundFace(picture, saturation, *model.predictor, *detector, candidates[i],
                           settings_.minScore, cutThreads);
    }
  };
  velmora::threads::runOnThreads(workers, fitAll);
  found = withoutDoubles(std::move(found));
  std::stable_sort(found.begin(), found.end(), [](const FoundFace& a, const FoundFace& b) {
    return a.box[0] + a.box[2] / 2 < b.box[0] + b.box[2] / 2;
  });
  return found;
}

const char* describe(FaceRefusal refusal) {
  switch (refusal) {
    case FaceRefusal::kNone:
      return "accepted";
    case FaceRefusal::kTurnedTooFar:
      return "turned too far";
    case FaceRefusal::kFoldedOutline:
      return "folded outline";
    case FaceRefusal::kNotConfirmed:
      return "not confirmed";
    case FaceRefusal::kAdapterRefused:
      return "refused by the adapter";
  }
  return "unknown";
}

}  // namespace velmora
