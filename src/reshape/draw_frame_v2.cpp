/*
 * Draws one frame for the Java caller: it decodes the arguments, warps the face mesh when
 * landmarks came with the call, and hands texture, mesh and levels to the slot. The warp runs on
 * the global g_faceReshaper, which needs init, setLandmarks and reshapeFrame in that order before
 * its positions and texture coordinates are read. Without a face the slot still draws, with params
 * left as initialised.
 */
#include "beauty/soften_filter.h"
#include "jni/draw_call_args.h"
#include "jni/native_log.h"
#include "jni/native_methods.h"
#include "reshape/eye_bulge.h"
#include "reshape/face_reshaper.h"

jint nativeDrawFrameV2(JNIEnv* env, jobject, jint handle, jint inWidth, jint inHeight, jint rotate, jint flipX,
                       jint flipY, jint outWidth, jint outHeight, jint textID, jobject jVerx, jobject jFrag,
                       jfloatArray jMatrix, jfloatArray jPoints, jfloat softLevel, jfloat whiteLevel,
                       jfloat slLevel, jfloat xlLevel, jfloat sbLevel, jfloat tbLevel, jfloat bulgeEyeLevel,
                       jfloat ratioLevel) {
  NATIVE_LOGD(
      "faceLum_makeup_draw_v2 handle=%d, inWidth=%d, inHeight=%d, rotate=%d, flipX=%d, flipY=%d, outWidth=%d, "
      "outHeight=%d, textID=%d, softLevel = %f,whiteLevel = %f, slLevel = %f, xlLevel = %f, sbLevel = %f, "
      "tbLevel = %f, bulgeEyeLevel = %f, ratioLevel = %f",
      handle, inWidth, inHeight, rotate, flipX, flipY, outWidth, outHeight, textID,
      static_cast<double>(softLevel), static_cast<double>(whiteLevel), static_cast<double>(slLevel),
      static_cast<double>(xlLevel), static_cast<double>(sbLevel), static_cast<double>(tbLevel),
      static_cast<double>(bulgeEyeLevel), static_cast<double>(ratioLevel));

  DrawCallArgs args(env, "faceLum_makeup_draw");
  const int status = args.decode(handle, inWidth, inHeight, rotate, outWidth, outHeight, jVerx, jFrag, jMatrix);
  // Arguments that do not decode end the call with decode's own status, before the shared reshaper
  // is touched.
  if (status != 0) {
    return status;
  }

  // The size comes from args after decoding, so mesh, eye bulge and skin model all work in the
  // same frame.
  const int w = args.frameWidth;
  const int h = args.frameHeight;
  g_faceReshaper.init(w, h, flipX != 0, flipY != 0);
  NATIVE_LOGD("inWidth=%d, inHeight=%d, rotate=%d", w, h, rotate);

  BulgeMeshParams params{};
  LandmarkCopy face;
  face.read(args, jPoints);
  if (face.hasFace) {
    NATIVE_LOGD("bulgeEyeLevel = %f", static_cast<double>(bulgeEyeLevel));
    NATIVE_LOGD("slLevel = %f", static_cast<double>(slLevel));
    NATIVE_LOGD("xlLevel = %f", static_cast<double>(xlLevel));
    NATIVE_LOGD("sbLevel = %f", static_cast<double>(sbLevel));
    NATIVE_LOGD("tbLevel = %f", static_cast<double>(tbLevel));
    NATIVE_LOGD("inWidth = %d", w);
    NATIVE_LOGD("inHeight = %d", h);
    params.scale = bulgeEyeLevel;
    params.hasMesh = true;
    g_faceReshaper.setLandmarks(face.points);
    g_faceReshaper.reshapeFrame(slLevel, xlLevel, sbLevel, tbLevel);
    params.positions = g_faceReshaper.positions;
    params.texCoords = g_faceReshaper.texCoords;
    // Works from the delivered landmarks in face.points, not from the reshaper's output, and
    // leaves the scale set above alone.
    computeEyeBulge(face.points, w, h, params);
  }

  // Runs for faceless frames too, with nullptr in place of the points.
  args.slot->skinModel().setFace(face.hasFace ? face.points : nullptr, w, h, flipX != 0, flipY != 0);
  args.slot->onDrawFrameV2(textID, args.vertices, args.texCoords, args.matrix(), params, softLevel, whiteLevel,
                           ratioLevel);
  return 0;
}
