/*
 * Connects the Java classes to their C++ functions when the VM loads the library. JNI_OnLoad first
 * registers the methods of NvMakeUpApi, without which the load fails, and then those of the
 * optional classes through registerNativesIfPresent, whose failures leave the load standing. Every
 * failed JNI lookup or registration has its pending exception cleared before the code goes on.
 */
#include <jni.h>

#include "jni/jni_engine.h"
#include "jni/native_methods.h"

namespace {

using namespace velmora::jni;

constexpr const char* kApiClassName = "com/norvi/makeup/gpu/NvMakeUpApi";

const JNINativeMethod kNativeMethods[] = {
    {const_cast<char*>("drawFrame"),
     const_cast<char*>("(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFF)I"),
     reinterpret_cast<void*>(nativeDrawFrame)},
    {const_cast<char*>("drawFrameV2"),
     const_cast<char*>("(IIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFFFFF)I"),
     reinterpret_cast<void*>(nativeDrawFrameV2)},
    {const_cast<char*>("drawOverstateFrame"),
     const_cast<char*>("(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFF)I"),
     reinterpret_cast<void*>(nativeDrawOverstateFrame)},
    {const_cast<char*>("setUseOES"), const_cast<char*>("(II)I"), reinterpret_cast<void*>(nativeSetUseOES)},
    {const_cast<char*>("release"), const_cast<char*>("(I)I"), reinterpret_cast<void*>(nativeRelease)},
    {const_cast<char*>("init"), const_cast<char*>("(Landroid/graphics/Bitmap;II)I"),
     reinterpret_cast<void*>(nativeInit)},
    {const_cast<char*>("drawBitmap"), const_cast<char*>("(Landroid/graphics/Bitmap;IIIIII[FFFFFF)I"),
     reinterpret_cast<void*>(nativeDrawBitmap)},
    {const_cast<char*>("setFrameBuffer"), const_cast<char*>("(II)I"),
     reinterpret_cast<void*>(nativeSetFrameBuffer)},
    {const_cast<char*>("loadOverstateModel"), const_cast<char*>("(Ljava/lang/String;)I"),
     reinterpret_cast<void*>(nativeLoadOverstateModel)},
    {const_cast<char*>("setOverstateFace"), const_cast<char*>("(Ljava/lang/String;)V"),
     reinterpret_cast<void*>(nativeSetOverstateFace)},
    {const_cast<char*>("setLogable"), const_cast<char*>("(Z)V"), reinterpret_cast<void*>(nativeSetLogable)},
    {const_cast<char*>("getVersion"), const_cast<char*>("()Ljava/lang/String;"),
     reinterpret_cast<void*>(nativeGetVersion)},
};

constexpr jint kNativeMethodCount = static_cast<jint>(sizeof kNativeMethods / sizeof kNativeMethods[0]);

}  // namespace

namespace velmora::jni {

void registerNativesIfPresent(JNIEnv* env, const char* className, const JNINativeMethod* methods,
                              jint count) {
  jclass found = env->FindClass(className);
  if (found == nullptr) {
    // The next class is looked up after this one, and FindClass must not be called with an
    // exception pending.
    env->ExceptionClear();
    return;
  }
  if (env->RegisterNatives(found, methods, count) < 0) {
    // Cleared so that one class with mismatched methods does not make the whole load fail.
    env->ExceptionClear();
    jniEngine().log.registerFailed(className);
  }
  env->DeleteLocalRef(found);
}

}  // namespace velmora::jni

extern "C" JNIEXPORT jint JNI_OnLoad(JavaVM* vm, void*) {
  const velmora::jni::JavaLog& log = jniEngine().log;
  JNIEnv* env = nullptr;
  if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_4) != JNI_OK || env == nullptr) {
    log.getEnvFailed();
    // There is no JNIEnv here, so nothing can be cleared. -1 is no JNI version, and the VM answers
    // it by refusing the library.
    return -1;
  }

  jclass apiClass = env->FindClass(kApiClassName);
  if (apiClass == nullptr) {
    // FindClass left a NoClassDefFoundError pending; without clearing it the VM would report that
    // instead of refusing the library.
    env->ExceptionClear();
    log.apiClassNotFound(kApiClassName);
    log.registerFailed(kApiClassName);
    return -1;
  }

  jint result = env->RegisterNatives(apiClass, kNativeMethods, kNativeMethodCount);
  if (result < 0) {
    env->ExceptionClear();
    log.registrationFailed(result);
    env->DeleteLocalRef(apiClass);
    log.registerFailed(kApiClassName);
    return -1;
  }

  env->DeleteLocalRef(apiClass);
  // These return nothing, so from here on the load succeeds whichever optional classes exist.
  registerSkinModelNatives(env);
  registerPhotoSettingsNatives(env);
  registerLandmarkNatives(env);
  return JNI_VERSION_1_4;
}
