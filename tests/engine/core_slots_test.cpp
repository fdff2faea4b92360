#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "beauty/camera_pipeline.h"
#include "core_fixture.h"

namespace {

using namespace enginetest;

constexpr int kLookupSize = kTableSize;

// The lookup texture of a slot, read back through a framebuffer: texture row 0 first.
std::vector<uint8_t> lookupTexels(const Core& core, int slot, int width, int height) {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                         core.pipeline(slot)->lookupTexture(), 0);
  EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
  std::vector<uint8_t> texels = testgl::readPixels(0, 0, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  return texels;
}

TEST_F(CoreTest, TenSlotsThenNoneThenTheFreedOne) {
  for (int i = 0; i < Core::kSlotCount; ++i) {
    EXPECT_EQ(init().slot, i);
  }
  log.clear();
  const velmora::SlotResult full = init();
  EXPECT_EQ(full.status, Status::kNoSlot);
  EXPECT_TRUE(errors().empty());
  EXPECT_EQ(traces(), (std::vector<std::string>{"faceLum_makeup_init width = 512",
                                                "faceLum_makeup_init height = 512"}));
  core->release(3);
  EXPECT_EQ(core->pipeline(3), nullptr);
  EXPECT_EQ(init().slot, 3);
}

// Every unreadable lookup answers kInvalidInput with one line, takes no slot and leaves the copy alone.
TEST_F(CoreTest, UnreadableLookupLeavesSlotAndCopyUnchanged) {
  ASSERT_EQ(init(kLookupSize, kLookupSize, 5).slot, 0);
  const auto copy = core->lookupImage();
  ASSERT_NE(copy, nullptr);
  const PaddedImage good =
      PaddedImage::of(pattern(kLookupSize, kLookupSize, 9), kLookupSize, kLookupSize, kLookupSize * 4);
  struct Case {
    const char* name;
    bool readable;
    int width, height;
    const char* sizeError;  // before "Load filter Bitmap error!", when the size cannot hold the table
  };
  const Case cases[] = {
      {"unreadable", false, kLookupSize, kLookupSize, nullptr},
      {"wider than the image", true, kLookupSize + 1, kLookupSize, nullptr},
      {"taller than the image", true, kLookupSize, kLookupSize * 2, nullptr},
      {"zero width", true, 0, kLookupSize, "faceLum_makeup_init 0x512 cannot hold the 512x512 lookup table"},
      {"negative height", true, kLookupSize, -1,
       "faceLum_makeup_init 512x-1 cannot hold the 512x512 lookup table"},
      {"one pixel", true, 1, 1, "faceLum_makeup_init 1x1 cannot hold the 512x512 lookup table"},
      {"a column short", true, kLookupSize - 1, kLookupSize,
       "faceLum_makeup_init 511x512 cannot hold the 512x512 lookup table"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log.clear();
    const auto read = [&](velmora::engine::LookupPixels& pixels) {
      pixels = {good.bytes.data(), good.width, good.height, good.rowBytes};
      return c.readable;
    };
    EXPECT_EQ(core->createSlot(read, c.width, c.height).status, Status::kInvalidInput);
    std::vector<std::string> expected;
    if (c.sizeError) expected.push_back(c.sizeError);
    expected.push_back("Load filter Bitmap error!");
    EXPECT_EQ(errors(), expected);
    EXPECT_EQ(core->pipeline(1), nullptr) << "the refused init must not keep its slot";
    EXPECT_EQ(core->lookupImage(), copy);
  }
  // Rows closer together than the image is wide cannot be rows of it.
  PaddedImage overlapping = good;
  overlapping.rowBytes = kLookupSize * 4 - 4;
  EXPECT_EQ(init(overlapping, kLookupSize, kLookupSize - 1).status, Status::kInvalidInput);
  EXPECT_EQ(init(good, kLookupSize, kLookupSize).slot, 1);
}

// The copy and the slot's lookup texture hold the image's pixels, also for padded rows; a later
// lookup of another size replaces the copy with one of its own size.
TEST_F(CoreTest, LookupCopyFollowsTheImageRows) {
  const int small = kLookupSize, large = kLookupSize + 24;
  const std::vector<uint8_t> smallPixels = pattern(small, small, 3);
  ASSERT_EQ(init(PaddedImage::of(smallPixels, small, small, small * 4 + 20), small, small).slot, 0);
  ASSERT_NE(core->lookupImage(), nullptr);
  EXPECT_EQ(core->lookupImage()->pixels, smallPixels);
  EXPECT_EQ(lookupTexels(*core, 0, small, small), smallPixels);

  const std::vector<uint8_t> largePixels = pattern(large, large, 7);
  ASSERT_EQ(init(PaddedImage::of(largePixels, large, large, large * 4 + 4), large, large).slot, 1);
  EXPECT_EQ(core->lookupImage()->pixels, largePixels);
  EXPECT_EQ(core->lookupImage()->width, large);
  EXPECT_EQ(core->lookupImage()->height, large);
  EXPECT_EQ(lookupTexels(*core, 1, large, large), largePixels);
  // Slot 0 keeps the lookup texture it was built with.
  EXPECT_EQ(lookupTexels(*core, 0, small, small), smallPixels);

  const std::vector<uint8_t> again = pattern(small, small, 11);
  ASSERT_EQ(init(PaddedImage::of(again, small, small, small * 4), small, small).slot, 2);
  EXPECT_EQ(core->lookupImage()->pixels, again);
  EXPECT_EQ(core->lookupImage()->width, small);
}

TEST_F(CoreTest, ReleaseFreesTheCopyWhateverTheIndex) {
  ASSERT_EQ(init().slot, 0);
  for (int index : {-1, 10, 1000, 1}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(init().slot, 1);  // remakes the copy
    FrameCall call;
    call.slot = 1;
    call.inputWidth = call.inputHeight = call.outputWidth = call.outputHeight = 8;
    ASSERT_EQ(drawFrame(call, 0), Status::kOk);
    ASSERT_EQ(core->outputWidth(1), 8);
    ASSERT_NE(core->lookupImage(), nullptr);
    core->release(index);
    EXPECT_EQ(core->lookupImage(), nullptr);
    EXPECT_NE(core->pipeline(0), nullptr) << "no other slot is touched";
    EXPECT_EQ(core->outputWidth(1), index == 1 ? 0 : 8);
    EXPECT_EQ(core->outputHeight(1), index == 1 ? 0 : 8);
    core->release(1);
  }
  log.clear();
  core->release(0);
  EXPECT_EQ(traces(),
            (std::vector<std::string>{"faceLum_makeup_release index=0", "destroySoftenFilter index = 0"}));
  EXPECT_EQ(core->pipeline(0), nullptr);
}

TEST_F(CoreTest, SetOutputFramebufferAndUseOesCheckTheHandle) {
  ASSERT_EQ(init().slot, 0);
  const velmora::beauty::CameraPipeline* slot = core->pipeline(0);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->useOes()) << "a new slot samples OES input";
  EXPECT_EQ(slot->outputFramebuffer(), 0u);
  struct Case {
    int handle;
    Status expected;
  };
  const Case cases[] = {
      {-1, Status::kInvalidInput}, {-100, Status::kInvalidInput}, {1, Status::kNoSlot}, {9, Status::kNoSlot},
      {10, Status::kNoSlot},       {1 << 30, Status::kNoSlot},    {0, Status::kOk}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    EXPECT_EQ(core->setOutputFramebuffer(c.handle, 5), c.expected);
    EXPECT_EQ(core->setUseOes(c.handle, false), c.expected);
  }
  EXPECT_EQ(slot->outputFramebuffer(), 5u);
  EXPECT_FALSE(slot->useOes());
  EXPECT_EQ(core->setUseOes(0, true), Status::kOk);
  EXPECT_TRUE(slot->useOes());
}

TEST_F(CoreTest, LoggingSwitch) {
  log.clear();
  core->setLogging(false);
  EXPECT_EQ(init(0, 0).status, Status::kInvalidInput);
  EXPECT_EQ(core->setOutputFramebuffer(0, 1), Status::kNoSlot);
  core->release(-1);
  EXPECT_TRUE(log.messages().empty()) << "nothing is written while logging is off";

  core->setLogging(true);
  const std::vector<testsupport::LoggedMessage> messages = log.messages();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].priority, kError);
  EXPECT_EQ(messages[0].tag, "Tavo_Native");
  EXPECT_EQ(messages[0].text, "faceLum_set_logable g_bIsLogable = 1");
}

}  // namespace
