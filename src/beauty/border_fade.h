#pragma once

// The border fade of every pass drawn through a mesh, in GLSL and in the values of its uniform.

#include <algorithm>

// A fragment reads at rest + w * (mesh - rest): rest is where the fragment's own pixel lies in the
// source, w goes from 0 on the outermost pixels' centres to 1 a band inside, and from there on the
// fragment reads exactly where the mesh says. Needs the varyings outputCoordinate (where the
// fragment lies in the frame, 0..1) and restCoordinate; "borderFade" holds the frame's width and
// height in bands and half a pixel in bands.
#define VELMORA_BORDER_FADE                                                          \
  "#ifdef GL_FRAGMENT_PRECISION_HIGH\n"                                              \
  "#define FADE_PRECISION highp\n"                                                   \
  "#else\n"                                                                          \
  "#define FADE_PRECISION mediump\n"                                                 \
  "#endif\n"                                                                         \
  "uniform FADE_PRECISION vec3 borderFade;\n"                                        \
  "varying FADE_PRECISION vec2 outputCoordinate;\n"                                  \
  "varying FADE_PRECISION vec2 restCoordinate;\n"                                    \
  "FADE_PRECISION float borderWeight() {\n"                                          \
  "  FADE_PRECISION vec2 d = min(outputCoordinate, 1.0 - outputCoordinate);\n"       \
  "  d = d * borderFade.xy;\n"                                                       \
  "  return clamp(min(d.x, d.y) - borderFade.z, 0.0, 1.0);\n"                        \
  "}\n"                                                                              \
  "FADE_PRECISION vec2 faded(FADE_PRECISION vec2 rest, FADE_PRECISION vec2 moved,\n" \
  "                          FADE_PRECISION float w) {\n"                            \
  "  return w >= 1.0 ? moved : rest + w * (moved - rest);\n"                         \
  "}\n"

namespace velmora::beauty {

// The share of a frame's shorter side over which a mesh's displacement fades out at the border.
inline constexpr double kBorderFadeFraction = 1.0 / 16.0;

// The band in pixels of a width x height frame: kBorderFadeFraction of the shorter side, at least 1.
inline double borderFadeBand(int width, int height) {
  return std::max(1.0, kBorderFadeFraction * std::min(width, height));
}

// The value of "borderFade" for a width x height frame.
struct BorderFadeUniform {
  float widthInBands, heightInBands, halfPixelInBands;
};

inline BorderFadeUniform borderFadeUniform(int width, int height) {
  const double band = borderFadeBand(width, height);
  return {static_cast<float>(width / band), static_cast<float>(height / band),
          static_cast<float>(0.5 / band)};
}

}  // namespace velmora::beauty
