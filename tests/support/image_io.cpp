/*
 * Reads and writes RGBA pictures through libpng's simplified API, pastes two pictures together,
 * and builds the asset, output and scratch paths that tests use. Errors it detects become
 * non-fatal gtest failures, so the caller carries on with an empty or partial result. Shortened
 * asset copies are written under the running test's scratch folder, and the portrait's landmarks
 * pass from an asset through the point reader into the library's 68-point conversion.
 */
#include "image_io.h"

#include <gtest/gtest.h>
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace testsupport {

Image loadPng(const std::string& path) {
  Image image;
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  // Reads the header only; the output format has to be chosen between this call and the finishing
  // read, which converts to it.
  if (!png_image_begin_read_from_file(&png, path.c_str())) {
    ADD_FAILURE() << "cannot read " << path << ": " << png.message;
    return image;
  }
  png.format = PNG_FORMAT_RGBA;
  image.width = static_cast<int>(png.width);
  image.height = static_cast<int>(png.height);
  image.rgba.resize(PNG_IMAGE_SIZE(png));
  if (!png_image_finish_read(&png, nullptr, image.rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << "cannot decode " << path << ": " << png.message;
    // A new Image, because the local one already has its size and perhaps some decoded rows.
    return Image();
  }
  return image;
}

void savePng(const std::string& path, const Image& image) {
  png_image png = {};
  png.version = PNG_IMAGE_VERSION;
  png.width = static_cast<png_uint_32>(image.width);
  png.height = static_cast<png_uint_32>(image.height);
  png.format = PNG_FORMAT_RGBA;
  if (!png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), 0, nullptr)) {
    ADD_FAILURE() << "cannot write " << path << ": " << png.message;
  }
}

Image sideBySide(const Image& left, const Image& right) {
  Image out;
  out.width = left.width + right.width;
  out.height = std::max(left.height, right.height);
  out.rgba.assign(static_cast<size_t>(out.width) * out.height * 4, 255);
  for (int y = 0; y < out.height; ++y) {
    for (int x = 0; x < out.width; ++x) {
      const Image& src = x < left.width ? left : right;
      // With a left picture 100 wide, x = 130 reads column 30 of the right one.
      const int sx = x < left.width ? x : x - left.width;
      if (y < src.height) std::copy_n(src.pixel(sx, y), 4, out.pixel(x, y));
    }
  }
  return out;
}

std::string assetPath(const std::string& name) { return std::string(VELMORA_ASSETS_DIR) + "/" + name; }

std::string outputPath(const std::string& name) { return std::string(VELMORA_TEST_OUTPUT_DIR) + "/" + name; }

std::string scratchPath(const std::string& name) {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // Outside a running test, as in a global environment's set-up, gtest has no current test info.
  std::string owner = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "no-test";
  for (char& c : owner) {
    if (c == '/') c = '_';  // parameterised names
  }
  const std::filesystem::path dir =
      std::filesystem::path(VELMORA_TEST_OUTPUT_DIR) / "scratch" / (owner + "." + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

std::string shortAssetCopy(const std::string& asset, int lines) {
  std::string name = std::to_string(lines) + "_lines_of_" + asset;
  // An asset in a subfolder would otherwise point into a scratch folder that was not created.
  for (char& c : name) {
    if (c == '/') c = '_';
  }
  const std::string path = scratchPath(name);
  std::ifstream in(assetPath(asset));
  std::ofstream out(path, std::ios::trunc);
  std::string line;
  for (int i = 0; i < lines && std::getline(in, line); ++i) out << line << '\n';
  return path;
}

std::vector<float> loadPointPairs(const std::string& path) {
  std::vector<float> values;
  std::ifstream in(path);
  if (!in) {
    ADD_FAILURE() << "cannot open " << path;
    return values;
  }
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream fields(line);
    float x = 0, y = 0;
    // Lines that do not begin with two numbers are skipped without a failure, and text after the
    // second number is ignored.
    if (fields >> x >> y) {
      values.push_back(x);
      values.push_back(y);
    }
  }
  return values;
}

velmora::Landmarks portraitFace() {
  const std::vector<float> xy = loadPointPairs(assetPath("portrait.ibug68.txt"));
  velmora::Landmarks face{};
  EXPECT_EQ(velmora::landmarksFrom68(xy.data(), xy.size(), face), velmora::Status::kOk);
  return face;
}

}  // namespace testsupport
