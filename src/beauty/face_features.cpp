#include "beauty/face_features.h"

#include <algorithm>
#include <cmath>

#include "gl/gl_helpers.h"

namespace velmora::beauty {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kMinEyeDistance = 4.0f;

// Rings of the 95-point layout: a first point and a count, corners at 0 and count / 2, the upper
// edge between them, the lower edge back (docs/landmarks95.md).
struct Ring {
  int first;
  int count;
  // How far the held-back shape reaches beyond the ring, and the feather beyond that, in eye
  // distances: the eyes take their lashes and lid line along, the brows their stray hairs, the
  // lips their edge.
  float grow;
  float feather;
};
constexpr Ring kFeatureRings[] = {
    {39, 12, 0.10f, 0.12f},  // image-left eye
    {51, 12, 0.10f, 0.12f},  // image-right eye
    {19, 10, 0.05f, 0.10f},  // image-left brow
    {29, 10, 0.05f, 0.10f},  // image-right brow
    {75, 12, 0.04f, 0.08f},  // outer lips: the lips, the mouth and the teeth inside
};
// Nostrils: a disc between the wing's base and the nostril point of each side.
constexpr int kNostrilPairs[2][2] = {{67, 68}, {69, 70}};
constexpr float kNostrilRadius = 0.6f;  // of the distance between those two points
constexpr float kMinNostrilRadius = 0.06f;
constexpr float kNostrilFeather = 0.06f;
constexpr int kNostrilSides = 12;

constexpr int kLeftEyeOuter = 39, kLeftEyeInner = 45, kRightEyeInner = 51, kRightEyeOuter = 57;
constexpr int kUpperLipTop = 78, kLowerLipBottom = 84;

constexpr int kZoneSides = 32;

struct Vec {
  float x, y;
};

Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y}; }
Vec operator-(Vec a, Vec b) { return {a.x - b.x, a.y - b.y}; }
Vec operator*(Vec a, float s) { return {a.x * s, a.y * s}; }
Vec mid(Vec a, Vec b) { return (a + b) * 0.5f; }
float length(Vec a) { return std::hypot(a.x, a.y); }

Vec point(const PlacedFace& face, int i) { return {face.points[2 * i], face.points[2 * i + 1]}; }

void addTriangle(std::vector<HoldBackVertex>& out, Vec a, float ca, Vec b, float cb, Vec c, float cc) {
  out.push_back({a.x, a.y, ca});
  out.push_back({b.x, b.y, cb});
  out.push_back({c.x, c.y, cc});
}

// A closed ring grown outwards by `grow` (fully held back) and feathered over `feather` beyond: the
// inside as a strip between the upper and lower edge (so that a curved brow is filled as it is),
// the feather as a band of quads round it.
void appendRing(const std::vector<Vec>& ring, float grow, float feather, std::vector<HoldBackVertex>& out) {
  const int n = static_cast<int>(ring.size());
  float area2 = 0.0f;
  for (int k = 0; k < n; ++k) {
    const Vec a = ring[k], b = ring[(k + 1) % n];
    area2 += a.x * b.y - b.x * a.y;
  }
  // Outward normals for either winding.
  const float side = area2 >= 0.0f ? 1.0f : -1.0f;
  std::vector<Vec> core(n), outer(n);
  for (int k = 0; k < n; ++k) {
    const Vec before = ring[k] - ring[(k + n - 1) % n];
    const Vec after = ring[(k + 1) % n] - ring[k];
    Vec normal = Vec{before.y, -before.x} * (1.0f / std::max(length(before), 1e-6f)) +
                 Vec{after.y, -after.x} * (1.0f / std::max(length(after), 1e-6f));
    normal = normal * (side / std::max(length(normal), 1e-6f));
    core[k] = ring[k] + normal * grow;
    outer[k] = ring[k] + normal * (grow + feather);
  }
  const int m = n / 2;
  for (int k = 0; k < m; ++k) {
    // Upper points k, k + 1 against lower points n - k, n - k - 1 (index n is the corner 0).
    const Vec u0 = core[k], u1 = core[k + 1];
    const Vec l0 = core[(n - k) % n], l1 = core[n - k - 1];
    if (k == 0) {
      addTriangle(out, u0, 1, u1, 1, l1, 1);
    } else if (k == m - 1) {
      addTriangle(out, u0, 1, u1, 1, l0, 1);
    } else {
      addTriangle(out, u0, 1, u1, 1, l1, 1);
      addTriangle(out, u0, 1, l1, 1, l0, 1);
    }
  }
  for (int k = 0; k < n; ++k) {
    const int j = (k + 1) % n;
    addTriangle(out, core[k], 1, core[j], 1, outer[j], 0);
    addTriangle(out, core[k], 1, outer[j], 0, outer[k], 0);
  }
}

}  // namespace

