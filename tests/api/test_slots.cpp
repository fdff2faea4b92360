#include <android/log.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "beauty/soften_filter.h"
#include "gl_context.h"
#include "jni/engine_slots.h"
#include "native_api.h"

namespace {

using nativeapi::messages;

constexpr int kLookupSize = 16;

std::vector<uint8_t> pattern(int width, int height, int seed) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); ++i) {
    rgba[i] = static_cast<uint8_t>(i * 13 + seed);
  }
  return rgba;
}

// A slot test: a GL context current on this thread, the library loaded, every slot freed after.
class SlotTest : public testgl::GlTest {
 protected:
  void SetUp() override {
    testgl::GlTest::SetUp();
    ASSERT_TRUE(testjvm::loadVelmora());
    api = new nativeapi::Api();
    ASSERT_EQ(api->env()->PushLocalFrame(64), 0);
  }
  void TearDown() override {
    if (api != nullptr) {
      api->setLogable(true);
      for (int i = 0; i < kEngineSlotCount; ++i) {
        api->release(i);
      }
      api->env()->PopLocalFrame(nullptr);
      delete api;
    }
    testgl::GlTest::TearDown();
  }

  jobject lookup(int width = kLookupSize, int height = kLookupSize, int seed = 1) {
    jobject bitmap = testjvm::createBitmap(width, height, testjvm::BitmapConfig::ARGB_8888);
    testjvm::setBitmapPixels(bitmap, pattern(width, height, seed));
    return bitmap;
  }

  jobject paddedLookup(int width, int height, int rowBytes, int seed) {
    JNIEnv* env = api->env();
    jclass cls = env->FindClass("android/graphics/Bitmap");
    jmethodID create = env->GetStaticMethodID(cls, "hostOnlyCreatePaddedBitmap", "(III)Landroid/graphics/Bitmap;");
    jobject bitmap = env->CallStaticObjectMethod(cls, create, width, height, rowBytes);
    EXPECT_FALSE(testjvm::takeException());
    testjvm::setBitmapPixels(bitmap, pattern(width, height, seed));
    return bitmap;
  }

  // The lookup texture of a slot, read back through a framebuffer: texture row 0 first.
  static std::vector<uint8_t> lookupTexels(int handle, int width, int height) {
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                           liveSlot(handle)->getLookupTexture(), 0);
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    std::vector<uint8_t> texels = testgl::readPixels(0, 0, width, height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &framebuffer);
    return texels;
  }

  nativeapi::Api* api = nullptr;
};

TEST_F(SlotTest, TenSlotsThenNoneThenTheFreedOne) {
  jobject bitmap = lookup();
  for (int i = 0; i < kEngineSlotCount; ++i) {
    EXPECT_EQ(api->init(bitmap, kLookupSize, kLookupSize), i);
  }
  host::startLogCapture();
  EXPECT_EQ(api->init(bitmap, kLookupSize, kLookupSize), -2);
  std::vector<host::LogMessage> log = host::stopLogCapture();
  EXPECT_TRUE(messages(log, ANDROID_LOG_ERROR).empty());
  EXPECT_EQ(messages(log, ANDROID_LOG_DEBUG),
            (std::vector<std::string>{"faceLum_makeup_init width = 16", "faceLum_makeup_init height = 16"}));

  EXPECT_EQ(api->release(3), 0);
  EXPECT_EQ(liveSlot(3), nullptr);
  EXPECT_EQ(api->init(bitmap, kLookupSize, kLookupSize), 3);
}

