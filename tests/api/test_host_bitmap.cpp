/*
 * Checks the Bitmap support these tests run on, then the engine's pixel lock built over it.
 * Bitmaps are created through the test VM, and the tests compare what the native AndroidBitmap
 * calls report and expose with what the Java side holds. Stride, bad arguments, recycling and
 * short buffers each get a test. The last test runs the engine's lock over good and bad Bitmaps
 * and reads its state and log lines. The fixture gives each test its own frame of JNI local
 * references and requires that no exception is left pending.
 */
#include <android/bitmap.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "captured_log.h"
#include "host/log_capture.h"
#include "jni/bitmap_pixels_lock.h"
#include "jni/java_log.h"
#include "jvm.h"

namespace {

// Tests create local references freely and do not delete them; popping the frame in TearDown
// releases them together.
class HostBitmapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(testjvm::loadVelmora());
    env = testjvm::env();
    // PushLocalFrame returns 0 on success and a negative value on failure. It asks for room for at
    // least 64 local references.
    ASSERT_EQ(env->PushLocalFrame(64), 0);
  }
  void TearDown() override {
    EXPECT_FALSE(testjvm::takeException()) << "no call may leave an exception pending";
    // GoogleTest runs TearDown even when SetUp stopped at a failed assertion, so env can still be
    // null here if the library did not load.
    if (env != nullptr) {
      env->PopLocalFrame(nullptr);
    }
  }

  // rowBytes may exceed width * 4, which leaves unused bytes at the end of each row. The result is
  // a local reference that lives until the fixture pops its frame.
  jobject paddedBitmap(int width, int height, int rowBytes) {
    jclass cls = env->FindClass("android/graphics/Bitmap");
    jmethodID create =
        env->GetStaticMethodID(cls, "hostOnlyCreatePaddedBitmap", "(III)Landroid/graphics/Bitmap;");
    jobject bitmap = env->CallStaticObjectMethod(cls, create, width, height, rowBytes);
    EXPECT_FALSE(testjvm::takeException());
    return bitmap;
  }

  // Tightly packed bytes, i * 7 + 3 modulo 256. As 7 is odd, values repeat only after 256 bytes,
  // so a shifted or swapped row shows up. For width 5 the rows start with 3, 143 and 27.
  static std::vector<uint8_t> pattern(int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    for (size_t i = 0; i < rgba.size(); ++i) {
      rgba[i] = static_cast<uint8_t>(i * 7 + 3);
    }
    return rgba;
  }

  JNIEnv* env = nullptr;
};

TEST_F(HostBitmapTest, InfoReportsSizeStrideAndFormat) {
  struct Case {
    testjvm::BitmapConfig config;
    uint32_t bytesPerPixel;
    int32_t format;
  };
  const Case cases[] = {
      {testjvm::BitmapConfig::ARGB_8888, 4, ANDROID_BITMAP_FORMAT_RGBA_8888},
      {testjvm::BitmapConfig::RGB_565, 2, ANDROID_BITMAP_FORMAT_RGB_565},
      {testjvm::BitmapConfig::ALPHA_8, 1, ANDROID_BITMAP_FORMAT_A_8},
  };
  for (const Case& c : cases) {
    jobject bitmap = testjvm::createBitmap(7, 3, c.config);
    AndroidBitmapInfo info = {};
    ASSERT_EQ(AndroidBitmap_getInfo(env, bitmap, &info), ANDROID_BITMAP_RESULT_SUCCESS);
    EXPECT_EQ(info.width, 7u);
    EXPECT_EQ(info.height, 3u);
    // Rows are expected without padding even at an odd width: 28 bytes for ARGB_8888, 14 for
    // RGB_565 and 7 for ALPHA_8.
    EXPECT_EQ(info.stride, 7u * c.bytesPerPixel);
    EXPECT_EQ(info.format, c.format);
  }
  AndroidBitmapInfo info = {};
  // Five pixels need only 20 bytes, so a stride of 32 proves that the reported value is the real
  // row size and not one computed from the width.
  ASSERT_EQ(AndroidBitmap_getInfo(env, paddedBitmap(5, 2, 32), &info), ANDROID_BITMAP_RESULT_SUCCESS);
  EXPECT_EQ(info.width, 5u);
  EXPECT_EQ(info.stride, 32u);
  EXPECT_EQ(info.format, ANDROID_BITMAP_FORMAT_RGBA_8888);
}

