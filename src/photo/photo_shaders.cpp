#include "photo/photo_shaders.h"

namespace velmora::photo {

// The upper clamp of the quarter taps is 0.245, as in the unbounded programs, or the corner bound,
// whichever is lower; only small pictures, whose corner ends below 0.245, see the second.

// Declarations and the five-tap mean shared by the three programs; follows their precision
// statement and samplers.
#define CORNER_TAP_MEAN                                                                   \
  "uniform vec2 cornerMax;\n"                                                             \
  "varying vec2 textureCoordinate;\n"                                                     \
  "varying vec2 blurCoordinates[4];\n"                                                    \
  "vec4 cornerTapMean(sampler2D image) {\n"                                               \
  "  vec2 upper = min(vec2(0.245, 0.245), cornerMax);\n"                                  \
  "  vec4 sum = texture2D(image, min(cornerMax, textureCoordinate));\n"                   \
  "  sum += texture2D(image, min(cornerMax, max(vec2(0.0, 0.0), blurCoordinates[0])));\n" \
  "  sum += texture2D(image, min(cornerMax, max(vec2(0.0, 0.0), blurCoordinates[1])));\n" \
  "  sum += texture2D(image, min(upper, blurCoordinates[2]));\n"                          \
  "  sum += texture2D(image, min(upper, blurCoordinates[3]));\n"                          \
  "  return sum / 5.0;\n"                                                                 \
  "}\n"

const char kQuarterBlurCornerFragmentShader[] = R"(precision mediump float;
uniform sampler2D inputImageTexture;
)" CORNER_TAP_MEAN R"(void main() {
  gl_FragColor = cornerTapMean(inputImageTexture);
}
)";

const char kQuarterVarianceCornerFragmentShader[] = R"(precision mediump float;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
uniform float softenLevel;
varying vec2 textureCoordinate2;
varying vec2 blurCoordinates2[8];
)" CORNER_TAP_MEAN R"(float ringTerm(vec2 coord, float mean) {
  float d = texture2D(inputImageTexture2, min(cornerMax, coord)).g - mean;
  return d * d;
}
void main() {
  vec4 r = cornerTapMean(inputImageTexture);
  float variance = ringTerm(textureCoordinate2, r.g);
  variance += ringTerm(blurCoordinates2[0], r.g);
  variance += ringTerm(blurCoordinates2[1], r.g);
  variance += ringTerm(blurCoordinates2[2], r.g);
  variance += ringTerm(blurCoordinates2[3], r.g);
  variance += ringTerm(blurCoordinates2[4], r.g);
  variance += ringTerm(blurCoordinates2[5], r.g);
  variance += ringTerm(blurCoordinates2[6], r.g);
  variance += ringTerm(blurCoordinates2[7], r.g);
  variance = variance / 9.0;
  // No denominator (flat at softenLevel 0): the source is kept, never 0/0.
  float weightBase = variance + 0.0036 * softenLevel;
  float alpha = weightBase == 0.0 ? 1.0 : variance / weightBase;
  float beta = r.a;
  float a = max(0.0, min(1.0, 1.0 - beta + alpha * beta));
  gl_FragColor = vec4(r.rgb - a * r.rgb, a);
}
)";

const char kQuarterMaskCombineCornerFragmentShader[] = R"(precision mediump float;
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
varying vec2 textureCoordinate2;
)" CORNER_TAP_MEAN R"(void main() {
  vec4 m = cornerTapMean(inputImageTexture);
  vec4 s = texture2D(inputImageTexture2, textureCoordinate2);
  gl_FragColor = vec4(s.rgb * m.a + m.rgb, 1.0);
}
)";

}  // namespace velmora::photo
