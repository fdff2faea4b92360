/*
 * Runs the engine on one Android Bitmap, which it hands over as a writable view of the Bitmap's
 * own pixels. Both Java entries, the classic one here and the one with a model argument, end in
 * drawBitmapWithSkinModel, which locks the Bitmap, pins the points and fills a PhotoRequest. The
 * lock and the pinned points are locals that must outlive the beautifyPhoto call, because the view
 * and the request refer to their memory.
 */
#include "jni/bitmap_pixels_lock.h"
#include "jni/java_arrays.h"
#include "jni/jni_engine.h"
#include "jni/native_methods.h"

namespace velmora::jni {

jint nativeDrawBitmap(JNIEnv* env, jobject, jobject bitmap, jint width, jint height, jint flag, jint flipX,
                      jint pointFlipX, jint pointFlipY, jfloatArray jPoints, jfloat softLevel,
                      jfloat whiteLevel, jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel) {
  return drawBitmapWithSkinModel(env, bitmap, width, height, flag, flipX, pointFlipX, pointFlipY, jPoints,
                                 softLevel, whiteLevel, faceLevel, eyeLevel, ratioLevel, SkinModel::kClassic);
}

jint drawBitmapWithSkinModel(JNIEnv* env, jobject bitmap, jint width, jint height, jint flag, jint flipX,
                             jint pointFlipX, jint pointFlipY, jfloatArray jPoints, jfloat softLevel,
                             jfloat whiteLevel, jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel,
                             SkinModel skinModel) {
  JniEngine& jni = jniEngine();
  jni.log.drawBitmapTrace(width, height, flag, flipX, pointFlipX, pointFlipY, softLevel, whiteLevel,
                          faceLevel, eyeLevel, ratioLevel);
  // Without a lookup image nothing is touched, the Bitmap not even locked.
  if (!jni.core.hasLookup()) return javaCode(Status::kInvalidInput);
  BitmapPixelsLock lock;
  lock.lock(jni.log, env, bitmap);
  // The same failure gives kNoSlot here but kInvalidInput in nativeInit, so Java sees different
  // codes.
  if (!lock.locked()) {
    jni.log.photoBitmapRefused();
    return javaCode(Status::kNoSlot);
  }
  const MutableImageView photo{static_cast<uint8_t*>(lock.pixels), static_cast<int>(lock.info.width),
                               static_cast<int>(lock.info.height), lock.info.stride};
  PinnedFloatArray points;
  points.pin(env, jPoints);
  PhotoRequest request;
  request.flags = flag;
  // Only 1 mirrors: a flipX of 2 leaves this false, while the point flips below take any value but
  // 0 as true.
  request.mirror = flipX == 1;
  request.landmarks = points.view();
  // drawBitmap's pictures: the one face through a mesh that spans the whole photo.
  request.wholeFrameMesh = true;
  // The arguments describe the landmarks only; the photo's size comes from the locked Bitmap, and
  // the two are not compared here.
  request.landmarkWidth = width;
  request.landmarkHeight = height;
  request.pointFlipX = pointFlipX != 0;
  request.pointFlipY = pointFlipY != 0;
  request.beauty = {softLevel, whiteLevel, ratioLevel, skinModel};
  request.reshape = {faceLevel, eyeLevel};
  JavaReport report(jni.core.log());
  return javaCode(jni.core.beautifyPhoto(photo, request, report));
}

}  // namespace velmora::jni
