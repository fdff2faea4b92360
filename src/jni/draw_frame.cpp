#include "beauty/soften_filter.h"
#include "jni/draw_call_args.h"
#include "jni/native_log.h"
#include "jni/native_methods.h"
#include "reshape/face_eye_reshape.h"
#include "reshape/face_mesh.h"

namespace {

// flag: bit 0 smoothing and whitening, bit 1 the face mesh.
constexpr int kFlagMesh = 2;
constexpr int kLargestFlag = 3;

// Values without a meaning would reach no output (or a mesh without arrays); they draw a copy.
int modeOfFlag(int flag) { return flag >= 0 && flag <= kLargestFlag ? flag : 0; }

}  // namespace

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
      reshapeFaceAndEyes(mesh, faceLevel, eyeLevel);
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
