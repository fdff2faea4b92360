#pragma once

namespace velmora::photo {

// Shaders of the photo's reduced passes and recombination, tile by tile. A tile's textures hold a
// window of the whole picture; every tap is computed as on the whole picture and converted to the
// window's texture coordinates on the CPU, so that a tile reads what the whole picture reads at
// the same place. Their uniforms, in the texture coordinates of the tile's input:
//   "lowerBound"    where the backward taps stop (the picture's first texel edge)
//   "lastCentre"    where every tap but the forward ones stops: the last drawn texel centre
//   "forwardBound"  where the forward taps stop (0.245 of the picture or the last centre)

// Horizontal five-tap mean. "tapScale" and "tapOffset": the x of tap k is tapScale[k] * x +
// tapOffset[k] (the vertex-clamped taps of the whole quad, interpolated as the rasteriser does).
extern const char kTileHBlurVertexShader[];
extern const char kTileBlurFragmentShader[];
// Vertical five-tap mean of "inputImageTexture" plus the keep-weight from the variance of green in
// "inputImageTexture2" over the centre and a ring; "verticalTaps" (y offsets of the four taps),
// "ringStep" (the ring's x and y step), "softenLevel".
extern const char kTileVarianceVertexShader[];
extern const char kTileVarianceFragmentShader[];
// The vertical blur of the weighted image in the reduced picture (the face-aware chain).
extern const char kTileVBlurVertexShader[];
// Vertical five-tap mean of the weighted reduced result recombined with the source
// ("inputImageTexture2" at "inputTextureCoordinate2"); "verticalTaps". Alpha is written 1.
extern const char kTileCombineVertexShader[];
extern const char kTileCombineFragmentShader[];
// A mesh over a tile, drawn with the mesh copy (beauty::kMeshCopyFragmentShader), whose border fade
// follows the whole picture: "outputFrame" takes a tile position to the picture's coordinates
// (0..1; xy scale, zw offset), "sourceFrame" those to the texture coordinates of the tile's source
// window. The faces' field below is drawn through it too.
extern const char kTileMeshVertexShader[];
// Faces drawn from their summed displacement, one pixel of the field texture
// ("inputImageTexture2", nearest, at "inputTextureCoordinate") a pixel of the picture: red and green
// hold 32768 + the x displacement in steps of "fieldScale".x (high byte first), blue and alpha the
// same for y, in texture coordinates of the source window; a pixel whose field is 32768, 32768
// keeps what is under it. The border fade and the frames as for the mesh (kTileMeshVertexShader).
inline constexpr int kFieldZero = 32768;
inline constexpr int kFieldSteps = 32767;
extern const char kTileFieldFragmentShader[];

}  // namespace velmora::photo
