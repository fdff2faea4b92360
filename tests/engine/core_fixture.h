#pragma once

// The engine core on a headless GL context, driven as its callers drive it: lookup images,
// quads, matrices and landmarks handed over through the readers the core asks.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "captured_log.h"
#include "engine/core.h"
#include "gl_context.h"

namespace enginetest {

using velmora::Status;
using velmora::engine::Core;
using velmora::engine::FloatView;
using velmora::engine::FrameCall;
using velmora::engine::FrameQuads;

constexpr int kDebug = static_cast<int>(velmora::LogPriority::kDebug);
// The smallest lookup a slot takes: the 512 x 512 whitening table.
constexpr int kTableSize = 512;
constexpr int kError = static_cast<int>(velmora::LogPriority::kError);

// The largest output a slot on the current context takes, as the engine's messages give it.
inline std::string outputLimitsText() {
  GLint texture = 0;
  GLint viewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &texture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, viewport);
  return std::to_string(std::min(texture, viewport[0])) + "x" +
         std::to_string(std::min(texture, viewport[1]));
}

inline std::vector<uint8_t> pattern(int width, int height, int seed) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 13 + seed);
  return rgba;
}

// An RGBA image with rows rowBytes apart (padding filled with a marker), as a lookup reader sees it.
struct PaddedImage {
  int width = 0, height = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> bytes;

  static PaddedImage of(const std::vector<uint8_t>& packed, int width, int height, size_t rowBytes) {
    PaddedImage image{width, height, rowBytes, std::vector<uint8_t>(rowBytes * height, 0xEE)};
    for (int y = 0; y < height; ++y) {
      std::copy_n(&packed[static_cast<size_t>(y) * width * 4], width * 4, &image.bytes[y * rowBytes]);
    }
    return image;
  }
};

// The caller's first-pass geometry; absent parts stand for a caller that passed none.
struct Quads {
  std::vector<float> positions = {-1, -1, 1, -1, -1, 1, 1, 1};
  std::vector<float> texCoords = {0, 0, 1, 0, 0, 1, 1, 1};
  std::vector<float> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  bool nullPositions = false, nullTexCoords = false, nullMatrix = false;

  bool read(FrameQuads& out) const {
    out.positions = {nullPositions ? nullptr : positions.data(), static_cast<int>(positions.size())};
    out.texCoords = {nullTexCoords ? nullptr : texCoords.data(), static_cast<int>(texCoords.size())};
    out.texMatrix = {nullMatrix ? nullptr : matrix.data(), static_cast<int>(matrix.size())};
    return true;
  }
};

class CoreTest : public testgl::GlTest {
 protected:
  void SetUp() override {
    testgl::GlTest::SetUp();
    velmora::EngineOptions options;
    options.logSink = log.sink();
    core = std::make_unique<Core>(options);
  }
  void TearDown() override {
    for (int i = 0; i < Core::kSlotCount; ++i) core->release(i);
    core.reset();
    testgl::GlTest::TearDown();
  }

  velmora::SlotResult init(const PaddedImage& image, int width, int height) {
    const auto read = [&image](velmora::engine::LookupPixels& pixels) {
      pixels = {image.bytes.data(), image.width, image.height, image.rowBytes};
      return true;
    };
    return core->createSlot(read, width, height);
  }
  velmora::SlotResult init(int width = kTableSize, int height = kTableSize, int seed = 1) {
    return init(PaddedImage::of(pattern(width, height, seed), width, height, static_cast<size_t>(width) * 4),
                width, height);
  }

  Status drawFrame(const FrameCall& call, int flag, const Quads& quads = Quads(),
                   const std::vector<float>* landmarks = nullptr) {
    const auto readQuads = [&quads](FrameQuads& out) { return quads.read(out); };
    const auto readLandmarks = [landmarks] {
      return landmarks ? FloatView{landmarks->data(), static_cast<int>(landmarks->size())} : FloatView{};
    };
    return core->drawFrame(call, flag, readQuads, readLandmarks, 0.5f, 0.5f, 0.0f, 0.0f, 0.45f);
  }
  Status drawRegionFrame(const FrameCall& call, const Quads& quads = Quads(),
                         const std::vector<float>* landmarks = nullptr) {
    const auto readQuads = [&quads](FrameQuads& out) { return quads.read(out); };
    const auto readLandmarks = [landmarks] {
      return landmarks ? FloatView{landmarks->data(), static_cast<int>(landmarks->size())} : FloatView{};
    };
    return core->drawRegionFrame(call, readQuads, readLandmarks, 0.5f, 0.5f, 0, 0, 0, 0, 0, 0.45f);
  }

  std::vector<std::string> errors() const { return log.texts(velmora::kEngineLogTag, kError); }
  std::vector<std::string> traces() const { return log.texts(velmora::kEngineLogTag, kDebug); }

  testsupport::CapturedLog log;
  std::unique_ptr<Core> core;
};

}  // namespace enginetest
