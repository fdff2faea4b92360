/*
 * Computes on the CPU what the beauty passes should draw, and measures how far a picture is from
 * what is expected. In beautyReference the data runs from the source through skin, blur1, weighted
 * and blur2, which fill only one quarter-size corner of full-size textures, and is then enlarged,
 * combined with the source and sent through the colour table. Each pass goes through store, so the
 * next one reads rounded values, and the order of the loops matters. compare and checkMeshWarp
 * report differences as numbers and leave the verdict to the test.
 */
#include "still_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace stillmodel {
namespace {

using testsupport::Image;
using Texel = std::array<float, 4>;

// A pass texture as the GPU holds it: 8-bit values, unwritten texels zero.
struct Texture {
  int width = 0;
  int height = 0;
  std::vector<Texel> texels;

  Texture(int w, int h) : width(w), height(h), texels(static_cast<size_t>(w) * h, Texel{0, 0, 0, 0}) {}
  Texel& at(int x, int y) { return texels[static_cast<size_t>(y) * width + x]; }
  const Texel& at(int x, int y) const { return texels[static_cast<size_t>(y) * width + x]; }
};

// Clamping comes before rounding, so out-of-range results saturate. 0.5 becomes 127.5, rounds to
// 128 and is kept as 128/255, about 0.502.
float quantise(float value) { return std::round(std::clamp(value, 0.0f, 1.0f) * 255.0f) / 255.0f; }

void store(Texture& texture, int x, int y, const Texel& value) {
  for (int c = 0; c < 4; ++c) {
    texture.at(x, y)[c] = quantise(value[c]);
  }
}

Texture fromImage(const Image& image) {
  Texture texture(image.width, image.height);
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      const uint8_t* p = image.pixel(x, y);
      texture.at(x, y) = {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
    }
  }
  return texture;
}

// Linear filtering with clamp-to-edge addressing.
Texel sample(const Texture& texture, float u, float v) {
  // Texel centres lie at (i + 0.5) / width, so the half is taken off to make a centre land on a
  // whole number, where the fraction is 0 and that texel comes back unmixed.
  float x = u * texture.width - 0.5f;
  float y = v * texture.height - 0.5f;
  // floor, not a plain cast: u = 0 gives x = -0.5, so x0 = -1 with fraction 0.5, and both
  // neighbours clamp to texel 0. Truncation towards zero would give a negative fraction and
  // extrapolate.
  int x0 = static_cast<int>(std::floor(x));
  int y0 = static_cast<int>(std::floor(y));
  float fx = x - x0;
  float fy = y - y0;
  auto clampX = [&](int i) { return std::clamp(i, 0, texture.width - 1); };
  auto clampY = [&](int i) { return std::clamp(i, 0, texture.height - 1); };
  const Texel& a = texture.at(clampX(x0), clampY(y0));
  const Texel& b = texture.at(clampX(x0 + 1), clampY(y0));
  const Texel& c = texture.at(clampX(x0), clampY(y0 + 1));
  const Texel& d = texture.at(clampX(x0 + 1), clampY(y0 + 1));
  Texel out;
  for (int k = 0; k < 4; ++k) {
    float top = a[k] + (b[k] - a[k]) * fx;
    float bottom = c[k] + (d[k] - c[k]) * fx;
    out[k] = top + (bottom - top) * fy;
  }
  return out;
}

struct Vec2 {
  float x, y;
};

Vec2 minVec(Vec2 a, Vec2 b) { return {std::min(a.x, b.x), std::min(a.y, b.y)}; }
Vec2 maxZero(Vec2 a) { return {std::max(a.x, 0.0f), std::max(a.y, 0.0f)}; }

Texel add(const Texel& a, const Texel& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2], a[3] + b[3]}; }
Texel scale(const Texel& a, float s) { return {a[0] * s, a[1] * s, a[2] * s, a[3] * s}; }

