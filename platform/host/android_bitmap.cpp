/*
 * Answers the NDK's bitmap calls by running methods of the Java bitmap object through JNI. Each
 * entry point first rejects null arguments and objects of another class, then looks up the methods
 * it needs, then calls them, and each stage maps its failure to a result code. No state is kept
 * here between calls, so a successful lock has to be paired with an unlock by the caller.
 */
#include <android/bitmap.h>

namespace {

// A Java exception during a call turns into JNI_EXCEPTION, cleared so the caller's VM state stays usable.
bool clearedException(JNIEnv* env) {
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return true;
  }
  return false;
}

// Looks up a method of the bitmap's own class; false (exception cleared) when it has none.
bool findMethod(JNIEnv* env, jobject bitmap, const char* name, const char* signature, jmethodID* method) {
  jclass cls = env->GetObjectClass(bitmap);
  *method = cls != nullptr ? env->GetMethodID(cls, name, signature) : nullptr;
  if (cls != nullptr) {
    env->DeleteLocalRef(cls);
  }
  // A failed GetMethodID leaves a NoSuchMethodError pending, and further lookups are not allowed
  // until it is cleared. DeleteLocalRef above is one of the few JNI calls permitted before that.
  clearedException(env);
  return *method != nullptr;
}

// Subclasses pass as well. IsInstanceOf also answers true for a null reference, so callers test
// for null first.
bool isBitmap(JNIEnv* env, jobject bitmap) {
  jclass bitmapClass = env->FindClass("android/graphics/Bitmap");
  if (bitmapClass == nullptr) {
    clearedException(env);
    return false;
  }
  bool result = env->IsInstanceOf(bitmap, bitmapClass);
  env->DeleteLocalRef(bitmapClass);
  return result;
}

// The value means something only when this returns true; after an exception the call's result is
// undefined.
bool callInt(JNIEnv* env, jobject bitmap, jmethodID method, jint* value) {
  *value = env->CallIntMethod(bitmap, method);
  return !clearedException(env);
}

}  // namespace

extern "C" int AndroidBitmap_getInfo(JNIEnv* env, jobject jbitmap, AndroidBitmapInfo* info) {
  if (env == nullptr || jbitmap == nullptr || !isBitmap(env, jbitmap)) {
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  jmethodID getWidth, getHeight, getRowBytes, nativeFormat;
  if (!findMethod(env, jbitmap, "getWidth", "()I", &getWidth) ||
      !findMethod(env, jbitmap, "getHeight", "()I", &getHeight) ||
      !findMethod(env, jbitmap, "getRowBytes", "()I", &getRowBytes) ||
      !findMethod(env, jbitmap, "nativeFormat", "()I", &nativeFormat)) {
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  jint width = 0, height = 0, rowBytes = 0, format = 0;
  // The || chain stops at the first exception, and info is filled only after all four calls
  // succeed, so a failure never leaves it half written.
  if (!callInt(env, jbitmap, getWidth, &width) || !callInt(env, jbitmap, getHeight, &height) ||
      !callInt(env, jbitmap, getRowBytes, &rowBytes) || !callInt(env, jbitmap, nativeFormat, &format)) {
    return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  }
  if (info != nullptr) {
    info->width = static_cast<uint32_t>(width);
    info->height = static_cast<uint32_t>(height);
    info->stride = static_cast<uint32_t>(rowBytes);
    info->format = format;
    info->flags = 0;
  }
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_lockPixels(JNIEnv* env, jobject jbitmap, void** addrPtr) {
  if (env == nullptr || jbitmap == nullptr || !isBitmap(env, jbitmap)) {
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  jmethodID lock;
  if (!findMethod(env, jbitmap, "lockPixelsForNative", "()Ljava/nio/ByteBuffer;", &lock)) {
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  // A recycled bitmap throws here; Android also answers JNI_EXCEPTION for a bitmap without pixels.
  jobject buffer = env->CallObjectMethod(jbitmap, lock);
  if (clearedException(env)) {
    return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  }
  if (buffer == nullptr) {
    return ANDROID_BITMAP_RESULT_ALLOCATION_FAILED;
  }
  void* address = env->GetDirectBufferAddress(buffer);
  // Dropping the reference leaves the address usable only while the Java side keeps the buffer's
  // memory alive.
  env->DeleteLocalRef(buffer);
  if (address == nullptr) {
    // The Java call has already taken the lock, so it is given back before reporting failure.
    AndroidBitmap_unlockPixels(env, jbitmap);
    return ANDROID_BITMAP_RESULT_ALLOCATION_FAILED;
  }
  // With a null addrPtr the lock is still held and still needs its unlock.
  if (addrPtr != nullptr) {
    *addrPtr = address;
  }
  return ANDROID_BITMAP_RESULT_SUCCESS;
}

extern "C" int AndroidBitmap_unlockPixels(JNIEnv* env, jobject jbitmap) {
  if (env == nullptr || jbitmap == nullptr || !isBitmap(env, jbitmap)) {
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  jmethodID unlock;
  if (!findMethod(env, jbitmap, "unlockPixelsForNative", "()Z", &unlock)) {
    return ANDROID_BITMAP_RESULT_BAD_PARAMETER;
  }
  jboolean wasLocked = env->CallBooleanMethod(jbitmap, unlock);
  if (clearedException(env)) {
    return ANDROID_BITMAP_RESULT_JNI_EXCEPTION;
  }
  return wasLocked ? ANDROID_BITMAP_RESULT_SUCCESS : ANDROID_BITMAP_RESULT_BAD_PARAMETER;
}
