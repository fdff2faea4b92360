#include "beauty/shaders.h"

#include "beauty/border_fade.h"

namespace velmora::beauty {

// Variants of one computation share their text; only the constants that tell them apart are
// spliced in, so each constant is written once.

// ---- Vertex shaders ----

const char kPlainVertexShader[] = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;
varying vec2 textureCoordinate;
void main() {
  gl_Position = position;
  textureCoordinate = inputTextureCoordinate.xy;
}
)";

const char kTexMatrixVertexShader[] = R"(attribute vec4 position;
attribute vec4 inputTextureCoordinate;
uniform mat4 uTexMatrix;
varying vec2 textureCoordinate;
void main() {
  gl_Position = position;
  textureCoordinate = (uTexMatrix * inputTextureCoordinate).xy;
}
)";

#define VELMORA_TWO_INPUT_VERTEX_BODY                    \
  "attribute vec4 position;\n"                           \
  "attribute vec4 inputTextureCoordinate;\n"             \
  "attribute vec4 inputTextureCoordinate2;\n"            \
  "varying vec2 textureCoordinate;\n"                    \
  "varying vec2 textureCoordinate2;\n"                   \
  "void main() {\n"                                      \
  "  gl_Position = position;\n"                          \
  "  textureCoordinate = inputTextureCoordinate.xy;\n"   \
  "  textureCoordinate2 = inputTextureCoordinate2.xy;\n" \
  "}\n"

const char kCombineVertexShader[] = "precision mediump float;\n" VELMORA_TWO_INPUT_VERTEX_BODY;

// The recombination's second input read through the camera's texture matrix.
const char kCombineTexMatrixVertexShader[] = R"(precision mediump float;
attribute vec4 position;
attribute vec4 inputTextureCoordinate;
attribute vec4 inputTextureCoordinate2;
uniform highp mat4 uTexMatrix;
varying vec2 textureCoordinate;
varying vec2 textureCoordinate2;
void main() {
  gl_Position = position;
  textureCoordinate = inputTextureCoordinate.xy;
  textureCoordinate2 = (uTexMatrix * inputTextureCoordinate2).xy;
}
)";

// The mesh passes' band along the frame's border, where the border fade reads at
// rest + w * (mesh - rest) (border_fade.h). The pipeline draws the band through the mesh's
// triangles cut into pieces in each of which one side of the frame is the nearest: w is affine
// there, so it is worked out per vertex and interpolated exactly; where the band, drawn in whole
// blocks of pixels, reaches past the fade, the mesh is read as it is. restCoordinate is where the fragment's
// own pixel lies in the source, through the camera's matrix for an external source. In high
// precision, the vertex shaders' default: at medium precision (half floats on llvmpipe too) the
// frame coordinates of the mesh's far corners would be rounded by pixels.
#define VELMORA_BAND_VARYINGS            \
  "uniform highp vec3 borderFade;\n"     \
  "varying highp vec2 restCoordinate;\n" \
  "varying highp float fadeWeight;\n"

#define VELMORA_BAND_WEIGHT                                           \
  "  highp vec2 frame = position.xy * 0.5 + 0.5;\n"                   \
  "  highp vec2 inBands = min(frame, 1.0 - frame) * borderFade.xy;\n" \
  "  fadeWeight = min(inBands.x, inBands.y) - borderFade.z;\n"

const char kBandVertexShader[] =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "varying highp vec2 textureCoordinate;\n" VELMORA_BAND_VARYINGS
    "void main() {\n"
    "  gl_Position = position;\n"
    "  textureCoordinate = inputTextureCoordinate.xy;\n" VELMORA_BAND_WEIGHT
    "  restCoordinate = frame;\n"
    "}\n";

const char kBandTexMatrixVertexShader[] =
    "attribute vec4 position;\n"
    "attribute vec4 inputTextureCoordinate;\n"
    "uniform mat4 uTexMatrix;\n"
    "varying highp vec2 textureCoordinate;\n" VELMORA_BAND_VARYINGS
    "void main() {\n"
    "  gl_Position = position;\n"
    "  textureCoordinate = (uTexMatrix * inputTextureCoordinate).xy;\n" VELMORA_BAND_WEIGHT
    "  restCoordinate = (uTexMatrix * vec4(frame, 0.0, 1.0)).xy;\n"
    "}\n";