bool placeFace(const float* landmarks, const FacePlacement& placement, int width, int height,
               PlacedFace* face) {
  *face = PlacedFace{};
  if (landmarks == nullptr || placement.frameWidth <= 0 || placement.frameHeight <= 0 || width <= 0 ||
      height <= 0) {
    return false;
  }
  for (int i = 0; i < 95; ++i) {
    float s = landmarks[2 * i] / static_cast<float>(placement.frameWidth);
    float t = landmarks[2 * i + 1] / static_cast<float>(placement.frameHeight);
    if (!std::isfinite(s) || !std::isfinite(t)) return false;
    if (placement.mirrorX) s = 1.0f - s;
    if (!placement.rowsDown) t = 1.0f - t;
    face->points[2 * i] = s * static_cast<float>(width);
    face->points[2 * i + 1] = t * static_cast<float>(height);
  }
  const Vec left = mid(point(*face, kLeftEyeOuter), point(*face, kLeftEyeInner));
  const Vec right = mid(point(*face, kRightEyeInner), point(*face, kRightEyeOuter));
  face->eyeDistance = length(right - left);
  const Vec centre = mid(mid(left, right), mid(point(*face, kUpperLipTop), point(*face, kLowerLipBottom)));
  face->centreX = centre.x;
  face->centreY = centre.y;
  return face->eyeDistance >= kMinEyeDistance;
}

void appendFeatureHoldBack(const PlacedFace& face, float minFeather, std::vector<HoldBackVertex>& triangles) {
  const float e = face.eyeDistance;
  for (const Ring& ring : kFeatureRings) {
    std::vector<Vec> points;
    for (int i = 0; i < ring.count; ++i) points.push_back(point(face, ring.first + i));
    appendRing(points, ring.grow * e, std::max(ring.feather * e, minFeather), triangles);
  }
  for (const auto& pair : kNostrilPairs) {
    const Vec a = point(face, pair[0]), b = point(face, pair[1]);
    const Vec centre = mid(a, b);
    const float radius = std::max(kNostrilRadius * length(b - a), kMinNostrilRadius * e);
    std::vector<Vec> disc;
    for (int k = 0; k < kNostrilSides; ++k) {
      // From the left round the top and back along the bottom, as the rings run.
      const float angle = kPi + 2.0f * kPi * static_cast<float>(k) / kNostrilSides;
      disc.push_back({centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)});
    }
    appendRing(disc, 0.0f, std::max(kNostrilFeather * e, minFeather), triangles);
  }
}

