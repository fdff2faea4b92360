#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "beauty/camera_pipeline.h"
#include "draw_bitmap_support.h"
#include "gl_context.h"
#include "gl_object_counts.h"
#include "image_io.h"
#include "jvm.h"
#include "native_api.h"

// The call sequence of an Android camera app, through the VM: slots made on the GL thread with
// the whitening lookup, OES input, each slot drawing into the app's framebuffer every frame,
// the view resized midway, then released.
namespace {

using nativeapi::Api;
using testsupport::Image;

constexpr int kSlots = 10;
constexpr int kFramesPerSlotAndSize = 15;  // 10 slots x 2 sizes x 15 = 300 frames
constexpr int kInput = 512;                // the camera picture (the portrait)
// Pass framebuffers (and textures) of a slot.
constexpr int kPassObjects = velmora::beauty::CameraPipeline::kPassCount;
// Programs of a slot: three copies, the skin mask, two blurs and the recombination, the skin mask
// and the recombination again for OES input read without a copy, the region frame's last pass for
// either input, and the mesh passes' band along the frame's border: the copy and the two last
// passes, for 2D and OES input.
constexpr int kPrograms = 17;

struct ViewSize {
  int width, height;
};
constexpr ViewSize kSizes[2] = {{512, 512}, {384, 256}};

long liveTextures() { return glObjectCounts().texturesMade - glObjectCounts().texturesFreed; }
long liveFramebuffers() { return glObjectCounts().framebuffersMade - glObjectCounts().framebuffersFreed; }
long livePrograms() { return glObjectCounts().programsMade - glObjectCounts().programsFreed; }

std::vector<uint8_t> readTarget(const testgl::RenderTarget& target, ViewSize size) {
  return testgl::readTarget(target, size.width, size.height);
}

int largestDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  int worst = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    worst = std::max(worst, std::abs(static_cast<int>(a[i]) - static_cast<int>(b[i])));
  }
  return a.size() == b.size() ? worst : 256;
}

TEST(AppDriver, TenSlotsDrawHundredsOfFramesWithoutMakingGlObjectsPerFrame) {
  ASSERT_TRUE(testjvm::loadVelmora());
  testgl::GlContext gl;
  ASSERT_TRUE(gl.ok());
  Api api;
  api.setLogable(false);  // a trace line per frame would only fill the log

  const Image lookup = testsupport::loadPng(testsupport::assetPath("lut/whitening.png"));
  const Image portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
  ASSERT_EQ(portrait.width, kInput);
  const std::vector<float> landmarks = drawbitmaptest::portraitLandmarks();
  ASSERT_EQ(landmarks.size(), 190u);
  testgl::OesTexture camera = testgl::makeOesTexture(kInput, kInput, portrait.rgba.data());
  ASSERT_NE(camera.texture, 0u);

  jobject lookupBitmap = drawbitmaptest::bitmapOf(lookup);
  std::vector<int> slots;
  std::vector<testgl::RenderTarget> views;
  for (int i = 0; i < kSlots; ++i) {
    const jint slot = api.init(lookupBitmap, lookup.width, lookup.height);
    ASSERT_EQ(slot, i);
    ASSERT_EQ(api.setUseOES(slot, 1), 0);
    views.push_back(testgl::makeRenderTarget(kSizes[0].width, kSizes[0].height));
    ASSERT_EQ(api.setFrameBuffer(slot, static_cast<int>(views.back().framebuffer)), 0);
    slots.push_back(slot);
  }
  testjvm::env()->DeleteLocalRef(lookupBitmap);

  // Even and odd slots draw with different levels: a slot that used another's state would show.
  auto frameOf = [&](int slot, ViewSize size) {
    Api::DrawFrame frame;
    frame.handle = slot;
    frame.inWidth = kInput;
    frame.inHeight = kInput;
    frame.outWidth = size.width;
    frame.outHeight = size.height;
    frame.flag = 3;
    frame.textID = static_cast<int>(camera.texture);
    frame.points = &landmarks;
    frame.softLevel = slot % 2 == 0 ? 0.8f : 0.3f;
    frame.whiteLevel = slot % 2 == 0 ? 0.6f : 0.2f;
    frame.faceLevel = slot % 2 == 0 ? 1.0f : 0.0f;
    frame.eyeLevel = 0.5f;
    frame.ratioLevel = 0.45f;
    return frame;
  };

  for (const ViewSize& size : kSizes) {
    SCOPED_TRACE(testing::Message() << size.width << " x " << size.height);
    const long texturesBefore = liveTextures();
    const long framebuffersBefore = liveFramebuffers();
    const long texturesMadeBefore = glObjectCounts().texturesMade;
    // The first frame at a new size (re)builds each slot's pass objects, and only that frame.
    for (int slot : slots) ASSERT_EQ(api.drawFrame(frameOf(slot, size)), 0);
    EXPECT_EQ(glObjectCounts().texturesMade - texturesMadeBefore, kSlots * kPassObjects);
    const bool firstSize = &size == &kSizes[0];
    EXPECT_EQ(liveTextures() - texturesBefore, firstSize ? kSlots * kPassObjects : 0);
    EXPECT_EQ(liveFramebuffers() - framebuffersBefore, firstSize ? kSlots * kPassObjects : 0);

    const ObjectCounts& counts = glObjectCounts();
    const long textures = counts.texturesMade, framebuffers = counts.framebuffersMade;
    const long programs = counts.programsMade, deleted = counts.texturesFreed + counts.framebuffersFreed;
    for (int frame = 1; frame < kFramesPerSlotAndSize; ++frame) {
      for (int slot : slots) ASSERT_EQ(api.drawFrame(frameOf(slot, size)), 0) << "frame " << frame;
    }
    EXPECT_EQ(counts.texturesMade, textures);
    EXPECT_EQ(counts.framebuffersMade, framebuffers);
    EXPECT_EQ(counts.programsMade, programs);
    EXPECT_EQ(counts.texturesFreed + counts.framebuffersFreed, deleted);

    // Same levels, same picture; the two level sets give different pictures.
    const std::vector<uint8_t> even = readTarget(views[0], size);
    const std::vector<uint8_t> odd = readTarget(views[1], size);
    for (int slot : slots) {
      EXPECT_LE(largestDifference(readTarget(views[slot], size), slot % 2 == 0 ? even : odd), 1)
          << "slot " << slot;
    }
    EXPECT_GT(largestDifference(even, odd), 20);
  }

  const long textures = liveTextures(), framebuffers = liveFramebuffers(), programs = livePrograms();
  for (int slot : slots) EXPECT_EQ(api.release(slot), 0);
  // Each slot frees its pass objects, its lookup texture and its programs.
  EXPECT_EQ(textures - liveTextures(), kSlots * (kPassObjects + 1));
  EXPECT_EQ(framebuffers - liveFramebuffers(), kSlots * kPassObjects);
  EXPECT_EQ(programs - livePrograms(), kSlots * kPrograms);

  api.setLogable(true);
  for (testgl::RenderTarget& view : views) testgl::deleteRenderTarget(view);
  testgl::deleteOesTexture(camera);
}

}  // namespace
