/*
 * Takes the paths of two point files from Java and loads them into the shared g_faceReshaper, one
 * as the model and one as the face. The two differ on failure: a model that does not load leaves
 * the previous one in force and returns -1, while a face that does not load leaves none set and
 * shows only in the log.
 */
#include <jni.h>

#include "jni/native_log.h"
#include "jni/native_methods.h"
#include "overstate/overstate_files.h"

namespace {

// Holds the UTF-8 characters of a Java string for one call.
class Utf8Chars {
 public:
  // GetStringUTFChars needs a real string, so callers test for a null jstring first; it gives null
  // when it fails, which get() passes on.
  Utf8Chars(JNIEnv* env, jstring text) : env_(env), text_(text), chars_(env->GetStringUTFChars(text, nullptr)) {}
  ~Utf8Chars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(text_, chars_);
  }
  // A copy would release the same characters twice.
  Utf8Chars(const Utf8Chars&) = delete;
  Utf8Chars& operator=(const Utf8Chars&) = delete;
  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring text_;
  const char* chars_;
};

constexpr int kNativeError = -1;

// Why a point file did not load, for the error log.
void logReadFailure(const char* call, const char* path, PointFileStatus status, int linesRead,
                    const char* consequence) {
  if (status == PointFileStatus::CannotOpen) {
    NATIVE_LOGE("%s cannot open %s, %s", call, path, consequence);
  } else {
    // The count read shows how far the file got, such as 40 of 95.
    NATIVE_LOGE("%s %s holds %d of %d points, %s", call, path, linesRead, kLandmarkCount, consequence);
  }
}

}  // namespace

jint nativeLoadOverstateModel(JNIEnv* env, jobject, jstring modelFile) {
  constexpr const char* kCall = "faceLum_makeup_load_overstatemodel";
  if (modelFile == nullptr) {
    NATIVE_LOGE("%s modelFile = null return -1", kCall);
    return kNativeError;
  }
  const Utf8Chars path(env, modelFile);
  if (path.get() == nullptr) {
    NATIVE_LOGE("%s cannot read the path return -1", kCall);
    return kNativeError;
  }
  NATIVE_LOGD("faceLum_makeup_load_overstatemodel modelFile = %s", path.get());
  int linesRead = 0;
  const PointFileStatus status = loadOverstateModelFile(g_faceReshaper, path.get(), &linesRead);
  if (status != PointFileStatus::Complete) {
    logReadFailure(kCall, path.get(), status, linesRead, "the previous model stays, return -1");
    return kNativeError;
  }
  return 0;
}

void nativeSetOverstateFace(JNIEnv* env, jobject, jstring overstateFaceFile) {
  constexpr const char* kCall = "faceLum_makeup_set_overstateface";
  if (overstateFaceFile == nullptr) {
    NATIVE_LOGE("faceLum_makeup_set_overstateface overstateFaceFile = %s", "null");
    clearOverstateFace(g_faceReshaper);
    return;
  }
  const Utf8Chars path(env, overstateFaceFile);
  if (path.get() == nullptr) {
    NATIVE_LOGE("%s cannot read the path, no face set", kCall);
    clearOverstateFace(g_faceReshaper);
    return;
  }
  NATIVE_LOGE("faceLum_makeup_set_overstateface overstateFaceFile = %s", path.get());
  int linesRead = 0;
  const PointFileStatus status = loadOverstateFaceFile(g_faceReshaper, path.get(), &linesRead);
  // No clearing is needed here: the loader drops the old face before it reads.
  if (status != PointFileStatus::Complete) {
    logReadFailure(kCall, path.get(), status, linesRead, "no face set");
  }
}
