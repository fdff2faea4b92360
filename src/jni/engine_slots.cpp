/*
 * Keeps a fixed table of pipelines that Java addresses by index. nativeInit takes the lowest free
 * index, copies the lookup Bitmap into memory shared by the whole process, then builds the
 * pipeline and loads the lookup from that copy. Later calls reach the pipeline through liveSlot,
 * which turns a bad or free handle into null. nativeRelease destroys the pipeline, clears its
 * recorded output size and drops the shared copy.
 */
#include "jni/engine_slots.h"

#include <cstring>

#include "beauty/soften_filter.h"
#include "jni/bitmap_pixels_lock.h"
#include "jni/native_log.h"
#include "jni/native_methods.h"

SoftenFilter* g_pSoftenFilters[kEngineSlotCount] = {};
int g_nOutWidths[kEngineSlotCount] = {};
int g_nOutHeights[kEngineSlotCount] = {};
uint8_t* g_pFilterPixels = nullptr;
size_t g_nFilterPixelsSize = 0;
int g_nFilterWidth = 0;
int g_nFilterHeight = 0;
bool g_bIsLogable = true;

namespace {

constexpr const char* kVersion = "0.0.1.0";
constexpr size_t kLookupBytesPerPixel = 4;

bool inSlotRange(int handle) { return handle >= 0 && handle < kEngineSlotCount; }

// Released indices are used again: with 0, 1 and 2 live, releasing 1 makes the next init return 1.
int lowestFreeSlot() {
  for (int i = 0; i < kEngineSlotCount; ++i) {
    if (g_pSoftenFilters[i] == nullptr) {
      return i;
    }
  }
  return -1;
}

void freeFilterPixels() {
  delete[] g_pFilterPixels;
  g_pFilterPixels = nullptr;
  // Pointer and size change together, because the growth check in copyLookupPixels reads both.
  g_nFilterPixelsSize = 0;
}

// The first width x height pixels of the locked Bitmap, row by row through its stride, into the
// process-wide copy, which grows when a larger lookup arrives. False when the Bitmap holds less.
bool copyLookupPixels(const BitmapPixelsLock& lock, int width, int height) {
  const size_t rowBytes = static_cast<size_t>(width) * kLookupBytesPerPixel;
  // The sign tests come first, as a negative size cast to unsigned would turn into a huge one. The
  // stride may exceed the row's own bytes through padding but not fall below them: a Bitmap 512
  // pixels wide needs at least 2048.
  if (width <= 0 || height <= 0 || lock.info.width < static_cast<uint32_t>(width) ||
      lock.info.height < static_cast<uint32_t>(height) ||
      lock.info.stride < static_cast<size_t>(lock.info.width) * kLookupBytesPerPixel) {
    return false;
  }
  const size_t needed = rowBytes * static_cast<size_t>(height);
  // A smaller lookup reuses the larger buffer, so the recorded size is what was allocated, not
  // what the current lookup fills.
  if (g_pFilterPixels == nullptr || g_nFilterPixelsSize < needed) {
    freeFilterPixels();
    g_pFilterPixels = new uint8_t[needed];
    g_nFilterPixelsSize = needed;
  }
  const uint8_t* source = static_cast<const uint8_t*>(lock.pixels);
  for (int row = 0; row < height; ++row) {
    // Rows end up packed without padding. Taking 64 pixels from each row of a Bitmap with a stride
    // of 512 bytes copies row 2 from byte 1024 to byte 512.
    std::memcpy(g_pFilterPixels + static_cast<size_t>(row) * rowBytes,
                source + static_cast<size_t>(row) * lock.info.stride, rowBytes);
  }
  // These hold the size of the whole Bitmap, which may be larger than the part copied.
  g_nFilterWidth = static_cast<int>(lock.info.width);
  g_nFilterHeight = static_cast<int>(lock.info.height);
  return true;
}

void destroySlot(int index) {
  SoftenFilter* filter = g_pSoftenFilters[index];
  if (filter != nullptr) {
    filter->onDestroy();
    delete filter;
    // Null marks the slot as free for lowestFreeSlot and keeps liveSlot from returning the deleted
    // object.
    g_pSoftenFilters[index] = nullptr;
  }
}

}  // namespace

