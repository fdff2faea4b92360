#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "gl_context.h"
#include "image_io.h"
#include "still_model.h"
#include "velmora/velmora.h"

// One engine used from several threads at once, as the engine's header allows: camera slots on
// GL threads of their own, photos on any thread, slots made and released meanwhile. Every frame
// and photo must be what it is when it runs alone. (Also run under ThreadSanitizer.)
namespace {

using velmora::Status;
using Pixels = std::vector<uint8_t>;

constexpr int kOutput = 128;
constexpr int kFrames = 18;
constexpr int kPhotoSide = 192;

velmora::ImageView viewOf(const testsupport::Image& image) {
  return {image.rgba.data(), image.width, image.height, static_cast<size_t>(image.width) * 4};
}

// The portrait, its 95 landmarks, and the whitening lookup, made once.
struct Scene {
  testsupport::Image portrait;
  velmora::Landmarks face{};
  testsupport::Image lookup;

  Scene() {
    portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
    face = testsupport::portraitFace();
    lookup = stillmodel::whiteningLookup();
  }
};

const Scene& scene() {
  static const Scene instance;
  return instance;
}

// One camera thread's frames: its own context and slot, a sequence of the three draw calls with
// the face and levels of its variant (the variants differ in every level and in the face's
// place), each frame read back.
std::vector<Pixels> cameraFrames(velmora::Engine& engine, int variant) {
  const Scene& s = scene();
  std::vector<Pixels> frames;
  testgl::GlContext context;
  EXPECT_TRUE(context.ok());
  const velmora::SlotResult slot = engine.createSlot(viewOf(s.lookup));
  EXPECT_TRUE(slot.ok());
  if (!slot.ok()) return frames;
  EXPECT_EQ(engine.setUseOes(slot.slot, false), Status::kOk);
  const GLuint texture = testgl::makeTexture2D(s.portrait.width, s.portrait.height, s.portrait.rgba.data());
  testgl::RenderTarget target = testgl::makeRenderTarget(kOutput, kOutput);
  EXPECT_EQ(engine.setOutputFramebuffer(slot.slot, target.framebuffer), Status::kOk);
  velmora::FrameInput frame;
  frame.texture = texture;
  frame.inputWidth = s.portrait.width;
  frame.inputHeight = s.portrait.height;
  frame.outputWidth = frame.outputHeight = kOutput;
  frame.flipX = variant == 1;
  velmora::Landmarks face = s.face;
  if (variant == 1) {
    for (int i = 0; i < velmora::kLandmarkCount; ++i) face[2 * i] = s.portrait.width - face[2 * i];
  }
  glViewport(0, 0, kOutput, kOutput);
  for (int i = 0; i < kFrames; ++i) {
    const float t = static_cast<float>(i) / kFrames + 0.3f * variant;
    const velmora::BeautyLevels beauty{0.4f + 0.5f * t, 0.2f + 0.4f * t, 0.25f + 0.3f * t};
    Status status = Status::kOk;
    switch (i % 3) {
      case 0:
        status = engine.drawFrame(slot.slot, frame, velmora::kFrameBeautyAndReshape, face, beauty,
                                  {0.3f + t, 0.2f + t});
        break;
      case 1:
        status = engine.drawRegionFrame(slot.slot, frame, face, beauty,
                                        {0.5f * t, 0.4f, 0.3f * t, 0.2f, 0.6f * t});
        break;
      case 2:
        status = engine.drawCaricatureFrame(slot.slot, frame, velmora::kFrameBeautyAndReshape, face, beauty,
                                            t - 0.5f);
        break;
    }
    EXPECT_EQ(status, Status::kOk);
    frames.push_back(testgl::readTarget(target, kOutput, kOutput));
  }
  testgl::deleteRenderTarget(target);
  glDeleteTextures(1, &texture);
  engine.release(slot.slot);
  return frames;
}

// The portrait reduced to kPhotoSide, smoothed and reshaped.
Status photograph(velmora::Engine& engine, Pixels& pixels) {
  const Scene& s = scene();
  pixels.assign(static_cast<size_t>(kPhotoSide) * kPhotoSide * 4, 0);
  for (int y = 0; y < kPhotoSide; ++y) {
    for (int x = 0; x < kPhotoSide; ++x) {
      const uint8_t* p =
          s.portrait.pixel(x * s.portrait.width / kPhotoSide, y * s.portrait.height / kPhotoSide);
      std::copy_n(p, 4, &pixels[(static_cast<size_t>(y) * kPhotoSide + x) * 4]);
    }
  }
  velmora::PhotoRequest request;
  request.flags = velmora::kFrameBeautyAndReshape;
  request.landmarks = s.face;
  request.landmarkWidth = s.portrait.width;
  request.landmarkHeight = s.portrait.height;
  request.beauty = {0.7f, 0.4f, 0.25f};
  request.reshape = {0.5f, 0.5f};
  return engine.beautifyPhoto({pixels.data(), kPhotoSide, kPhotoSide, static_cast<size_t>(kPhotoSide) * 4},
                              request);
}

// The shape transfer's model and face, which region frames give the live face.
void loadShape(velmora::Engine& engine) {
  EXPECT_EQ(engine.loadShapeModel(testsupport::assetPath("overstate/model.txt")), Status::kOk);
  EXPECT_EQ(engine.setShapeFace(testsupport::assetPath("overstate/face_wide_eyes.txt")), Status::kOk);
}

int framesThatDiffer(const std::vector<Pixels>& a, const std::vector<Pixels>& b) {
  int differ = 0;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) differ += a[i] != b[i] ? 1 : 0;
  return differ + static_cast<int>(std::max(a.size(), b.size()) - std::min(a.size(), b.size()));
}

