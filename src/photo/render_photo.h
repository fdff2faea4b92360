#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "beauty/face_placement.h"
#include "beauty/skin_model.h"
#include "photo/face_warp.h"
#include "photo/tile_plan.h"
#include "velmora/photo.h"
#include "velmora/status.h"

namespace velmora {
class Logger;
}

namespace velmora::photo {

// A face the face-aware skin model smooths with its own distances and colour: placed on the
// picture as it is rendered (after the mirror, rows from the top), its likelihood written whole.
struct PhotoFace {
  beauty::PlacedFace placed;
  beauty::SkinLikelihood likelihood;
};

// What one photo is rendered with.
struct PhotoRender {
  // The name the photo's messages begin with.
  const char* callName = "photo";
  std::uint8_t* pixels = nullptr;  // rows of width * 4 bytes, rowStride bytes apart, top row first
  std::size_t rowStride = 0;
  int width = 0;
  int height = 0;
  const std::uint8_t* lookupPixels = nullptr;  // packed RGBA rows
  int lookupWidth = 0;
  int lookupHeight = 0;
  const float* meshPositions = nullptr;  // 582 pairs each; may be null without kFrameReshape
  const float* meshTexCoords = nullptr;
  // kFrameReshape without the whole-frame mesh: the faces' confined warp (sound: makeSound has
  // run), drawn after the smoothing in the mesh's pass. The colour and alpha of every pixel it
  // moves are resampled; every other pixel keeps its bytes (without kFrameBeauty) or the
  // smoothing's.
  const FaceWarp* faceWarp = nullptr;
  bool mirror = false;     // left to right
  int flags = kFrameCopy;  // FrameFlags
  float soften = 0.0f;
  float whiten = 0.0f;
  float blurRatio = 0.0f;
  // The adaptive skin likelihood, or null for the classic skin model.
  const beauty::SkinLikelihood* adaptiveSkin = nullptr;
  // The face-aware model's faces; with none, the adaptive (or classic) passes above.
  std::vector<PhotoFace> faces;
  // What the call's textures and buffers may take at once; larger photos are cut into tiles.
  std::size_t memoryBudget = kDefaultPhotoMemoryBudget;
  // When set, receives the plan the photo was rendered with (diagnostics and tests).
  PhotoPlan* planUsed = nullptr;
};

// Renders the picture through the photo passes, tile by tile, in an offscreen context of the
// call's own, and writes the result over its pixels. Refusals leave the pixels as they were:
// kBadFlag, kBadImage (no pixels), kGlFailed (EGL or the programs), kTooLarge (the GL refused
// memory even for the smallest tiles). A GL error after the first tile was written is kGlFailed
// with the tiles before it written.
Status renderPhoto(const Logger& log, const PhotoRender& photo);

}  // namespace velmora::photo
