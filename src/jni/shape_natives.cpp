#include "jni/jni_engine.h"
#include "jni/native_methods.h"

namespace velmora::jni {

namespace {

// Holds the UTF-8 characters of a Java string for one call.
class Utf8Chars {
 public:
  Utf8Chars(JNIEnv* env, jstring text)
      : env_(env), text_(text), chars_(env->GetStringUTFChars(text, nullptr)) {}
  ~Utf8Chars() {
    if (chars_ != nullptr) env_->ReleaseStringUTFChars(text_, chars_);
  }
  Utf8Chars(const Utf8Chars&) = delete;
  Utf8Chars& operator=(const Utf8Chars&) = delete;
  const char* get() const { return chars_; }

 private:
  JNIEnv* env_;
  jstring text_;
  const char* chars_;
};

}  // namespace

jint nativeLoadOverstateModel(JNIEnv* env, jobject, jstring modelFile) {
  engine::Core& core = jniEngine();
  if (modelFile == nullptr) {
    return toInt(core.loadShapeModel(nullptr));
  }
  const Utf8Chars path(env, modelFile);
  if (path.get() == nullptr) {
    core.log().error("faceLum_makeup_load_overstatemodel cannot read the path return -1");
    return toInt(Status::kInvalidInput);
  }
  return toInt(core.loadShapeModel(path.get()));
}

void nativeSetOverstateFace(JNIEnv* env, jobject, jstring overstateFaceFile) {
  engine::Core& core = jniEngine();
  if (overstateFaceFile == nullptr) {
    core.setShapeFace(nullptr);
    return;
  }
  const Utf8Chars path(env, overstateFaceFile);
  if (path.get() == nullptr) {
    core.log().error("faceLum_makeup_set_overstateface cannot read the path, no face set");
    core.clearShapeFace();
    return;
  }
  core.setShapeFace(path.get());
}

}  // namespace velmora::jni