// The recombination's band: the weighted blur is in the frame's coordinates (its rest is
// frameCoordinate), the source (inputTextureCoordinate2) in its own, through the matrix when it is
// the camera's.
#define VELMORA_COMBINE_BAND_VERTEX(MATRIX_UNIFORM, SECOND, REST) \
  "attribute vec4 position;\n"                                    \
  "attribute vec4 inputTextureCoordinate;\n"                      \
  "attribute vec4 inputTextureCoordinate2;\n" MATRIX_UNIFORM      \
  "varying highp vec2 textureCoordinate;\n"                       \
  "varying highp vec2 textureCoordinate2;\n"                      \
  "varying highp vec2 frameCoordinate;\n" VELMORA_BAND_VARYINGS   \
  "void main() {\n"                                               \
  "  gl_Position = position;\n"                                   \
  "  textureCoordinate = inputTextureCoordinate.xy;\n"            \
  "  textureCoordinate2 = " SECOND ";\n" VELMORA_BAND_WEIGHT      \
  "  frameCoordinate = frame;\n"                                  \
  "  restCoordinate = " REST                                      \
  ";\n"                                                           \
  "}\n"

const char kCombineBandVertexShader[] =
    VELMORA_COMBINE_BAND_VERTEX("", "inputTextureCoordinate2.xy", "frame");
const char kCombineBandTexMatrixVertexShader[] = VELMORA_COMBINE_BAND_VERTEX(
    "uniform highp mat4 uTexMatrix;\n", "(uTexMatrix * inputTextureCoordinate2).xy",
    "(uTexMatrix * vec4(frame, 0.0, 1.0)).xy");

// The band's fragments: the precision of the coordinates they compute, and the fade.
#define VELMORA_BAND_FRAGMENT_HEAD                                                      \
  "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"                                                 \
  "#define BAND_PRECISION highp\n"                                                      \
  "#else\n"                                                                             \
  "#define BAND_PRECISION mediump\n"                                                    \
  "#endif\n"                                                                            \
  "varying BAND_PRECISION vec2 restCoordinate;\n"                                       \
  "varying BAND_PRECISION float fadeWeight;\n"                                          \
  "BAND_PRECISION vec2 banded(BAND_PRECISION vec2 rest, BAND_PRECISION vec2 moved) {\n" \
  "  return fadeWeight >= 1.0 ? moved : rest + fadeWeight * (moved - rest);\n"          \
  "}\n"

// Horizontal taps at -2, -1, +1, +2 steps of 0.004 scaled by the eye-distance ratio; the lower
// taps stop at 0, the upper ones at UPPER.
#define VELMORA_HBLUR_VERTEX(UPPER)                                                          \
  "precision mediump float;\n"                                                               \
  "attribute vec4 position;\n"                                                               \
  "attribute vec4 inputTextureCoordinate;\n"                                                 \
  "uniform float eyesDistanceRatio;\n"                                                       \
  "varying vec2 textureCoordinate;\n"                                                        \
  "varying vec2 blurCoordinates[4];\n"                                                       \
  "const vec2 kUpper = vec2(" UPPER ", " UPPER                                               \
  ");\n"                                                                                     \
  "void main() {\n"                                                                          \
  "  gl_Position = position;\n"                                                              \
  "  textureCoordinate = inputTextureCoordinate.xy;\n"                                       \
  "  float p = eyesDistanceRatio;\n"                                                         \
  "  blurCoordinates[0] = max(vec2(0.0, 0.0), textureCoordinate + vec2(-0.008 * p, 0.0));\n" \
  "  blurCoordinates[1] = max(vec2(0.0, 0.0), textureCoordinate + vec2(-0.004 * p, 0.0));\n" \
  "  blurCoordinates[2] = min(kUpper, textureCoordinate + vec2(0.004 * p, 0.0));\n"          \
  "  blurCoordinates[3] = min(kUpper, textureCoordinate + vec2(0.008 * p, 0.0));\n"          \
  "}\n"

const char kHBlurVertexShader[] = VELMORA_HBLUR_VERTEX("2.0");

