#include "jni/bitmap_pixels_lock.h"
#include "jni/jni_engine.h"
#include "jni/native_methods.h"
#include "velmora/engine.h"

namespace velmora::jni {

jint nativeInit(JNIEnv* env, jobject, jobject filterBitmap, jint width, jint height) {
  engine::Core& core = jniEngine();
  BitmapPixelsLock lock;
  const auto read = [&](engine::LookupPixels& image) {
    lock.lock(core.log(), env, filterBitmap);
    if (!lock.locked()) return false;
    image = {static_cast<const uint8_t*>(lock.pixels), static_cast<int>(lock.info.width),
             static_cast<int>(lock.info.height), lock.info.stride};
    return true;
  };
  const SlotResult result = core.createSlot(read, width, height);
  return result.ok() ? result.slot : toInt(result.status);
}

jint nativeRelease(JNIEnv*, jobject, jint index) {
  jniEngine().release(index);
  return 0;
}

jint nativeSetFrameBuffer(JNIEnv*, jobject, jint handle, jint frameBuffer) {
  return toInt(jniEngine().setOutputFramebuffer(handle, static_cast<unsigned>(frameBuffer)));
}

jint nativeSetUseOES(JNIEnv*, jobject, jint handle, jint useOES) {
  return toInt(jniEngine().setUseOes(handle, useOES != 0));
}

void nativeSetLogable(JNIEnv*, jobject, jboolean value) { jniEngine().setLogging(value != 0); }

jstring nativeGetVersion(JNIEnv* env, jobject) { return env->NewStringUTF(Engine::version()); }

}  // namespace velmora::jni