SoftenFilter* liveSlot(int handle) { return inSlotRange(handle) ? g_pSoftenFilters[handle] : nullptr; }

jint nativeInit(JNIEnv* env, jobject, jobject filterBitmap, jint width, jint height) {
  NATIVE_LOGD("faceLum_makeup_init width = %d", width);
  NATIVE_LOGD("faceLum_makeup_init height = %d", height);
  const int slot = lowestFreeSlot();
  if (slot < 0) {
    // Here -2 means that the table is full, while -1 below means an unreadable lookup; handles run
    // from 0 to 9, so neither can be taken for one.
    return -2;
  }

  // The lookup is read before the pipeline is built: a caller that gets -1 has no handle to
  // release, so an unreadable lookup must leave the slot free and no GL objects behind.
  BitmapPixelsLock lock;
  lock.lock(env, filterBitmap);
  if (!lock.locked() || !copyLookupPixels(lock, width, height)) {
    NATIVE_LOGE("Load filter Bitmap error!");
    return -1;
  }

  SoftenFilter* filter = new SoftenFilter();
  g_pSoftenFilters[slot] = filter;
  filter->onInit();
  // width and height describe the packed copy, not the Bitmap, so they must be the values given to
  // copyLookupPixels.
  filter->loadLookupTexture(width, height, g_pFilterPixels);
  return slot;
}

jint nativeRelease(JNIEnv*, jobject, jint index) {
  NATIVE_LOGD("faceLum_makeup_release index=%d", index);
  // The copy goes whatever the index is, even a negative one; the next init allocates it again.
  freeFilterPixels();
  if (index < 0) {
    return 0;
  }
  NATIVE_LOGD("destroySoftenFilter index = %d", index);
  if (!inSlotRange(index)) {
    return 0;
  }
  destroySlot(index);
  // Without this reset, a new pipeline in the same slot drawing at the old size would never get
  // its onOutputSizeChanged call.
  g_nOutWidths[index] = 0;
  g_nOutHeights[index] = 0;
  return 0;
}

namespace {

// The setters' handle check: -1 for a negative handle, -2 for one that names no live slot.
int setterSlot(int handle, SoftenFilter** filter) {
  if (handle < 0) {
    return -1;
  }
  *filter = liveSlot(handle);
  return *filter != nullptr ? 0 : -2;
}

}  // namespace

jint nativeSetFrameBuffer(JNIEnv*, jobject, jint handle, jint frameBuffer) {
  NATIVE_LOGD("faceLum_makeup_setFrameBuffer handle = %d", handle);
  NATIVE_LOGD("faceLum_makeup_setFrameBuffer frameBuffer = %d", frameBuffer);
  SoftenFilter* filter = nullptr;
  if (const int status = setterSlot(handle, &filter); status != 0) {
    return status;
  }
  filter->setOutputFramebuffer(static_cast<GLuint>(frameBuffer));
  return 0;
}

jint nativeSetUseOES(JNIEnv*, jobject, jint handle, jint useOES) {
  NATIVE_LOGD("faceLum_makeup_setFrameBuffer handle = %d", handle);
  NATIVE_LOGD("faceLum_makeup_setFrameBuffer useOES = %d", useOES);
  SoftenFilter* filter = nullptr;
  if (const int status = setterSlot(handle, &filter); status != 0) {
    return status;
  }
  filter->setUseOES(useOES != 0);
  return 0;
}

void nativeSetLogable(JNIEnv*, jobject, jboolean value) {
  // The flag is stored before the message, and only switching logging on is announced.
  g_bIsLogable = value != 0;
  if (g_bIsLogable) {
    NATIVE_LOGE("faceLum_set_logable g_bIsLogable = %d", 1);
  }
}

jstring nativeGetVersion(JNIEnv* env, jobject) { return env->NewStringUTF(kVersion); }