#define VELMORA_VERTICAL_TAPS                                           \
  "  blurCoordinates[0] = textureCoordinate + vec2(0.0, -0.006 * p);\n" \
  "  blurCoordinates[1] = textureCoordinate + vec2(0.0, -0.003 * p);\n" \
  "  blurCoordinates[2] = textureCoordinate + vec2(0.0, 0.003 * p);\n"  \
  "  blurCoordinates[3] = textureCoordinate + vec2(0.0, 0.006 * p);\n"

#define VELMORA_VBLUR_VERTEX_HEAD             \
  "precision mediump float;\n"                \
  "attribute vec4 position;\n"                \
  "attribute vec4 inputTextureCoordinate;\n"  \
  "attribute vec4 inputTextureCoordinate2;\n" \
  "uniform float eyesDistanceRatio;\n"        \
  "varying vec2 textureCoordinate;\n"         \
  "varying vec2 textureCoordinate2;\n"        \
  "varying vec2 blurCoordinates[4];\n"

#define VELMORA_VBLUR_MAIN_HEAD                          \
  "void main() {\n"                                      \
  "  gl_Position = position;\n"                          \
  "  textureCoordinate = inputTextureCoordinate.xy;\n"   \
  "  textureCoordinate2 = inputTextureCoordinate2.xy;\n" \
  "  float p = eyesDistanceRatio;\n"

// The ring of eight neighbours around the source texel that the variance is taken over.
const char kVarianceVertexShader[] = VELMORA_VBLUR_VERTEX_HEAD
    "varying vec2 blurCoordinates2[8];\n" VELMORA_VBLUR_MAIN_HEAD VELMORA_VERTICAL_TAPS
    "  blurCoordinates2[0] = textureCoordinate2 + vec2(-0.008, 0.0) * p;\n"
    "  blurCoordinates2[1] = textureCoordinate2 + vec2(-0.008, 0.006) * p;\n"
    "  blurCoordinates2[2] = textureCoordinate2 + vec2(0.0, 0.006) * p;\n"
    "  blurCoordinates2[3] = textureCoordinate2 + vec2(0.008, 0.006) * p;\n"
    "  blurCoordinates2[4] = textureCoordinate2 + vec2(0.008, 0.0) * p;\n"
    "  blurCoordinates2[5] = textureCoordinate2 + vec2(0.008, -0.006) * p;\n"
    "  blurCoordinates2[6] = textureCoordinate2 + vec2(0.0, -0.006) * p;\n"
    "  blurCoordinates2[7] = textureCoordinate2 + vec2(-0.008, -0.006) * p;\n"
    "}\n";

// ---- Fragment shaders ----

const char kCopyFragmentShader[] = R"(precision mediump float;
uniform sampler2D inputImageTexture;
varying vec2 textureCoordinate;
void main() {
  gl_FragColor = texture2D(inputImageTexture, textureCoordinate);
}
)";

const char kOesCopyFragmentShader[] = R"(#extension GL_OES_EGL_image_external : require
precision mediump float;
uniform samplerExternalOES sTexture;
varying vec2 textureCoordinate;
void main() {
  gl_FragColor = texture2D(sTexture, textureCoordinate);
}
)";

// The mesh drawn over a copy of its source.
#define VELMORA_MESH_COPY_FRAGMENT(HEAD, SAMPLER)                                                        \
  HEAD "precision mediump float;\n"                                                                      \
       "uniform " SAMPLER " inputImageTexture;\n" VELMORA_BORDER_FADE                                    \
       "varying FADE_PRECISION vec2 textureCoordinate;\n"                                                \
       "void main() {\n"                                                                                 \
       "  gl_FragColor =\n"                                                                              \
       "      texture2D(inputImageTexture, faded(restCoordinate, textureCoordinate, borderWeight()));\n" \
       "}\n"