namespace {

// The band in which the rims of glasses lie, in the eyes' frame: x along the line from the image-left
// to the image-right eye, y towards the mouth, both in eye distances from the point between the eyes.
// Lenses are about 0.9 eye distances wide and half as high, their rims from the brows to the
// cheekbones; the bridge and the pads sit on the nose between the eyes.
constexpr float kBandX[] = {0.0f, 0.25f, 0.5f, 0.75f, 1.0f};
constexpr float kBandBottom[] = {0.12f, 0.35f, 0.5f, 0.5f, 0.4f};
constexpr int kBandSteps = 5;
// The band's ends beside the outer eye corners, at the eye line.
constexpr float kBandEnd = 1.15f;
// Its upper edge lies this far above the highest point of the brow on its side, which is held
// between these heights above the eye line.
constexpr float kBandAboveBrow = 0.12f;
constexpr float kMinBrowHeight = 0.2f;
constexpr float kMaxBrowHeight = 0.6f;
constexpr float kBandFeather = 0.1f;
constexpr int kLeftBrowTop = 20, kRightBrowTop = 30, kBrowTopPoints = 4;

}  // namespace

void appendGlassesBand(const PlacedFace& face, float minFeather, std::vector<HoldBackVertex>& triangles) {
  const float e = face.eyeDistance;
  const Vec left = mid(point(face, kLeftEyeOuter), point(face, kLeftEyeInner));
  const Vec right = mid(point(face, kRightEyeInner), point(face, kRightEyeOuter));
  const Vec centre = mid(left, right);
  const Vec across = (right - left) * (1.0f / e);
  // Towards the mouth, whichever way the picture's rows run.
  Vec down = {-across.y, across.x};
  const Vec mouth = mid(point(face, kUpperLipTop), point(face, kLowerLipBottom));
  if ((mouth.x - centre.x) * down.x + (mouth.y - centre.y) * down.y < 0.0f) down = down * -1.0f;
  auto at = [&](float x, float y) { return centre + across * (x * e) + down * (y * e); };
  auto browHeight = [&](int first) {
    float highest = kMinBrowHeight;
    for (int i = first; i < first + kBrowTopPoints; ++i) {
      const Vec d = point(face, i) - centre;
      highest = std::max(highest, -(d.x * down.x + d.y * down.y) / e);
    }
    return std::min(highest, kMaxBrowHeight);
  };
  const float top[2] = {-(browHeight(kLeftBrowTop) + kBandAboveBrow),
                        -(browHeight(kRightBrowTop) + kBandAboveBrow)};

  // A ring as the feature rings run: the image-left end, the upper edge to the image-right end,
  // the lower edge back.
  std::vector<Vec> ring;
  ring.push_back(at(-kBandEnd, 0.0f));
  for (int k = kBandSteps - 1; k > 0; --k) ring.push_back(at(-kBandX[k], top[0]));
  ring.push_back(at(0.0f, 0.5f * (top[0] + top[1])));
  for (int k = 1; k < kBandSteps; ++k) ring.push_back(at(kBandX[k], top[1]));
  ring.push_back(at(kBandEnd, 0.0f));
  for (int k = kBandSteps - 1; k > 0; --k) ring.push_back(at(kBandX[k], kBandBottom[k]));
  ring.push_back(at(0.0f, kBandBottom[0]));
  for (int k = 1; k < kBandSteps; ++k) ring.push_back(at(-kBandX[k], kBandBottom[k]));
  appendRing(ring, 0.0f, std::max(kBandFeather * e, minFeather), triangles);
}

namespace {

// Edge strength texels per eye distance, at most: a rim stays a texel or two wide at any size.
constexpr float kEdgeTexelsPerEyeDistance = 64.0f;
// Luma ranges (0..1) where the strength starts and where it is whole: skin's pores and
// fine lines stay below the first, the rims of glasses above the second.
constexpr float kRimRangeLow = 0.14f;
constexpr float kRimRangeHigh = 0.28f;

float lumaOf(const unsigned char* p) { return (0.299f * p[0] + 0.587f * p[1] + 0.114f * p[2]) / 255.0f; }

}  // namespace