// Tap offsets of the quarter vertex shaders, as multiples of eyesDistanceRatio.
constexpr float kHorizontalTaps[4] = {-0.008f, -0.004f, 0.004f, 0.008f};
constexpr float kVerticalTaps[4] = {-0.006f, -0.003f, 0.003f, 0.006f};
// Together with the centre these make the nine samples of the variance in beautyReference.
constexpr Vec2 kRingTaps[8] = {{-0.008f, 0.0f}, {-0.008f, 0.006f}, {0.0f, 0.006f},  {0.008f, 0.006f},
                               {0.008f, 0.0f},  {0.008f, -0.006f}, {0.0f, -0.006f}, {-0.008f, -0.006f}};
constexpr float kQuarterTapClamp = 0.245f;
constexpr float kHorizontalVertexClamp = 0.5f;
constexpr float kQuarterExtent = 0.25f;

// Five-tap mean with the corner-bounded clamps of the quarter fragment shaders.
Texel fiveTapMean(const Texture& texture, Vec2 tc, const Vec2 taps[4], Vec2 corner) {
  // The taps must come with the two negative offsets first: those are held at zero from below, the
  // two positive ones at this upper bound. All five reads also stop at the corner, and all weigh
  // the same.
  Vec2 upper = minVec({kQuarterTapClamp, kQuarterTapClamp}, corner);
  Vec2 centre = minVec(corner, tc);
  Texel sum = sample(texture, centre.x, centre.y);
  for (int k = 0; k < 2; ++k) {
    Vec2 c = minVec(corner, maxZero(taps[k]));
    sum = add(sum, sample(texture, c.x, c.y));
  }
  for (int k = 2; k < 4; ++k) {
    Vec2 c = minVec(upper, taps[k]);
    sum = add(sum, sample(texture, c.x, c.y));
  }
  return scale(sum, 1.0f / 5.0f);
}

// The horizontal taps are clamped per vertex and then interpolated across the quarter quad.
void horizontalTaps(Vec2 tc, float ratio, Vec2 taps[4]) {
  for (int k = 0; k < 4; ++k) {
    auto atVertex = [&](float coord) {
      float value = coord + kHorizontalTaps[k] * ratio;
      return k < 2 ? std::max(value, 0.0f) : std::min(value, kHorizontalVertexClamp);
    };
    // Clamping only at the two ends bends the whole line, not just its end. With ratio 0.45 the
    // first tap is 0 at the left and 0.2464 at the right, so at tc.x = 0.125 it reads 0.1232,
    // where clamping per pixel would give 0.1214.
    float low = atVertex(0.0f);
    float high = atVertex(kQuarterExtent);
    taps[k] = {low + (high - low) * (tc.x / kQuarterExtent), tc.y};
  }
}

// Nothing is clamped here; fiveTapMean does that for these taps.
void verticalTaps(Vec2 tc, float ratio, Vec2 taps[4]) {
  for (int k = 0; k < 4; ++k) {
    taps[k] = {tc.x, tc.y + kVerticalTaps[k] * ratio};
  }
}

// Counts the texels whose centre lies strictly inside a quarter of the size. Size 7 gives 2, as
// 1.5 is below 1.75; size 6 gives 1, as 1.5 is exactly on the edge. Sizes 1 and 2 give none.
int drawnCornerTexels(int size) { return size > 1 ? (size + 1) / 4 : 0; }

// Blue picks the tile in an 8 by 8 grid, red and green the spot inside it. Blue 0.5 is level 31.5,
// so tile 31 (column 7, row 3) and tile 32 (column 0, row 4) count half each.
Texel lookupColour(const Texture& lookup, const Texel& x) {
  float blue = x[2] * 63.0f;
  auto position = [&](float level) {
    float qy = std::floor(level / 8.0f);
    float qx = level - qy * 8.0f;
    // The inset of half a texel and the span shortened by one texel put red 0 on the centre of the
    // tile's first texel and red 1 on that of its 64th, so that filtering does not mix in the next
    // tile.
    return Vec2{qx * 0.125f + 0.5f / 512.0f + (0.125f - 1.0f / 512.0f) * x[0],
                qy * 0.125f + 0.5f / 512.0f + (0.125f - 1.0f / 512.0f) * x[1]};
  };
  Vec2 p1 = position(std::floor(blue));
  // For a whole level ceil equals floor, so full blue stays on tile 63 instead of running off the
  // table.
  Vec2 p2 = position(std::ceil(blue));
  Texel a = sample(lookup, p1.x, p1.y);
  Texel b = sample(lookup, p2.x, p2.y);
  float f = blue - std::floor(blue);
  return add(scale(a, 1.0f - f), scale(b, f));
}

}  // namespace

