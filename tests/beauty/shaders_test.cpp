#include "beauty/shaders.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "captured_log.h"
#include "gl/gl_helpers.h"
#include "image_io.h"
#include "pass_rig.h"
#include "photo/photo_shaders.h"

namespace {

using namespace velmora::beauty;
using velmora::gl::createProgram;

using beautytest::PassSetup;
using beautytest::Picture;
using beautytest::randomPicture;
using beautytest::Rgba;
using beautytest::runPass;
using beautytest::sampleLinear;
using beautytest::stepsOff;
using testgl::GlTest;

// Tolerances, in 8-bit steps. Exact paths: one step of output rounding. Linear filtering on
// llvmpipe uses 8-bit weights and mediump may be half precision, which earns half a step more;
// the blur taps also get what a half-float coordinate error moves their reads by.
constexpr float kExactSteps = 1.0f;
constexpr float kFilteredSteps = 1.5f;

Picture loadTable(const char* name) {
  testsupport::Image image = testsupport::loadPng(testsupport::assetPath(std::string("lut/") + name));
  Picture p(image.width, image.height);
  p.rgba = image.rgba;  // file row 0 is uploaded first, so it is texture row 0
  return p;
}

// ---- Reference maths, written from the description of each pass ----

float skinAlpha(float r, float g, float b) {
  const float v = 0.615f * r - 0.515f * g - 0.100f * b;
  const float sigma = 0.039f;
  return 0.5f + 0.5f * std::exp(-(v - 0.07f) * (v - 0.07f) / (2.0f * sigma * sigma));
}

// The table lookup: blue picks two neighbouring tiles of the 8x8 grid and blends them, red and
// green address a texel inside, half a texel in from the tile border.
Rgba tableLookup(const Picture& table, float r, float g, float b) {
  const float blue = b * 63.0f;
  const float lowTile = std::floor(blue), highTile = std::ceil(blue);
  auto at = [&](float tile) {
    const float col = std::fmod(tile, 8.0f), row = std::floor(tile / 8.0f);
    const float texel = 1.0f / 512.0f;
    const float s = col / 8.0f + texel / 2 + (1.0f / 8.0f - texel) * r;
    const float t = row / 8.0f + texel / 2 + (1.0f / 8.0f - texel) * g;
    return sampleLinear(table, s, t);
  };
  const Rgba a = at(lowTile), c = at(highTile);
  const float f = blue - lowTile;
  Rgba out{};
  for (int i = 0; i < 4; ++i) out[i] = a[i] + (c[i] - a[i]) * f;
  return out;
}

// ---- Every program ----

TEST_F(GlTest, AllProgramsLink) {
  const struct {
    const char* name;
    const ShaderProgramSource& source;
  } programs[] = {
      {"copy", copyProgram},
      {"oesCopy", oesCopyProgram},
      {"skinMask", skinMaskProgram},
      {"blur", blurProgram},
      {"variance", varianceProgram},
      {"combineLookup", combineLookupProgram},
      {"halfLookup", halfLookupProgram},
      {"oesSkinMask", oesSkinMaskProgram},
      {"oesCombineLookup", oesCombineLookupProgram},
      {"regionMesh", regionMeshProgram},
      {"oesRegionMesh", oesRegionMeshProgram},
  };
  testsupport::CapturedLog log;
  for (const auto& p : programs) {
    GLuint program = createProgram(log.logger(), p.source.vertexShader, p.source.fragmentShader);
    EXPECT_NE(program, 0u) << p.name;
    glDeleteProgram(program);
  }
  EXPECT_TRUE(log.messages().empty());
}

// ---- Skin likelihood ----

TEST_F(GlTest, SkinMaskAlphaFollowsTheChromaGaussian) {
  const uint8_t colours[][4] = {
      {176, 150, 130, 255},  // v = 0.0706: the peak
      {128, 128, 128, 255},  // grey, v = 0: 0.5 + 0.5 exp(-0.0049 / 0.003042) = 0.5999
      {220, 170, 140, 40},   // warm skin, alpha of the input ignored
      {255, 0, 0, 255},      // far red: floor 0.5
      {30, 90, 200, 255},    // blue
      {200, 120, 100, 255},  // ruddy
  };
  Picture input(static_cast<int>(std::size(colours)), 1);
  for (int i = 0; i < input.width; ++i) std::copy(colours[i], colours[i] + 4, input.at(i, 0));
  PassSetup setup;
  setup.program = &skinMaskProgram;
  setup.input = &input;
  setup.inputFilter = GL_NEAREST;
  setup.width = input.width;
  Picture out = runPass(setup);
  for (int i = 0; i < input.width; ++i) {
    const Rgba c = input.texel(i, 0);
    const Rgba expected = {c[0], c[1], c[2], skinAlpha(c[0], c[1], c[2])};
    EXPECT_LE(stepsOff(out.at(i, 0), expected), kExactSteps) << "colour " << i;
  }
  EXPECT_EQ(out.at(0, 0)[3], 255);
  EXPECT_EQ(out.at(1, 0)[3], 153);  // 0.5999 * 255 = 152.97
}

// ---- Blur taps and their clamps ----

// Tap k (-2..2) of the five-tap mean around c, held to 0 below and to `limit` above.
float tap(float c, int k, float step, float limit) {
  const float v = c + k * step;
  return k < 0 ? std::max(0.0f, v) : (k > 0 ? std::min(limit, v) : v);
}

constexpr float kNoClamp = 1e9f;

struct BlurCase {
  const char* name;
  const ShaderProgramSource* program;
  bool vertical;
  float step;         // tap spacing at eyesDistanceRatio 1
  float limit;        // fragment clamp of the upper taps
  float vertexLimit;  // vertex clamp of the upper taps (horizontal taps only)
  int texels;         // texture length along the blur
  float span;         // texture coordinates covered by the target (1: whole, 0.25: the still corner)
  float ratio;        // eyesDistanceRatio, chosen so one tap step is one texel
};

class BlurTapTest : public GlTest, public ::testing::WithParamInterface<BlurCase> {};

// Gentle ramps, and a bright red band from the first texel beyond the upper clamp on: a tap
// that passed the clamp would read the band in full, a clamped one reads at most half of it.
TEST_P(BlurTapTest, MeanOfFiveClampedTaps) {
  const BlurCase& bc = GetParam();
  const int n = bc.texels;
  const int outN = static_cast<int>(std::lround(n * bc.span));
  const int band = static_cast<int>(std::ceil(bc.limit * n));
  Picture input(bc.vertical ? 1 : n, bc.vertical ? n : 1);
  for (int i = 0; i < n; ++i) {
    uint8_t* p = bc.vertical ? input.at(0, i) : input.at(i, 0);
    p[0] = static_cast<uint8_t>(i >= band ? 250 : 40 + 100 * i / n);
    p[1] = 128;  // constant green: the variance passes then keep the blur as it is
    p[2] = static_cast<uint8_t>(220 - 150 * i / n);
    p[3] = 255;
  }
  Picture flatGreen(input.width, input.height);
  const uint8_t grey[4] = {0, 128, 0, 255};
  flatGreen.fill(grey);

  PassSetup setup;
  setup.program = bc.program;
  setup.input = &input;
  setup.width = bc.vertical ? 1 : outN;
  setup.height = bc.vertical ? outN : 1;
  const float a = bc.span;
  setup.texCoords =
      bc.vertical ? std::vector<float>{0, 0, 1, 0, 0, a, 1, a} : std::vector<float>{0, 0, a, 0, 0, 1, a, 1};
  setup.texCoords2 = setup.texCoords;
  setup.set("eyesDistanceRatio", {bc.ratio});
  const bool variance = bc.program == &varianceProgram;
  if (variance) {
    setup.second = &flatGreen;
    setup.set("softenLevel", {1.0f});
  }
  Picture out = runPass(setup);

  const int channels = variance ? 3 : 4;
  float worst = 0.0f;
  // The vertex shader clamps at the two ends of the quad and the GPU interpolates between them,
  // so near the lower end the lower taps close in on the centre instead of stopping at 0.
  const float step = bc.step * bc.ratio;
  for (int i = 0; i < outN; ++i) {
    const float f = (i + 0.5f) / outN;
    const float c = f * bc.span;
    Rgba mean{}, slack{};
    for (int k = -2; k <= 2; ++k) {
      const float atStart = tap(0.0f, k, step, bc.vertexLimit);
      const float atEnd = tap(bc.span, k, step, bc.vertexLimit);
      const float interpolated = k == 0 ? c : atStart + (atEnd - atStart) * f;
      const float u = tap(interpolated, k, 0.0f, bc.limit);  // the fragment clamps
      auto read = [&](float v) {
        return bc.vertical ? sampleLinear(input, 0.5f, v) : sampleLinear(input, v, 0.5f);
      };
      const Rgba s = read(u);
      // A half-float coordinate may be off by 1/2048 of itself: what that moves the read by.
      const float e = u / 2048.0f;
      const Rgba lo = read(u - e);
      const Rgba hi = read(u + e);
      for (int ch = 0; ch < 4; ++ch) {
        mean[ch] += s[ch] / 5.0f;
        slack[ch] += std::max(std::fabs(hi[ch] - s[ch]), std::fabs(lo[ch] - s[ch])) * 255.0f / 5.0f;
      }
    }
    const uint8_t* got = bc.vertical ? out.at(0, i) : out.at(i, 0);
    const float off = stepsOff(got, mean, channels);
    const float allowed = kFilteredSteps + *std::max_element(slack.begin(), slack.begin() + channels);
    worst = std::max(worst, off);
    EXPECT_LE(off, allowed) << bc.name << " pixel " << i << " got " << int(got[0]) << "," << int(got[1])
                            << "," << int(got[2]) << " expected " << mean[0] * 255 << "," << mean[1] * 255
                            << "," << mean[2] * 255;
  }
  RecordProperty("worst_steps", std::to_string(worst));
}

INSTANTIATE_TEST_SUITE_P(Passes, BlurTapTest,
                         ::testing::Values(BlurCase{"blur", &blurProgram, false, 0.004f, 0.995f, 2.0f, 250,
                                                    1.0f, 1.0f},
                                           BlurCase{"variance", &varianceProgram, true, 0.003f, 0.995f,
                                                    kNoClamp, 250, 1.0f, 4.0f / 3.0f}),
                         [](const auto& info) { return std::string(info.param.name); });

// The vertex clamps cannot show in a picture (the fragment clamps are tighter), so a probe
// fragment shader writes the tap coordinates out, relative to a base and magnified.
const char kTapProbeFragment[] = R"(precision highp float;
varying vec2 textureCoordinate;
varying vec2 blurCoordinates[4];
uniform vec2 base;
uniform float gain;
uniform float useY;
void main() {
  vec4 x = vec4(blurCoordinates[0].x, blurCoordinates[1].x, blurCoordinates[2].x, blurCoordinates[3].x) - base.x;
  vec4 y = vec4(blurCoordinates[0].y, blurCoordinates[1].y, blurCoordinates[2].y, blurCoordinates[3].y) - base.y;
  gl_FragColor = mix(x, y, useY) * gain + 0.5;
}
)";

