#pragma once

#include "command_line.h"
#include "rgba_image.h"
#include "velmora/landmarks.h"

namespace velmora::tool {

// The square around the landmarks, centred on their bounds, its side the longer side of the bounds
// widened by `margin` of it on each edge.
struct FaceSquare {
  double left;
  double top;
  double side;
};
FaceSquare faceSquare(const Landmarks& points, double margin);

// The engine's 95 landmarks as numbered dots on the dimmed face, coloured by group, the picture
// cropped to the face and `width` pixels square.
RgbaImage drawLandmarkPicture(const RgbaImage& image, const Landmarks& points, int width);

// velmora points: drawLandmarkPicture of IN with --landmarks, written to OUT. Needs a VipsSession.
// Throws ToolError.
void runPoints(const PointsArgs& args);

}  // namespace velmora::tool
