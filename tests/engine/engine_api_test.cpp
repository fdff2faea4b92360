/*
 * Exercises velmora::Engine from the outside and checks what a caller can see: the returned status
 * and message, the pixels and the log lines. A frame test creates a slot, switches OES input off
 * and points the slot at a render target of its own, then reads that target back; a photo test
 * needs only a lookup image and inspects its own buffer, which the engine changes in place.
 * Refused calls are mixed with accepted ones, so that state wrongly changed by a refusal would
 * show. Log checks clear the captured log first, so that the lines found belong to the calls under
 * test.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Colour byte i is i * 29 mod 251 and alpha is 255, so pixel 0 is 0, 29, 58 and pixel 1 is 116,
// 145, 174. 251 is prime, so the colours repeat only after 251 pixels, and a shifted or mirrored
// row does not match the right one.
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
    // Slots go first, while the engine and its GL context still exist: the base TearDown destroys
    // the engine and then the context. Indices without a live slot are released too.
    for (int i = 0; i < velmora::Engine::kSlotCount; ++i) engine->release(i);
    EngineTest::TearDown();
  }
  // The view only points into identity, so it is valid as long as the fixture is. Rows are packed,
  // four bytes a pixel.
  velmora::ImageView lookupView() const {
    return {identity.rgba.data(), identity.width, identity.height, static_cast<size_t>(identity.width) * 4};
  }

  testsupport::Image identity;
};

TEST(EngineApi, VersionAndStatusDescriptions) {
  EXPECT_STREQ(velmora::Engine::version(), "0.0.1.0");
  // A set drops duplicates, so it reaches eight entries only if no two descriptions are equal.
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
  // Bound again before reading, so that the check does not depend on which framebuffer drawFrame
  // leaves bound.
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  EXPECT_EQ(testgl::readPixels(0, 0, kSize, kSize), input);

  velmora::BeautyLevels beauty;
  beauty.soften = 1.0f;
  beauty.blurRatio = 1.0f;
  ASSERT_EQ(engine->drawFrame(slot.slot, frame, velmora::kFrameBeauty, {}, beauty, {}), Status::kOk);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  // Only a difference is asked for here, not particular smoothed values.
  EXPECT_NE(testgl::readPixels(0, 0, kSize, kSize), input);

  // A face of too few floats is drawn as no face, with a line that says so.
  const std::vector<float> shortFace(189, 10.0f);
  log.clear();
  // 189 floats are one short of a full face. The call still returns kOk, so the log line is what
  // tells the caller about it.
  EXPECT_EQ(engine->drawFrame(slot.slot, frame, velmora::kFrameReshape, {shortFace.data(), shortFace.size()},
                              {}, {}),
            Status::kOk);
  EXPECT_EQ(log.texts(velmora::kEngineLogTag, static_cast<int>(velmora::LogPriority::kError)),
            std::vector<std::string>{"drawFrame: 189 landmark floats, 190 needed: drawn without a face"});

  // Slot 5 was never created, which gives kNoSlot; a negative index can never name a slot and
  // gives kInvalidInput instead.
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
  // 21 * 4 + 12 = 96 bytes a row, of which the last 12 are padding.
  constexpr size_t kStride = kWidth * 4 + 12;
  // The fill value marks the padding, so that a write past a row's pixels can be seen later.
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
  // A stride of 83 bytes is one short of the 84 that 21 pixels take, so the rows would overlap.
  EXPECT_EQ(engine->beautifyPhoto({rows.data(), kWidth, kHeight, kWidth * 4 - 1}, request),
            Status::kBadImage);
  // Covers the three refusals above at once, padding included.
  EXPECT_EQ(rows, original);

  request.flags = velmora::kFrameCopy;
  request.mirror = true;
  ASSERT_EQ(engine->beautifyPhoto(photo, request), Status::kOk);
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      // Column x must hold the source's column 20 - x, so x = 0 shows column 20. All four bytes
      // are compared, alpha too.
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
  // A good table is set first, so that the photo at the end can show it survived the refusals.
  ASSERT_EQ(engine->setLookupImage(lookupView()), Status::kOk);
  struct Case {
    int width, height;
  };
  // 511 is one column short, 512x1 fails on height alone, and the last two fail on both.
  for (const Case& c : {Case{511, 512}, Case{512, 1}, Case{1, 1}, Case{0, 0}}) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    // The pixels and the stride stay those of the full image, so a size such as 511x512 is refused
    // for its size and not for unreadable rows.
    const velmora::ImageView small{identity.rgba.data(), c.width, c.height,
                                   static_cast<size_t>(identity.width) * 4};
    log.clear();
    EXPECT_EQ(engine->setLookupImage(small), Status::kInvalidInput);
    const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
    EXPECT_EQ(log.texts(velmora::kEngineLogTag, static_cast<int>(velmora::LogPriority::kError)),
              std::vector<std::string>{"setLookupImage: the lookup image " + size +
                                       " cannot hold the 512x512 table"});
    // Cleared again so that createSlot's line is checked apart from setLookupImage's; the two
    // differ only in the call's name.
    log.clear();
    const velmora::SlotResult slot = engine->createSlot(small);
    EXPECT_EQ(slot.status, Status::kInvalidInput);
    EXPECT_EQ(
        log.texts(velmora::kEngineLogTag, static_cast<int>(velmora::LogPriority::kError)),
        std::vector<std::string>{"createSlot: the lookup image " + size + " cannot hold the 512x512 table"});
  }
  // The table set first still serves photos.
  std::vector<uint8_t> pixels = pattern(8, 8);
  // Only a copy is asked for, yet beautifyPhoto refuses any photo without a lookup image, so kOk
  // means the first table is still there.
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
  // Cut at the NUL, this would be the very path that loaded above and the call would return kOk.
  // The tail after it makes the NUL an inner character; the face path below has it last.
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
  // The status must still be returned: switching logging off silences the line, not the refusal.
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
  // This must come before createSlot, which also stores the lookup image and so would remove the
  // reason for this refusal.
  const velmora::Result noLookup = engine->beautifyPhoto(photo, request);
  EXPECT_EQ(noLookup.status, Status::kInvalidInput);
  EXPECT_EQ(noLookup.message.rfind("beautifyPhoto: no lookup image", 0), 0u) << noLookup.message;
  ASSERT_TRUE(engine->createSlot(lookupView()).ok());
  velmora::FrameInput frame;
  frame.inputWidth = frame.inputHeight = frame.outputWidth = frame.outputHeight = 8;
  velmora::BeautyLevels nanSoften;
  // NaN reaches the engine as a level and is drawn as 0: the call succeeds but its message names
  // the field.
  nanSoften.soften = std::numeric_limits<float>::quiet_NaN();
  request.flags = 7;
  struct Case {
    const char* name;
    velmora::Result result;
    Status status;
    std::string message;
  };
  // The calls below run while the array is being built, so the log has to be cleared before it and
  // not inside the loop.
  log.clear();
  // Elements of a braced list are evaluated in order, so the log lines come in the order of the
  // table. The last case follows one with a message and must have none, which shows that a message
  // does not carry over to the next call.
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
    // An empty message means nothing was logged, so only the others are expected in the log.
    if (!c.message.empty()) logged.push_back(c.message);
  }
  EXPECT_EQ(log.texts(velmora::kEngineLogTag, static_cast<int>(velmora::LogPriority::kError)), logged);

  // Photos refused on eight threads at once: each result holds its own reason.
  std::vector<velmora::Result> results(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    // i is captured by value because the loop goes on changing it; the rest is shared by reference
    // and outlives the threads.
    threads.emplace_back([&, i] {
      std::vector<uint8_t> own = pattern(8, 8);
      velmora::PhotoRequest bad;
      // Flags 4 to 11 all lie outside 0..3 and differ by thread, so a message taken from another
      // thread would show the wrong number.
      bad.flags = 4 + i;
      for (int round = 0; round < 50; ++round)
        results[i] = engine->beautifyPhoto({own.data(), 8, 8, 32}, bad);
    });
  }
  // The results may be read only after every thread has been joined.
  for (std::thread& t : threads) t.join();
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(results[i].message, "beautifyPhoto: flags " + std::to_string(4 + i) + " are not one of 0..3");
  }
}

// Camera frames as a desktop program has them: uploaded top row first, landmarks from the
// top-left corner. The eye bulges and the mesh both work on the face: every pixel that changes lies
// at an eye, and both eyes change; with flipX the same holds for the mirrored frame.
TEST_F(EngineApiTest, FramesUploadedTopRowFirstAreReshapedOnTheFace) {
  const testsupport::Image portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
  const velmora::Landmarks face = testsupport::portraitFace();
  const int w = portrait.width, h = portrait.height;
  const velmora::SlotResult slot = engine->createSlot(lookupView());
  ASSERT_TRUE(slot.ok());
  ASSERT_EQ(engine->setUseOes(slot.slot, false), Status::kOk);
  testgl::RenderTarget target = testgl::makeRenderTarget(w, h);
  ASSERT_EQ(engine->setOutputFramebuffer(slot.slot, target.framebuffer), Status::kOk);
  glViewport(0, 0, w, h);
  for (bool mirrored : {false, true}) {
    SCOPED_TRACE(mirrored ? "flipX" : "as uploaded");
    // Mirrored: the texture holds the frame mirrored, the landmarks stay those of the unmirrored one.
    const std::vector<uint8_t> frame = mirrored ? stillmodel::mirrored(portrait).rgba : portrait.rgba;
    const GLuint texture = testgl::makeTexture2D(w, h, frame.data());
    velmora::FrameInput input;
    input.texture = texture;
    input.inputWidth = input.outputWidth = w;
    input.inputHeight = input.outputHeight = h;
    input.flipX = mirrored;
    velmora::RegionLevels regions;
    // Only the eye bulge is on, so changes anywhere else would come from a misplaced face.
    regions.eyeBulge = 1.0f;
    ASSERT_EQ(engine->drawRegionFrame(slot.slot, input, face, {0.0f, 0.0f, 0.0f}, regions), Status::kOk);
    const std::vector<uint8_t> out = testgl::readTarget(target, w, h);
    // The eyes' centres and sizes, in the output's pixels (mirrored with the frame).
    struct Eye {
      float x, y, size;
    } eyes[2];
    for (int e = 0; e < 2; ++e) {
      float sx = 0, sy = 0, left = 1e9f, right = -1e9f;
      // Each eye has twelve landmarks, starting at point 39 and point 51. Points are stored as x,
      // y pairs, so the second eye's first x is face[102].
      for (int k = 0; k < 12; ++k) {
        const float x = face[2 * (39 + 12 * e + k)], y = face[2 * (39 + 12 * e + k) + 1];
        sx += x;
        sy += y;
        left = std::min(left, x);
        right = std::max(right, x);
      }
      // The centre is the mean of the twelve points and the size is the eye's width. In the
      // mirrored frame a centre at x moves to w - x, while the size stays the same.
      eyes[e] = {mirrored ? w - sx / 12 : sx / 12, sy / 12, right - left};
    }
    int changedAtEye[2] = {0, 0}, changedElsewhere = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 4;
        int largest = 0;
        // Both buffers are indexed alike, so this relies on readTarget returning rows in the order
        // they were uploaded.
        for (int c = 0; c < 3; ++c) largest = std::max(largest, std::abs(out[i + c] - frame[i + c]));
        // Differences of up to 24 levels are not counted as a change, which leaves room for
        // resampling noise.
        if (largest <= 24) continue;
        bool near = false;
        for (int e = 0; e < 2; ++e) {
          // Measured from the pixel's centre, hence the 0.5. For an eye 40 pixels wide, everything
          // within 60 pixels of its centre counts as near.
          if (std::hypot(x + 0.5f - eyes[e].x, y + 0.5f - eyes[e].y) < 1.5f * eyes[e].size) {
            ++changedAtEye[e];
            near = true;
          }
        }
        if (!near) ++changedElsewhere;
      }
    }
    EXPECT_GT(changedAtEye[0], 20);
    EXPECT_GT(changedAtEye[1], 20);
    EXPECT_EQ(changedElsewhere, 0);

    // The outline narrowed through the mesh: the changes lie on the face's lower half.
    regions = {};
    regions.outline = 1.0f;
    ASSERT_EQ(engine->drawRegionFrame(slot.slot, input, face, {0.0f, 0.0f, 0.0f}, regions), Status::kOk);
    const std::vector<uint8_t> narrowed = testgl::readTarget(target, w, h);
    // The landmarks' vertical extent; its midpoint divides the face into an upper and a lower
    // half. Rows run downward, so a larger y is lower.
    float top = 1e9f, bottom = -1e9f;
    for (int k = 0; k < velmora::kLandmarkCount; ++k) {
      top = std::min(top, face[2 * k + 1]);
      bottom = std::max(bottom, face[2 * k + 1]);
    }
    int below = 0, above = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        const size_t i = (static_cast<size_t>(y) * w + x) * 4;
        // The green channel alone stands for the pixel here, with the same threshold as above.
        if (std::abs(narrowed[i + 1] - frame[i + 1]) <= 24) continue;
        // The conditional picks the counter that is incremented; a row exactly on the midpoint
        // counts as above.
        ++(y > (top + bottom) / 2 ? below : above);
      }
    }
    EXPECT_GT(below, 50);
    // With 100 changed pixels below, at most 24 may lie above.
    EXPECT_LT(above, below / 4);
    glDeleteTextures(1, &texture);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  testgl::deleteRenderTarget(target);
}

// keepAlpha: the colours are those of the photo made opaque, and the alpha goes where the colours
// go: what the alpha drawn as a grey picture through the same mirror and reshape gives, byte for
// byte where the passes carry it, within the GPU's rounding of its filter weights (a level) where
// the smoothing's passes make the colours opaque; a refused call leaves the alpha alone.
TEST_F(EngineApiTest, KeptAlphaGoesWithTheColours) {
  ASSERT_EQ(engine->setLookupImage(lookupView()), Status::kOk);
  const testsupport::Image portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
  const velmora::Landmarks face = testsupport::portraitFace();
  const int w = portrait.width, h = portrait.height;
  const size_t stride = static_cast<size_t>(w) * 4;
  // Three versions of one portrait: with a varying alpha, made opaque, and with that alpha painted
  // as grey. The last two supply the expected colours and the expected alpha.
  std::vector<uint8_t> withAlpha = portrait.rgba, opaque = portrait.rgba, grey = portrait.rgba;
  for (size_t i = 0; i < withAlpha.size(); i += 4) {
    // A ramp from 0 at the left edge to 255 at the right, XORed with four times the row number
    // modulo 32. Row 0 runs from 0 to 255 and row 1 from 4 to 251, so a shift or a mirroring in x
    // changes the values. The XOR binds more loosely than the arithmetic around it.
    const uint8_t a = static_cast<uint8_t>((i / 4 % w) * 255 / (w - 1) ^ (i / 4 / w % 32) * 4);
    withAlpha[i + 3] = a;
    opaque[i + 3] = 255;
    grey[i] = grey[i + 1] = grey[i + 2] = a;
    grey[i + 3] = 255;
  }
  struct Case {
    const char* name;
    int flags;
    bool mirror;
  };
  for (const Case& c :
       {Case{"smoothed and reshaped, mirrored", velmora::kFrameBeautyAndReshape, true},
        Case{"smoothed", velmora::kFrameBeauty, false}, Case{"reshaped", velmora::kFrameReshape, false},
        Case{"copied, mirrored", velmora::kFrameCopy, true}}) {
    SCOPED_TRACE(c.name);
    velmora::PhotoRequest request;
    request.flags = c.flags;
    request.mirror = c.mirror;
    request.pointFlipX = c.mirror;
    request.landmarks = face;
    request.landmarkWidth = w;
    request.landmarkHeight = h;
    request.beauty = {0.8f, 0.5f, 0.45f};
    request.reshape = {1.0f, 0.5f};
    // Fresh copies for each case, since beautifyPhoto overwrites its photo.
    std::vector<uint8_t> kept = withAlpha, colours = opaque, moved = grey;
    request.keepAlpha = true;
    ASSERT_EQ(engine->beautifyPhoto({kept.data(), w, h, stride}, request), Status::kOk);
    request.keepAlpha = false;
    ASSERT_EQ(engine->beautifyPhoto({colours.data(), w, h, stride}, request), Status::kOk);
    // Leaves only the reshape bit, so the grey picture takes the same geometry without being
    // smoothed: "smoothed and reshaped" becomes reshaped only. The mirror setting stays as it was.
    request.flags &= velmora::kFrameReshape;
    request.beauty = {0.0f, 0.0f, 0.45f};
    ASSERT_EQ(engine->beautifyPhoto({moved.data(), w, h, stride}, request), Status::kOk);
    int colourDiff = 0, alphaDiff = 0;
    for (size_t i = 0; i < kept.size(); i += 4) {
      for (int k = 0; k < 3; ++k) colourDiff = std::max(colourDiff, std::abs(kept[i + k] - colours[i + k]));
      // The grey picture's red channel holds the alpha value that should have landed on this
      // pixel.
      alphaDiff = std::max(alphaDiff, std::abs(kept[i + 3] - moved[i]));
    }
    EXPECT_EQ(colourDiff, 0);
    // One level of tolerance applies only when smoothing and reshaping are combined; the other
    // cases must match exactly.
    EXPECT_LE(alphaDiff,
              (c.flags & velmora::kFrameBeauty) != 0 && (c.flags & velmora::kFrameReshape) != 0 ? 1 : 0);
    if (c.mirror) {
      // The top left pixel starts with alpha 0 and the top right one with 255, so mirroring must
      // change this byte.
      EXPECT_NE(kept[3], withAlpha[3]) << "the alpha was mirrored";
    }
  }
  velmora::PhotoRequest refused;
  refused.flags = 9;
  refused.keepAlpha = true;
  std::vector<uint8_t> untouched = withAlpha;
  // The comparison after this covers the whole buffer, so the colours must be unchanged as well as
  // the alpha.
  EXPECT_EQ(engine->beautifyPhoto({untouched.data(), w, h, stride}, refused), Status::kBadFlag);
  EXPECT_EQ(untouched, withAlpha);
}

}  // namespace
