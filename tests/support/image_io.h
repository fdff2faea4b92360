#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "velmora/landmarks.h"

namespace testsupport {

// 8-bit RGBA, rows top first.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  uint8_t* pixel(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* pixel(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
};

// Any PNG libpng reads, expanded to RGBA. Fails the current test and returns an empty image on error.
Image loadPng(const std::string& path);
void savePng(const std::string& path, const Image& image);
// Two pictures next to each other (before | after), on white where one is shorter.
Image sideBySide(const Image& left, const Image& right);

// Paths inside the project.
std::string assetPath(const std::string& name);   // assets/
std::string outputPath(const std::string& name);  // <build>/test-output/
// A path in a folder of the running test's own (named after the test and the process), made on
// first use: temporary inputs never collide, whatever ctest runs at the same time.
std::string scratchPath(const std::string& name);
// The first lines of an asset as a scratch file of the test's own (a file cut short).
std::string shortAssetCopy(const std::string& asset, int lines);
// Reads "x y" pairs, one per line.
std::vector<float> loadPointPairs(const std::string& path);
// The bundled portrait's 95 landmarks, converted from its 68 points (assets/portrait.ibug68.txt).
velmora::Landmarks portraitFace();

}  // namespace testsupport
