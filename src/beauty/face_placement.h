#pragma once

// Where a face's landmarks fall on a picture the passes draw.

namespace velmora::beauty {

// Landmark (x, y) of a frameWidth x frameHeight landmark frame falls on an image at column
// s * imageWidth and row t * imageHeight, with s = x / frameWidth (1 - s when mirrorX) and
// t = y / frameHeight when rowsDown, else 1 - y / frameHeight.
struct FacePlacement {
  int frameWidth = 0;
  int frameHeight = 0;
  bool mirrorX = false;
  bool rowsDown = true;
};

// The landmarks of one face placed on a picture of width x height pixels (x right, y along the
// picture's rows), with its eye distance there.
struct PlacedFace {
  float points[2 * 95] = {};
  float eyeDistance = 0.0f;
  // Between the eyes and the mouth: the centre of the face's smoothing zone.
  float centreX = 0.0f;
  float centreY = 0.0f;
};

// Places 95 landmarks (190 floats, finite) as the face mesh places them on a picture of
// width x height; false when the eyes lie under 4 pixels apart there.
bool placeFace(const float* landmarks, const FacePlacement& placement, int width, int height,
               PlacedFace* face);

}  // namespace velmora::beauty
