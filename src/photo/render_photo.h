#pragma once

#include <cstddef>
#include <cstdint>

#include "beauty/skin_model.h"
#include "velmora/status.h"

namespace velmora {
class Logger;
}

namespace velmora::photo {

// What one photo is rendered with.
struct PhotoRender {
  std::uint8_t* pixels = nullptr;  // rows of width * 4 bytes, rowStride bytes apart, top row first
  std::size_t rowStride = 0;
  int width = 0;
  int height = 0;
  const std::uint8_t* lookupPixels = nullptr;  // packed RGBA rows
  int lookupWidth = 0;
  int lookupHeight = 0;
  const float* meshPositions = nullptr;  // 582 pairs each; may be null for flags 0 and 1
  const float* meshTexCoords = nullptr;
  int flipX = 0;  // 1 mirrors the picture
  int flag = 0;
  float softLevel = 0.0f;
  float whiteLevel = 0.0f;
  float ratioLevel = 0.0f;
  // The adaptive skin likelihood, or null for the classic skin model.
  const beauty::SkinLikelihood* adaptiveSkin = nullptr;
};

// Renders the picture through the photo pass sequence in an offscreen context of the call's own
// and writes the result over its pixels. On any failure the pixels keep their contents and the
// reason is returned (kBadFlag, kGlFailed, kTooLarge).
Status renderPhoto(const Logger& log, const PhotoRender& photo);

}  // namespace velmora::photo
