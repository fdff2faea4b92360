// Beautifies a photo with the engine's C++ API: reads a PNG, smooths and whitens it and, given the
// face's 95 landmarks, slims the face and opens the eyes, then writes a PNG. Runs without a window
// system: the engine makes its own headless EGL context for the photo.
//
//   velmora_photo_example IN.png OUT.png LOOKUP.png [LANDMARKS.txt] [--soft S] [--white W]
//                         [--face F] [--eye E] [--ratio R] [--whole-frame]
//
// The reshape stays within the face's neighbourhood; --whole-frame draws it as the Java API's
// drawBitmap does, through a mesh that spans the whole photo.
// LANDMARKS.txt holds the face's points, "x y" per line, in pixels of the photo: the 95 of the
// engine's layout, or the 68 of the common layout, which the engine's adapter converts.

#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "velmora/velmora.h"

namespace {

struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgba;
};

bool readPng(const char* path, Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path)) return false;
  image.format = PNG_FORMAT_RGBA;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgba.resize(PNG_IMAGE_SIZE(image));
  return png_image_finish_read(&image, nullptr, picture.rgba.data(), 0, nullptr) != 0;
}

bool writePng(const char* path, const Picture& picture) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(picture.width);
  image.height = static_cast<png_uint_32>(picture.height);
  image.format = PNG_FORMAT_RGBA;
  return png_image_write_to_file(&image, path, 0, picture.rgba.data(), 0, nullptr) != 0;
}

int fail(const std::string& message) {
  std::fprintf(stderr, "velmora_photo_example: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<const char*> files;
  velmora::PhotoRequest request;
  request.beauty.soften = 0.8f;
  request.beauty.whiten = 0.5f;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    float* level = arg == "--soft"    ? &request.beauty.soften
                   : arg == "--white" ? &request.beauty.whiten
                   : arg == "--ratio" ? &request.beauty.blurRatio
                   : arg == "--face"  ? &request.reshape.face
                   : arg == "--eye"   ? &request.reshape.eye
                                      : nullptr;
    if (arg == "--whole-frame") {
      // drawBitmap's look: the first face through a mesh that spans the photo.
      request.wholeFrameMesh = true;
    } else if (level != nullptr) {
      if (++i == argc) return fail(arg + " needs a value");
      *level = std::strtof(argv[i], nullptr);
    } else {
      files.push_back(argv[i]);
    }
  }
  if (files.size() < 3 || files.size() > 4) {
    return fail(
        "usage: velmora_photo_example IN.png OUT.png LOOKUP.png [LANDMARKS.txt] [--soft S] ... "
        "[--whole-frame]");
  }

  Picture photo, lookup;
  if (!readPng(files[0], photo)) return fail(std::string("cannot read ") + files[0]);
  if (!readPng(files[2], lookup)) return fail(std::string("cannot read ") + files[2]);
  velmora::Landmarks landmarks{};
  if (files.size() == 4) {
    const velmora::Result read =
        velmora::readLandmarkFile(files[3], velmora::kLandmarkFileAnyLayout, landmarks);
    if (!read.ok()) return fail(read.message);
    request.flags = velmora::kFrameBeautyAndReshape;
    request.landmarks = landmarks;
    request.landmarkWidth = photo.width;
    request.landmarkHeight = photo.height;
  }

  velmora::Engine engine;
  const size_t lookupStride = static_cast<size_t>(lookup.width) * velmora::kBytesPerPixel;
  velmora::Result result =
      engine.setLookupImage({lookup.rgba.data(), lookup.width, lookup.height, lookupStride});
  if (result.ok()) {
    const size_t stride = static_cast<size_t>(photo.width) * velmora::kBytesPerPixel;
    result = engine.beautifyPhoto({photo.rgba.data(), photo.width, photo.height, stride}, request);
  }
  if (!result.ok()) return fail("the engine refused: " + result.message);
  if (!writePng(files[1], photo)) return fail(std::string("cannot write ") + files[1]);
  return 0;
}
