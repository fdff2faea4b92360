#pragma once

// The command's face finder: Velmora::faces in this process, its model read on threads of its
// own while the first picture is decoded.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "rgba_image.h"
#include "velmora/faces.h"

namespace velmora::tool {

// VELMORA_FACE_MODEL, or where Debian's libdlib-data puts the 68-point model.
std::string faceModelPath();

class FaceFinding {
 public:
  // Starts reading the model when its file is there and `load` says it will be needed; `threads`
  // is what one search may use (0: one per turn searched).
  explicit FaceFinding(int threads = 0, bool load = true);
  ~FaceFinding();
  FaceFinding(const FaceFinding&) = delete;
  FaceFinding& operator=(const FaceFinding&) = delete;

  // Whether the model's file is there (looked at once, at construction).
  bool available() const { return why_.empty(); }
  // What is missing, as a sentence that says how to install it; empty when available.
  const std::string& whyMissing() const { return why_; }

  // Every face of the picture, accepted or refused, left to right. Waits for the model. Safe from
  // several threads at once. Throws ToolError: ExitCode::kMissingTool when the model is missing
  // or cannot be read.
  std::vector<FoundFace> find(const RgbaImage& image);
  // Frees the model once no search needs it any more (a single photo, before the engine runs).
  void release();

 private:
  std::shared_ptr<const FaceFinder> finder();

  std::string why_;
  std::mutex mutex_;
  // Loading from construction on (FaceFinder::startLoading); null once released or not asked for.
  std::shared_ptr<const FaceFinder> finder_;
  // Why there is no finder_ when the model's file is there.
  std::string released_;
};

// Accepted faces only.
std::vector<const FoundFace*> acceptedFaces(const std::vector<FoundFace>& faces);
// "1 face found", "2 faces found", "no face found", and refusedFaces.
std::string describeFaces(const std::vector<FoundFace>& faces);
// " (1 more refused: REASON)" when faces were refused as turned too far or folded (the first one's
// reason), else "". Hits that are no face are not counted.
std::string refusedFaces(const std::vector<FoundFace>& faces);

}  // namespace velmora::tool