EdgeStrength glassesEdgeStrength(const std::vector<HoldBackVertex>& band, float eyeDistance,
                                 const unsigned char* rgba, std::size_t rowStride, int width, int height) {
  EdgeStrength edges;
  if (band.empty() || rgba == nullptr || width <= 0 || height <= 0 || !(eyeDistance > 0.0f)) return edges;
  float minX = band[0].x, maxX = minX, minY = band[0].y, maxY = minY;
  for (const HoldBackVertex& v : band) {
    minX = std::min(minX, v.x);
    maxX = std::max(maxX, v.x);
    minY = std::min(minY, v.y);
    maxY = std::max(maxY, v.y);
  }
  auto clampTo = [](float v, int hi) {
    return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(hi)));
  };
  const int x0 = clampTo(std::floor(minX), width), x1 = clampTo(std::ceil(maxX), width);
  const int y0 = clampTo(std::floor(minY), height), y1 = clampTo(std::ceil(maxY), height);
  if (x1 <= x0 || y1 <= y0) return edges;
  edges.step = std::max(1, static_cast<int>(eyeDistance / kEdgeTexelsPerEyeDistance));
  edges.x0 = x0;
  edges.y0 = y0;
  edges.width = (x1 - x0 + edges.step - 1) / edges.step;
  edges.height = (y1 - y0 + edges.step - 1) / edges.step;
  edges.strength.assign(static_cast<std::size_t>(edges.width) * static_cast<std::size_t>(edges.height), 0);
  // Luma of one row band at a time would do; the box is small (a few eye distances).
  for (int j = 0; j < edges.height; ++j) {
    const int py0 = std::max(0, y0 + j * edges.step - 1);
    const int py1 = std::min(height, y0 + (j + 1) * edges.step + 1);
    for (int i = 0; i < edges.width; ++i) {
      const int px0 = std::max(0, x0 + i * edges.step - 1);
      const int px1 = std::min(width, x0 + (i + 1) * edges.step + 1);
      float lowest = 1.0f, highest = 0.0f;
      for (int y = py0; y < py1; ++y) {
        const unsigned char* row = rgba + rowStride * static_cast<std::size_t>(y);
        for (int x = px0; x < px1; ++x) {
          const float l = lumaOf(row + 4 * static_cast<std::size_t>(x));
          lowest = std::min(lowest, l);
          highest = std::max(highest, l);
        }
      }
      const float t =
          std::clamp((highest - lowest - kRimRangeLow) / (kRimRangeHigh - kRimRangeLow), 0.0f, 1.0f);
      edges.strength[static_cast<std::size_t>(j) * edges.width + i] =
          static_cast<unsigned char>(std::lround(255.0f * t * t * (3.0f - 2.0f * t)));
    }
  }
  return edges;
}

float zoneWeight(const PlacedFace& face, float x, float y) {
  const float d = std::hypot(x - face.centreX, y - face.centreY) / face.eyeDistance;
  return std::clamp((kZoneOuter - d) / (kZoneOuter - kZoneInner), 0.0f, 1.0f);
}

namespace {
// A face's share falls by e for every quarter eye distance farther from its centre.
constexpr float kShareFall = 0.25f;
}  // namespace

float chainShare(const PlacedFace& face, float x, float y) {
  const float zone = zoneWeight(face, x, y);
  if (zone <= 0.0f) return 0.0f;
  const float d = std::hypot(x - face.centreX, y - face.centreY) / face.eyeDistance;
  return zone * std::exp(-d / kShareFall);
}

