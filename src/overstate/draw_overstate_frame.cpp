#include "beauty/soften_filter.h"
#include "jni/draw_call_args.h"
#include "jni/native_log.h"
#include "jni/native_methods.h"
#include "overstate/overstate_deform.h"
#include "reshape/face_mesh.h"

namespace {

// flag: bit 0 smoothing and whitening, bit 1 the face mesh; as drawFrame reads it.
constexpr int kFlagMesh = 2;
constexpr int kLargestFlag = 3;

// Values without a meaning would reach no output; like drawFrame, they draw a copy.
int modeOfFlag(int flag) { return flag >= 0 && flag <= kLargestFlag ? flag : 0; }

}  // namespace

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
  const int status = args.decode(handle, inWidth, inHeight, rotate, outWidth, outHeight, jVerx, jFrag, jMatrix);
  if (status != 0) {
    return status;
  }

  FaceMesh mesh;
  mesh.init(args.frameWidth, args.frameHeight, flipX != 0, flipY != 0);
  int mode = modeOfFlag(flag);
  const float* meshPositions = nullptr;
  const float* meshTexCoords = nullptr;
  if (mode >= kFlagMesh) {
    LandmarkCopy face;
    face.read(args, jPoints);
    if (face.hasFace) {
      mesh.setLandmarks(face.points);
      deformOverstate(mesh, overstateLevel);
      meshPositions = mesh.positions;
      meshTexCoords = mesh.texCoords;
    } else {
      mode -= kFlagMesh;
    }
  }

  args.slot->onDrawFrame(textID, args.vertices, args.texCoords, meshPositions, meshTexCoords, args.matrix(), mode,
                         softLevel, whiteLevel, ratioLevel);
  return 0;
}
