#include <cstddef>
#include <cstdint>

#include "beauty/skin_estimator.h"
#include "jni/bitmap_pixels_lock.h"
#include "jni/engine_slots.h"
#include "jni/native_log.h"
#include "jni/native_methods.h"
#include "reshape/face_eye_reshape.h"
#include "reshape/face_mesh.h"
#include "still/render_bitmap.h"

namespace {

constexpr size_t kBytesPerPixel = 4;

// The landmark array's elements, pinned for one scope and released with their values written back.
class PinnedLandmarks {
 public:
  PinnedLandmarks(JNIEnv* env, jfloatArray array) : env_(env), array_(array) {
    if (array_ != nullptr && env_->GetArrayLength(array_) >= kLandmarkFloats) {
      elements_ = env_->GetFloatArrayElements(array_, nullptr);
      if (elements_ == nullptr && env_->ExceptionCheck()) {
        // Out of memory: the picture is drawn without the mesh, and the unlock still calls into Java.
        env_->ExceptionClear();
      }
    }
  }
  ~PinnedLandmarks() {
    if (elements_ != nullptr) {
      env_->ReleaseFloatArrayElements(array_, elements_, 0);
    }
  }
  PinnedLandmarks(const PinnedLandmarks&) = delete;
  PinnedLandmarks& operator=(const PinnedLandmarks&) = delete;

  const float* elements() const { return elements_; }

 private:
  JNIEnv* env_;
  jfloatArray array_;
  jfloat* elements_ = nullptr;
};

bool lookupCopyUsable() {
  if (g_pFilterPixels == nullptr) {
    return false;  // no message: init has not run yet, or release freed the copy
  }
  size_t needed = static_cast<size_t>(g_nFilterWidth > 0 ? g_nFilterWidth : 0) *
                  static_cast<size_t>(g_nFilterHeight > 0 ? g_nFilterHeight : 0) * kBytesPerPixel;
  if (needed == 0 || needed > g_nFilterPixelsSize) {
    NATIVE_LOGE("drawBitmap: the lookup copy holds %zu bytes, %dx%d needs %zu", g_nFilterPixelsSize,
                g_nFilterWidth, g_nFilterHeight, needed);
    return false;
  }
  return true;
}

}  // namespace

jint nativeDrawBitmap(JNIEnv* env, jobject, jobject bitmap, jint width, jint height, jint flag, jint flipX,
                      jint pointFlipX, jint pointFlipY, jfloatArray jPoints, jfloat softLevel, jfloat whiteLevel,
                      jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel) {
  return drawBitmapWithSkinModel(env, bitmap, width, height, flag, flipX, pointFlipX, pointFlipY, jPoints,
                                 softLevel, whiteLevel, faceLevel, eyeLevel, ratioLevel,
                                 velmora::SkinModel::kClassic);
}

jint drawBitmapWithSkinModel(JNIEnv* env, jobject bitmap, jint width, jint height, jint flag, jint flipX,
                             jint pointFlipX, jint pointFlipY, jfloatArray jPoints, jfloat softLevel,
                             jfloat whiteLevel, jfloat faceLevel, jfloat eyeLevel, jfloat ratioLevel,
                             velmora::SkinModel skinModel) {
  NATIVE_LOGD(
      "faceLum_makeup_drawBitmap width=%d, height=%d, flag=%d, flipX=%d, pointFlipX=%d, pointFlipY=%d, "
      "softLevel = %f,whiteLevel = %f, faceLevel = %f, eyeLevel=%f, ratioLevel = %f",
      width, height, flag, flipX, pointFlipX, pointFlipY, softLevel, whiteLevel, faceLevel, eyeLevel,
      ratioLevel);
  if (!lookupCopyUsable()) {
    return kDrawBitmapNoLookup;
  }

  BitmapPixelsLock lock;
  lock.lock(env, bitmap);
  if (!lock.locked()) {
    NATIVE_LOGE("Load image Bitmap error!");
    return kDrawBitmapNotLocked;
  }
  const int bitmapWidth = static_cast<int>(lock.info.width);
  const int bitmapHeight = static_cast<int>(lock.info.height);
  const size_t rowBytes = static_cast<size_t>(lock.info.width) * kBytesPerPixel;
  if (bitmapWidth <= 0 || bitmapHeight <= 0 || lock.info.stride < rowBytes) {
    NATIVE_LOGE("drawBitmap: unusable bitmap %ux%u, stride %u", lock.info.width, lock.info.height,
                lock.info.stride);
    NATIVE_LOGE("Load image Bitmap error!");
    return kDrawBitmapNotLocked;
  }
  if (flag < 0 || flag > 3) {
    NATIVE_LOGE("drawBitmap: flag %d is not one of 0..3", flag);
    return kDrawBitmapBadFlag;
  }

  FaceMesh mesh;
  mesh.init(width, height, pointFlipX != 0, pointFlipY != 0);

  const float* meshPositions = nullptr;
  const float* meshTexCoords = nullptr;
  // The adaptive skin model reads the landmarks whatever the flag.
  const bool adaptiveSkin = skinModel == velmora::SkinModel::kAdaptive;
  PinnedLandmarks landmarks(env, flag >= 2 || adaptiveSkin ? jPoints : nullptr);
  if (flag >= 2) {
    if (jPoints != nullptr && landmarks.elements() == nullptr) {
      NATIVE_LOGE("drawBitmap: the landmark array is shorter than %d floats or unreadable; no reshape",
                  kLandmarkFloats);
    }
    if (landmarks.elements() != nullptr && (width <= 0 || height <= 0)) {
      NATIVE_LOGE("drawBitmap: landmark frame %dx%d is empty; no reshape", width, height);
    } else if (landmarks.elements() != nullptr) {
      mesh.setLandmarks(landmarks.elements());
      reshapeFaceAndEyes(mesh, faceLevel, eyeLevel);
      meshPositions = mesh.positions;
      meshTexCoords = mesh.texCoords;
    }
    if (meshPositions == nullptr) {
      flag -= 2;
    }
  }

  skin::SkinLikelihood likelihood;
  if (adaptiveSkin) {
    const bool face = landmarks.elements() != nullptr && width > 0 && height > 0;
    // The patches are read from the picture as it is in memory, before the mirror of flipX.
    const skin::FacePlacement placement = {width, height, (pointFlipX != 0) != (flipX == 1), pointFlipY != 0};
    likelihood =
        skin::photoSkinLikelihood(static_cast<const uint8_t*>(lock.pixels), lock.info.stride, bitmapWidth,
                                  bitmapHeight, face ? landmarks.elements() : nullptr, placement);
  }
  return renderBitmap(static_cast<uint8_t*>(lock.pixels), lock.info.stride, g_pFilterPixels, meshPositions,
                      meshTexCoords, flipX, bitmapWidth, bitmapHeight, g_nFilterWidth, g_nFilterHeight, flag,
                      softLevel, whiteLevel, ratioLevel, adaptiveSkin ? &likelihood : nullptr);
}