void appendOutsideZoneHoldBack(const PlacedFace& face, float reach, std::vector<HoldBackVertex>& triangles) {
  const Vec c = {face.centreX, face.centreY};
  const float r0 = kZoneInner * face.eyeDistance;
  const float r1 = kZoneOuter * face.eyeDistance;
  const float far = std::max(r1, reach) * 2.0f;
  for (int k = 0; k < kZoneSides; ++k) {
    const float a0 = 2.0f * kPi * static_cast<float>(k) / kZoneSides;
    const float a1 = 2.0f * kPi * static_cast<float>(k + 1) / kZoneSides;
    const Vec d0 = {std::cos(a0), std::sin(a0)}, d1 = {std::cos(a1), std::sin(a1)};
    addTriangle(triangles, c + d0 * r0, 0, c + d1 * r0, 0, c + d1 * r1, 1);
    addTriangle(triangles, c + d0 * r0, 0, c + d1 * r1, 1, c + d0 * r1, 1);
    addTriangle(triangles, c + d0 * r1, 1, c + d1 * r1, 1, c + d1 * far, 1);
    addTriangle(triangles, c + d0 * r1, 1, c + d1 * far, 1, c + d0 * far, 1);
  }
}

namespace {

// Positions in the picture's pixels, placed in the viewport by "placement" (origin, 1 / size), and
// in a second texture over other pixels by "secondPlacement".
const char kHoldBackVertexShader[] = R"(attribute vec4 position;
attribute float coverage;
uniform vec4 placement;
uniform vec4 secondPlacement;
varying vec2 textureCoordinate;
varying vec2 textureCoordinate2;
varying float holdBack;
void main() {
  vec2 local = (position.xy - placement.xy) * placement.zw;
  gl_Position = vec4(local * 2.0 - 1.0, 0.0, 1.0);
  textureCoordinate = local;
  textureCoordinate2 = (position.xy - secondPlacement.xy) * secondPlacement.zw;
  holdBack = coverage;
}
)";

const char kHoldBackWeightedFragmentShader[] = R"(precision mediump float;
varying float holdBack;
void main() {
  gl_FragColor = vec4(0.0, 0.0, 0.0, holdBack);
}
)";

// The source is read at the picture's own pixels, so in high precision where the GPU has it.
const char kHoldBackSourceFragmentShader[] = R"(#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D inputImageTexture;
varying vec2 textureCoordinate;
varying float holdBack;
void main() {
  gl_FragColor = vec4(texture2D(inputImageTexture, textureCoordinate).rgb, holdBack);
}
)";

// The source laid back by the coverage times the edge strength ("inputImageTexture2", alpha).
const char kHoldBackEdgeSourceFragmentShader[] = R"(#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif
uniform sampler2D inputImageTexture;
uniform sampler2D inputImageTexture2;
varying vec2 textureCoordinate;
varying vec2 textureCoordinate2;
varying float holdBack;
void main() {
  float edge = texture2D(inputImageTexture2, textureCoordinate2).a;
  gl_FragColor = vec4(texture2D(inputImageTexture, textureCoordinate).rgb, holdBack * edge);
}
)";

// The edge strength of the reduced picture: the range of luma over a texel and its neighbours. A
// rim of glasses spans a texel or two of it at a strong range, skin only a weak one.
const char kHoldBackEdgesFragmentShader[] = R"(precision mediump float;
uniform sampler2D inputImageTexture;
uniform vec2 texelStep;
uniform vec2 rimRange;
varying vec2 textureCoordinate;
varying float holdBack;
void main() {
  float lowest = 1.0;
  float highest = 0.0;
  for (int j = -1; j <= 1; j++) {
    for (int i = -1; i <= 1; i++) {
      vec3 c = texture2D(inputImageTexture, textureCoordinate + vec2(float(i), float(j)) * texelStep).rgb;
      float luma = dot(c, vec3(0.299, 0.587, 0.114));
      lowest = min(lowest, luma);
      highest = max(highest, luma);
    }
  }
  gl_FragColor = vec4(0.0, 0.0, 0.0, holdBack * smoothstep(rimRange.x, rimRange.y, highest - lowest));
}
)";

// Where the range of luma around a reduced texel starts to hold the smoothing back, and where it
// holds it back wholly.
constexpr float kReducedRimRangeLow = 0.2f;
constexpr float kReducedRimRangeHigh = 0.35f;
// The unit of the edge strength texture: beside the source, past the pipelines' second inputs.
constexpr GLint kEdgeStrengthUnit = 5;