Image beautyReference(const Image& input, const Image& lookupImage, const BeautyLevels& levels) {
  const int w = input.width;
  const int h = input.height;
  const float p = levels.ratio;
  const int nx = drawnCornerTexels(w);
  const int ny = drawnCornerTexels(h);
  // The centre of the last drawn texel, the furthest point a tap may read: beyond it filtering
  // would mix in texels that are still zero. For width 8 two texels are drawn and the bound is 1.5
  // / 8. The max keeps it on the first texel when none is drawn.
  const Vec2 corner{(std::max(nx, 1) - 0.5f) / w, (std::max(ny, 1) - 0.5f) / h};
  auto cornerCoord = [&](int i, int j) { return Vec2{(i + 0.5f) / w, (j + 0.5f) / h}; };

  Texture source = fromImage(input);
  Texture lookup = fromImage(lookupImage);
  Texture skin(w, h), blur1(w, h), weighted(w, h), blur2(w, h);

  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      // Four times the corner coordinate lands between source pixels 4i + 1 and 4i + 2 on each
      // axis, so one filtered read averages four pixels.
      Texel col = sample(source, 4.0f * (i + 0.5f) / w, 4.0f * (j + 0.5f) / h);
      float v = 0.615f * col[0] - 0.515f * col[1] - 0.100f * col[2];
      // The weights of v sum to zero, so any grey has v = 0. The bell curve peaks at v = 0.07;
      // grey gets about 0.20, which the next line stores as alpha 0.60. Alpha thus runs from 0.5
      // to 1.
      float a = std::exp(-1.0f * (v - 0.07f) * (v - 0.07f) / 2.0f / 0.039f / 0.039f);
      store(skin, i, j, {col[0], col[1], col[2], a * 0.5f + 0.5f});
    }
  }
  Vec2 taps[4];
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      Vec2 tc = cornerCoord(i, j);
      horizontalTaps(tc, p, taps);
      store(blur1, i, j, fiveTapMean(skin, tc, taps, corner));
    }
  }
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      Vec2 tc = cornerCoord(i, j);
      verticalTaps(tc, p, taps);
      Texel r = fiveTapMean(blur1, tc, taps, corner);
      // Squared distance of the unblurred green at c from the blurred green here. Only the upper
      // side needs a bound, because sample already clamps below zero.
      auto term = [&](Vec2 c) {
        Vec2 bounded = minVec(corner, c);
        float d = sample(skin, bounded.x, bounded.y)[1] - r[1];
        return d * d;
      };
      float variance = term(tc);
      for (const Vec2& ring : kRingTaps) {
        variance += term({tc.x + ring.x * p, tc.y + ring.y * p});
      }
      variance /= 9.0f;
      // Near 0 in flat areas and near 1 at edges. With soft = 1 a variance of 0.0036 gives 0.5; a
      // larger soft lets stronger detail count as flat.
      float alpha = variance / (variance + 0.0036f * levels.soft);
      float beta = r[3];
      // The share of the source to keep, 1 - beta * (1 - alpha): alpha 0.5 and beta 0.8 give 0.6.
      // The argument order matters: with soft 0 and no variance alpha is NaN, std::min then
      // returns its first argument, and the source is kept whole.
      float a = std::max(0.0f, std::min(1.0f, 1.0f - beta + alpha * beta));
      // The colour is stored already multiplied by 1 - a, so colour and share can be blurred
      // together and the last pass only has to add source * share.
      store(weighted, i, j, {r[0] - a * r[0], r[1] - a * r[1], r[2] - a * r[2], a});
    }
  }
  for (int j = 0; j < ny; ++j) {
    for (int i = 0; i < nx; ++i) {
      Vec2 tc = cornerCoord(i, j);
      horizontalTaps(tc, p, taps);
      store(blur2, i, j, fiveTapMean(weighted, tc, taps, corner));
    }
  }

  Image out;
  out.width = w;
  out.height = h;
  out.rgba.resize(input.rgba.size());
  for (int j = 0; j < h; ++j) {
    for (int i = 0; i < w; ++i) {
      // Maps the full-size pixel into the drawn corner, so this one step does the vertical half of
      // the second blur and the enlargement.
      Vec2 tc{kQuarterExtent * (i + 0.5f) / w, kQuarterExtent * (j + 0.5f) / h};
      verticalTaps(tc, p, taps);
      Texel m = fiveTapMean(blur2, tc, taps, corner);
      const Texel& s = source.at(i, j);
      Texel combined{quantise(s[0] * m[3] + m[0]), quantise(s[1] * m[3] + m[1]), quantise(s[2] * m[3] + m[2]),
                     1};
      Texel whitened = lookupColour(lookup, combined);
      // White at 1 goes only half of the way to the table's colour.
      float mixLevel = levels.white * 0.5f;
      uint8_t* o = out.pixel(i, j);
      for (int c = 0; c < 3; ++c) {
        float value = combined[c] + (whitened[c] - combined[c]) * mixLevel;
        o[c] = static_cast<uint8_t>(std::lround(std::clamp(value, 0.0f, 1.0f) * 255.0f));
      }
      o[3] = 255;
    }
  }
  return out;
}

