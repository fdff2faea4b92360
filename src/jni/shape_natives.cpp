#include <string>

#include "jni/java_arrays.h"
#include "jni/jni_engine.h"
#include "jni/native_methods.h"

namespace velmora::jni {

namespace {

// A Java string as the file system's UTF-8, through String.getBytes(UTF_8): GetStringUTFChars
// gives modified UTF-8, in which a character outside the Basic Multilingual Plane (an emoji) is
// two 3-byte surrogates instead of its 4-byte sequence, so such a path would name another file.
class Utf8Path {
 public:
  enum class Result { Ok, Unreadable, HoldsNul };

  Utf8Path(JNIEnv* env, jstring text) : result_(convert(env, text)) {}

  Result result() const { return result_; }
  const char* get() const { return bytes_.c_str(); }

 private:
  Result convert(JNIEnv* env, jstring text) {
    jclass charsets = env->FindClass("java/nio/charset/StandardCharsets");
    jclass strings = env->FindClass("java/lang/String");
    jobject utf8 = nullptr;
    jbyteArray encoded = nullptr;
    if (charsets != nullptr && strings != nullptr) {
      jfieldID utf8Field = env->GetStaticFieldID(charsets, "UTF_8", "Ljava/nio/charset/Charset;");
      jmethodID getBytes = env->GetMethodID(strings, "getBytes", "(Ljava/nio/charset/Charset;)[B");
      if (utf8Field != nullptr && getBytes != nullptr) {
        utf8 = env->GetStaticObjectField(charsets, utf8Field);
        if (utf8 != nullptr) encoded = static_cast<jbyteArray>(env->CallObjectMethod(text, getBytes, utf8));
      }
    }
    const bool failed = clearedException(env) || encoded == nullptr;
    if (!failed) {
      const jsize length = env->GetArrayLength(encoded);
      bytes_.resize(static_cast<std::size_t>(length));
      env->GetByteArrayRegion(encoded, 0, length, reinterpret_cast<jbyte*>(&bytes_[0]));
    }
    for (jobject ref : {static_cast<jobject>(charsets), static_cast<jobject>(strings), utf8,
                        static_cast<jobject>(encoded)}) {
      if (ref != nullptr) env->DeleteLocalRef(ref);
    }
    if (failed || clearedException(env)) return Result::Unreadable;
    // The file system would stop at the NUL and open another file than the one named.
    return bytes_.find('\0') != std::string::npos ? Result::HoldsNul : Result::Ok;
  }

  std::string bytes_;
  Result result_;
};

}  // namespace

jint nativeLoadOverstateModel(JNIEnv* env, jobject, jstring modelFile) {
  engine::Core& core = jniEngine();
  if (modelFile == nullptr) {
    return toInt(core.loadShapeModel(nullptr));
  }
  const Utf8Path path(env, modelFile);
  switch (path.result()) {
    case Utf8Path::Result::Unreadable:
      core.log().error("faceLum_makeup_load_overstatemodel cannot read the path return -1");
      return toInt(Status::kInvalidInput);
    case Utf8Path::Result::HoldsNul:
      core.log().error("faceLum_makeup_load_overstatemodel the path holds a NUL character return -1");
      return toInt(Status::kInvalidInput);
    case Utf8Path::Result::Ok:
      break;
  }
  return toInt(core.loadShapeModel(path.get()));
}

void nativeSetOverstateFace(JNIEnv* env, jobject, jstring overstateFaceFile) {
  engine::Core& core = jniEngine();
  if (overstateFaceFile == nullptr) {
    core.setShapeFace(nullptr);
    return;
  }
  const Utf8Path path(env, overstateFaceFile);
  switch (path.result()) {
    case Utf8Path::Result::Unreadable:
      core.log().error("faceLum_makeup_set_overstateface cannot read the path, no face set");
      core.clearShapeFace();
      return;
    case Utf8Path::Result::HoldsNul:
      core.log().error("faceLum_makeup_set_overstateface the path holds a NUL character, no face set");
      core.clearShapeFace();
      return;
    case Utf8Path::Result::Ok:
      break;
  }
  core.setShapeFace(path.get());
}

}  // namespace velmora::jni