// The blend state of the caller, put back after a drawing.
struct BlendState {
  GLboolean enabled = GL_FALSE;
  GLint srcRgb = GL_ONE, dstRgb = GL_ZERO, srcAlpha = GL_ONE, dstAlpha = GL_ZERO;
  BlendState() {
    enabled = glIsEnabled(GL_BLEND);
    glGetIntegerv(GL_BLEND_SRC_RGB, &srcRgb);
    glGetIntegerv(GL_BLEND_DST_RGB, &dstRgb);
    glGetIntegerv(GL_BLEND_SRC_ALPHA, &srcAlpha);
    glGetIntegerv(GL_BLEND_DST_ALPHA, &dstAlpha);
  }
  ~BlendState() {
    glBlendFuncSeparate(static_cast<GLenum>(srcRgb), static_cast<GLenum>(dstRgb),
                        static_cast<GLenum>(srcAlpha), static_cast<GLenum>(dstAlpha));
    if (!enabled) glDisable(GL_BLEND);
  }
  BlendState(const BlendState&) = delete;
  BlendState& operator=(const BlendState&) = delete;
};

}  // namespace

void drawHoldBackTriangles(const gl::Program& program, GLint coverage,
                           const std::vector<HoldBackVertex>& triangles) {
  if (triangles.empty() || program.positionAttribute() < 0 || coverage < 0) return;
  const auto position = static_cast<GLuint>(program.positionAttribute());
  const auto cover = static_cast<GLuint>(coverage);
  glVertexAttribPointer(position, 2, GL_FLOAT, GL_FALSE, sizeof(HoldBackVertex), &triangles[0].x);
  glEnableVertexAttribArray(position);
  glVertexAttribPointer(cover, 1, GL_FLOAT, GL_FALSE, sizeof(HoldBackVertex), &triangles[0].coverage);
  glEnableVertexAttribArray(cover);
  glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(triangles.size()));
  glDisableVertexAttribArray(cover);
  glDisableVertexAttribArray(position);
}

HoldBackProgram::HoldBackProgram(const Logger& log)
    : log_(log),
      weighted_(kHoldBackWeightedFragmentShader),
      sourceOver_(kHoldBackSourceFragmentShader),
      edges_(kHoldBackEdgesFragmentShader),
      edgeSourceOver_(kHoldBackEdgeSourceFragmentShader) {}

HoldBackProgram::Pass::Pass(const char* fragmentSource) : program(kHoldBackVertexShader, fragmentSource) {}

void HoldBackProgram::Pass::build(const Logger& log) {
  program.build(log);
  placement = program.uniformLocation("placement");
  secondPlacement = program.uniformLocation("secondPlacement");
  coverage = program.attributeLocation("coverage");
  secondImage = program.uniformLocation("inputImageTexture2");
}

void HoldBackProgram::build() {
  if (weighted_.program.built()) return;
  for (Pass* pass : {&weighted_, &sourceOver_, &edges_, &edgeSourceOver_}) pass->build(log_);
  edgesTexelStep_ = edges_.program.uniformLocation("texelStep");
  edgesRange_ = edges_.program.uniformLocation("rimRange");
}

void HoldBackProgram::destroy() {
  for (Pass* pass : {&weighted_, &sourceOver_, &edges_, &edgeSourceOver_}) {
    if (pass->program.built()) pass->program.destroy();
  }
}

bool HoldBackProgram::ready() const {
  for (const Pass* pass : {&weighted_, &sourceOver_, &edges_, &edgeSourceOver_}) {
    if (!pass->program.built() || pass->program.id() == 0) return false;
  }
  return true;
}