// mediump coordinates may be half floats on this driver (about 1/2048 relative), so the probe
// allows that much besides the output step; every clamp moves a tap by far more.
TEST_F(GlTest, HorizontalTapVertexClamps) {
  const struct {
    const char* vertexShader;
    float limit;
    float ratio;
    float s, t;
  } cases[] = {
      {kHBlurVertexShader, 2.0f, 4.0f, 0.01f, 0.5f},  // lower taps held at 0
      {kHBlurVertexShader, 2.0f, 4.0f, 1.99f, 1.5f},  // upper taps held at 2.0, in x only
  };
  const float gain = 10.0f;
  for (const auto& c : cases) {
    for (int useY = 0; useY < 2; ++useY) {
      PassSetup setup;
      setup.vertexShader = c.vertexShader;
      setup.fragmentShader = kTapProbeFragment;
      setup.texCoords = {c.s, c.t, c.s, c.t, c.s, c.t, c.s, c.t};
      setup.set("eyesDistanceRatio", {c.ratio})
          .set("base", {c.s, c.t})
          .set("gain", {gain})
          .set("useY", {float(useY)});
      Picture out = runPass(setup);
      const int ks[4] = {-2, -1, 1, 2};
      const float tolerance = 1.0f + gain * 255.0f * std::max(c.s, c.t) / 2048.0f;
      for (int i = 0; i < 4; ++i) {
        const float x = tap(c.s, ks[i], 0.004f * c.ratio, c.limit);
        const float y = ks[i] > 0 ? std::min(c.limit, c.t) : std::max(0.0f, c.t);
        const float expected = ((useY ? y - c.t : x - c.s) * gain + 0.5f) * 255.0f;
        EXPECT_NEAR(out.at(0, 0)[i], expected, tolerance)
            << "limit " << c.limit << " at (" << c.s << ", " << c.t << ") tap " << i << (useY ? " y" : " x");
      }
    }
  }
}

