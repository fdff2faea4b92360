/*
 * GLSL ES sources for the tile passes, joined from string literals and shared macros, so a vertex
 * shader and its fragment shader must keep declaring the same varyings. In the blur passes the
 * vertex side works out the tap coordinates and the fragment side clamps and averages them. The
 * variance pass writes colour already multiplied by one minus the keep-weight, with that weight in
 * alpha, and the recombination adds the source times that alpha. The mesh vertex shader instead
 * carries whole-picture coordinates.
 */
#include "photo/photo_shaders.h"

#include "beauty/border_fade.h"

namespace velmora::photo {

// Coordinates and their bounds in high precision where the GPU has it: at medium precision
// (half floats on many GPUs, and on llvmpipe) a clamped tap is rounded by up to half a texel of
// a 4000-pixel photo, and a tile's coordinates would round differently from the whole photo's.
#define TILE_PRECISION                  \
  "#ifdef GL_FRAGMENT_PRECISION_HIGH\n" \
  "precision highp float;\n"            \
  "#else\n"                             \
  "precision mediump float;\n"          \
  "#endif\n"

// The five-tap mean of the reduced passes with their bounds; follows the sampler declarations.
#define TILE_TAP_MEAN                                                                  \
  "uniform vec2 lowerBound;\n"                                                         \
  "uniform vec2 lastCentre;\n"                                                         \
  "uniform vec2 forwardBound;\n"                                                       \
  "varying vec2 textureCoordinate;\n"                                                  \
  "varying vec2 blurCoordinates[4];\n"                                                 \
  "vec4 tapMean(sampler2D image) {\n"                                                  \
  "  vec4 sum = texture2D(image, min(lastCentre, textureCoordinate));\n"               \
  "  sum += texture2D(image, min(lastCentre, max(lowerBound, blurCoordinates[0])));\n" \
  "  sum += texture2D(image, min(lastCentre, max(lowerBound, blurCoordinates[1])));\n" \
  "  sum += texture2D(image, min(forwardBound, blurCoordinates[2]));\n"                \
  "  sum += texture2D(image, min(forwardBound, blurCoordinates[3]));\n"                \
  "  return sum / 5.0;\n"                                                              \
  "}\n"

// The start of every tile vertex shader's main: the quad as it is, its coordinate as tc.
#define TILE_VERTEX_START                    \
  "void main() {\n"                          \
  "  gl_Position = position;\n"              \
  "  vec2 tc = inputTextureCoordinate.xy;\n" \
  "  textureCoordinate = tc;\n"

// One vector operation yields the x of all four taps. Their order matters: tapMean holds the first
// two at lowerBound and the last two at forwardBound. The taps are linear in tc.x, so
// interpolating them between vertices gives what computing them per pixel would.
const char kTileHBlurVertexShader[] = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform vec4 tapScale;
uniform vec4 tapOffset;
varying vec2 textureCoordinate;
varying vec2 blurCoordinates[4];
)" TILE_VERTEX_START R"(  vec4 x = tapScale * tc.x + tapOffset;
  blurCoordinates[0] = vec2(x.x, tc.y);
  blurCoordinates[1] = vec2(x.y, tc.y);
  blurCoordinates[2] = vec2(x.z, tc.y);
  blurCoordinates[3] = vec2(x.w, tc.y);
}
)";

// All four channels are averaged with equal weight, so alpha is blurred together with the colour
// it belongs to. Nothing here depends on the direction: that comes from the vertex shader's taps.
const char kTileBlurFragmentShader[] = TILE_PRECISION "uniform sampler2D inputImageTexture;\n" TILE_TAP_MEAN
                                                      "void main() {\n"
                                                      "  gl_FragColor = tapMean(inputImageTexture);\n"
                                                      "}\n";

// Needs tc, so it must follow TILE_VERTEX_START, and it leaves main open for the shader to close.
// The x and y offsets are for the backward taps and z and w for the forward ones, to match the
// clamps in tapMean.
#define TILE_VERTICAL_TAPS                                   \
  "  blurCoordinates[0] = tc + vec2(0.0, verticalTaps.x);\n" \
  "  blurCoordinates[1] = tc + vec2(0.0, verticalTaps.y);\n" \
  "  blurCoordinates[2] = tc + vec2(0.0, verticalTaps.z);\n" \
  "  blurCoordinates[3] = tc + vec2(0.0, verticalTaps.w);\n"

// The ring goes once round the centre, its diagonal taps a full step away on both axes. With the
// other taps this makes thirteen vec2 varyings, which leaves little room within the eight varying
// vectors that GLES 2 guarantees.
const char kTileVarianceVertexShader[] = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform vec4 verticalTaps;
uniform vec2 ringStep;
varying vec2 textureCoordinate;
varying vec2 blurCoordinates[4];
varying vec2 blurCoordinates2[8];
)" TILE_VERTEX_START R"()" TILE_VERTICAL_TAPS R"(  blurCoordinates2[0] = tc + ringStep * vec2(-1.0, 0.0);
  blurCoordinates2[1] = tc + ringStep * vec2(-1.0, 1.0);
  blurCoordinates2[2] = tc + ringStep * vec2(0.0, 1.0);
  blurCoordinates2[3] = tc + ringStep * vec2(1.0, 1.0);
  blurCoordinates2[4] = tc + ringStep * vec2(1.0, 0.0);
  blurCoordinates2[5] = tc + ringStep * vec2(1.0, -1.0);
  blurCoordinates2[6] = tc + ringStep * vec2(0.0, -1.0);
  blurCoordinates2[7] = tc + ringStep * vec2(-1.0, -1.0);
}
)";