bool HoldBackProgram::use(Pass& pass, Blend blend, GLuint image, const std::vector<HoldBackVertex>& triangles,
                          float originX, float originY, float width, float height) {
  // A program that did not build draws nothing, as every pass.
  if (triangles.empty() || width <= 0.0f || height <= 0.0f || pass.program.id() == 0 || pass.coverage < 0) {
    return false;
  }
  glEnable(GL_BLEND);
  if (blend == Blend::kIntoWeighted) {
    // (0, 0, 0, c) over (b (1 - k), k): the blur scaled by 1 - c, keep 1 - (1 - k)(1 - c).
    glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
  } else {
    // The source's colour over the smoothing by the alpha; the alpha left as it is.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
  }
  pass.program.use();
  glUniform4f(pass.placement, originX, originY, 1.0f / width, 1.0f / height);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, image);
  glUniform1i(pass.program.inputTextureUniform(), 0);
  return true;
}

void HoldBackProgram::drawIntoWeighted(const std::vector<HoldBackVertex>& triangles, float originX,
                                       float originY, float width, float height) {
  const BlendState saved;
  if (!use(weighted_, Blend::kIntoWeighted, 0, triangles, originX, originY, width, height)) return;
  drawHoldBackTriangles(weighted_.program, weighted_.coverage, triangles);
}

void HoldBackProgram::drawEdgesIntoWeighted(GLuint frame, int texelsWide, int texelsHigh,
                                            const std::vector<HoldBackVertex>& triangles, float originX,
                                            float originY, float width, float height) {
  if (texelsWide <= 0 || texelsHigh <= 0) return;
  const BlendState saved;
  if (!use(edges_, Blend::kIntoWeighted, frame, triangles, originX, originY, width, height)) return;
  glUniform2f(edgesTexelStep_, 1.0f / static_cast<float>(texelsWide), 1.0f / static_cast<float>(texelsHigh));
  glUniform2f(edgesRange_, kReducedRimRangeLow, kReducedRimRangeHigh);
  drawHoldBackTriangles(edges_.program, edges_.coverage, triangles);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void HoldBackProgram::drawSourceOver(GLuint source, const std::vector<HoldBackVertex>& triangles,
                                     float originX, float originY, float width, float height) {
  const BlendState saved;
  if (!use(sourceOver_, Blend::kSourceOver, source, triangles, originX, originY, width, height)) return;
  drawHoldBackTriangles(sourceOver_.program, sourceOver_.coverage, triangles);
  glBindTexture(GL_TEXTURE_2D, 0);
}

void HoldBackProgram::drawSourceOverByEdges(GLuint source, GLuint strengthTexture, const EdgeStrength& edges,
                                            const std::vector<HoldBackVertex>& triangles, float originX,
                                            float originY, float width, float height) {
  if (edges.width <= 0 || edges.height <= 0) return;
  const BlendState saved;
  if (!use(edgeSourceOver_, Blend::kSourceOver, source, triangles, originX, originY, width, height)) return;
  glUniform4f(edgeSourceOver_.secondPlacement, static_cast<float>(edges.x0), static_cast<float>(edges.y0),
              1.0f / static_cast<float>(edges.width * edges.step),
              1.0f / static_cast<float>(edges.height * edges.step));
  glActiveTexture(GL_TEXTURE0 + kEdgeStrengthUnit);
  glBindTexture(GL_TEXTURE_2D, strengthTexture);
  glUniform1i(edgeSourceOver_.secondImage, kEdgeStrengthUnit);
  drawHoldBackTriangles(edgeSourceOver_.program, edgeSourceOver_.coverage, triangles);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, 0);
}

GLuint edgeStrengthTexture(const EdgeStrength& edges) {
  if (edges.width <= 0 || edges.height <= 0) return 0;
  GLuint texture = 0;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_ALPHA, edges.width, edges.height, 0, GL_ALPHA, GL_UNSIGNED_BYTE,
               edges.strength.data());
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  gl::setSampling(GL_LINEAR);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

}  // namespace velmora::beauty
