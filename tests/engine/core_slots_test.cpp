#include <gtest/gtest.h>

#include <vector>

#include "beauty/camera_pipeline.h"
#include "core_fixture.h"

// The slot table's own state; the codes and log lines of the same calls are the Java API's tests.
namespace {

using namespace enginetest;

// A refused lookup says why, takes no slot and leaves the copy that photos use alone.
TEST_F(CoreTest, RefusedLookupLeavesTheSlotsAndTheCopyAlone) {
  ASSERT_EQ(init(kTableSize, 5).slot, 0);
  const auto copy = core->lookupImage();
  ASSERT_NE(copy, nullptr);
  notes();
  const PaddedImage good =
      PaddedImage::of(pattern(kTableSize, kTableSize, 9), kTableSize, kTableSize, kTableSize * 4);
  velmora::ImageView noPixels = good.view();
  noPixels.pixels = nullptr;
  velmora::ImageView overlapping = good.view();  // rows closer together than the image is wide
  overlapping.rowStride = kTableSize * 4 - 4;
  velmora::ImageView narrow = good.view();
  narrow.width = kTableSize - 1;
  velmora::ImageView empty = good.view();
  empty.height = 0;
  struct Case {
    const char* name;
    velmora::ImageView lookup;
    const char* note;
  };
  const Case cases[] = {
      {"no pixels", noPixels, "lookupUnreadable"},
      {"overlapping rows", overlapping, "lookupUnreadable"},
      {"a column short of the table", narrow, "lookupTooSmall 511x512"},
      {"no rows", empty, "lookupTooSmall 512x0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(init(c.lookup).status, Status::kInvalidInput);
    EXPECT_EQ(notes(), std::vector<std::string>{c.note});
    EXPECT_EQ(core->pipeline(1), nullptr) << "the refused slot is not kept";
    EXPECT_EQ(core->lookupImage(), copy);
    EXPECT_EQ(core->setLookupImage(c.lookup, report), Status::kInvalidInput);
    EXPECT_EQ(notes(), std::vector<std::string>{c.note});
    EXPECT_EQ(core->lookupImage(), copy);
  }
  EXPECT_EQ(init(good.view()).slot, 1);
}

// The copy holds the image's pixels packed, also from padded rows; a later lookup of another size
// replaces it with one of its own size.
TEST_F(CoreTest, LookupCopyFollowsTheImageRows) {
  const int small = kTableSize, large = kTableSize + 24;
  const std::vector<uint8_t> smallPixels = pattern(small, small, 3);
  ASSERT_EQ(init(PaddedImage::of(smallPixels, small, small, small * 4 + 20).view()).slot, 0);
  ASSERT_NE(core->lookupImage(), nullptr);
  EXPECT_EQ(core->lookupImage()->pixels, smallPixels);

  const std::vector<uint8_t> largePixels = pattern(large, large, 7);
  ASSERT_EQ(init(PaddedImage::of(largePixels, large, large, large * 4 + 4).view()).slot, 1);
  EXPECT_EQ(core->lookupImage()->pixels, largePixels);
  EXPECT_EQ(core->lookupImage()->width, large);
  EXPECT_EQ(core->lookupImage()->height, large);

  const std::vector<uint8_t> again = pattern(small, small, 11);
  ASSERT_EQ(core->setLookupImage(PaddedImage::of(again, small, small, small * 4).view(), report),
            Status::kOk);
  EXPECT_EQ(core->lookupImage()->pixels, again);
  EXPECT_EQ(core->lookupImage()->width, small);
}

// The setters reach the slot's pipeline; release frees the copy whatever the index, and a released
// slot starts unsized.
TEST_F(CoreTest, SettersAndReleaseReachTheSlot) {
  ASSERT_EQ(init().slot, 0);
  const velmora::beauty::CameraPipeline* slot = core->pipeline(0);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->useOes()) << "a new slot samples OES input";
  EXPECT_EQ(slot->outputFramebuffer(), 0u);
  ASSERT_EQ(core->setOutputFramebuffer(0, 5), Status::kOk);
  ASSERT_EQ(core->setUseOes(0, false), Status::kOk);
  EXPECT_EQ(slot->outputFramebuffer(), 5u);
  EXPECT_FALSE(slot->useOes());

  for (int index : {-1, 10, 1000, 1}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(init().slot, 1);  // remakes the copy
    ASSERT_EQ(core->prepareFrame(Call::kDrawFrame, 1, 8, 8, report), Status::kOk);
    ASSERT_EQ(core->outputWidth(1), 8);
    core->release(index, report);
    EXPECT_EQ(core->lookupImage(), nullptr);
    EXPECT_NE(core->pipeline(0), nullptr) << "no other slot is touched";
    EXPECT_EQ(core->outputWidth(1), index == 1 ? 0 : 8);
    EXPECT_EQ(core->outputHeight(1), index == 1 ? 0 : 8);
    core->release(1, report);
  }
  EXPECT_TRUE(notes().empty());
}

}  // namespace