Image identityLookup() {
  constexpr int kSize = 512;
  constexpr int kTile = 64;
  Image lut;
  lut.width = kSize;
  lut.height = kSize;
  lut.rgba.resize(static_cast<size_t>(kSize) * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Tiles count row by row, as lookupColour expects. Pixel (70, 130) is in tile 2 * 8 + 1 =
      // 17, at 6 across and 2 down, and holds 24, 8, 69.
      int tile = (y / kTile) * 8 + x / kTile;
      uint8_t* p = lut.pixel(x, y);
      p[0] = static_cast<uint8_t>(std::lround((x % kTile) * 255.0 / 63.0));
      p[1] = static_cast<uint8_t>(std::lround((y % kTile) * 255.0 / 63.0));
      p[2] = static_cast<uint8_t>(std::lround(tile * 255.0 / 63.0));
      p[3] = 255;
    }
  }
  return lut;
}

Image whiteningLookup() {
  std::string path = testsupport::assetPath("lut/whitening.png");
  // Opened only to see whether the file is there; loadPng then reads it by path.
  if (FILE* file = std::fopen(path.c_str(), "rb")) {
    std::fclose(file);
    return testsupport::loadPng(path);
  }
  Image lut = identityLookup();
  for (size_t i = 0; i < lut.rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      // Lifts 0 to 30 and 100 to 120. The cap is needed at the top, where 255 would come to 259.
      lut.rgba[i + c] = static_cast<uint8_t>(std::min(255, 30 + lut.rgba[i + c] * 9 / 10));
    }
  }
  return lut;
}

Image mirrored(const Image& image) {
  Image out = image;
  for (int y = 0; y < image.height; ++y) {
    for (int x = 0; x < image.width; ++x) {
      std::copy_n(image.pixel(image.width - 1 - x, y), 4, out.pixel(x, y));
    }
  }
  return out;
}

Difference compare(const Image& a, const Image& b, int threshold, bool withAlpha) {
  Difference result;
  if (a.width != b.width || a.height != b.height) {
    // 256 is more than two 8-bit values can differ by, so a limit on maxAbs catches a size
    // mismatch. The other fields stay 0 and do not show it.
    result.maxAbs = 256;
    return result;
  }
  const int channels = withAlpha ? 4 : 3;
  long long sum = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      int worst = 0;
      for (int c = 0; c < channels; ++c) {
        int d = std::abs(a.pixel(x, y)[c] - b.pixel(x, y)[c]);
        sum += d;
        worst = std::max(worst, d);
      }
      // A pixel counts once, by its worst channel, while the mean runs over all compared channels.
      result.maxAbs = std::max(result.maxAbs, worst);
      result.pixelsOver += worst > threshold ? 1 : 0;
    }
  }
  result.meanAbs = static_cast<double>(sum) / (static_cast<double>(a.width) * a.height * channels);
  return result;
}

