/*
 * Creates, configures and releases the engine's slots for Java. A slot starts in nativeInit, which
 * copies nothing itself but shows the engine the locked lookup Bitmap and returns the slot number
 * that the other calls take as their handle. Failures come back through javaCode.
 */
#include "jni/bitmap_pixels_lock.h"
#include "jni/jni_engine.h"
#include "jni/native_methods.h"
#include "velmora/engine.h"

namespace velmora::jni {

jint nativeInit(JNIEnv* env, jobject, jobject filterBitmap, jint width, jint height) {
  JniEngine& jni = jniEngine();
  jni.log.initTrace(width, height);
  // A full table answers before the Bitmap is read.
  if (!jni.core.hasFreeSlot()) return javaCode(Status::kNoSlot);
  BitmapPixelsLock lock;
  lock.lock(jni.log, env, filterBitmap);
  if (!lock.locked()) {
    jni.log.lookupBitmapRefused();
    return javaCode(Status::kInvalidInput);
  }
  // The top-left width x height of the Bitmap; none when the Bitmap is smaller.
  const bool holds = width > 0 && height > 0 && lock.info.width >= static_cast<uint32_t>(width) &&
                     lock.info.height >= static_cast<uint32_t>(height);
  // The stride stays the Bitmap's own, so a 512 wide part of a 1024 wide Bitmap still steps by
  // whole rows.
  const ImageView lookup{holds ? static_cast<const uint8_t*>(lock.pixels) : nullptr, width, height,
                         lock.info.stride};
  JavaReport report(jni.core.log());
  const SlotResult result = jni.core.createSlot(lookup, report);
  if (!result.ok()) {
    // Other failures are not the Bitmap's fault, so they are not logged as a refused Bitmap.
    if (result.status == Status::kInvalidInput) jni.log.lookupBitmapRefused();
    return javaCode(result.status);
  }
  // nativeRelease leaves the table alone; without this reset a reused number would inherit the
  // former slot's model.
  jni.skinModels[result.slot] = SkinModel::kClassic;
  return result.slot;
}

jint nativeRelease(JNIEnv*, jobject, jint index) {
  JniEngine& jni = jniEngine();
  jni.log.releaseTrace(index);
  JavaReport report(jni.core.log());
  // Java gets 0 whatever the index was.
  jni.core.release(index, report);
  return 0;
}

jint nativeSetFrameBuffer(JNIEnv*, jobject, jint handle, jint frameBuffer) {
  JniEngine& jni = jniEngine();
  jni.log.setFrameBufferTrace(handle, frameBuffer);
  return javaCode(jni.core.setOutputFramebuffer(handle, static_cast<unsigned>(frameBuffer)));
}

jint nativeSetUseOES(JNIEnv*, jobject, jint handle, jint useOES) {
  JniEngine& jni = jniEngine();
  jni.log.setUseOesTrace(handle, useOES != 0 ? 1 : 0);
  return javaCode(jni.core.setUseOes(handle, useOES != 0));
}

void nativeSetLogable(JNIEnv*, jobject, jboolean value) {
  JniEngine& jni = jniEngine();
  // Switched first, since messages are written only while logging is on.
  jni.core.setLogging(value != 0);
  if (value != 0) jni.log.logableOn();
}

jstring nativeGetVersion(JNIEnv* env, jobject) { return env->NewStringUTF(Engine::version()); }

}  // namespace velmora::jni
