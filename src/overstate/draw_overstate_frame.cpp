/*
 * Draws one frame through a face mesh bent by the caricature: the JNI arguments are logged, then
 * decoded, and only then passed to the shared drawing call with a callback that deforms the mesh.
 */
#include "jni/draw_call_args.h"
#include "jni/native_log.h"
#include "jni/native_methods.h"
#include "overstate/overstate_deform.h"

jint nativeDrawOverstateFrame(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate,
                              jint flipX, jint flipY, jint outWidth, jint outHeight, jint flag, jint textID,
                              jobject jVerx, jobject jFrag, jfloatArray jMatrix, jfloatArray jPoints,
                              jfloat softLevel, jfloat whiteLevel, jfloat overstateLevel, jfloat ratioLevel) {
  NATIVE_LOGD(
      "faceLum_makeup_draw_overstate handle=%d, inWidth=%d, inHeight=%d, rotate=%d, flipX=%d, flipY=%d, "
      "outWidth=%d, outHeight=%d, flag=%d, textID=%d, softLevel = %f,whiteLevel = %f, overstateLevel = %f, "
      "ratioLevel = %f",
      handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, flag, textID,
      static_cast<double>(softLevel), static_cast<double>(whiteLevel), static_cast<double>(overstateLevel),
      static_cast<double>(ratioLevel));

  DrawCallArgs args(env, "faceLum_makeup_draw_overstate");
  // Decoding comes before any drawing: a nonzero status goes back to Java as it is, and nothing is
  // drawn.
  const int status = args.decode(handle, inWidth, inHeight, rotate, outWidth, outHeight, jVerx, jFrag, jMatrix);
  if (status != 0) {
    return status;
  }

  // The caricature has one level.
  const FaceMeshWarp caricature = [](FaceMesh& mesh, float level, float) { deformOverstate(mesh, level); };
  // The 0.0f sits where a second level goes; the callback leaves that parameter unnamed and
  // unread.
  drawFrameWithFaceMesh(args, textID, flag, flipX, flipY, jPoints, caricature, overstateLevel, 0.0f, softLevel,
                        whiteLevel, ratioLevel);
  // 0 says that the arguments decoded and the draw call was made.
  return 0;
}
