/*
 * Locks a Bitmap in steps and publishes the address only after the last one succeeds, so a
 * non-null pixels means a held lock.
 */
#include "jni/bitmap_pixels_lock.h"

#include "jni/java_log.h"

namespace velmora::jni {

void BitmapPixelsLock::lock(const JavaLog& log, JNIEnv* jniEnv, jobject jbitmap) {
  env = jniEnv;
  bitmap = jbitmap;
  status = -1;
  pixels = nullptr;
  if (bitmap == nullptr) {
    return;
  }
  status = AndroidBitmap_getInfo(env, bitmap, &info);
  if (status < 0) {
    log.bitmapInfoFailed();
    return;
  }
  // status already holds the success of getInfo here, so callers must ask locked() instead.
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) {
    log.bitmapFormatRefused();
    return;
  }
  void* address = nullptr;
  status = AndroidBitmap_lockPixels(env, bitmap, &address);
  if (status < 0) {
    log.bitmapLockFailed();
    return;
  }
  status = 0;
  pixels = address;
}

void BitmapPixelsLock::unlock() {
  if (status == 0 && bitmap != nullptr && pixels != nullptr) {
    // Cleared so that the destructor does not unlock a second time.
    pixels = nullptr;
    AndroidBitmap_unlockPixels(env, bitmap);
  }
}

}  // namespace velmora::jni
