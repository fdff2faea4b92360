#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "captured_log.h"
#include "engine_fixture.h"
#include "gl_context.h"
#include "image_io.h"
#include "still_model.h"
#include "velmora/velmora.h"

// The public C++ API as a desktop program uses it.
namespace {

using velmora::Status;

std::vector<uint8_t> pattern(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); ++i)
    rgba[i] = static_cast<uint8_t>((i % 4 == 3) ? 255 : (i * 29) % 251);
  return rgba;
}

class EngineApiTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    identity = stillmodel::identityLookup();
  }
  void TearDown() override {
    for (int i = 0; i < velmora::Engine::kSlotCount; ++i) engine->release(i);
    EngineTest::TearDown();
  }
  velmora::ImageView lookupView() const {
    return {identity.rgba.data(), identity.width, identity.height, static_cast<size_t>(identity.width) * 4};
  }

  testsupport::Image identity;
};

TEST(EngineApi, VersionAndStatusDescriptions) {
  EXPECT_STREQ(velmora::Engine::version(), "0.0.1.0");
  std::set<std::string> texts;
  for (Status status : {Status::kOk, Status::kInvalidInput, Status::kNoSlot, Status::kGlFailed,
                        Status::kTooLarge, Status::kBadFlag, Status::kNoFace, Status::kBadImage}) {
    texts.insert(velmora::describe(status));
  }
  EXPECT_EQ(texts.size(), 8u) << "every status says something of its own";
}

// A camera frame from a 2D texture into the caller's framebuffer: a copy, then smoothing.
TEST_F(EngineApiTest, FramesDrawIntoTheCallersFramebuffer) {
  const velmora::SlotResult slot = engine->createSlot(lookupView());
  ASSERT_TRUE(slot.ok());
  EXPECT_EQ(slot.slot, 0);
  ASSERT_EQ(engine->setUseOes(slot.slot, false), Status::kOk);
  constexpr int kSize = 32;
  const std::vector<uint8_t> input = pattern(kSize, kSize);
  const GLuint texture = testgl::makeTexture2D(kSize, kSize, input.data());
  testgl::RenderTarget target = testgl::makeRenderTarget(kSize, kSize);
  ASSERT_EQ(engine->setOutputFramebuffer(slot.slot, target.framebuffer), Status::kOk);
  velmora::FrameInput frame;
  frame.texture = texture;
  frame.inputWidth = frame.inputHeight = frame.outputWidth = frame.outputHeight = kSize;
  glViewport(0, 0, kSize, kSize);

  ASSERT_EQ(engine->drawFrame(slot.slot, frame, velmora::kFrameCopy, {}, {}, {}), Status::kOk);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  EXPECT_EQ(testgl::readPixels(0, 0, kSize, kSize), input);

  velmora::BeautyLevels beauty;
  beauty.soften = 1.0f;
  beauty.blurRatio = 1.0f;
  ASSERT_EQ(engine->drawFrame(slot.slot, frame, velmora::kFrameBeauty, {}, beauty, {}), Status::kOk);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  EXPECT_NE(testgl::readPixels(0, 0, kSize, kSize), input);

  // A face of too few floats is drawn as no face, with a line that says so.
  const std::vector<float> shortFace(189, 10.0f);
  log.clear();
  EXPECT_EQ(engine->drawFrame(slot.slot, frame, velmora::kFrameReshape, {shortFace.data(), shortFace.size()},
                              {}, {}),
            Status::kOk);
  EXPECT_EQ(log.texts(velmora::kEngineLogTag, static_cast<int>(velmora::LogPriority::kError)),
            std::vector<std::string>{"drawFrame: 189 landmark floats, 190 needed: drawn without a face"});

  EXPECT_EQ(engine->drawFrame(5, frame, velmora::kFrameCopy, {}, {}, {}), Status::kNoSlot);
  EXPECT_EQ(engine->setUseOes(-1, true), Status::kInvalidInput);
  EXPECT_EQ(engine->drawRegionFrame(5, frame, {}, {}, {}), Status::kNoSlot);
  EXPECT_EQ(engine->drawCaricatureFrame(5, frame, 3, {}, {}, 1.0f), Status::kNoSlot);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  testgl::deleteRenderTarget(target);
  glDeleteTextures(1, &texture);
}