// ---- Variance keep-weight ----

struct WeightCase {
  uint8_t blur[4];  // r: the horizontal blur, skin alpha in a
  uint8_t sourceG;  // green of the reduced source around the pixel
  float softenLevel;
};

TEST_F(GlTest, VarianceKeepWeightOnFlatInputs) {
  const WeightCase cases[] = {
      {{120, 100, 90, 255}, 100, 0.5f},  // no variance, full skin: all blur (a = 0)
      {{120, 100, 90, 255}, 106, 0.5f},  // small variance: mostly blur
      {{120, 100, 90, 255}, 130, 0.5f},  // edge: mostly kept
      {{120, 100, 90, 153}, 106, 0.5f},  // grey-level skin alpha keeps 0.4 of the source
      {{200, 60, 40, 200}, 80, 1.0f},
      {{200, 60, 40, 200}, 80, 0.0f},  // level 0: a = 1 wherever there is variance
      {{50, 180, 210, 230}, 170, 0.7f},
  };
  for (const auto& c : cases) {
    Picture blur(4, 4), source(4, 4);
    blur.fill(c.blur);
    const uint8_t s[4] = {0, c.sourceG, 0, 255};
    source.fill(s);
    PassSetup setup;
    setup.program = &varianceProgram;
    setup.input = &blur;
    setup.second = &source;
    setup.width = setup.height = 4;
    setup.set("eyesDistanceRatio", {1.0f}).set("softenLevel", {c.softenLevel});
    Picture out = runPass(setup);

    const Rgba r = blur.texel(0, 0);
    const float d = c.sourceG / 255.0f - r[1];
    const float var = d * d;  // nine equal terms over nine
    const float alpha = var / (var + 0.0036f * c.softenLevel);
    const float beta = r[3];
    const float a = std::clamp(1.0f - beta + alpha * beta, 0.0f, 1.0f);
    const Rgba expected = {r[0] * (1 - a), r[1] * (1 - a), r[2] * (1 - a), a};
    EXPECT_LE(stepsOff(out.at(2, 2), expected), kExactSteps)
        << "green " << int(c.sourceG) << " level " << c.softenLevel << " a " << a << " got "
        << int(out.at(2, 2)[3]);
  }
}

