#pragma once

#include <android/bitmap.h>
#include <jni.h>

namespace velmora::jni {

class JavaLog;

// Holds an RGBA_8888 Bitmap's pixels locked for its scope.
struct BitmapPixelsLock {
  int status = -1;
  JNIEnv* env = nullptr;
  jobject bitmap = nullptr;
  AndroidBitmapInfo info = {};
  void* pixels = nullptr;

  BitmapPixelsLock() = default;
  BitmapPixelsLock(const BitmapPixelsLock&) = delete;
  BitmapPixelsLock& operator=(const BitmapPixelsLock&) = delete;
  ~BitmapPixelsLock() { unlock(); }

  // Reads the description and locks the pixels; each refusal is logged.
  void lock(const JavaLog& log, JNIEnv* jniEnv, jobject jbitmap);
  void unlock();
  bool locked() const { return pixels != nullptr; }
};

}  // namespace velmora::jni
