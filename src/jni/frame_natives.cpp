#include "jni/java_arrays.h"
#include "jni/jni_engine.h"
#include "jni/native_methods.h"

namespace velmora::jni {

namespace {

engine::FrameCall frameCall(jint handle, jint inWidth, jint inHeight, jint rotate, jint flipX, jint flipY,
                            jint outWidth, jint outHeight, jint textID) {
  return {handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, textID};
}

}  // namespace

jint nativeDrawFrame(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate, jint flipX,
                     jint flipY, jint outWidth, jint outHeight, jint flag, jint textID, jobject jVerx,
                     jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints, jfloat softLevel,
                     jfloat whiteLevel, jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel) {
  engine::Core& core = jniEngine();
  JavaFrameQuads quads(env, "faceLum_makeup_draw", core.log(), jVerx, jFrag, jMatrix);
  PinnedFloatArray points;
  const auto landmarks = [&] {
    points.pin(env, jPoints);
    return points.view();
  };
  const auto readQuads = [&quads](engine::FrameQuads& out) { return quads.read(out); };
  return toInt(
      core.drawFrame(frameCall(handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, textID),
                     flag, readQuads, landmarks, softLevel, whiteLevel, faceLevel, eyeLevel, ratioLevel));
}

jint nativeDrawFrameV2(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate,
                       jint flipX, jint flipY, jint outWidth, jint outHeight, jint textID, jobject jVerx,
                       jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints, jfloat softLevel,
                       jfloat whiteLevel, jfloat slLevel, jfloat xlLevel, jfloat sbLevel, jfloat tbLevel,
                       jfloat bulgeEyeLevel, jfloat ratioLevel) {
  engine::Core& core = jniEngine();
  JavaFrameQuads quads(env, "faceLum_makeup_draw", core.log(), jVerx, jFrag, jMatrix);
  PinnedFloatArray points;
  const auto landmarks = [&] {
    points.pin(env, jPoints);
    return points.view();
  };
  const auto readQuads = [&quads](engine::FrameQuads& out) { return quads.read(out); };
  return toInt(core.drawRegionFrame(
      frameCall(handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, textID), readQuads,
      landmarks, softLevel, whiteLevel, slLevel, xlLevel, sbLevel, tbLevel, bulgeEyeLevel, ratioLevel));
}

jint nativeDrawOverstateFrame(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate,
                              jint flipX, jint flipY, jint outWidth, jint outHeight, jint flag, jint textID,
                              jobject jVerx, jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints,
                              jfloat softLevel, jfloat whiteLevel, jfloat overstateLevel, jfloat ratioLevel) {
  engine::Core& core = jniEngine();
  JavaFrameQuads quads(env, "faceLum_makeup_draw_overstate", core.log(), jVerx, jFrag, jMatrix);
  PinnedFloatArray points;
  const auto landmarks = [&] {
    points.pin(env, jPoints);
    return points.view();
  };
  const auto readQuads = [&quads](engine::FrameQuads& out) { return quads.read(out); };
  return toInt(core.drawCaricatureFrame(
      frameCall(handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, textID), flag,
      readQuads, landmarks, softLevel, whiteLevel, overstateLevel, ratioLevel));
}

}  // namespace velmora::jni
