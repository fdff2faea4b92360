#include "jni/java_arrays.h"
#include "jni/jni_engine.h"
#include "jni/native_methods.h"

namespace velmora::jni {

namespace {

engine::FrameCall frameCall(jint handle, jint inWidth, jint inHeight, jint rotate, jint flipX, jint flipY,
                            jint outWidth, jint outHeight, jint textID) {
  return {handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, textID};
}

// The Java arrays of a camera draw call, each read only when the engine asks for it.
class FrameArrays {
 public:
  FrameArrays(JNIEnv* env, const char* logName, const Logger& log, jobject positions, jobject texCoords,
              jfloatArray texMatrix, jfloatArray landmarks)
      : env_(env), quads_(env, logName, log, positions, texCoords, texMatrix), landmarkArray_(landmarks) {}

  auto quadReader() {
    return [this](engine::FrameQuads& out) { return quads_.read(out); };
  }
  auto landmarkReader() {
    return [this] {
      landmarks_.pin(env_, landmarkArray_);
      return landmarks_.view();
    };
  }

 private:
  JNIEnv* env_;
  JavaFrameQuads quads_;
  jfloatArray landmarkArray_;
  PinnedFloatArray landmarks_;
};

}  // namespace

jint nativeDrawFrame(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate, jint flipX,
                     jint flipY, jint outWidth, jint outHeight, jint flag, jint textID, jobject jVerx,
                     jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints, jfloat softLevel,
                     jfloat whiteLevel, jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel) {
  engine::Core& core = jniEngine();
  FrameArrays arrays(env, "faceLum_makeup_draw", core.log(), jVerx, jFrag, jMatrix, jPoints);
  return toInt(core.drawFrame(
      frameCall(handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, textID), flag,
      arrays.quadReader(), arrays.landmarkReader(), softLevel, whiteLevel, faceLevel, eyeLevel, ratioLevel));
}

jint nativeDrawFrameV2(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate,
                       jint flipX, jint flipY, jint outWidth, jint outHeight, jint textID, jobject jVerx,
                       jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints, jfloat softLevel,
                       jfloat whiteLevel, jfloat slLevel, jfloat xlLevel, jfloat sbLevel, jfloat tbLevel,
                       jfloat bulgeEyeLevel, jfloat ratioLevel) {
  engine::Core& core = jniEngine();
  FrameArrays arrays(env, "faceLum_makeup_draw", core.log(), jVerx, jFrag, jMatrix, jPoints);
  return toInt(core.drawRegionFrame(
      frameCall(handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, textID),
      arrays.quadReader(), arrays.landmarkReader(), softLevel, whiteLevel, slLevel, xlLevel, sbLevel, tbLevel,
      bulgeEyeLevel, ratioLevel));
}

jint nativeDrawOverstateFrame(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate,
                              jint flipX, jint flipY, jint outWidth, jint outHeight, jint flag, jint textID,
                              jobject jVerx, jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints,
                              jfloat softLevel, jfloat whiteLevel, jfloat overstateLevel, jfloat ratioLevel) {
  engine::Core& core = jniEngine();
  FrameArrays arrays(env, "faceLum_makeup_draw_overstate", core.log(), jVerx, jFrag, jMatrix, jPoints);
  return toInt(core.drawCaricatureFrame(
      frameCall(handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, textID), flag,
      arrays.quadReader(), arrays.landmarkReader(), softLevel, whiteLevel, overstateLevel, ratioLevel));
}

}  // namespace velmora::jni
