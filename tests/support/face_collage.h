#pragma once

#include <vector>

#include "velmora/landmarks.h"

namespace testsupport {

// The bundled portrait's 95 landmarks (from its 68 points), scaled by `scale` about the picture's
// origin and moved by (dx, dy).
velmora::Landmarks portraitFace(float scale, float dx, float dy);

// The portrait's face `scale` times its size in every cell of a columns x rows grid of cells of
// cellWidth x cellHeight pixels, as a collage of copies of the portrait would hold them.
std::vector<velmora::Landmarks> collageFaces(int columns, int rows, int cellWidth, int cellHeight);

// The longer side of the face's box in its own frame (from point 0 towards 18, and across), and
// the distance of a pixel centre from that box.
struct FaceBox {
  double centreX = 0.0, centreY = 0.0;
  double acrossX = 1.0, acrossY = 0.0;                    // unit vector from point 0 towards point 18
  double minX = 0.0, maxX = 0.0, minY = 0.0, maxY = 0.0;  // in that frame
  double size() const;
  double distance(double x, double y) const;
};
FaceBox faceBox(const velmora::Landmarks& face);

}  // namespace testsupport
