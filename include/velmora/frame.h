#pragma once

/// @file
/// A camera frame handed to a draw call.

#include <array>

namespace velmora {

/// The full-frame quad: clip-space positions of a triangle strip.
inline constexpr std::array<float, 8> kFullFrameQuadPositions = {-1, -1, 1, -1, -1, 1, 1, 1};
/// Texture coordinates of the full-frame quad.
inline constexpr std::array<float, 8> kFullFrameQuadTexCoords = {0, 0, 1, 0, 0, 1, 1, 1};
/// The 4 x 4 identity, column-major.
inline constexpr std::array<float, 16> kIdentityTexMatrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

/// One camera frame: its texture, how it is drawn, and the frame its landmarks are given in.
struct FrameInput {
  /// GL name of the camera texture: an external OES texture or a 2D texture, as the slot's
  /// Engine::setUseOes says.
  unsigned texture = 0;
  /// Size in pixels of the camera image in which the landmarks are given.
  int inputWidth = 0;
  int inputHeight = 0;
  /// Quarter turns between the camera image and the output; 1 and 3 exchange the landmark
  /// frame's width and height.
  int rotate = 0;
  /// Landmark x (y) runs against the texture's horizontal (vertical) axis. With both false, the
  /// landmark (x, y) of the W x H landmark frame is the texel (x / W, y / H): a frame uploaded
  /// with its top row first (glTexImage2D) and landmarks measured from its top-left corner, y
  /// down. The output holds the frame the same way (its first row as glReadPixels reads it is
  /// the frame's top), and the face mesh and drawRegionFrame's eye bulges both land on the face.
  /// The Java API's flipY runs the other way, and its drawFrameV2 keeps the eye bulges where
  /// flipX 1, flipY 0 put them (docs/android-api.md); the C++ API maps onto the same passes.
  bool flipX = false;
  bool flipY = false;
  /// Size in pixels of the output, and of the slot's pass textures. Must be positive and within
  /// the GL limits of the current context.
  int outputWidth = 0;
  int outputHeight = 0;
  /// How the first pass draws the texture: a triangle strip of 4 vertices, and the texture
  /// matrix (column-major) applied to its texture coordinates when the input is OES.
  std::array<float, 8> quadPositions = kFullFrameQuadPositions;
  std::array<float, 8> quadTexCoords = kFullFrameQuadTexCoords;
  std::array<float, 16> texMatrix = kIdentityTexMatrix;
};

/// What drawFrame and drawCaricatureFrame draw: bit 0 smoothing and whitening, bit 1 the face
/// mesh. Without a face the mesh bit is dropped; other values draw a plain copy.
enum FrameFlags : int {
  kFrameCopy = 0,
  kFrameBeauty = 1,
  kFrameReshape = 2,
  kFrameBeautyAndReshape = 3,
};

}  // namespace velmora
