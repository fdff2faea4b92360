#pragma once

// Glasses drawn on a portrait from its landmarks: two thin dark rims round the eyes and a bridge
// between them, where the frames of real glasses lie, with the pixels a test looks at.

#include <vector>

#include "image_io.h"
#include "velmora/landmarks.h"

namespace testsupport {

struct DrawnGlasses {
  // The rims' and the bridge's pixels.
  std::vector<int> rims;
  // Skin below each eye down to the cheekbone, through the lens or below it, `clear` pixels or more
  // from the rims.
  std::vector<int> lensSkin;
};

// Draws glasses of rims `width` pixels wide over the picture (landmarks in its pixels).
DrawnGlasses drawGlasses(Image& picture, const velmora::Landmarks& face, double width = 1.5,
                         double clear = 4.0);

}  // namespace testsupport
