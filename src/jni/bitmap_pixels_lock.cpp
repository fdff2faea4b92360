#include "jni/bitmap_pixels_lock.h"

#include "log/logger.h"

namespace velmora::jni {

void BitmapPixelsLock::lock(const Logger& log, JNIEnv* jniEnv, jobject jbitmap) {
  env = jniEnv;
  bitmap = jbitmap;
  status = -1;
  pixels = nullptr;
  if (bitmap == nullptr) {
    return;
  }
  status = AndroidBitmap_getInfo(env, bitmap, &info);
  if (status < 0) {
    log.error("Image get info error.");
    return;
  }
  if (info.format != ANDROID_BITMAP_FORMAT_RGBA_8888) {
    log.error("Image format error.");
    return;
  }
  void* address = nullptr;
  status = AndroidBitmap_lockPixels(env, bitmap, &address);
  if (status < 0) {
    log.error("Image lockPixels error.");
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

}  // namespace velmora::jni
