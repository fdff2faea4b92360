#include "photo_steps.h"

#include <algorithm>

#include "engine_setup.h"

namespace velmora::tool {

namespace {

constexpr int kAlpha = 3;

// One engine call's request for the picture: landmarks in its own pixels, from the top row.
PhotoRequest requestFor(const RgbaImage& image, const PhotoRecipe& recipe) {
  PhotoRequest request;
  request.landmarkWidth = image.width();
  request.landmarkHeight = image.height();
  request.pointFlipY = true;
  request.beauty = recipe.beauty;
  request.reshape = recipe.reshape;
  return request;
}

// The reshape of one more face on a picture the first call made: already mirrored when the recipe
// mirrors, so that the landmarks, measured on the unmirrored picture, are mirrored onto it.
PhotoRequest faceRequest(const RgbaImage& image, const PhotoRecipe& recipe, const Landmarks& face) {
  PhotoRequest request = requestFor(image, recipe);
  request.flags = kFrameReshape;
  request.mirror = false;
  request.pointFlipX = recipe.mirror;
  request.landmarks = face;
  // Nothing is smoothed: the skin model would only be measured for nothing.
  request.beauty = BeautyLevels{0.0f, 0.0f, recipe.beauty.blurRatio, SkinModel::kClassic};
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
  const bool smooth = (recipe.flags & kFrameBeauty) != 0;
  const bool reshape = (recipe.flags & kFrameReshape) != 0 && !recipe.faces.empty();
  const bool adaptive = recipe.beauty.skinModel == SkinModel::kAdaptive;
  // The first call takes the first face along, unless the adaptive model would then take that one
  // face's skin for everyone's.
  const bool firstFaceInFirstCall = reshape && !(smooth && adaptive && recipe.faces.size() > 1);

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

  PhotoRequest first = requestFor(image, recipe);
  first.flags = (smooth ? kFrameBeauty : 0) | (firstFaceInFirstCall ? kFrameReshape : 0);
  first.mirror = recipe.mirror;
  // Landmarks of the unmirrored picture.
  first.pointFlipX = recipe.mirror;
  if (firstFaceInFirstCall || (adaptive && recipe.faces.size() == 1)) first.landmarks = recipe.faces.front();
  checkEngine(engine.beautifyPhoto(image.view(), first), "the photo call");
  const std::size_t further = firstFaceInFirstCall ? 1 : 0;
  for (std::size_t i = further; reshape && i < recipe.faces.size(); ++i) {
    checkEngine(engine.beautifyPhoto(image.view(), faceRequest(image, recipe, recipe.faces[i])),
                "the reshape call");
  }
  if (alpha.empty()) return;

  if (reshape) {
    // The alpha as a grey picture through the same geometry: the mirror and every face's mesh.
    RgbaImage grey(image.width(), image.height());
    std::uint8_t* g = grey.data();
    for (const std::uint8_t a : alpha) {
      g[0] = g[1] = g[2] = a;
      g[kAlpha] = 255;
      g += kBytesPerPixel;
    }
    std::size_t face = 0;
    if (firstFaceInFirstCall) {
      PhotoRequest request = faceRequest(image, recipe, recipe.faces.front());
      request.mirror = recipe.mirror;
      checkEngine(engine.beautifyPhoto(grey.view(), request), "the reshape call");
      face = 1;
    } else if (recipe.mirror) {
      mirrorRows(grey.data(), grey.width(), grey.height(), kBytesPerPixel);
    }
    for (; face < recipe.faces.size(); ++face) {
      checkEngine(engine.beautifyPhoto(grey.view(), faceRequest(image, recipe, recipe.faces[face])),
                  "the reshape call");
    }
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
