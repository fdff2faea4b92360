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
  Utf8Path(JNIEnv* env, jstring text) : readable_(convert(env, text)) {}

  bool readable() const { return readable_; }
  const std::string& get() const { return bytes_; }
  // The file system would stop at a NUL and open another file than the one named; the engine
  // refuses such a path.
  bool holdsNul() const { return bytes_.find('\0') != std::string::npos; }

 private:
  bool convert(JNIEnv* env, jstring text) {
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
    return !failed && !clearedException(env);
  }

  std::string bytes_;
  bool readable_;
};

}  // namespace

jint nativeLoadOverstateModel(JNIEnv* env, jobject, jstring modelFile) {
  JniEngine& jni = jniEngine();
  if (modelFile == nullptr) {
    jni.log.modelPathNull();
    return javaCode(Status::kInvalidInput);
  }
  const Utf8Path path(env, modelFile);
  if (!path.readable()) {
    jni.log.modelPathUnreadable();
    return javaCode(Status::kInvalidInput);
  }
  if (!path.holdsNul()) jni.log.modelTrace(path.get().c_str());
  JavaReport report(jni.core.log());
  return javaCode(jni.core.loadShapeModel(path.get(), report));
}

void nativeSetOverstateFace(JNIEnv* env, jobject, jstring overstateFaceFile) {
  JniEngine& jni = jniEngine();
  if (overstateFaceFile == nullptr) {
    jni.log.faceTrace("null");
    jni.core.clearShapeFace();
    return;
  }
  const Utf8Path path(env, overstateFaceFile);
  if (!path.readable()) {
    jni.log.facePathUnreadable();
    jni.core.clearShapeFace();
    return;
  }
  if (!path.holdsNul()) jni.log.faceTrace(path.get().c_str());
  JavaReport report(jni.core.log());
  jni.core.setShapeFace(path.get(), report);
}

}  // namespace velmora::jni
