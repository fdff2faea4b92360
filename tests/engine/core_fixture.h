/*
 * Gives engine tests a Core on a headless GL context and turns what Core reports into strings a
 * test can compare. CoreTest builds the Core with its log sink set to the captured log, then
 * passes the shared report to createSlot and release, as the tests do with their own calls. Each
 * reporting callback formats one note into that report, and notes() drains them. The image helpers
 * make repeatable pixel data for lookups and camera frames.
 */
#pragma once

// The engine core on a headless GL context, with a report that records what each call said.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "captured_log.h"
#include "engine/core.h"
#include "gl_context.h"

namespace enginetest {

using velmora::Status;
using velmora::engine::Call;
using velmora::engine::Core;
using velmora::engine::Level;

// The smallest lookup a slot takes: the 512 x 512 whitening table.
constexpr int kTableSize = 512;

// What the calls said, one short line per note ("slotNotLive", "levelNotFinite soften nan", ...).
class RecordingReport final : public velmora::engine::Report {
 public:
  std::vector<std::string> notes;

  const char* photoCallName() const override { return "photo"; }
  void noFreeSlot(Call) override { add("noFreeSlot"); }
  void noLookupImage(Call) override { add("noLookupImage"); }
  void lookupTooSmall(Call, int width, int height) override { add("lookupTooSmall %dx%d", width, height); }
  void lookupUnreadable(Call) override { add("lookupUnreadable"); }
  void callerGlError(Call, unsigned code) override { add("callerGlError 0x%x", code); }
  void engineGlError(Call, unsigned code, const char* stage, Status status) override {
    add("engineGlError 0x%x %s %d", code, stage, static_cast<int>(status));
  }
  void contextUnusable(Call, bool current) override { add("contextUnusable %d", current ? 1 : 0); }
  void slotNotLive(Call) override { add("slotNotLive"); }
  // The last two ints are left out of the note, so expected strings need only the refused size.
  void outputSizeRefused(Call, int width, int height, int, int) override {
    add("outputSizeRefused %dx%d", width, height);
  }
  void levelNotFinite(Call, Level level, float value) override {
    // Indexed by the numeric value of Level, so the names must stay in the enum's order; a level
    // past the eleventh would read beyond the array.
    static const char* const kNames[] = {"soften",   "whiten",   "blurRatio", "face",
                                         "eye",      "outline",  "faceSize",  "nose",
                                         "forehead", "eyeBulge", "caricature"};
    add("levelNotFinite %s %g", kNames[static_cast<int>(level)], static_cast<double>(value));
  }
  void landmarksTooShort(Call, std::size_t floatCount) override { add("landmarksTooShort %zu", floatCount); }
  void landmarkNotFinite(Call, int index, float value) override {
    add("landmarkNotFinite %d %g", index, static_cast<double>(value));
  }
  void landmarkFrameEmpty(Call, int width, int height) override {
    add("landmarkFrameEmpty %dx%d", width, height);
  }
  // The share is written as a whole percentage: 0.256 gives "warpDrawnBack 26".
  void warpDrawnBack(Call, float drawnShare) override { add("warpDrawnBack %.0f", 100.0 * drawnShare); }
  // The region callbacks add no note, so a region draw can still be checked for an empty list.
  void regionFrame(int, int, int) override {}
  void regionFace(const velmora::RegionLevels&, int, int) override {}
  void photoUnusable(int width, int height, std::size_t rowStride) override {
    add("photoUnusable %dx%d %zu", width, height, rowStride);
  }
  void photoFlagRefused(int flags) override { add("photoFlagRefused %d", flags); }
  void pathHoldsNul(Call) override { add("pathHoldsNul"); }
  void pointFileRefused(Call, const char* path, velmora::shape::PointFileStatus status, int lines) override {
    add("pointFileRefused %s", velmora::shape::describeRefusal(path, status, lines).c_str());
  }

 private:
  template <typename... Args>
  void add(const char* format, Args... args) {
    char text[512];
    // The arguments pass through C varargs, so strings must come as char pointers. A note longer
    // than 511 characters is cut.
    std::snprintf(text, sizeof text, format, args...);
    notes.push_back(text);
  }
};

inline std::vector<uint8_t> pattern(int width, int height, int seed) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  // Bytes wrap modulo 256: seed 1 starts 1, 14, 27, 40. Alpha varies too, so a test needing opaque
  // pixels must overwrite it. The sequence repeats every 64 pixels, which makes all rows alike at
  // widths such as 64 or 512.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 13 + seed);
  return rgba;
}

// An RGBA image with rows rowBytes apart (padding filled with a marker).
struct PaddedImage {
  int width = 0, height = 0;
  size_t rowBytes = 0;
  std::vector<uint8_t> bytes;

  static PaddedImage of(const std::vector<uint8_t>& packed, int width, int height, size_t rowBytes) {
    // rowBytes must be at least width * 4; with less, rows would overlap and the last copy would
    // run past the buffer.
    PaddedImage image{width, height, rowBytes, std::vector<uint8_t>(rowBytes * height, 0xEE)};
    for (int y = 0; y < height; ++y) {
      std::copy_n(&packed[static_cast<size_t>(y) * width * 4], width * 4, &image.bytes[y * rowBytes]);
    }
    return image;
  }
  // Points into bytes, so the image must outlive the view.
  velmora::ImageView view() const { return {bytes.data(), width, height, rowBytes}; }
};

// A camera frame of size x size drawn into an output of the same size.
inline velmora::FrameInput frameOf(int size, unsigned texture = 0) {
  velmora::FrameInput frame;
  frame.texture = texture;
  frame.inputWidth = frame.inputHeight = frame.outputWidth = frame.outputHeight = size;
  return frame;
}

class CoreTest : public testgl::GlTest {
 protected:
  void SetUp() override {
    testgl::GlTest::SetUp();
    velmora::EngineOptions options;
    options.logSink = log.sink();
    core = std::make_unique<Core>(options);
  }
  void TearDown() override {
    // Slots and core go before the base class tears down the GL context. Every index is released,
    // whether or not the test filled it.
    for (int i = 0; i < Core::kSlotCount; ++i) core->release(i, report);
    core.reset();
    testgl::GlTest::TearDown();
  }

  velmora::SlotResult init(const velmora::ImageView& lookup) { return core->createSlot(lookup, report); }
  velmora::SlotResult init(int size = kTableSize, int seed = 1) {
    // Named so that its pixels stay alive until createSlot returns; rows are tightly packed, 2048
    // bytes at the default size.
    const PaddedImage image =
        PaddedImage::of(pattern(size, size, seed), size, size, static_cast<size_t>(size) * 4);
    return init(image.view());
  }
  // The notes of the calls since the last time they were taken.
  std::vector<std::string> notes() {
    std::vector<std::string> taken;
    // The swap leaves the report empty, so calling notes() and ignoring the result discards
    // earlier notes before a checked call.
    taken.swap(report.notes);
    return taken;
  }

  testsupport::CapturedLog log;
  RecordingReport report;
  std::unique_ptr<Core> core;
};

}  // namespace enginetest
