/*
 * Draws one camera frame for Java, with a mesh warp driven by the face and eye levels. The
 * arguments are decoded first, and a failure goes back to Java as its negative code before
 * anything is drawn; otherwise the shared mesh draw does the work and the result is 0.
 */
#include "jni/draw_call_args.h"
#include "jni/native_log.h"
#include "jni/native_methods.h"
#include "reshape/face_eye_reshape.h"

jint nativeDrawFrame(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate, jint flipX,
                     jint flipY, jint outWidth, jint outHeight, jint flag, jint textID, jobject jVerx, jobject jFrag,
                     jfloatArray jMatrix, jfloatArray jPoints, jfloat softLevel, jfloat whiteLevel,
                     jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel) {
  NATIVE_LOGD(
      "faceLum_makeup_draw handle=%d, inWidth=%d, inHeight=%d, rotate=%d, flipX=%d, flipY=%d, outWidth=%d, "
      "outHeight=%d, flag=%d, textID=%d, softLevel = %f,whiteLevel = %f, faceLevel = %f, eyeLevel = %f, "
      "ratioLevel = %f",
      handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, flag, textID,
      static_cast<double>(softLevel), static_cast<double>(whiteLevel), static_cast<double>(faceLevel),
      static_cast<double>(eyeLevel), static_cast<double>(ratioLevel));

  DrawCallArgs args(env, "faceLum_makeup_draw");
  const int status = args.decode(handle, inWidth, inHeight, rotate, outWidth, outHeight, jVerx, jFrag, jMatrix);
  if (status != 0) {
    return status;
  }

  // faceLevel reaches the warp as level1 and eyeLevel as level2. All the levels are floats, so the
  // compiler would not notice two of them exchanged.
  drawFrameWithFaceMesh(args, textID, flag, flipX, flipY, jPoints, reshapeFaceAndEyes, faceLevel, eyeLevel,
                        softLevel, whiteLevel, ratioLevel);
  return 0;
}
