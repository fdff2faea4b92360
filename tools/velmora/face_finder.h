#pragma once

// The landmark finder (tools/landmarks/find-mesh.js, Node.js) as the command uses it: every face of
// a picture, each with the engine's 95 landmarks, or why it was refused.

#include <string>
#include <vector>

#include "rgba_image.h"
#include "velmora/landmarks.h"

namespace velmora::tool {

// Faces the detector scores lower than this are not looked at: below it most detections on real
// photos are background.
inline constexpr float kMinFaceScore = 0.5f;

struct FoundFace {
  float score = 0;
  // x, y, width, height of the face in pixels of the picture.
  float box[4] = {0, 0, 0, 0};
  // The engine's 95 points, from the finder's 478-point mesh.
  Landmarks landmarks{};
  // The 68-point model's points of the same face (136 floats) when they were asked for and the
  // model found this face; empty otherwise.
  std::vector<float> points68;
};

struct FinderResult {
  // The faces that passed the finder's plausibility check, in the detector's order.
  std::vector<FoundFace> faces;
  // Faces the check refused, and the first one's reasons.
  int refused = 0;
  std::string refusedWhy;
};

class FaceFinder {
 public:
  // Looks for Node.js (VELMORA_NODE or PATH), the finder's script and its models (finderDir()).
  static FaceFinder locate();

  bool available() const { return why_.empty(); }
  // What is missing, as a sentence that says how to install it; empty when available.
  const std::string& whyMissing() const { return why_; }

  // Finds every face in the picture; `with68` adds the 68-point model's points. Pictures larger
  // than the finder works on are shrunk here, as the finder would, so that less is sent. Throws
  // ToolError: ExitCode::kMissingTool when Node.js or a package is missing, ExitCode::kEngine when
  // the finder fails.
  FinderResult find(const RgbaImage& image, bool with68) const;

 private:
  std::string node_;
  std::string script_;
  std::string why_;
};

// "1 face found", "2 faces found", "no face found", and refusedFaces.
std::string describeFaces(const FinderResult& result);
// " (1 more refused: REASONS)" when the finder refused faces, else "".
std::string refusedFaces(const FinderResult& result);

}  // namespace velmora::tool