// A flat area at softenLevel 0 leaves the keep-weight without a denominator: the source is kept
// whole (a = 1, no blur), whatever the skin alpha, in the camera and the photo tile programs alike.
TEST_F(GlTest, VarianceKeepsTheSourceWhereTheWeightHasNoDenominator) {
  struct Program {
    const char* name;
    const char* vertexShader;
    const char* fragmentShader;
    bool tile;
  };
  const Program programs[] = {
      {"camera", varianceProgram.vertexShader, varianceProgram.fragmentShader, false},
      {"photo tile", velmora::photo::kTileVarianceVertexShader, velmora::photo::kTileVarianceFragmentShader,
       true},
  };
  for (const Program& program : programs) {
    for (uint8_t skin : {255, 153, 128}) {
      SCOPED_TRACE(std::string(program.name) + ", skin alpha " + std::to_string(skin));
      Picture blur(4, 4), source(4, 4);
      const uint8_t flat[4] = {120, 100, 90, skin};
      blur.fill(flat);
      const uint8_t same[4] = {0, 100, 0, 255};
      source.fill(same);
      PassSetup setup;
      setup.vertexShader = program.vertexShader;
      setup.fragmentShader = program.fragmentShader;
      setup.input = &blur;
      setup.second = &source;
      setup.width = setup.height = 4;
      setup.set("softenLevel", {0.0f});
      if (program.tile) {
        setup.set("verticalTaps", {-0.25f, -0.125f, 0.125f, 0.25f}).set("ringStep", {0.25f, 0.25f});
        setup.set("lowerBound", {0.0f, 0.0f})
            .set("lastCentre", {0.875f, 0.875f})
            .set("forwardBound", {0.875f, 0.875f});
      } else {
        setup.set("eyesDistanceRatio", {1.0f});
      }
      const Picture out = runPass(setup);
      for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 4; ++x) {
          EXPECT_LE(stepsOff(out.at(x, y), Rgba{0.0f, 0.0f, 0.0f, 1.0f}), kExactSteps) << x << "," << y;
        }
      }
    }
  }
}