// Skin likelihood: a Gaussian of the red-difference chroma around 0.07 (deviation 0.039),
// squeezed into 0.5..1 so that no pixel loses all its smoothing weight. HEAD and SAMPLER make the
// variant that reads the camera's external texture itself.
#define VELMORA_SKIN_MASK_FRAGMENT(HEAD, SAMPLER)                               \
  HEAD "precision mediump float;\n"                                             \
       "uniform " SAMPLER                                                       \
       " inputImageTexture;\n"                                                  \
       "varying vec2 textureCoordinate;\n"                                      \
       "void main() {\n"                                                        \
       "  vec4 col = texture2D(inputImageTexture, textureCoordinate);\n"        \
       "  float v = 0.615 * col.r - 0.515 * col.g - 0.100 * col.b;\n"           \
       "  float a = exp(-1.0 * (v - 0.07)*(v - 0.07) / 2.0 / 0.039 / 0.039);\n" \
       "  a = a * 0.5 + 0.5;\n"                                                 \
       "  gl_FragColor = vec4(col.r, col.g, col.b, a);\n"                       \
       "}\n"

#define VELMORA_EXTERNAL_IMAGE_HEAD "#extension GL_OES_EGL_image_external : require\n"

const char kSkinMaskFragmentShader[] = VELMORA_SKIN_MASK_FRAGMENT("", "sampler2D");
const char kOesSkinMaskFragmentShader[] =
    VELMORA_SKIN_MASK_FRAGMENT(VELMORA_EXTERNAL_IMAGE_HEAD, "samplerExternalOES");

const char kMeshCopyFragmentShader[] = VELMORA_MESH_COPY_FRAGMENT("", "sampler2D");

// The copy through the mesh in the band.
#define VELMORA_BAND_COPY_FRAGMENT(HEAD, SAMPLER)                                                    \
  HEAD "precision mediump float;\n"                                                                  \
       "uniform " SAMPLER " inputImageTexture;\n" VELMORA_BAND_FRAGMENT_HEAD                         \
       "varying BAND_PRECISION vec2 textureCoordinate;\n"                                            \
       "void main() {\n"                                                                             \
       "  gl_FragColor = texture2D(inputImageTexture, banded(restCoordinate, textureCoordinate));\n" \
       "}\n"

const char kBandCopyFragmentShader[] = VELMORA_BAND_COPY_FRAGMENT("", "sampler2D");
const char kOesBandCopyFragmentShader[] =
    VELMORA_BAND_COPY_FRAGMENT(VELMORA_EXTERNAL_IMAGE_HEAD, "samplerExternalOES");

// Five-tap mean of SAMPLER over the centre and blurCoordinates[0..3], the taps held in 0..UPPER.
#define VELMORA_FIVE_TAP_MEAN(UPPER)                                                  \
  "const vec2 kUpper = vec2(" UPPER ", " UPPER                                        \
  ");\n"                                                                              \
  "vec4 fiveTapMean() {\n"                                                            \
  "  vec4 sum = texture2D(inputImageTexture, textureCoordinate);\n"                   \
  "  sum += texture2D(inputImageTexture, max(vec2(0.0, 0.0), blurCoordinates[0]));\n" \
  "  sum += texture2D(inputImageTexture, max(vec2(0.0, 0.0), blurCoordinates[1]));\n" \
  "  sum += texture2D(inputImageTexture, min(kUpper, blurCoordinates[2]));\n"         \
  "  sum += texture2D(inputImageTexture, min(kUpper, blurCoordinates[3]));\n"         \
  "  return sum / 5.0;\n"                                                             \
  "}\n"

#define VELMORA_BLUR_FRAGMENT(UPPER) \
  "precision mediump float;\n" \
  "uniform sampler2D inputImageTexture;\n" \
  "varying vec2 textureCoordinate;\n" \
  "varying vec2 blurCoordinates[4];\n" \
  VELMORA_FIVE_TAP_MEAN(UPPER) \
  "void main() {\n" \
  "  gl_FragColor = fiveTapMean();\n" \
  "}\n"

// The camera path blurs whole quarter-size textures.
#define VELMORA_CAMERA_TAP_LIMIT "0.995"

const char kBlurFragmentShader[] = VELMORA_BLUR_FRAGMENT(VELMORA_CAMERA_TAP_LIMIT);

