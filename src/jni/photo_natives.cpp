#include <vector>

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
  engine::Core& core = jniEngine();
  engine::PhotoCall call;
  call.landmarkWidth = width;
  call.landmarkHeight = height;
  call.flag = flag;
  call.flipX = flipX;
  call.pointFlipX = pointFlipX;
  call.pointFlipY = pointFlipY;
  call.softLevel = softLevel;
  call.whiteLevel = whiteLevel;
  call.faceLevel = faceLevel;
  call.eyeLevel = eyeLevel;
  call.ratioLevel = ratioLevel;
  call.skinModel = skinModel;

  BitmapPixelsLock lock;
  const auto pixels = [&](MutableImageView& photo) {
    lock.lock(core.log(), env, bitmap);
    if (!lock.locked()) return false;
    photo = {static_cast<uint8_t*>(lock.pixels), static_cast<int>(lock.info.width),
             static_cast<int>(lock.info.height), lock.info.stride};
    return true;
  };
  PinnedFloatArray points;
  const auto landmarks = [&] {
    points.pin(env, jPoints);
    return std::vector<engine::FloatView>{points.view()};
  };
  return toInt(core.drawPhoto(call, pixels, landmarks));
}

}  // namespace velmora::jni
