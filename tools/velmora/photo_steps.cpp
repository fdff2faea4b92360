#include "photo_steps.h"

#include <algorithm>

#include "engine_setup.h"

namespace velmora::tool {

namespace {

constexpr int kAlpha = 3;

// The engine call for the picture: landmarks in its own pixels, unmirrored, from the top row; every
// face in the one call.
PhotoRequest requestFor(const RgbaImage& image, const PhotoRecipe& recipe) {
  PhotoRequest request;
  request.flags = recipe.flags;
  request.mirror = recipe.mirror;
  request.landmarkWidth = image.width();
  request.landmarkHeight = image.height();
  request.pointFlipX = recipe.mirror;
  request.pointFlipY = true;
  request.beauty = recipe.beauty;
  request.reshape = recipe.reshape;
  request.faces.assign(recipe.faces.begin(), recipe.faces.end());
  return request;
}

void mirrorRows(std::uint8_t* pixels, int width, int height, int bytesPerPixel) {
  for (int y = 0; y < height; ++y) {
    std::uint8_t* row = pixels + static_cast<std::size_t>(y) * width * bytesPerPixel;
    for (int a = 0, b = width - 1; a < b; ++a, --b) {
      std::swap_ranges(row + a * bytesPerPixel, row + (a + 1) * bytesPerPixel, row + b * bytesPerPixel);
    }
  }
}

}  // namespace

void beautifyPicture(Engine& engine, RgbaImage& image, const PhotoRecipe& recipe) {
  const bool reshape = (recipe.flags & kFrameReshape) != 0 && !recipe.faces.empty();

  // Taken out, and the picture made opaque: the engine's colours then do not depend on it.
  std::vector<std::uint8_t> alpha;
  if (image.hasAlpha()) {
    alpha.resize(static_cast<std::size_t>(image.width()) * image.height());
    std::uint8_t* p = image.data();
    for (std::uint8_t& a : alpha) {
      a = p[kAlpha];
      p[kAlpha] = 255;
      p += kBytesPerPixel;
    }
  }

  checkEngine(engine.beautifyPhoto(image.view(), requestFor(image, recipe)), "the photo call");
  if (alpha.empty()) return;

  if (reshape) {
    // The alpha as a grey picture through the same geometry: the mirror and every face's reshape.
    RgbaImage grey(image.width(), image.height());
    std::uint8_t* g = grey.data();
    for (const std::uint8_t a : alpha) {
      g[0] = g[1] = g[2] = a;
      g[kAlpha] = 255;
      g += kBytesPerPixel;
    }
    PhotoRequest request = requestFor(image, recipe);
    request.flags = kFrameReshape;
    // Nothing is smoothed: the skin model would only be measured for nothing.
    request.beauty = BeautyLevels{0.0f, 0.0f, recipe.beauty.blurRatio, SkinModel::kClassic};
    checkEngine(engine.beautifyPhoto(grey.view(), request), "the reshape call");
    g = grey.data();
    for (std::uint8_t& a : alpha) {
      a = g[0];
      g += kBytesPerPixel;
    }
  } else if (recipe.mirror) {
    mirrorRows(alpha.data(), image.width(), image.height(), 1);
  }
  std::uint8_t* p = image.data();
  for (const std::uint8_t a : alpha) {
    p[kAlpha] = a;
    p += kBytesPerPixel;
  }
}

}  // namespace velmora::tool