// Keep-weight from the local variance of green: flat areas (low variance) take the blur, edges
// keep the source; softenLevel moves the threshold (0.0036 per unit) and the skin alpha of the
// blurred image gives non-skin its share of the source. A flat area at softenLevel 0 has no
// denominator: the weight is 1 there (the source kept, as llvmpipe's 0/0 gave) rather than 0/0,
// which other GPUs may turn into NaN.
#define VELMORA_VARIANCE_FRAGMENT(UPPER) \
  "precision mediump float;\n" \
  "uniform sampler2D inputImageTexture;\n" \
  "uniform sampler2D inputImageTexture2;\n" \
  "uniform float softenLevel;\n" \
  "varying vec2 textureCoordinate;\n" \
  "varying vec2 textureCoordinate2;\n" \
  "varying vec2 blurCoordinates[4];\n" \
  "varying vec2 blurCoordinates2[8];\n" \
  VELMORA_FIVE_TAP_MEAN(UPPER) \
  "void main() {\n" \
  "  vec4 r = fiveTapMean();\n" \
  "  float d = texture2D(inputImageTexture2, textureCoordinate2).g - r.g;\n" \
  "  float variance = d * d;\n" \
  "  for (int k = 0; k < 8; k++) {\n" \
  "    d = texture2D(inputImageTexture2, blurCoordinates2[k]).g - r.g;\n" \
  "    variance += d * d;\n" \
  "  }\n" \
  "  variance = variance / 9.0;\n" \
  "  float weightBase = variance + 0.0036 * softenLevel;\n" \
  "  float alpha = weightBase == 0.0 ? 1.0 : variance / weightBase;\n" \
  "  float beta = r.a;\n" \
  "  float a = max(0.0, min(1.0, 1.0 - beta + alpha * beta));\n" \
  "  gl_FragColor = vec4(r.rgb - a * r.rgb, a);\n" \
  "}\n"

const char kVarianceFragmentShader[] = VELMORA_VARIANCE_FRAGMENT(VELMORA_CAMERA_TAP_LIMIT);

// 512x512 table of 8x8 tiles of 64x64 texels: blue picks (and blends) two tiles, red and green
// the texel, inset by half a texel so linear filtering never reaches the next tile.
#define VELMORA_LOOKUP_FUNCTION                                                      \
  "lowp vec4 lookupColor(sampler2D table, vec3 x) {\n"                               \
  "  float blueColor = x.b * 63.0;\n"                                                \
  "  vec2 quad1;\n"                                                                  \
  "  quad1.y = floor(floor(blueColor) / 8.0);\n"                                     \
  "  quad1.x = floor(blueColor) - (quad1.y * 8.0);\n"                                \
  "  vec2 quad2;\n"                                                                  \
  "  quad2.y = floor(ceil(blueColor) / 8.0);\n"                                      \
  "  quad2.x = ceil(blueColor) - (quad2.y * 8.0);\n"                                 \
  "  vec2 texPos1;\n"                                                                \
  "  texPos1.x = (quad1.x * 0.125) + 0.5 / 512.0 + ((0.125 - 1.0 / 512.0) * x.r);\n" \
  "  texPos1.y = (quad1.y * 0.125) + 0.5 / 512.0 + ((0.125 - 1.0 / 512.0) * x.g);\n" \
  "  vec2 texPos2;\n"                                                                \
  "  texPos2.x = (quad2.x * 0.125) + 0.5 / 512.0 + ((0.125 - 1.0 / 512.0) * x.r);\n" \
  "  texPos2.y = (quad2.y * 0.125) + 0.5 / 512.0 + ((0.125 - 1.0 / 512.0) * x.g);\n" \
  "  lowp vec4 newColor1 = texture2D(table, texPos1);\n"                             \
  "  lowp vec4 newColor2 = texture2D(table, texPos2);\n"                             \
  "  lowp vec4 newColor = mix(newColor1, newColor2, fract(blueColor));\n"            \
  "  return newColor;\n"                                                             \
  "}\n"