// Two camera threads on two slots of one engine draw what each draws alone, frame for frame,
// while photos run beside them, a third GL thread makes and releases slots and a fourth thread
// loads the shape model and face again (the same files: region frames see no difference).
TEST(EngineThreads, TwoCameraSlotsOnTwoThreadsWithPhotosSlotChurnAndShapeLoads) {
  std::vector<Pixels> alone[2];
  Pixels photoAlone;
  {
    velmora::Engine engine;
    loadShape(engine);
    for (int variant = 0; variant < 2; ++variant) {
      std::thread camera([&, variant] { alone[variant] = cameraFrames(engine, variant); });
      camera.join();
    }
    std::thread photo([&] {
      testgl::GlContext context;  // a photo call may find a context of the caller's own
      engine.setLookupImage(viewOf(scene().lookup));
      EXPECT_EQ(photograph(engine, photoAlone), Status::kOk);
    });
    photo.join();
  }
  ASSERT_EQ(alone[0].size(), static_cast<size_t>(kFrames));
  ASSERT_NE(alone[0], alone[1]) << "the two variants draw different frames";

  velmora::Engine engine;
  engine.setLookupImage(viewOf(scene().lookup));
  loadShape(engine);
  std::vector<Pixels> together[2];
  std::atomic<bool> camerasDone{false};
  std::atomic<int> photos{0}, photosDiffering{0}, churned{0}, shapeLoads{0};
  std::thread cameras[2];
  for (int variant = 0; variant < 2; ++variant) {
    cameras[variant] = std::thread([&, variant] { together[variant] = cameraFrames(engine, variant); });
  }
  std::thread photographer([&] {
    while (!camerasDone) {
      Pixels pixels;
      // Between a release and the next createSlot there is no lookup copy: no photo then.
      if (photograph(engine, pixels) != Status::kOk) continue;
      ++photos;
      if (pixels != photoAlone) ++photosDiffering;
    }
  });
  std::thread churn([&] {
    testgl::GlContext context;
    while (!camerasDone) {
      const velmora::SlotResult slot = engine.createSlot(viewOf(scene().lookup));
      if (slot.ok()) {
        engine.release(slot.slot);
        ++churned;
      }
    }
  });
  std::thread shapes([&] {
    while (!camerasDone) {
      loadShape(engine);
      ++shapeLoads;
    }
  });
  for (std::thread& camera : cameras) camera.join();
  camerasDone = true;
  photographer.join();
  churn.join();
  shapes.join();

  for (int variant = 0; variant < 2; ++variant) {
    SCOPED_TRACE(variant);
    EXPECT_EQ(framesThatDiffer(together[variant], alone[variant]), 0) << "of " << kFrames << " frames";
  }
  EXPECT_GT(photos.load(), 0);
  EXPECT_EQ(photosDiffering.load(), 0) << "of " << photos.load() << " photos";
  EXPECT_GT(churned.load(), 0);
  EXPECT_GT(shapeLoads.load(), 0);
}

}  // namespace
