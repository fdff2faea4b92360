#pragma once

#include <jni.h>

#include "velmora/levels.h"

namespace velmora::jni {

// The twelve native methods of com/norvi/makeup/gpu/NvMakeUpApi, registered by JNI_OnLoad.
// The second parameter (the class or object called on) is never used.

jint nativeInit(JNIEnv* env, jobject thiz, jobject filterBitmap, jint width, jint height);
jint nativeRelease(JNIEnv* env, jobject thiz, jint index);
jint nativeSetFrameBuffer(JNIEnv* env, jobject thiz, jint handle, jint frameBuffer);
jint nativeSetUseOES(JNIEnv* env, jobject thiz, jint handle, jint useOES);
void nativeSetLogable(JNIEnv* env, jobject thiz, jboolean value);
jstring nativeGetVersion(JNIEnv* env, jobject thiz);

jint nativeDrawFrame(JNIEnv* env, jobject thiz, jint handle, jint inWidth, jint inHeight, jint rotate,
                     jint flipX, jint flipY, jint outWidth, jint outHeight, jint flag, jint textID,
                     jobject jVerx, jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints, jfloat softLevel,
                     jfloat whiteLevel, jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel);

jint nativeDrawFrameV2(JNIEnv* env, jobject thiz, jint handle, jint inWidth, jint inHeight, jint rotate,
                       jint flipX, jint flipY, jint outWidth, jint outHeight, jint textID, jobject jVerx,
                       jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints, jfloat softLevel,
                       jfloat whiteLevel, jfloat slLevel, jfloat xlLevel, jfloat sbLevel, jfloat tbLevel,
                       jfloat bulgeEyeLevel, jfloat ratioLevel);

jint nativeDrawOverstateFrame(JNIEnv* env, jobject thiz, jint handle, jint inWidth, jint inHeight,
                              jint rotate, jint flipX, jint flipY, jint outWidth, jint outHeight, jint flag,
                              jint textID, jobject jVerx, jobject jFrag, jfloatArray jMatrix,
                              jfloatArray jPoints, jfloat softLevel, jfloat whiteLevel, jfloat overstateLevel,
                              jfloat ratioLevel);

jint nativeLoadOverstateModel(JNIEnv* env, jobject thiz, jstring modelFile);
void nativeSetOverstateFace(JNIEnv* env, jobject thiz, jstring overstateFaceFile);

jint nativeDrawBitmap(JNIEnv* env, jobject thiz, jobject bitmap, jint width, jint height, jint flag,
                      jint flipX, jint pointFlipX, jint pointFlipY, jfloatArray jPoints, jfloat softLevel,
                      jfloat whiteLevel, jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel);

// drawBitmap with a choice of skin model; nativeDrawBitmap is the classic one.
jint drawBitmapWithSkinModel(JNIEnv* env, jobject bitmap, jint width, jint height, jint flag, jint flipX,
                             jint pointFlipX, jint pointFlipY, jfloatArray jPoints, jfloat softLevel,
                             jfloat whiteLevel, jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel,
                             SkinModel skinModel);

// Registers the natives of a class beside NvMakeUpApi when the app has it: an app built without
// the class loads as well (its absence is no error; a failed registration is logged).
void registerNativesIfPresent(JNIEnv* env, const char* className, const JNINativeMethod* methods, jint count);

// The natives of SkinModel, PhotoSettings, LandmarkAdapter and LandmarkFilter, each registered if
// the class is there.
void registerSkinModelNatives(JNIEnv* env);
void registerPhotoSettingsNatives(JNIEnv* env);
void registerLandmarkNatives(JNIEnv* env);

}  // namespace velmora::jni