// The recombination of the weighted blur m with the source s, then the whitening. The recombined
// colour can round past 1.0; held inside the table, or the lookup would read a neighbouring tile
// and bright skin would jump to another colour.
#define VELMORA_RECOMBINE_AND_WHITEN                                 \
  "  vec4 x = vec4(clamp(s.rgb * m.a + m.rgb, 0.0, 1.0), 1.0);\n"    \
  "  lowp vec4 newColor = lookupColor(inputImageTexture3, x.rgb);\n" \
  "  gl_FragColor = mix(x, vec4(newColor.rgb, x.a), whitenLevel);\n" \
  "  gl_FragColor.a = 1.0;\n"

#define VELMORA_RECOMBINE_UNIFORMS(SOURCE_SAMPLER) \
  "uniform sampler2D inputImageTexture;\n"         \
  "uniform " SOURCE_SAMPLER                        \
  " inputImageTexture2;\n"                         \
  "uniform sampler2D inputImageTexture3;\n"        \
  "uniform float whitenLevel;\n"

#define VELMORA_COMBINE_LOOKUP_FRAGMENT(HEAD, SOURCE_SAMPLER) \
  HEAD                                                                     \
  "precision mediump float;\n" VELMORA_RECOMBINE_UNIFORMS(SOURCE_SAMPLER) \
  "varying vec2 textureCoordinate;\n"                                      \
  "varying vec2 textureCoordinate2;\n" VELMORA_LOOKUP_FUNCTION             \
  "void main() {\n"                                                        \
  "  vec4 m = texture2D(inputImageTexture, textureCoordinate);\n"          \
  "  vec4 s = texture2D(inputImageTexture2, textureCoordinate2);\n"        \
  VELMORA_RECOMBINE_AND_WHITEN                                             \
  "}\n"

const char kCombineLookupFragmentShader[] = VELMORA_COMBINE_LOOKUP_FRAGMENT("", "sampler2D");
const char kOesCombineLookupFragmentShader[] =
    VELMORA_COMBINE_LOOKUP_FRAGMENT(VELMORA_EXTERNAL_IMAGE_HEAD, "samplerExternalOES");

// The recombination and whitening in the band: both inputs read where the faded mesh points, the
// weighted blur from its own rest in the frame, the source from its rest in the source.
#define VELMORA_COMBINE_BAND_FRAGMENT(HEAD, SOURCE_SAMPLER)                                               \
  HEAD "precision mediump float;\n" VELMORA_RECOMBINE_UNIFORMS(SOURCE_SAMPLER) VELMORA_BAND_FRAGMENT_HEAD \
      "varying BAND_PRECISION vec2 textureCoordinate;\n"                                                  \
      "varying BAND_PRECISION vec2 textureCoordinate2;\n"                                                 \
      "varying BAND_PRECISION vec2 frameCoordinate;\n" VELMORA_LOOKUP_FUNCTION                            \
      "void main() {\n"                                                                                   \
      "  vec4 m = texture2D(inputImageTexture, banded(frameCoordinate, textureCoordinate));\n"            \
      "  vec4 s = texture2D(inputImageTexture2, banded(restCoordinate, "                                  \
      "textureCoordinate2));\n" VELMORA_RECOMBINE_AND_WHITEN "}\n"

const char kCombineBandFragmentShader[] = VELMORA_COMBINE_BAND_FRAGMENT("", "sampler2D");
const char kOesCombineBandFragmentShader[] =
    VELMORA_COMBINE_BAND_FRAGMENT(VELMORA_EXTERNAL_IMAGE_HEAD, "samplerExternalOES");

const char kHalfLookupFragmentShader[] =
    "precision mediump float;\n"
    "uniform sampler2D inputImageTexture;\n"
    "uniform sampler2D inputImageTexture2;\n"
    "uniform float whitenLevel;\n"
    "varying vec2 textureCoordinate;\n" VELMORA_LOOKUP_FUNCTION
    "void main() {\n"
    "  vec4 x = texture2D(inputImageTexture, textureCoordinate);\n"
    "  lowp vec4 newColor = lookupColor(inputImageTexture2, x.rgb);\n"
    "  gl_FragColor = mix(x, vec4(newColor.rgb, x.a), whitenLevel * 0.5);\n"
    "  gl_FragColor.a = 1.0;\n"
    "}\n";

