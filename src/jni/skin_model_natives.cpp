/*
 * Lets Java choose a skin model by number, either for a slot or for a single photo. Slot choices
 * are kept in the skinModels table of the JniEngine, which nativeInit resets to classic for each
 * new slot. A photo's choice is stored nowhere and goes straight to drawBitmapWithSkinModel.
 */
#include <jni.h>

#include "jni/jni_engine.h"
#include "jni/native_methods.h"

namespace velmora::jni {

namespace {

constexpr const char* kSkinModelClassName = "com/norvi/makeup/gpu/SkinModel";
// The Java constants CLASSIC, ADAPTIVE and FACE_AWARE, in the order of the C++ models.
constexpr jint kJavaClassic = 0;
constexpr jint kJavaAdaptive = 1;
constexpr jint kJavaFaceAware = 2;
constexpr SkinModel kModels[] = {SkinModel::kClassic, SkinModel::kAdaptive, SkinModel::kFaceAware};

// Returns false and leaves *model unset for a number outside 0 to 2, so callers must not read it
// then. The range check also keeps the index inside kModels.
bool modelOf(jint value, SkinModel* model) {
  if (value < kJavaClassic || value > kJavaFaceAware) return false;
  *model = kModels[value];
  return true;
}

// The inverse of modelOf, by searching the same table, so that a reordered kModels keeps both
// directions in step.
jint javaModelOf(SkinModel model) {
  for (jint value = kJavaClassic; value <= kJavaFaceAware; ++value) {
    if (kModels[value] == model) return value;
  }
  return kJavaClassic;
}

jint nativeSetSlotModel(JNIEnv*, jclass, jint handle, jint value) {
  JniEngine& jni = jniEngine();
  SkinModel model;
  // The model is checked before the handle: a bad number is logged and refused even when the
  // handle is bad too.
  if (!modelOf(value, &model)) {
    jni.log.skinModelRefused(handle, value);
    return javaCode(Status::kInvalidInput);
  }
  jni.log.setSkinModelTrace(handle, value);
  if (handle < 0) return javaCode(Status::kInvalidInput);
  // The table is indexed only after this check. A negative handle has already answered
  // kInvalidInput; one without a live slot answers kNoSlot.
  if (!jni.core.slotLive(handle)) return javaCode(Status::kNoSlot);
  jni.skinModels[handle] = model;
  return javaCode(Status::kOk);
}

jint nativeGetSlotModel(JNIEnv*, jclass, jint handle) {
  JniEngine& jni = jniEngine();
  if (handle < 0) return javaCode(Status::kInvalidInput);
  if (!jni.core.slotLive(handle)) return javaCode(Status::kNoSlot);
  return javaModelOf(jni.skinModels[handle]);
}

jint nativeDrawBitmapWithModel(JNIEnv* env, jclass, jobject bitmap, jint width, jint height, jint flag,
                               jint flipX, jint pointFlipX, jint pointFlipY, jfloatArray jPoints,
                               jfloat softLevel, jfloat whiteLevel, jfloat faceLevel, jfloat eyeLevel,
                               jfloat ratioLevel, jint value) {
  SkinModel model;
  if (!modelOf(value, &model)) {
    jniEngine().log.photoSkinModelRefused(value);
    return javaCode(Status::kInvalidInput);
  }
  return drawBitmapWithSkinModel(env, bitmap, width, height, flag, flipX, pointFlipX, pointFlipY, jPoints,
                                 softLevel, whiteLevel, faceLevel, eyeLevel, ratioLevel, model);
}

const JNINativeMethod kSkinModelMethods[] = {
    {const_cast<char*>("setSlotModel"), const_cast<char*>("(II)I"),
     reinterpret_cast<void*>(nativeSetSlotModel)},
    {const_cast<char*>("getSlotModel"), const_cast<char*>("(I)I"),
     reinterpret_cast<void*>(nativeGetSlotModel)},
    {const_cast<char*>("drawBitmap"), const_cast<char*>("(Landroid/graphics/Bitmap;IIIIII[FFFFFFI)I"),
     reinterpret_cast<void*>(nativeDrawBitmapWithModel)},
};

constexpr jint kSkinModelMethodCount =
    static_cast<jint>(sizeof kSkinModelMethods / sizeof kSkinModelMethods[0]);

}  // namespace

void registerSkinModelNatives(JNIEnv* env) {
  registerNativesIfPresent(env, kSkinModelClassName, kSkinModelMethods, kSkinModelMethodCount);
}

}  // namespace velmora::jni