TEST_F(HostBitmapTest, BadParametersAreRefused) {
  AndroidBitmapInfo info = {};
  void* pixels = nullptr;
  jobject notABitmap = env->NewStringUTF("bitmap");
  // Covers both a null reference and a live object of the wrong class, here a String.
  for (jobject bad : {static_cast<jobject>(nullptr), notABitmap}) {
    EXPECT_EQ(AndroidBitmap_getInfo(env, bad, &info), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
    EXPECT_EQ(AndroidBitmap_lockPixels(env, bad, &pixels), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
    EXPECT_EQ(AndroidBitmap_unlockPixels(env, bad), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
  }
  // A refused lock must leave the output pointer untouched.
  EXPECT_EQ(pixels, nullptr);
  jobject bitmap = testjvm::createBitmap(2, 2, testjvm::BitmapConfig::ARGB_8888);
  EXPECT_EQ(AndroidBitmap_getInfo(nullptr, bitmap, &info), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
  // Unlocking what is not locked is refused rather than miscounted.
  EXPECT_EQ(AndroidBitmap_unlockPixels(env, bitmap), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
}

// Locked memory and the Java copies see the same bytes: R, G, B, A per pixel, rows top first,
// each row at its stride, for tight and padded rows.
TEST_F(HostBitmapTest, LockedPixelsAreTheJavaPixelsRowByRow) {
  const int width = 5, height = 3;
  // Runs once with tight rows of 20 bytes and once with padded rows of 32.
  for (int rowBytes : {width * 4, width * 4 + 12}) {
    SCOPED_TRACE(rowBytes);
    jobject bitmap = paddedBitmap(width, height, rowBytes);
    const std::vector<uint8_t> rgba = pattern(width, height);
    testjvm::setBitmapPixels(bitmap, rgba);

    void* address = nullptr;
    ASSERT_EQ(AndroidBitmap_lockPixels(env, bitmap, &address), ANDROID_BITMAP_RESULT_SUCCESS);
    ASSERT_NE(address, nullptr);
    auto* bytes = static_cast<uint8_t*>(address);
    for (int y = 0; y < height; ++y) {
      // The two sides step differently: locked memory by rowBytes, the pattern by width * 4. With
      // padding, row 2 starts at byte 64 in memory but at byte 40 in the pattern. Only the 20
      // pixel bytes are compared, so the content of the padding does not matter.
      EXPECT_EQ(std::memcmp(bytes + y * rowBytes, rgba.data() + y * width * 4, width * 4), 0) << "row " << y;
    }
    // Pixel (1, 2) through the native side, read back through the Java side.
    uint8_t* pixel = bytes + 2 * rowBytes + 1 * 4;
    const uint8_t written[4] = {10, 20, 30, 40};
    std::memcpy(pixel, written, 4);
    EXPECT_EQ(AndroidBitmap_unlockPixels(env, bitmap), ANDROID_BITMAP_RESULT_SUCCESS);
    std::vector<uint8_t> back = testjvm::bitmapPixels(bitmap);
    std::vector<uint8_t> expected = rgba;
    // The Java copy comes back without padding, so the changed pixel is at (2 * 5 + 1) * 4 = 44 in
    // both runs, though with padded rows it was written at byte 68 of the locked memory. Comparing
    // the whole vector also shows that no other pixel changed.
    std::memcpy(&expected[(2 * width + 1) * 4], written, 4);
    EXPECT_EQ(back, expected);
  }
}

TEST_F(HostBitmapTest, RecycledBitmapFailsToLockWithTheExceptionCleared) {
  jobject bitmap = testjvm::createBitmap(4, 4, testjvm::BitmapConfig::ARGB_8888);
  testjvm::recycleBitmap(bitmap);
  AndroidBitmapInfo info = {};
  // Recycling drops the pixels but not the description, so the info call still succeeds and only
  // locking fails.
  EXPECT_EQ(AndroidBitmap_getInfo(env, bitmap, &info), ANDROID_BITMAP_RESULT_SUCCESS);
  void* pixels = nullptr;
  EXPECT_EQ(AndroidBitmap_lockPixels(env, bitmap, &pixels), ANDROID_BITMAP_RESULT_JNI_EXCEPTION);
  EXPECT_EQ(pixels, nullptr);
  // The result code alone carries the failure. An exception left pending would make most of the
  // caller's later JNI calls invalid.
  EXPECT_FALSE(env->ExceptionCheck());
}

TEST_F(HostBitmapTest, RecycleWhileLockedKeepsThePixelsUntilUnlock) {
  jobject bitmap = testjvm::createBitmap(4, 4, testjvm::BitmapConfig::ARGB_8888);
  void* pixels = nullptr;
  ASSERT_EQ(AndroidBitmap_lockPixels(env, bitmap, &pixels), ANDROID_BITMAP_RESULT_SUCCESS);
  testjvm::recycleBitmap(bitmap);
  // Still ours to write: the buffer is held by the lock (AddressSanitizer would object otherwise).
  std::memset(pixels, 0x5a, 4 * 4 * 4);
  EXPECT_EQ(AndroidBitmap_unlockPixels(env, bitmap), ANDROID_BITMAP_RESULT_SUCCESS);
  // Once the lock is given back the Bitmap behaves like any recycled one, so a new lock is
  // refused.
  EXPECT_EQ(AndroidBitmap_lockPixels(env, bitmap, &pixels), ANDROID_BITMAP_RESULT_JNI_EXCEPTION);
}

TEST_F(HostBitmapTest, JavaCopiesCheckTheBufferSize) {
  jobject bitmap = testjvm::createBitmap(4, 4, testjvm::BitmapConfig::ARGB_8888);
  jclass byteBuffer = env->FindClass("java/nio/ByteBuffer");
  jmethodID allocate = env->GetStaticMethodID(byteBuffer, "allocate", "(I)Ljava/nio/ByteBuffer;");
  // 63 bytes, one fewer than the 64 that 4 x 4 pixels of 4 bytes need, so the check is tested
  // right at its limit.
  jobject shortBuffer = env->CallStaticObjectMethod(byteBuffer, allocate, 4 * 4 * 4 - 1);
  ASSERT_FALSE(testjvm::takeException());
  jclass cls = env->GetObjectClass(bitmap);
  for (const char* name : {"copyPixelsFromBuffer", "copyPixelsToBuffer"}) {
    env->CallVoidMethod(bitmap, env->GetMethodID(cls, name, "(Ljava/nio/Buffer;)V"), shortBuffer);
    std::string error;
    // Taking the exception here also clears the way for the next pass, whose method lookup must
    // not run with one pending.
    EXPECT_TRUE(testjvm::takeException(&error)) << name;
    EXPECT_NE(error.find("Buffer not large enough for pixels"), std::string::npos) << error;
  }
}

// The engine's lock: which Bitmaps it holds, what it says about the others, and that it unlocks.
TEST_F(HostBitmapTest, PixelsLockAcceptsOnlyRgba8888) {
  jobject rgba = testjvm::createBitmap(3, 2, testjvm::BitmapConfig::ARGB_8888);
  jobject rgb565 = testjvm::createBitmap(3, 2, testjvm::BitmapConfig::RGB_565);
  jobject recycled = testjvm::createBitmap(3, 2, testjvm::BitmapConfig::ARGB_8888);
  testjvm::recycleBitmap(recycled);
  // What the lock should hold for one Bitmap: whether it is locked, the status it keeps, and the
  // exact lines it logs.
  struct Case {
    const char* name;
    jobject bitmap;
    bool locked;
    int status;
    std::vector<std::string> messages;
  };
  // The status does not tell by itself whether the pixels are held: the RGB_565 case ends with 0,
  // as the good one does, yet is not locked. Null is refused without a log line.
  const Case cases[] = {
      {"rgba", rgba, true, 0, {}},
      {"null", nullptr, false, -1, {}},
      {"rgb565", rgb565, false, 0, {"Image format error."}},
      {"recycled", recycled, false, ANDROID_BITMAP_RESULT_JNI_EXCEPTION, {"Image lockPixels error."}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testsupport::CapturedLog captured;
    {
      // The inner scope ends the lock before the log is read, so anything logged while unlocking
      // would be counted too.
      velmora::jni::BitmapPixelsLock lock;
      lock.lock(velmora::jni::JavaLog(captured.logger()), env, c.bitmap);
      EXPECT_EQ(lock.locked(), c.locked);
      EXPECT_EQ(lock.status, c.status);
      if (c.locked) {
        EXPECT_EQ(lock.info.width, 3u);
        EXPECT_EQ(lock.info.height, 2u);
        EXPECT_EQ(lock.info.stride, 12u);
      }
    }
    const std::vector<testsupport::LoggedMessage> log = captured.messages();
    // Stops the test on a different count, because the loop below indexes the expected messages by
    // the log's size.
    ASSERT_EQ(log.size(), c.messages.size());
    for (size_t i = 0; i < log.size(); ++i) {
      // Priority 6 is ANDROID_LOG_ERROR.
      EXPECT_EQ(log[i].priority, 6);
      EXPECT_EQ(log[i].text, c.messages[i]);
    }
  }
  // The scope released its lock: a second unlock is refused as "not locked".
  EXPECT_EQ(AndroidBitmap_unlockPixels(env, rgba), ANDROID_BITMAP_RESULT_BAD_PARAMETER);
}

}  // namespace
