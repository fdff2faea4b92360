/*
 * Checks the library's slot table through the Java API: which handle init hands out, which lookups
 * it refuses, what release frees and how the setters answer a bad handle. A test makes Bitmaps
 * filled by pattern, passes them to init and uses the returned handle in later calls, while
 * messages picks the captured texts of one priority. Slots belong to the library and outlive a
 * test object, so the expected handles hold only because TearDown releases all of them.
 * setFrameBuffer doubles as the probe for whether a slot is taken: 0 if it is, -2 if it is free.
 */
#include <android/log.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "api_calls.h"
#include "gl_context.h"
#include "native_api.h"

namespace {

using nativeapi::messages;

// The smallest lookup init takes: the 512 x 512 whitening table.
constexpr int kLookupSize = 512;
// Must equal the library's own slot count: the first test expects handles 0 to 9 and then a
// refusal, and TearDown releases just this many.
constexpr int kSlotCount = 10;

// Byte i is i * 13 + seed modulo 256: with seed 3 the first pixel is 3, 16, 29, 42, and byte 20
// wraps from 263 to 7. Different seeds give different pixels, so a texture built from another
// Bitmap is noticed.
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
    // Bitmaps made by a test are local references in this frame. PopLocalFrame in TearDown frees
    // them together, so the tests delete none.
    ASSERT_EQ(api->env()->PushLocalFrame(64), 0);
  }
  // The order matters: slots are released while the GL context is still current, the frame is
  // popped through api's env before api is deleted, and the base class goes last. Releasing a free
  // index also answers 0, so the loop needn't know which slots were used.
  void TearDown() override {
    if (api != nullptr) {
      api->setLogable(true);
      for (int i = 0; i < kSlotCount; ++i) {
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

  // Makes a Bitmap whose rows take rowBytes in memory, more than the width * 4 bytes of pixels.
  // The pattern is passed without the padding.
  jobject paddedLookup(int width, int height, int rowBytes, int seed) {
    JNIEnv* env = api->env();
    jclass cls = env->FindClass("android/graphics/Bitmap");
    jmethodID create =
        env->GetStaticMethodID(cls, "hostOnlyCreatePaddedBitmap", "(III)Landroid/graphics/Bitmap;");
    jobject bitmap = env->CallStaticObjectMethod(cls, create, width, height, rowBytes);
    EXPECT_FALSE(testjvm::takeException());
    testjvm::setBitmapPixels(bitmap, pattern(width, height, seed));
    return bitmap;
  }

  // The lookup texture that the n-th init of this test made, read back through a framebuffer:
  // texture row 0 first. Each test has a fresh context, and init makes no texture but its lookup.
  static std::vector<uint8_t> lookupTexels(int nthInit, int width, int height) {
    // Relies on texture names being handed out from 1 upwards: nthInit counts from 0, so the init
    // that made slot 2 here has texture 3. The glIsTexture check catches a name that doesn't
    // exist.
    const GLuint texture = static_cast<GLuint>(nthInit + 1);
    EXPECT_TRUE(glIsTexture(texture));
    GLuint framebuffer = 0;
    glGenFramebuffers(1, &framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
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
  for (int i = 0; i < kSlotCount; ++i) {
    EXPECT_EQ(api->init(bitmap, kLookupSize, kLookupSize), i);
  }
  host::startLogCapture();
  // A full table is not logged as an error: the call traces the size and answers -2, whereas an
  // unreadable lookup answers -1 with error lines.
  EXPECT_EQ(api->init(bitmap, kLookupSize, kLookupSize), -2);
  std::vector<host::LogMessage> log = host::stopLogCapture();
  EXPECT_TRUE(messages(log, ANDROID_LOG_ERROR).empty());
  EXPECT_EQ(messages(log, ANDROID_LOG_DEBUG), (std::vector<std::string>{"faceLum_makeup_init width = 512",
                                                                        "faceLum_makeup_init height = 512"}));

  EXPECT_EQ(api->release(3), 0);
  EXPECT_EQ(api->setFrameBuffer(3, 0), -2) << "slot 3 is free";
  EXPECT_EQ(api->init(bitmap, kLookupSize, kLookupSize), 3);
}

// Every unreadable lookup answers -1 with its messages and takes no slot.
TEST_F(SlotTest, UnreadableLookupTakesNoSlot) {
  // Takes slot 0 first, so a refused init that kept its slot would show up at index 1, which the
  // loop probes.
  ASSERT_EQ(api->init(lookup(kLookupSize, kLookupSize, 5), kLookupSize, kLookupSize), 0);

  jobject rgb565 = testjvm::createBitmap(kLookupSize, kLookupSize, testjvm::BitmapConfig::RGB_565);
  jobject recycled = lookup();
  testjvm::recycleBitmap(recycled);
  // This Bitmap is valid, so the rows that use it are refused for the width and height passed with
  // it.
  jobject good = lookup(kLookupSize, kLookupSize, 9);
  jobject onePixel = lookup(1, 1, 9);
  jobject oneRowShort = lookup(kLookupSize, kLookupSize - 1, 9);
  struct Case {
    const char* name;
    jobject bitmap;
    int width, height;
    std::vector<std::string> errors;
  };
  // A size below 512 on either side adds a line that names it. A size that is large enough but
  // exceeds the Bitmap, such as 513 x 512 on a 512 x 512 one, gives only the general message.
  const Case cases[] = {
      {"null", nullptr, kLookupSize, kLookupSize, {"Load filter Bitmap error!"}},
      {"rgb565", rgb565, kLookupSize, kLookupSize, {"Image format error.", "Load filter Bitmap error!"}},
      {"recycled",
       recycled,
       kLookupSize,
       kLookupSize,
       {"Image lockPixels error.", "Load filter Bitmap error!"}},
      {"wider than the bitmap", good, kLookupSize + 1, kLookupSize, {"Load filter Bitmap error!"}},
      {"taller than the bitmap", good, kLookupSize, kLookupSize * 2, {"Load filter Bitmap error!"}},
      {"zero width",
       good,
       0,
       kLookupSize,
       {"faceLum_makeup_init 0x512 cannot hold the 512x512 lookup table", "Load filter Bitmap error!"}},
      {"negative height",
       good,
       kLookupSize,
       -1,
       {"faceLum_makeup_init 512x-1 cannot hold the 512x512 lookup table", "Load filter Bitmap error!"}},
      // A whole Bitmap, but too small for the table every slot samples.
      {"one pixel",
       onePixel,
       1,
       1,
       {"faceLum_makeup_init 1x1 cannot hold the 512x512 lookup table", "Load filter Bitmap error!"}},
      {"one row short of the table",
       oneRowShort,
       kLookupSize,
       kLookupSize - 1,
       {"faceLum_makeup_init 512x511 cannot hold the 512x512 lookup table", "Load filter Bitmap error!"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    host::startLogCapture();
    EXPECT_EQ(api->init(c.bitmap, c.width, c.height), -1);
    EXPECT_EQ(messages(host::stopLogCapture(), ANDROID_LOG_ERROR), c.errors);
    EXPECT_EQ(api->setFrameBuffer(1, 0), -2) << "the refused init must not keep its slot";
  }
  EXPECT_EQ(api->init(good, kLookupSize, kLookupSize), 1);
}

// The slot's lookup texture holds the Bitmap's pixels, also for padded rows, whatever the size.
TEST_F(SlotTest, LookupTextureFollowsTheBitmapRows) {
  const int small = kLookupSize, large = kLookupSize + 24;
  // Each row has 2048 bytes of pixels and 20 of padding. Copying the rows as one block would shift
  // every row after the first by 5 more pixels.
  ASSERT_EQ(api->init(paddedLookup(small, small, small * 4 + 20, 3), small, small), 0);
  const std::vector<uint8_t> smallPixels = pattern(small, small, 3);
  EXPECT_EQ(lookupTexels(0, small, small), smallPixels);

  ASSERT_EQ(api->init(paddedLookup(large, large, large * 4 + 4, 7), large, large), 1);
  const std::vector<uint8_t> largePixels = pattern(large, large, 7);
  EXPECT_EQ(lookupTexels(1, large, large), largePixels);
  // Slot 0 keeps the lookup texture it was built with.
  EXPECT_EQ(lookupTexels(0, small, small), smallPixels);

  // Rows without padding, and a smaller size straight after the 536 x 536 one, so nothing may
  // remain from the larger lookup.
  ASSERT_EQ(api->init(lookup(small, small, 11), small, small), 2);
  EXPECT_EQ(lookupTexels(2, small, small), pattern(small, small, 11));
}

// A photo needs the lookup copy, which every release frees, whatever its index.
TEST_F(SlotTest, ReleaseFreesTheCopyWhateverTheIndex) {
  jobject bitmap = lookup();
  jobject photo = testjvm::createBitmap(4, 4, testjvm::BitmapConfig::ARGB_8888);
  const char* drawBitmap = "(Landroid/graphics/Bitmap;IIIIII[FFFFFF)I";
  // Slot 0 stays taken through the loop to show that releasing another index leaves it alone. It
  // is also why each init in the loop gets slot 1.
  ASSERT_EQ(api->init(bitmap, kLookupSize, kLookupSize), 0);
  // A negative index, the first one past the table, one far past it, and a valid index whose slot
  // is free.
  for (int index : {-1, 10, 1000, 5}) {
    SCOPED_TRACE(index);
    ASSERT_EQ(api->init(bitmap, kLookupSize, kLookupSize), 1);  // remakes the copy
    ASSERT_EQ(testjvm::callApiInt("drawBitmap", drawBitmap, photo, 4, 4, 0, 0, 0, 0, nullptr, 0.0, 0.0, 0.0,
                                  0.0, 0.0),
              0);
    EXPECT_EQ(api->release(index), 0);
    EXPECT_EQ(testjvm::callApiInt("drawBitmap", drawBitmap, photo, 4, 4, 0, 0, 0, 0, nullptr, 0.0, 0.0, 0.0,
                                  0.0, 0.0),
              -1)
        << "the copy is gone";
    EXPECT_EQ(api->setFrameBuffer(0, 0), 0) << "no other slot is touched";
    EXPECT_EQ(api->setFrameBuffer(1, 0), 0);
    // Frees slot 1 again, so that the next round's init gets the same handle.
    api->release(1);
  }
  host::startLogCapture();
  EXPECT_EQ(api->release(0), 0);
  EXPECT_EQ(messages(host::stopLogCapture(), ANDROID_LOG_DEBUG),
            (std::vector<std::string>{"faceLum_makeup_release index=0", "destroySoftenFilter index = 0"}));
  EXPECT_EQ(api->setFrameBuffer(0, 0), -2);
}

TEST_F(SlotTest, SetFrameBufferAndUseOesCheckTheHandle) {
  ASSERT_EQ(api->init(lookup(), kLookupSize, kLookupSize), 0);
  struct Case {
    int handle;
    jint expected;
  };
  // Negative handles answer -1. Others without a slot answer -2, whether they are free (1, 9) or
  // past the table (10, 1 << 30), so a huge handle must be refused before it is used as an index.
  const Case cases[] = {{-1, -1}, {-100, -1}, {1, -2}, {9, -2}, {10, -2}, {1 << 30, -2}, {0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.handle);
    EXPECT_EQ(api->setFrameBuffer(c.handle, 5), c.expected);
    EXPECT_EQ(api->setUseOES(c.handle, 0), c.expected);
  }
  // Values other than 0 and 1 are accepted too.
  EXPECT_EQ(api->setUseOES(0, 3), 0);

  host::startLogCapture();
  api->setFrameBuffer(0, 12);
  api->setUseOES(0, 1);
  // Both setters trace under the name setFrameBuffer; only the second line of each pair,
  // frameBuffer or useOES, tells them apart.
  EXPECT_EQ(messages(host::stopLogCapture(), ANDROID_LOG_DEBUG),
            (std::vector<std::string>{
                "faceLum_makeup_setFrameBuffer handle = 0", "faceLum_makeup_setFrameBuffer frameBuffer = 12",
                "faceLum_makeup_setFrameBuffer handle = 0", "faceLum_makeup_setFrameBuffer useOES = 1"}));
}

TEST_F(SlotTest, LoggingSwitch) {
  host::startLogCapture();
  // The switch changes only the log: the three calls below keep the answers they give with logging
  // on.
  api->setLogable(false);
  EXPECT_EQ(api->init(nullptr, kLookupSize, kLookupSize), -1);
  EXPECT_EQ(api->setFrameBuffer(0, 1), -2);
  EXPECT_EQ(api->release(-1), 0);
  EXPECT_TRUE(host::stopLogCapture().empty()) << "nothing is written while logging is off";

  // The capture starts before the switch because the line under test is the one setLogable writes
  // about itself, at error priority.
  host::startLogCapture();
  api->setLogable(true);
  std::vector<host::LogMessage> log = host::stopLogCapture();
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].priority, ANDROID_LOG_ERROR);
  EXPECT_EQ(log[0].tag, "Tavo_Native");
  EXPECT_EQ(log[0].text, "faceLum_set_logable g_bIsLogable = 1");
}

}  // namespace