// Magnifies around center: the vertical distance is measured in aspect-corrected units so the
// bulge is round on screen, and the magnification fades to none at radius. Inside the radius a
// pixel reads its colour at center + (tc - center) * percent.
#define VELMORA_BULGE_FUNCTION                                                                \
  "bool bulgePull(highp vec2 tc, highp vec2 center, highp float radius, highp float scale,\n" \
  "               highp float aspectRatio, out highp float percent) {\n"                      \
  "  highp vec2 t = vec2(tc.x, tc.y * aspectRatio + center.y - center.y * aspectRatio);\n"    \
  "  highp float dist = distance(center, t);\n"                                               \
  "  percent = 1.0 - ((radius - dist) / radius) * scale;\n"                                   \
  "  return dist < radius;\n"                                                                 \
  "}\n"

// The last pass of a region frame with a face: drawn through the face mesh, it magnifies both eyes
// and recombines and whitens where the magnified pixel lands, in one pass. The second bulge pass
// read the frame the first one wrote, so its remap comes first. Each remap moves a point towards
// an eye centre by a factor; the same factor moves the point's place in the source (the source's
// coordinates are an affine image of the frame's), so the source is read without a matrix here.
// eyeCenters: both centres in the frame (xy, zw); sourceEyeCenters: the same in the source;
// eyeBulges: radius1, radius2, scale, aspectRatio. Outside both bulges both inputs are read at
// their interpolated coordinates themselves, as the recombination through the mesh reads them, so
// that the two programs agree there to the bit (the pipeline draws this one only around the eyes)
// and the source is sampled alike whether it is a copy or the camera's texture through a mirroring
// matrix.
#define VELMORA_REGION_MESH_FRAGMENT(HEAD, SOURCE_SAMPLER, COORDINATES, M_AT, M_MOVED, S_AT, S_MOVED) \
  HEAD                                                                                               \
  "precision mediump float;\n" VELMORA_RECOMBINE_UNIFORMS(SOURCE_SAMPLER)                            \
  "uniform highp vec4 eyeCenters;\n"                                                                 \
  "uniform highp vec4 sourceEyeCenters;\n"                                                           \
  "uniform highp vec4 eyeBulges;\n" COORDINATES VELMORA_LOOKUP_FUNCTION VELMORA_BULGE_FUNCTION       \
  "void main() {\n"                                                                                  \
  "  highp vec2 p = textureCoordinate;\n"                                                            \
  "  highp vec2 q = textureCoordinate2;\n"                                                           \
  "  highp float percent;\n"                                                                         \
  "  float moved = 0.0;\n"                                                                           \
  "  if (bulgePull(p, eyeCenters.zw, eyeBulges.y, eyeBulges.z, eyeBulges.w, percent)) {\n"           \
  "    p = eyeCenters.zw + (p - eyeCenters.zw) * percent;\n"                                         \
  "    q = sourceEyeCenters.zw + (q - sourceEyeCenters.zw) * percent;\n"                             \
  "    moved = 1.0;\n"                                                                               \
  "  }\n"                                                                                            \
  "  if (bulgePull(p, eyeCenters.xy, eyeBulges.x, eyeBulges.z, eyeBulges.w, percent)) {\n"           \
  "    p = eyeCenters.xy + (p - eyeCenters.xy) * percent;\n"                                         \
  "    q = sourceEyeCenters.xy + (q - sourceEyeCenters.xy) * percent;\n"                             \
  "    moved = 1.0;\n"                                                                               \
  "  }\n"                                                                                            \
  "  vec4 m = mix(texture2D(inputImageTexture, " M_AT "), texture2D(inputImageTexture, " M_MOVED "),\n" \
  "               moved);\n"                                                                         \
  "  vec4 s = mix(texture2D(inputImageTexture2, " S_AT "), texture2D(inputImageTexture2, " S_MOVED "),\n" \
  "               moved);\n" VELMORA_RECOMBINE_AND_WHITEN                                            \
  "}\n"

#define VELMORA_REGION_COORDINATES    \
  "varying vec2 textureCoordinate;\n" \
  "varying vec2 textureCoordinate2;\n"
const char kRegionMeshFragmentShader[] = VELMORA_REGION_MESH_FRAGMENT(
    "", "sampler2D", VELMORA_REGION_COORDINATES, "textureCoordinate", "p", "textureCoordinate2", "q");
