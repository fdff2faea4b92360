#include "photo_steps.h"

#include "engine_setup.h"

namespace velmora::tool {

namespace {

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

}  // namespace

void beautifyPicture(Engine& engine, RgbaImage& image, const PhotoRecipe& recipe) {
  PhotoRequest request = requestFor(image, recipe);
  request.keepAlpha = image.hasAlpha();
  checkEngine(engine.beautifyPhoto(image.view(), request), "the photo call");
}

}  // namespace velmora::tool
