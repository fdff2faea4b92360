#include "jni/native_log.h"
#include "jni/native_methods.h"

// Staged: registered so the class binds, answered with an error until it is built.
jint nativeDrawOverstateFrame(JNIEnv*, jobject, jint, jint, jint, jint, jint, jint, jint, jint, jint, jint, jobject, jobject, jfloatArray, jfloatArray, jfloat, jfloat, jfloat, jfloat) {
  NATIVE_LOGE("drawOverstateFrame is not available in this build");
  return -1;
}