const char kOesRegionMeshFragmentShader[] = VELMORA_REGION_MESH_FRAGMENT(
    VELMORA_EXTERNAL_IMAGE_HEAD, "samplerExternalOES", VELMORA_REGION_COORDINATES, "textureCoordinate", "p",
    "textureCoordinate2", "q");

// In the band, the whole move, the bulges' with the mesh's, fades out towards the border.
#define VELMORA_REGION_BAND_COORDINATES               \
  VELMORA_BAND_FRAGMENT_HEAD                          \
  "varying BAND_PRECISION vec2 textureCoordinate;\n"  \
  "varying BAND_PRECISION vec2 textureCoordinate2;\n" \
  "varying BAND_PRECISION vec2 frameCoordinate;\n"
#define VELMORA_FRAME_FADED(C) "banded(frameCoordinate, " C ")"
#define VELMORA_SOURCE_FADED(C) "banded(restCoordinate, " C ")"
const char kRegionBandFragmentShader[] = VELMORA_REGION_MESH_FRAGMENT(
    "", "sampler2D", VELMORA_REGION_BAND_COORDINATES, VELMORA_FRAME_FADED("textureCoordinate"),
    VELMORA_FRAME_FADED("p"), VELMORA_SOURCE_FADED("textureCoordinate2"), VELMORA_SOURCE_FADED("q"));
const char kOesRegionBandFragmentShader[] = VELMORA_REGION_MESH_FRAGMENT(
    VELMORA_EXTERNAL_IMAGE_HEAD, "samplerExternalOES", VELMORA_REGION_BAND_COORDINATES,
    VELMORA_FRAME_FADED("textureCoordinate"), VELMORA_FRAME_FADED("p"),
    VELMORA_SOURCE_FADED("textureCoordinate2"), VELMORA_SOURCE_FADED("q"));

// ---- Programs ----

const ShaderProgramSource copyProgram = {kPlainVertexShader, kCopyFragmentShader};
const ShaderProgramSource oesCopyProgram = {kTexMatrixVertexShader, kOesCopyFragmentShader};
const ShaderProgramSource skinMaskProgram = {kPlainVertexShader, kSkinMaskFragmentShader};
const ShaderProgramSource blurProgram = {kHBlurVertexShader, kBlurFragmentShader};
const ShaderProgramSource varianceProgram = {kVarianceVertexShader, kVarianceFragmentShader};
const ShaderProgramSource combineLookupProgram = {kCombineVertexShader, kCombineLookupFragmentShader};
const ShaderProgramSource halfLookupProgram = {kPlainVertexShader, kHalfLookupFragmentShader};
const ShaderProgramSource oesSkinMaskProgram = {kTexMatrixVertexShader, kOesSkinMaskFragmentShader};
const ShaderProgramSource oesCombineLookupProgram = {kCombineTexMatrixVertexShader,
                                                     kOesCombineLookupFragmentShader};
const ShaderProgramSource regionMeshProgram = {kCombineVertexShader, kRegionMeshFragmentShader};
const ShaderProgramSource oesRegionMeshProgram = {kCombineTexMatrixVertexShader,
                                                  kOesRegionMeshFragmentShader};
const ShaderProgramSource bandCopyProgram = {kBandVertexShader, kBandCopyFragmentShader};
const ShaderProgramSource oesBandCopyProgram = {kBandTexMatrixVertexShader, kOesBandCopyFragmentShader};
const ShaderProgramSource combineBandProgram = {kCombineBandVertexShader, kCombineBandFragmentShader};
const ShaderProgramSource oesCombineBandProgram = {kCombineBandTexMatrixVertexShader,
                                                   kOesCombineBandFragmentShader};
const ShaderProgramSource regionBandProgram = {kCombineBandVertexShader, kRegionBandFragmentShader};
const ShaderProgramSource oesRegionBandProgram = {kCombineBandTexMatrixVertexShader,
                                                  kOesRegionBandFragmentShader};

const float kFullQuadPositions[8] = {-1.0f, -1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, 1.0f};
const float kFullQuadTexCoords[8] = {0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 1.0f, 1.0f, 1.0f};

}  // namespace velmora::beauty