// The eight ring taps: a source with texel-sized detail, taps on texel centres.
TEST_F(GlTest, VarianceRingTapsCoverTheNeighbourhood) {
  constexpr int kW = 250, kH = 500;  // ratio 1: ring steps of 2 texels across, 3 up and down
  Picture blur(1, 1);
  const uint8_t flat[4] = {90, 120, 80, 255};
  blur.fill(flat);
  Picture source = randomPicture(kW, kH, 7);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) source.at(x, y)[1] = static_cast<uint8_t>(100 + (source.at(x, y)[1] % 41));
  PassSetup setup;
  setup.program = &varianceProgram;
  setup.input = &blur;
  setup.second = &source;
  setup.secondFilter = GL_NEAREST;  // taps on texel centres; half-float rounding cannot move them off
  setup.width = kW;
  setup.height = kH;
  const float level = 0.6f;
  setup.set("eyesDistanceRatio", {1.0f}).set("softenLevel", {level});
  Picture out = runPass(setup);

  const int ring[8][2] = {{-2, 0}, {-2, 3}, {0, 3}, {2, 3}, {2, 0}, {2, -3}, {0, -3}, {-2, -3}};
  const float g = blur.texel(0, 0)[1];
  int checked = 0;
  for (int y = 0; y < kH; y += 7) {
    for (int x = 0; x < kW; x += 5) {
      float var = std::pow(source.texel(x, y)[1] - g, 2.0f);
      for (const auto& o : ring) var += std::pow(source.texel(x + o[0], y + o[1])[1] - g, 2.0f);
      var /= 9.0f;
      const float a = std::clamp(var / (var + 0.0036f * level), 0.0f, 1.0f);  // skin alpha 1
      const Rgba expected = {flat[0] / 255.0f * (1 - a), g * (1 - a), flat[2] / 255.0f * (1 - a), a};
      ASSERT_LE(stepsOff(out.at(x, y), expected), kFilteredSteps) << "at " << x << "," << y;
      ++checked;
    }
  }
  EXPECT_GT(checked, 3000);
}

// ---- Recombination and lookup ----

// m holds a blur premultiplied by (1 - a) and a in alpha, as the variance pass leaves it.
void weightedPair(Picture& m, Picture& s, unsigned seed) {
  m = randomPicture(32, 32, seed);
  s = randomPicture(32, 32, seed + 1);
  for (int y = 0; y < 32; ++y) {
    for (int x = 0; x < 32; ++x) {
      uint8_t* p = m.at(x, y);
      for (int c = 0; c < 3; ++c) p[c] = static_cast<uint8_t>(p[c] * (255 - p[3]) / 255);
    }
  }
}

TEST_F(GlTest, CombineWithIdentityTableReproducesTheRecombination) {
  const Picture identity = loadTable("identity.png");
  ASSERT_EQ(identity.width, 512);
  Picture m, s;
  weightedPair(m, s, 11);
  for (float whiten : {0.0f, 0.5f, 1.0f}) {
    PassSetup setup;
    setup.program = &combineLookupProgram;
    setup.input = &m;
    setup.second = &s;
    setup.lookup = &identity;
    setup.width = setup.height = 32;
    setup.set("whitenLevel", {whiten});
    Picture out = runPass(setup);
    float worst = 0.0f;
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 32; ++x) {
        const Rgba mm = m.texel(x, y), ss = s.texel(x, y);
        Rgba expected{};
        for (int c = 0; c < 3; ++c) expected[c] = ss[c] * mm[3] + mm[c];
        expected[3] = 1.0f;
        worst = std::max(worst, stepsOff(out.at(x, y), expected));
      }
    }
    EXPECT_LE(worst, kFilteredSteps) << "whitenLevel " << whiten;
  }
}

