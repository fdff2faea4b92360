#include "jni/bitmap_pixels_lock.h"

#include "jni/native_log.h"

void BitmapPixelsLock::lock(JNIEnv* jniEnv, jobject jbitmap) {
  env = jniEnv;
  bitmap = jbitmap;
  status = -1;
  pixels = nullptr;
  if (bitmap == nullptr) {
    return;
  }
  status = AndroidBitmap_getInfo(env, bitmap, &info);
  if (status < 0) {
    NATIVE_LOGE("Image get info error.");
    return;
  }
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) {
    NATIVE_LOGE("Image format error.");
    return;
  }
  void* address = nullptr;
  status = AndroidBitmap_lockPixels(env, bitmap, &address);
  if (status < 0) {
    NATIVE_LOGE("Image lockPixels error.");
    return;
  }
  status = 0;
  pixels = address;
}

void BitmapPixelsLock::unlock() {
  if (status == 0 && bitmap != nullptr && pixels != nullptr) {
    pixels = nullptr;
    AndroidBitmap_unlockPixels(env, bitmap);
  }
}
