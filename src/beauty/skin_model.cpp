#include "beauty/skin_model.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "beauty/shaders.h"
#include "text/c_locale.h"

namespace velmora::beauty {

namespace {

// Channels are held at one 8-bit level or more: the logarithms stay finite for black.
constexpr float kChannelFloor = 1.0f / 255.0f;
constexpr float kLumaRed = 0.299f;
constexpr float kLumaGreen = 0.587f;
constexpr float kLumaBlue = 0.114f;

// The reference tones: the ten Monk swatches from lightest to darkest, then ruddy, flushed and
// tanned skin.
constexpr int kMonkToneCount = 10;
constexpr unsigned char kMonkTones[kMonkToneCount][3] = {
    {0xf6, 0xed, 0xe4}, {0xf3, 0xe7, 0xdb}, {0xf7, 0xea, 0xd0}, {0xea, 0xda, 0xba}, {0xd7, 0xbd, 0x96},
    {0xa0, 0x7e, 0x56}, {0x82, 0x5c, 0x43}, {0x60, 0x41, 0x34}, {0x3a, 0x31, 0x2a}, {0x29, 0x24, 0x20}};
constexpr int kWarmToneCount = 3;
constexpr unsigned char kWarmTones[kWarmToneCount][3] = {
    {0xd9, 0x9a, 0x84}, {0xe0, 0xa0, 0x8c}, {0xc6, 0x86, 0x42}};
static_assert(kMonkToneCount - 1 + kWarmToneCount == kGenericSegmentCount, "segments of the generic locus");

// Spread of the generic locus: chromaticity tight enough to leave hair and clothes of other hues
// out, luma loose enough for shading. The face model is wider in chromaticity: one face's skin
// ranges further (cheeks, shadows, pores) than the reduced chart swatches do.
constexpr SkinPoint kGenericSigma = {0.06f, 0.06f, 0.4f};
constexpr SkinPoint kFaceSigma = {0.06f, 0.06f, 0.6f};
// Each scaled axis is held within this many deviations, so that the squared distance stays in
// range at medium precision; beyond it the likelihood is 0 anyway.
constexpr float kMaxScaledDistance = 8.0f;

struct Segment {
  SkinPoint start;  // scaled by the inverse deviations
  SkinPoint delta;
  float inverseLength2;  // 0 for a single point
};

SkinPoint scaled(const SkinPoint& p, const SkinPoint& sigma) {
  return {p.u / sigma.u, p.w / sigma.w, p.l / sigma.l};
}

std::array<Segment, kGenericSegmentCount> genericSegments() {
  std::array<Segment, kGenericSegmentCount> segments{};
  for (int i = 0; i + 1 < kMonkToneCount; ++i) {
    const SkinPoint a = scaled(skinPointOfBytes(kMonkTones[i]), kGenericSigma);
    const SkinPoint b = scaled(skinPointOfBytes(kMonkTones[i + 1]), kGenericSigma);
    const SkinPoint d = {b.u - a.u, b.w - a.w, b.l - a.l};
    const float length2 = d.u * d.u + d.w * d.w + d.l * d.l;
    segments[i] = {a, d, length2 > 0.0f ? 1.0f / length2 : 0.0f};
  }
  for (int i = 0; i < kWarmToneCount; ++i) {
    segments[kMonkToneCount - 1 + i] = {scaled(skinPointOfBytes(kWarmTones[i]), kGenericSigma), {}, 0.0f};
  }
  return segments;
}

float held(float v) { return std::clamp(v, -kMaxScaledDistance, kMaxScaledDistance); }

float distance2(float du, float dw, float dl) {
  du = held(du);
  dw = held(dw);
  dl = held(dl);
  return du * du + dw * dw + dl * dl;
}

float genericDistance2(const SkinPoint& p) {
  const SkinPoint s = scaled(p, kGenericSigma);
  float best = distance2(kMaxScaledDistance, kMaxScaledDistance, kMaxScaledDistance);
  static const std::array<Segment, kGenericSegmentCount> segments = genericSegments();
  for (const Segment& segment : segments) {
    const SkinPoint q = {s.u - segment.start.u, s.w - segment.start.w, s.l - segment.start.l};
    const float along = q.u * segment.delta.u + q.w * segment.delta.w + q.l * segment.delta.l;
    const float t = std::clamp(along * segment.inverseLength2, 0.0f, 1.0f);
    best = std::min(
        best, distance2(q.u - t * segment.delta.u, q.w - t * segment.delta.w, q.l - t * segment.delta.l));
  }
  return best;
}

// ln(a / b) near a = b: 2 (a - b) / (a + b), within 1 % of it up to a ratio of 1.6 and never past
// 2. The face model's colour distance is measured so, in three divisions instead of three
// logarithms: its likelihood is gone well before the ratios leave that range (8 deviations of
// chromaticity are a ratio of 1.6), and a luma far from the face's stays far.
float logRatio(float a, float b) { return 2.0f * (a - b) / (a + b); }

// The face's colour as the ratios the skin pass compares with: r / g, b / g and luma.
SkinPoint faceRatios(const SkinPoint& face) { return {std::exp(face.u), std::exp(face.w), std::exp(face.l)}; }

float faceDistance2(float r, float g, float b, const SkinPoint& face) {
  r = std::max(r, kChannelFloor);
  g = std::max(g, kChannelFloor);
  b = std::max(b, kChannelFloor);
  const SkinPoint ratios = faceRatios(face);
  const float luma = kLumaRed * r + kLumaGreen * g + kLumaBlue * b;
  return distance2(logRatio(r, g * ratios.u) / kFaceSigma.u, logRatio(b, g * ratios.w) / kFaceSigma.w,
                   logRatio(luma, ratios.l) / kFaceSigma.l);
}

std::string vec3Literal(float x, float y, float z) {
  char text[96];
  std::snprintf(text, sizeof text, "vec3(%.6f, %.6f, %.6f)", static_cast<double>(x), static_cast<double>(y),
                static_cast<double>(z));
  return text;
}

std::string floatLiteral(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", static_cast<double>(v));
  return text;
}

}  // namespace

SkinPoint skinPointOf(float r, float g, float b) {
  r = std::max(r, kChannelFloor);
  g = std::max(g, kChannelFloor);
  b = std::max(b, kChannelFloor);
  const float lg = std::log(g);
  return {std::log(r) - lg, std::log(b) - lg, std::log(kLumaRed * r + kLumaGreen * g + kLumaBlue * b)};
}

SkinPoint skinPointOfBytes(const unsigned char* rgb) {
  return skinPointOf(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f);
}

float skinLikelihood(const SkinLikelihood& model, float r, float g, float b) {
  const float d2 =
      model.followsFace ? faceDistance2(r, g, b, model.face) : genericDistance2(skinPointOf(r, g, b));
  return std::exp(-0.5f * d2);
}

std::string adaptiveSkinMaskFragmentShader(SkinPassKind kind, bool externalInput) {
  const text::CLocaleScope cLocale;  // GLSL literals take a '.' whatever the process's locale
  std::string distance;
  if (kind == SkinPassKind::kGeneric) {
    distance =
        "float skinDistance2(vec3 p) {\n  vec3 s = p * kGenericInvSigma;\n"
        "  float best = 3.0 * kMaxScaled * kMaxScaled;\n";
    for (const Segment& segment : genericSegments()) {
      distance += "  best = min(best, segmentDistance2(s, " +
                  vec3Literal(segment.start.u, segment.start.w, segment.start.l) + ", " +
                  vec3Literal(segment.delta.u, segment.delta.w, segment.delta.l) + ", " +
                  floatLiteral(segment.inverseLength2) + "));\n";
    }
    distance += "  return best;\n}\n";
  } else {
    // r / g, b / g and luma against the face's ("skinFaceRatios"), as the reference does.
    distance =
        "uniform vec3 skinFaceRatios;\n"
        "float skinDistance2(vec3 c) {\n"
        "  c = max(c, vec3(kFloor));\n"
        "  vec3 here = vec3(c.r, c.b, dot(c, kLuma));\n"
        "  vec3 face = vec3(c.g * skinFaceRatios.xy, skinFaceRatios.z);\n"
        "  return heldDistance2(2.0 * (here - face) / (here + face) * kFaceInvSigma);\n"
        "}\n";
  }
  const char* point = kind == SkinPassKind::kGeneric ? "skinPoint(col.rgb)" : "col.rgb";
  const char* written = kind == SkinPassKind::kFaceWhole ? "a" : "a * 0.5 + 0.5";

  return std::string(externalInput ? "#extension GL_OES_EGL_image_external : require\n" : "") +
         "precision mediump float;\n"
         "uniform " +
         (externalInput ? "samplerExternalOES" : "sampler2D") +
         " inputImageTexture;\n"
         "varying vec2 textureCoordinate;\n"
         "const vec3 kLuma = " +
         vec3Literal(kLumaRed, kLumaGreen, kLumaBlue) +
         ";\nconst float kFloor = " + floatLiteral(kChannelFloor) +
         ";\nconst float kMaxScaled = " + floatLiteral(kMaxScaledDistance) +
         ";\nconst vec3 kGenericInvSigma = " +
         vec3Literal(1.0f / kGenericSigma.u, 1.0f / kGenericSigma.w, 1.0f / kGenericSigma.l) +
         ";\nconst vec3 kFaceInvSigma = " +
         vec3Literal(1.0f / kFaceSigma.u, 1.0f / kFaceSigma.w, 1.0f / kFaceSigma.l) +
         ";\n"
         // Floors first: no logarithm of 0, and luma is at least the floor, so no division.
         "vec3 skinPoint(vec3 c) {\n"
         "  c = max(c, vec3(kFloor));\n"
         "  float lg = log(c.g);\n"
         "  return vec3(log(c.r) - lg, log(c.b) - lg, log(dot(c, kLuma)));\n"
         "}\n"
         "float heldDistance2(vec3 q) {\n"
         "  q = clamp(q, -kMaxScaled, kMaxScaled);\n"
         "  return dot(q, q);\n"
         "}\n"
         // Segments are given scaled, with the inverse squared length precomputed (0 for a point).
         "float segmentDistance2(vec3 s, vec3 a, vec3 d, float inverseLength2) {\n"
         "  vec3 q = s - a;\n"
         "  float t = clamp(dot(q, d) * inverseLength2, 0.0, 1.0);\n"
         "  return heldDistance2(q - t * d);\n"
         "}\n" +
         distance +
         "void main() {\n"
         "  vec4 col = texture2D(inputImageTexture, textureCoordinate);\n"
         "  float a = exp(-0.5 * skinDistance2(" +
         point +
         "));\n"
         "  gl_FragColor = vec4(col.rgb, " +
         written +
         ");\n"
         "}\n";
}

namespace {

SkinPassKind kindOf(const SkinLikelihood& model) {
  if (!model.followsFace) return SkinPassKind::kGeneric;
  return model.whole ? SkinPassKind::kFaceWhole : SkinPassKind::kFaceSqueezed;
}

}  // namespace

AdaptiveSkinMask::AdaptiveSkinMask(const Logger& log) : log_(log) {
  for (int external = 0; external < 2; ++external) {
    for (int kind = 0; kind < kSkinPassKinds; ++kind) {
      Pass& pass = passes_[external][kind];
      pass.fragmentSource = adaptiveSkinMaskFragmentShader(static_cast<SkinPassKind>(kind), external == 1);
      pass.program = std::make_unique<gl::Program>(
          external == 1 ? kTexMatrixVertexShader : kPlainVertexShader, pass.fragmentSource.c_str());
    }
  }
}

AdaptiveSkinMask::~AdaptiveSkinMask() = default;

void AdaptiveSkinMask::onInit() {
  for (Pass& pass : passes_[0]) {
    if (pass.program->built()) continue;
    pass.program->build(log_);
    pass.faceLocation = pass.program->uniformLocation("skinFaceRatios");
    pass.sentValid = false;
  }
}

void AdaptiveSkinMask::onDestroy() {
  for (auto& passes : passes_) {
    for (Pass& pass : passes) {
      if (pass.program->built()) pass.program->destroy();
      pass.sentValid = false;
    }
  }
}

bool AdaptiveSkinMask::ready() const {
  for (const Pass& pass : passes_[0]) {
    if (!pass.program->built() || pass.program->id() == 0) return false;
  }
  return true;
}

bool AdaptiveSkinMask::initialized() const { return passes_[0][0].program->built(); }

void AdaptiveSkinMask::setLikelihood(const SkinLikelihood& model) { wanted_ = model; }

AdaptiveSkinMask::Pass& AdaptiveSkinMask::prepare(bool external) {
  // All kinds of one input at once: a face found later makes no GL object in its frame.
  for (Pass& each : passes_[external ? 1 : 0]) {
    if (each.program->built()) continue;
    each.program->build(log_);
    each.faceLocation = each.program->uniformLocation("skinFaceRatios");
    each.sentValid = false;
  }
  Pass& pass = passes_[external ? 1 : 0][static_cast<int>(kindOf(wanted_))];
  pass.program->use();
  if (wanted_.followsFace && (!pass.sentValid || !(pass.sent == wanted_.face))) {
    const SkinPoint ratios = faceRatios(wanted_.face);
    glUniform3f(pass.faceLocation, ratios.u, ratios.w, ratios.l);
    pass.sent = wanted_.face;
    pass.sentValid = true;
  }
  return pass;
}

void AdaptiveSkinMask::onDraw(GLuint texture, const float* positions, const float* texCoords) {
  prepare(false).program->drawQuad(static_cast<int>(texture), positions, texCoords);
}

void AdaptiveSkinMask::onDrawExternal(GLuint texture, const float* positions, const float* texCoords,
                                      const float* texMatrix) {
  prepare(true).program->drawExternalQuad(static_cast<int>(texture), positions, texCoords, texMatrix);
}

}  // namespace velmora::beauty