TEST_F(GlTest, LookupsFollowTheTableAtEveryLevel) {
  const Picture whitening = loadTable("whitening.png");
  Picture m, s;
  weightedPair(m, s, 21);
  Picture x = randomPicture(32, 32, 31);
  for (float whiten : {0.3f, 1.0f}) {
    PassSetup camera;
    camera.program = &combineLookupProgram;
    camera.input = &m;
    camera.second = &s;
    camera.lookup = &whitening;
    camera.width = camera.height = 32;
    camera.set("whitenLevel", {whiten});
    Picture cameraOut = runPass(camera);

    PassSetup still;
    still.program = &halfLookupProgram;
    still.input = &x;
    still.lookup = &whitening;
    still.width = still.height = 32;
    still.set("whitenLevel", {whiten});
    Picture stillOut = runPass(still);

    float worstCamera = 0.0f, worstStill = 0.0f;
    for (int py = 0; py < 32; ++py) {
      for (int px = 0; px < 32; ++px) {
        const Rgba mm = m.texel(px, py), ss = s.texel(px, py);
        Rgba c{};
        for (int k = 0; k < 3; ++k) c[k] = ss[k] * mm[3] + mm[k];
        Rgba w = tableLookup(whitening, c[0], c[1], c[2]);
        Rgba expected{};
        for (int k = 0; k < 3; ++k) expected[k] = c[k] + (w[k] - c[k]) * whiten;
        expected[3] = 1.0f;
        worstCamera = std::max(worstCamera, stepsOff(cameraOut.at(px, py), expected));

        const Rgba xx = x.texel(px, py);
        w = tableLookup(whitening, xx[0], xx[1], xx[2]);
        for (int k = 0; k < 3; ++k) expected[k] = xx[k] + (w[k] - xx[k]) * whiten * 0.5f;
        worstStill = std::max(worstStill, stepsOff(stillOut.at(px, py), expected));
      }
    }
    EXPECT_LE(worstCamera, kFilteredSteps) << "camera, whitenLevel " << whiten;
    EXPECT_LE(worstStill, kFilteredSteps) << "still, whitenLevel " << whiten;
  }
}

// Bright skin plus the blur share rounds past 1.0; the lookup must still read its own tile.
TEST_F(GlTest, CombineKeepsOverbrightColoursInsideTheTable) {
  const Picture whitening = loadTable("whitening.png");
  const uint8_t skin[][3] = {{250, 226, 212}, {255, 236, 222}, {246, 214, 198}, {252, 244, 238},
                             {238, 200, 182}, {255, 250, 246}, {244, 220, 190}, {230, 190, 170}};
  constexpr int kN = static_cast<int>(std::size(skin));
  Picture m(kN, 1), s(kN, 1);
  for (int i = 0; i < kN; ++i) {
    std::copy(skin[i], skin[i] + 3, s.at(i, 0));
    s.at(i, 0)[3] = 255;
    // Keep-weight near 1 and a little blurred colour on top: the sum overshoots by a few steps.
    const uint8_t weighted[4] = {6, 5, 4, 250};
    std::copy(weighted, weighted + 4, m.at(i, 0));
  }
  for (float whiten : {0.5f, 1.0f}) {
    PassSetup setup;
    setup.program = &combineLookupProgram;
    setup.input = &m;
    setup.second = &s;
    setup.lookup = &whitening;
    setup.inputFilter = GL_NEAREST;
    setup.width = kN;
    setup.set("whitenLevel", {whiten});
    Picture out = runPass(setup);
    for (int i = 0; i < kN; ++i) {
      const Rgba mm = m.texel(i, 0), ss = s.texel(i, 0);
      Rgba c{};
      for (int k = 0; k < 3; ++k) c[k] = std::min(1.0f, ss[k] * mm[3] + mm[k]);
      const Rgba w = tableLookup(whitening, c[0], c[1], c[2]);
      Rgba expected{};
      for (int k = 0; k < 3; ++k) expected[k] = c[k] + (w[k] - c[k]) * whiten;
      expected[3] = 1.0f;
      EXPECT_LE(stepsOff(out.at(i, 0), expected), kFilteredSteps)
          << "skin " << i << " whitenLevel " << whiten << " got " << int(out.at(i, 0)[0]) << ","
          << int(out.at(i, 0)[1]) << "," << int(out.at(i, 0)[2]) << " expected " << expected[0] * 255 << ","
          << expected[1] * 255 << "," << expected[2] * 255;
    }
  }
}

}  // namespace