// Flat areas (low variance of green) take the blur, edges keep the source; the skin alpha gives
// non-skin its share of the source. Ring taps stop only at the last centre, as they always did.
const char kTileVarianceFragmentShader[] = TILE_PRECISION
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform float softenLevel;\n"
    "varying vec2 blurCoordinates2[8];\n" TILE_TAP_MEAN
    R"(float ringTerm(vec2 coord, float mean) {
  float d = texture2D(inputImageTexture2, min(lastCentre, coord)).g - mean;
  return d * d;
}
void main() {
  vec4 r = tapMean(inputImageTexture);
  float variance = ringTerm(textureCoordinate, r.g);
  for (int k = 0; k < 8; k++) {
    variance += ringTerm(blurCoordinates2[k], r.g);
  }
  variance = variance / 9.0;
  // No denominator (flat at softenLevel 0): the source is kept, never 0/0.
  float weightBase = variance + 0.0036 * softenLevel;
  float alpha = weightBase == 0.0 ? 1.0 : variance / weightBase;
  float beta = r.a;
  float a = max(0.0, min(1.0, 1.0 - beta + alpha * beta));
  gl_FragColor = vec4(r.rgb - a * r.rgb, a);
}
)";

// Declares the varyings that kTileBlurFragmentShader reads, so that shader can serve the vertical
// direction too.
const char kTileVBlurVertexShader[] = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform vec4 verticalTaps;
varying vec2 textureCoordinate;
varying vec2 blurCoordinates[4];
)" TILE_VERTEX_START R"()" TILE_VERTICAL_TAPS R"(}
)";

// Two coordinate sets are needed because the reduced window and the full-size tile cover different
// areas. The taps spread around the first only; the source is read once, at the second.
const char kTileCombineVertexShader[] = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;
attribute vec4 inputTextureCoordinate2;
uniform vec4 verticalTaps;
varying vec2 textureCoordinate;
varying vec2 textureCoordinate2;
varying vec2 blurCoordinates[4];
)" TILE_VERTEX_START R"(  textureCoordinate2 = inputTextureCoordinate2.xy;
)" TILE_VERTICAL_TAPS R"(}
)";

// m.rgb already carries its share of the blur. With keep-weight 0.25, blur 0.4 and source 0.8, m
// is 0.3 with alpha 0.25, and the result is 0.8 * 0.25 + 0.3 = 0.5. A reduced texel of 0, 0, 0, 1
// therefore returns the source colour unchanged.
const char kTileCombineFragmentShader[] = TILE_PRECISION
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "varying vec2 textureCoordinate2;\n" TILE_TAP_MEAN
    R"(void main() {
  vec4 m = tapMean(inputImageTexture);
  vec4 s = texture2D(inputImageTexture2, textureCoordinate2);
  gl_FragColor = vec4(s.rgb * m.a + m.rgb, 1.0);
}
)";

// The frames use position.xy without dividing by w, so w must be 1. For a core over the left half
// of the picture, outputFrame has x scale 0.25 and offset 0.25: -1 becomes 0 and 1 becomes 0.5.
// restCoordinate is where a pixel would read if nothing moved it.
const char kTileMeshVertexShader[] = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform highp vec4 outputFrame;
uniform highp vec4 sourceFrame;
varying vec2 textureCoordinate;
varying highp vec2 outputCoordinate;
varying highp vec2 restCoordinate;
void main() {
  gl_Position = position;
  textureCoordinate = inputTextureCoordinate.xy;
  outputCoordinate = position.xy * outputFrame.xy + outputFrame.zw;
  restCoordinate = outputCoordinate * sourceFrame.xy + sourceFrame.zw;
}
)";

// Rounding recovers the exact bytes: 128, 3 decodes to 3 steps and 127, 255 to -1. The field
// texture must be sampled nearest, since blending mixes high and low bytes separately: halfway
// between 127, 255 and 128, 0 would decode to 128 steps instead of about 0. The 32768 here has to
// stay equal to kFieldZero.
const char kTileFieldFragmentShader[] = TILE_PRECISION VELMORA_BORDER_FADE
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform vec2 fieldScale;\n"
    "varying vec2 textureCoordinate;\n"
    R"(void main() {
  vec4 f = floor(texture2D(inputImageTexture2, textureCoordinate) * 255.0 + 0.5);
  vec2 e = f.xz * 256.0 + f.yw - 32768.0;
  // Pixels that do not move keep what was copied under them, to the bit.
  if (e.x == 0.0 && e.y == 0.0) discard;
  gl_FragColor = texture2D(inputImageTexture, restCoordinate + borderWeight() * e * fieldScale);
}
)";

}  // namespace velmora::photo
