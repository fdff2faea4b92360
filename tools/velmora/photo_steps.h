#pragma once

// What the photo command asks of the engine for one picture: smoothing, whitening and the reshape of
// every face in one call, and the picture's transparency carried through it.

#include <vector>

#include "rgba_image.h"
#include "velmora/engine.h"

namespace velmora::tool {

struct PhotoRecipe {
  // FrameFlags, 0..3.
  int flags = kFrameBeauty;
  bool mirror = false;
  BeautyLevels beauty;
  FaceEyeLevels reshape;
  // Landmarks of every face to reshape, in pixels of the picture (unmirrored, measured from the
  // top row). The reshape bit of `flags` needs at least one.
  std::vector<Landmarks> faces;
};

// Runs the recipe on the picture in place through one Engine::beautifyPhoto call: smoothing and
// whitening, the mirror and every face's reshape.
//
// A picture with alpha keeps it, mirrored as the picture and moved as the faces are
// (PhotoRequest::keepAlpha). Throws ToolError (ExitCode::kEngine) when the call fails.
void beautifyPicture(Engine& engine, RgbaImage& image, const PhotoRecipe& recipe);

}  // namespace velmora::tool