// Every unreadable lookup answers -1 with its messages, takes no slot and leaves the copy alone.
TEST_F(SlotTest, UnreadableLookupLeavesSlotAndCopyUnchanged) {
  ASSERT_EQ(api->init(lookup(kLookupSize, kLookupSize, 5), kLookupSize, kLookupSize), 0);
  const std::vector<uint8_t> copy(g_pFilterPixels, g_pFilterPixels + g_nFilterPixelsSize);

  jobject rgb565 = testjvm::createBitmap(kLookupSize, kLookupSize, testjvm::BitmapConfig::RGB_565);
  jobject recycled = lookup();
  testjvm::recycleBitmap(recycled);
  jobject good = lookup(kLookupSize, kLookupSize, 9);
  struct Case {
    const char* name;
    jobject bitmap;
    int width, height;
    std::vector<std::string> errors;
  };
  const Case cases[] = {
      {"null", nullptr, kLookupSize, kLookupSize, {"Load filter Bitmap error!"}},
      {"rgb565", rgb565, kLookupSize, kLookupSize, {"Image format error.", "Load filter Bitmap error!"}},
      {"recycled", recycled, kLookupSize, kLookupSize, {"Image lockPixels error.", "Load filter Bitmap error!"}},
      {"wider than the bitmap", good, kLookupSize + 1, kLookupSize, {"Load filter Bitmap error!"}},
      {"taller than the bitmap", good, kLookupSize, kLookupSize * 2, {"Load filter Bitmap error!"}},
      {"zero width", good, 0, kLookupSize, {"Load filter Bitmap error!"}},
      {"negative height", good, kLookupSize, -1, {"Load filter Bitmap error!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::startLogCapture();
    EXPECT_EQ(api->init(c.bitmap, c.width, c.height), -1);
    EXPECT_EQ(messages(host::stopLogCapture(), ANDROID_LOG_ERROR), c.errors);
    EXPECT_EQ(liveSlot(1), nullptr) << "the refused init must not keep its slot";
    ASSERT_NE(g_pFilterPixels, nullptr);
    EXPECT_EQ(std::vector<uint8_t>(g_pFilterPixels, g_pFilterPixels + g_nFilterPixelsSize), copy);
    EXPECT_EQ(g_nFilterWidth, kLookupSize);
    EXPECT_EQ(g_nFilterHeight, kLookupSize);
  }
  EXPECT_EQ(api->init(good, kLookupSize, kLookupSize), 1);
}

// The copy and the slot's lookup texture hold the Bitmap's pixels, also for padded rows; a larger
// lookup later grows the copy instead of writing past it.
TEST_F(SlotTest, LookupCopyFollowsTheBitmapRowsAndGrowsToFit) {
  const int small = 8, large = 24;
  ASSERT_EQ(api->init(paddedLookup(small, small, small * 4 + 20, 3), small, small), 0);
  const std::vector<uint8_t> smallPixels = pattern(small, small, 3);
  ASSERT_EQ(g_nFilterPixelsSize, smallPixels.size());
  EXPECT_EQ(std::memcmp(g_pFilterPixels, smallPixels.data(), smallPixels.size()), 0);
  EXPECT_EQ(lookupTexels(0, small, small), smallPixels);

  ASSERT_EQ(api->init(paddedLookup(large, large, large * 4 + 4, 7), large, large), 1);
  const std::vector<uint8_t> largePixels = pattern(large, large, 7);
  ASSERT_EQ(g_nFilterPixelsSize, largePixels.size());
  EXPECT_EQ(std::memcmp(g_pFilterPixels, largePixels.data(), largePixels.size()), 0);
  EXPECT_EQ(g_nFilterWidth, large);
  EXPECT_EQ(g_nFilterHeight, large);
  EXPECT_EQ(lookupTexels(1, large, large), largePixels);
  // Slot 0 keeps the lookup texture it was built with.
  EXPECT_EQ(lookupTexels(0, small, small), smallPixels);

  // A smaller lookup again reuses the larger copy.
  ASSERT_EQ(api->init(lookup(small, small, 11), small, small), 2);
  EXPECT_EQ(g_nFilterPixelsSize, largePixels.size());
  const std::vector<uint8_t> again = pattern(small, small, 11);
  EXPECT_EQ(std::memcmp(g_pFilterPixels, again.data(), again.size()), 0);
  EXPECT_EQ(g_nFilterWidth, small);
}

TEST_F(SlotTest, ReleaseFreesTheCopyWhateverTheIndex) {
  jobject bitmap = lookup();
  ASSERT_EQ(api->init(bitmap, kLookupSize, kLookupSize), 0);
  for (int index : {-1, 10, 1000, 5}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(api->init(bitmap, kLookupSize, kLookupSize), 1);  // remakes the copy
    ASSERT_NE(g_pFilterPixels, nullptr);
    if (index == 5) {
      g_nOutWidths[5] = 7;
      g_nOutHeights[5] = 9;
    }
    EXPECT_EQ(api->release(index), 0);
    EXPECT_EQ(g_pFilterPixels, nullptr);
    EXPECT_EQ(g_nFilterPixelsSize, 0u);
    EXPECT_NE(liveSlot(0), nullptr) << "no other slot is touched";
    EXPECT_NE(liveSlot(1), nullptr);
    EXPECT_EQ(g_nOutWidths[5], 0);
    EXPECT_EQ(g_nOutHeights[5], 0);
    api->release(1);
  }
  host::startLogCapture();
  EXPECT_EQ(api->release(0), 0);
  EXPECT_EQ(messages(host::stopLogCapture(), ANDROID_LOG_DEBUG),
            (std::vector<std::string>{"faceLum_makeup_release index=0", "destroySoftenFilter index = 0"}));
  EXPECT_EQ(liveSlot(0), nullptr);
}

TEST_F(SlotTest, SetFrameBufferAndUseOesCheckTheHandle) {
  ASSERT_EQ(api->init(lookup(), kLookupSize, kLookupSize), 0);
  SoftenFilter* slot = liveSlot(0);
  ASSERT_NE(slot, nullptr);
  EXPECT_TRUE(slot->getUseOES()) << "a new slot samples OES input";
  EXPECT_EQ(slot->getOutputFramebuffer(), 0u);
  struct Case {
    int handle;
    jint expected;
  };
  const Case cases[] = {{-1, -1}, {-100, -1}, {1, -2}, {9, -2}, {10, -2}, {1 << 30, -2}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    EXPECT_EQ(api->setFrameBuffer(c.handle, 5), c.expected);
    EXPECT_EQ(api->setUseOES(c.handle, 0), c.expected);
  }
  EXPECT_EQ(slot->getOutputFramebuffer(), 5u);
  EXPECT_FALSE(slot->getUseOES());
  EXPECT_EQ(api->setUseOES(0, 3), 0);
  EXPECT_TRUE(slot->getUseOES());

  host::startLogCapture();
  api->setFrameBuffer(0, 12);
  api->setUseOES(0, 1);
  EXPECT_EQ(messages(host::stopLogCapture(), ANDROID_LOG_DEBUG),
            (std::vector<std::string>{"faceLum_makeup_setFrameBuffer handle = 0",
                                      "faceLum_makeup_setFrameBuffer frameBuffer = 12",
                                      "faceLum_makeup_setFrameBuffer handle = 0",
                                      "faceLum_makeup_setFrameBuffer useOES = 1"}));
}

TEST_F(SlotTest, LoggingSwitch) {
  host::startLogCapture();
  api->setLogable(false);
  EXPECT_EQ(api->init(nullptr, kLookupSize, kLookupSize), -1);
  EXPECT_EQ(api->setFrameBuffer(0, 1), -2);
  EXPECT_EQ(api->release(-1), 0);
  EXPECT_TRUE(host::stopLogCapture().empty()) << "nothing is written while logging is off";

  host::startLogCapture();
  api->setLogable(true);
  std::vector<host::LogMessage> log = host::stopLogCapture();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].priority, ANDROID_LOG_ERROR);
  EXPECT_EQ(log[0].tag, "Tavo_Native");
  EXPECT_EQ(log[0].text, "faceLum_set_logable g_bIsLogable = 1");
}

}  // namespace
