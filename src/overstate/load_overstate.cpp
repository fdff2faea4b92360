#include "jni/native_log.h"
#include "jni/native_methods.h"

// Staged: registered so the class binds, answered with an error until it is built.
jint nativeLoadOverstateModel(JNIEnv*, jobject, jstring) {
  NATIVE_LOGE("loadOverstateModel is not available in this build");
  return -1;
}

void nativeSetOverstateFace(JNIEnv*, jobject, jstring) {
  NATIVE_LOGE("setOverstateFace is not available in this build");
}
