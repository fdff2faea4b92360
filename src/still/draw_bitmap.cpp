#include "jni/native_log.h"
#include "jni/native_methods.h"

// Staged: registered so the class binds, answered with an error until it is built.
jint nativeDrawBitmap(JNIEnv*, jobject, jobject, jint, jint, jint, jint, jint, jint, jfloatArray, jfloat, jfloat, jfloat, jfloat, jfloat) {
  NATIVE_LOGE("drawBitmap is not available in this build");
  return -1;
}