MeshWarpCheck checkMeshWarp(const Image& source, const Image& out, const float* positions,
                            const float* texCoords, int vertexCount, int threshold, int borderBand) {
  // Pixels this close to a triangle edge may belong to the neighbour; they are not checked.
  constexpr double kEdgeMargin = 1.5;
  MeshWarpCheck result;
  if (source.width != out.width || source.height != out.height) {
    result.maxAbs = 256;
    return result;
  }
  Texture texture = fromImage(source);
  const int w = out.width;
  const int h = out.height;
  long long sum = 0;
  for (int t = 0; t + 2 < vertexCount; t += 3) {
    double px[3], py[3];
    for (int k = 0; k < 3; ++k) {
      px[k] = (positions[2 * (t + k)] + 1.0) * 0.5 * w;
      py[k] = (positions[2 * (t + k) + 1] + 1.0) * 0.5 * h;
    }
    // Twice the signed area, in pixels. Triangles under half a square pixel are skipped, which
    // also keeps the division by area below well away from zero.
    double area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
    if (std::fabs(area) < 1.0) {
      continue;
    }
    double edgeLength[3];
    for (int k = 0; k < 3; ++k) {
      int a = (k + 1) % 3, b = (k + 2) % 3;  // the edge opposite vertex k
      edgeLength[k] = std::hypot(px[b] - px[a], py[b] - py[a]);
    }
    int x0 = std::max(0, static_cast<int>(std::floor(std::min({px[0], px[1], px[2]}))));
    int x1 = std::min(w - 1, static_cast<int>(std::ceil(std::max({px[0], px[1], px[2]}))));
    int y0 = std::max(0, static_cast<int>(std::floor(std::min({py[0], py[1], py[2]}))));
    int y1 = std::min(h - 1, static_cast<int>(std::ceil(std::max({py[0], py[1], py[2]}))));
    for (int j = y0; j <= y1; ++j) {
      for (int i = x0; i <= x1; ++i) {
        if (std::min({i, j, w - 1 - i, h - 1 - j}) < borderBand) continue;
        double cx = i + 0.5, cy = j + 0.5;
        double bary[3];
        bool inside = true;
        for (int k = 0; k < 3; ++k) {
          int a = (k + 1) % 3, b = (k + 2) % 3;
          double sub = (px[b] - px[a]) * (cy - py[a]) - (cx - px[a]) * (py[b] - py[a]);
          // Dividing by the signed area cancels the winding, so weights are positive inside for
          // triangles turning either way.
          bary[k] = sub / area;
          // Distance of the centre from the edge opposite k, in pixels.
          if (bary[k] * std::fabs(area) / edgeLength[k] < kEdgeMargin) {
            inside = false;
            break;
          }
        }
        if (!inside) {
          continue;
        }
        double s = 0.0, v = 0.0;
        for (int k = 0; k < 3; ++k) {
          s += bary[k] * texCoords[2 * (t + k)];
          v += bary[k] * texCoords[2 * (t + k) + 1];
        }
        Texel expected = sample(texture, static_cast<float>(s), static_cast<float>(v));
        int worst = 0;
        for (int c = 0; c < 3; ++c) {
          // Rounded to 8 bits like the drawn picture, so the two are compared in the same steps.
          int e = static_cast<int>(std::lround(expected[c] * 255.0f));
          int d = std::abs(out.pixel(i, j)[c] - e);
          sum += d;
          worst = std::max(worst, d);
        }
        ++result.samples;
        result.maxAbs = std::max(result.maxAbs, worst);
        result.samplesOver += worst > threshold ? 1 : 0;
      }
    }
  }
  // With no samples every field is 0, which looks like a perfect match, so a test should also look
  // at samples.
  result.meanAbs = result.samples > 0 ? static_cast<double>(sum) / (result.samples * 3.0) : 0.0;
  return result;
}

}  // namespace stillmodel