// A photo needs a lookup image; it comes back mirrored on request and is untouched on refusal,
// also with padded rows.
TEST_F(EngineApiTest, PhotosInPlace) {
  constexpr int kWidth = 21, kHeight = 13;
  constexpr size_t kStride = kWidth * 4 + 12;
  std::vector<uint8_t> rows(kStride * kHeight, 0x5A);
  const std::vector<uint8_t> packed = pattern(kWidth, kHeight);
  for (int y = 0; y < kHeight; ++y) std::copy_n(&packed[y * kWidth * 4], kWidth * 4, &rows[y * kStride]);
  const std::vector<uint8_t> original = rows;
  const velmora::MutableImageView photo{rows.data(), kWidth, kHeight, kStride};
  velmora::PhotoRequest request;
  request.flags = velmora::kFrameCopy;

  EXPECT_EQ(engine->beautifyPhoto(photo, request), Status::kInvalidInput) << "no lookup image yet";
  ASSERT_EQ(engine->setLookupImage(lookupView()), Status::kOk);
  request.flags = 7;
  EXPECT_EQ(engine->beautifyPhoto(photo, request), Status::kBadFlag);
  EXPECT_EQ(engine->beautifyPhoto({rows.data(), kWidth, kHeight, kWidth * 4 - 1}, request),
            Status::kBadImage);
  EXPECT_EQ(rows, original);

  request.flags = velmora::kFrameCopy;
  request.mirror = true;
  ASSERT_EQ(engine->beautifyPhoto(photo, request), Status::kOk);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(0, std::memcmp(&rows[y * kStride + x * 4], &packed[(y * kWidth + kWidth - 1 - x) * 4], 4))
          << x << "," << y;
    }
    for (size_t pad = kWidth * 4; pad < kStride; ++pad) ASSERT_EQ(rows[y * kStride + pad], 0x5A) << "padding";
  }
  // release drops the lookup copy, whatever the slot.
  engine->release(9);
  EXPECT_EQ(engine->beautifyPhoto(photo, request), Status::kInvalidInput);
}

