#include "face_finder.h"

#include <malloc.h>
#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

#include "tool_error.h"

namespace velmora::tool {

namespace {

constexpr char kInstallHint[] = "install it with: apt-get install libdlib-data (./run deps)";

bool isFile(const std::string& path) {
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

std::string faceModelPath() {
  const char* path = std::getenv("VELMORA_FACE_MODEL");
  return path != nullptr && *path != '\0' ? path : FaceFinder::defaultModelPath();
}

FaceFinding::FaceFinding(int threads, bool load) {
  const std::string path = faceModelPath();
  if (!isFile(path)) {
    why_ = "the face finder's model " + path + " is missing; " + kInstallHint;
    return;
  }
  if (!load) {
    released_ = "the face finder was not asked for";
    return;
  }
  FaceFinderSettings settings;
  settings.threads = threads;
  finder_ = FaceFinder::startLoading(path, settings);
}

FaceFinding::~FaceFinding() = default;

std::shared_ptr<const FaceFinder> FaceFinding::finder() {
  if (!available()) throw ToolError(ExitCode::kMissingTool, why_);
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!finder_) throw ToolError(ExitCode::kMissingTool, released_);
  return finder_;
}

std::vector<FoundFace> FaceFinding::find(const RgbaImage& image) {
  const std::shared_ptr<const FaceFinder> finder = this->finder();
  try {
    // The search starts once the detector is decoded; the fits wait for the model.
    return finder->find(image.view());
  } catch (const std::runtime_error& e) {
    throw ToolError(ExitCode::kMissingTool, e.what());
  }
}

void FaceFinding::release() {
  std::shared_ptr<const FaceFinder> finder;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    finder.swap(finder_);
    released_ = "the face finder's model was released";
  }
  // Its reading threads end with it.
  finder.reset();
  // The model is many small blocks: handed back to the system now, not kept for later use by the
  // heap, so that the engine's memory comes on top of the picture alone.
  malloc_trim(0);
}

std::vector<const FoundFace*> acceptedFaces(const std::vector<FoundFace>& faces) {
  std::vector<const FoundFace*> accepted;
  for (const FoundFace& face : faces) {
    if (face.accepted()) accepted.push_back(&face);
  }
  return accepted;
}

std::string describeFaces(const std::vector<FoundFace>& faces) {
  const std::size_t n = acceptedFaces(faces).size();
  return (n == 0 ? std::string("no face") : std::to_string(n) + (n == 1 ? " face" : " faces")) + " found" +
         refusedFaces(faces);
}

std::string refusedFaces(const std::vector<FoundFace>& faces) {
  const std::size_t accepted = acceptedFaces(faces).size();
  // Hits the finder did not confirm as faces are no faces: 'velmora faces' lists them.
  std::size_t refused = 0;
  std::string why;
  for (const FoundFace& face : faces) {
    if (face.accepted() || face.refusal == FaceRefusal::kNotConfirmed) continue;
    if (refused++ == 0) why = face.why;
  }
  if (refused == 0) return "";
  return " (" + std::to_string(refused) + (accepted == 0 ? "" : " more") + " refused: " + why + ")";
}

}  // namespace velmora::tool
