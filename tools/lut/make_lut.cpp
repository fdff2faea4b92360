// Writes the colour lookup images of the whitening pass:
//
//   make_lut <folder>   ->  <folder>/identity.png, <folder>/whitening.png
//
// Layout: 512x512 RGBA, 8x8 tiles of 64x64 texels. Tile n (the blue level n/63) sits in grid
// column n mod 8 and grid row n div 8, row 0 at the top of the file (the first row uploaded, so
// texture coordinate t = 0). Inside a tile red rises along x and green along y, 0 to 1 over the
// 64 texels. The identity table holds exactly that colour; the whitening table holds the colour
// after the curve below.
//
// Whitening curve, per colour c = (r, g, b) in 0..1:
//   1. Lift: each channel v -> v + kLift * v * (1 - v). Black and white stay, mid-tones rise by
//      up to kLift / 4 (about 16 levels at v = 0.5), shadows a little less; the curve is monotonic,
//      so no two colours swap order.
//   2. Calm reds: redness = r - max(g, b) of the lifted colour. Where it is positive the colour
//      moves towards its own luma by up to kRedCalm, reached at redness kRedFull, so flushed or
//      ruddy skin turns a little paler while neutral and non-red colours are left as lifted.

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr int kTableSize = 512;
constexpr int kTileSize = 64;
constexpr int kTilesPerRow = 8;
constexpr float kLevels = 63.0f;  // last texel index inside a tile, last blue level

constexpr float kLift = 0.25f;
constexpr float kRedCalm = 0.15f;
constexpr float kRedFull = 0.4f;
// Rec. 601 luma weights.
constexpr float kLumaR = 0.299f, kLumaG = 0.587f, kLumaB = 0.114f;

struct Colour {
  float r, g, b;
};

using Curve = Colour (*)(Colour);

Colour identity(Colour c) { return c; }

float lift(float v) { return v + kLift * v * (1.0f - v); }

Colour whitening(Colour c) {
  Colour lifted = {lift(c.r), lift(c.g), lift(c.b)};
  const float redness = lifted.r - std::max(lifted.g, lifted.b);
  if (redness > 0.0f) {
    const float amount = kRedCalm * std::min(1.0f, redness / kRedFull);
    const float luma = kLumaR * lifted.r + kLumaG * lifted.g + kLumaB * lifted.b;
    lifted.r += (luma - lifted.r) * amount;
    lifted.g += (luma - lifted.g) * amount;
    lifted.b += (luma - lifted.b) * amount;
  }
  return lifted;
}

uint8_t toByte(float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

std::vector<uint8_t> makeTable(Curve curve) {
  std::vector<uint8_t> rgba(static_cast<size_t>(kTableSize) * kTableSize * 4);
  for (int n = 0; n < kTilesPerRow * kTilesPerRow; ++n) {
    const int tileX = (n % kTilesPerRow) * kTileSize;
    const int tileY = (n / kTilesPerRow) * kTileSize;
    for (int y = 0; y < kTileSize; ++y) {
      for (int x = 0; x < kTileSize; ++x) {
        const Colour out = curve({x / kLevels, y / kLevels, n / kLevels});
        uint8_t* p = &rgba[(static_cast<size_t>(tileY + y) * kTableSize + tileX + x) * 4];
        p[0] = toByte(out.r);
        p[1] = toByte(out.g);
        p[2] = toByte(out.b);
        p[3] = 255;
      }
    }
  }
  return rgba;
}

bool writePng(const std::string& path, const std::vector<uint8_t>& rgba) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  png.width = kTableSize;
  png.height = kTableSize;
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, rgba.data(), 0, nullptr)) {
    std::fprintf(stderr, "make_lut: cannot write %s: %s\n", path.c_str(), png.message);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <output folder>\n", argv[0]);
    return 2;
  }
  const std::string folder = argv[1];
  const bool ok = writePng(folder + "/identity.png", makeTable(identity)) &&
                  writePng(folder + "/whitening.png", makeTable(whitening));
  return ok ? 0 : 1;
}
