#pragma once

// What the photo command asks of the engine for one picture: smoothing and whitening once, the
// face and eye reshape once per face, and the picture's transparency carried through both.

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

// Runs the recipe on the picture in place through Engine::beautifyPhoto: smoothing and whitening
// (and the mirror) once, together with the first face's reshape, then the reshape of each further
// face on that result. With the adaptive skin model and several faces the smoothing runs on its own
// first, without landmarks: the model then covers every skin tone instead of one face's.
//
// The engine makes every pixel opaque. A picture with alpha gets its own alpha back, mirrored as
// the picture and moved through the same face meshes (the alpha drawn as a grey picture through
// the same reshape calls). Throws ToolError (ExitCode::kEngine) when a call fails; the picture may
// then be half done.
void beautifyPicture(Engine& engine, RgbaImage& image, const PhotoRecipe& recipe);

}  // namespace velmora::tool