// The lookup must hold the 512 x 512 table, through either door; a refused one changes nothing.
TEST_F(EngineApiTest, LookupsSmallerThanTheTableAreRefused) {
  ASSERT_EQ(engine->setLookupImage(lookupView()), Status::kOk);
  struct Case {
    int width, height;
  };
  for (const Case& c : {Case{511, 512}, Case{512, 1}, Case{1, 1}, Case{0, 0}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    const velmora::ImageView small{identity.rgba.data(), c.width, c.height,
                                   static_cast<size_t>(identity.width) * 4};
    log.clear();
    EXPECT_EQ(engine->setLookupImage(small), Status::kInvalidInput);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_EQ(log.texts(velmora::kEngineLogTag, static_cast<int>(velmora::LogPriority::kError)),
              std::vector<std::string>{"setLookupImage: the lookup image " + size +
                                       " cannot hold the 512x512 table"});
    log.clear();
    const velmora::SlotResult slot = engine->createSlot(small);
    EXPECT_EQ(slot.status, Status::kInvalidInput);
    EXPECT_EQ(
        log.texts(velmora::kEngineLogTag, static_cast<int>(velmora::LogPriority::kError)),
        std::vector<std::string>{"createSlot: the lookup image " + size + " cannot hold the 512x512 table"});
  }
  // The table set first still serves photos.
  std::vector<uint8_t> pixels = pattern(8, 8);
  velmora::PhotoRequest request;
  request.flags = velmora::kFrameCopy;
  EXPECT_EQ(engine->beautifyPhoto({pixels.data(), 8, 8, 32}, request), Status::kOk);
}

// A path is the whole string: one that holds a NUL is refused rather than cut short into the
// name of another file (here, the real model file).
TEST_F(EngineApiTest, ShapePathsHoldingNulAreRefused) {
  const std::string model = testsupport::assetPath("overstate/model.txt");
  const std::string face = testsupport::assetPath("overstate/face_long.txt");
  ASSERT_EQ(engine->loadShapeModel(model), Status::kOk);
  ASSERT_EQ(engine->setShapeFace(face), Status::kOk);
  const std::string withNul = model + std::string(1, '\0') + ".bak";
  log.clear();
  EXPECT_EQ(engine->loadShapeModel(withNul), Status::kInvalidInput);
  EXPECT_EQ(engine->setShapeFace(face + std::string(1, '\0')), Status::kInvalidInput);
  EXPECT_EQ(
      log.texts(velmora::kEngineLogTag, static_cast<int>(velmora::LogPriority::kError)),
      (std::vector<std::string>{"loadShapeModel: the path holds a NUL character, the previous model stays",
                                "setShapeFace: the path holds a NUL character, no face set"}));
  log.clear();
  engine->setLogging(false);
  EXPECT_EQ(engine->loadShapeModel(withNul), Status::kInvalidInput);
  EXPECT_TRUE(log.messages().empty()) << "nothing is written while logging is off";
}

// Every result says why: refusals, and what a call that succeeded drew otherwise than asked. The
// message is the call's own and the same as its log line.
TEST_F(EngineApiTest, ResultsSayWhy) {
  std::vector<uint8_t> pixels = pattern(8, 8);
  const velmora::MutableImageView photo{pixels.data(), 8, 8, 32};
  velmora::PhotoRequest request;
  request.flags = velmora::kFrameCopy;
  const velmora::Result noLookup = engine->beautifyPhoto(photo, request);
  EXPECT_EQ(noLookup.status, Status::kInvalidInput);
  EXPECT_EQ(noLookup.message.rfind("beautifyPhoto: no lookup image", 0), 0u) << noLookup.message;
  ASSERT_TRUE(engine->createSlot(lookupView()).ok());
  velmora::FrameInput frame;
  frame.inputWidth = frame.inputHeight = frame.outputWidth = frame.outputHeight = 8;
  velmora::BeautyLevels nanSoften;
  nanSoften.soften = std::numeric_limits<float>::quiet_NaN();
  request.flags = 7;
  struct Case {
    const char* name;
    velmora::Result result;
    Status status;
    std::string message;
  };
  log.clear();
  const Case cases[] = {
      {"photo flags", engine->beautifyPhoto(photo, request), Status::kBadFlag,
       "beautifyPhoto: flags 7 are not one of 0..3"},
      {"photo stride", engine->beautifyPhoto({pixels.data(), 8, 8, 31}, {}), Status::kBadImage,
       "beautifyPhoto: the photo 8x8 with a row stride of 31 has no usable pixels"},
      {"negative slot", engine->setUseOes(-1, true), Status::kInvalidInput, "setUseOes: slot -1 is negative"},
      {"free slot", engine->setOutputFramebuffer(4, 0), Status::kNoSlot,
       "setOutputFramebuffer: slot 4 is not live"},
      {"frame of a free slot", engine->drawFrame(4, frame, velmora::kFrameCopy, {}, {}, {}), Status::kNoSlot,
       "drawFrame: the slot is not live"},
      {"level not finite", engine->drawFrame(0, frame, velmora::kFrameBeauty, {}, nanSoften, {}), Status::kOk,
       "drawFrame: beauty.soften = nan is not finite, drawn as 0"},
      {"done", engine->drawFrame(0, frame, velmora::kFrameCopy, {}, {}, {}), Status::kOk, ""},
  };
  std::vector<std::string> logged;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.result.status, c.status);
    EXPECT_EQ(c.result.message, c.message);
    if (!c.message.empty()) logged.push_back(c.message);
  }
  EXPECT_EQ(log.texts(velmora::kEngineLogTag, static_cast<int>(velmora::LogPriority::kError)), logged);

  // Photos refused on eight threads at once: each result holds its own reason.
  std::vector<velmora::Result> results(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      std::vector<uint8_t> own = pattern(8, 8);
      velmora::PhotoRequest bad;
      bad.flags = 4 + i;
      for (int round = 0; round < 50; ++round)
        results[i] = engine->beautifyPhoto({own.data(), 8, 8, 32}, bad);
    });
  }
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(results[i].message, "beautifyPhoto: flags " + std::to_string(4 + i) + " are not one of 0..3");
  }
}

}  // namespace
