/*
 * Reaches the Java adapter through JNI: finds a static method by name, copies the floats into a
 * Java array, makes the call and copies the returned array back. An exception thrown by Java is
 * taken before the returned array is touched, so a failed call gives an empty vector.
 */
#include "adapter_calls.h"

#include <gtest/gtest.h>
#include <jni.h>

#include "jvm.h"

namespace landmarktest {

std::string dataPath(const std::string& name) { return std::string(VELMORA_TEST_DATA_DIR) + "/" + name; }

std::vector<float> callAdapter(const char* method, const std::vector<float>* xy, std::string* exception) {
  JNIEnv* env = testjvm::env();
  jclass adapter = env->FindClass("com/norvi/makeup/gpu/LandmarkAdapter");
  jmethodID id = adapter != nullptr ? env->GetStaticMethodID(adapter, method, "([F)[F") : nullptr;
  if (id == nullptr) {
    // A failed class or method lookup leaves a Java exception pending, and most JNI calls are not
    // allowed until it is gone.
    testjvm::takeException();
    ADD_FAILURE() << "no LandmarkAdapter." << method << " on the class path";
    if (adapter != nullptr) env->DeleteLocalRef(adapter);
    return {};
  }
  jfloatArray in = xy != nullptr ? testjvm::floatArray(*xy) : nullptr;
  auto out = static_cast<jfloatArray>(env->CallStaticObjectMethod(adapter, id, in));
  std::vector<float> result;
  std::string description;
  if (testjvm::takeException(&description)) {
    if (exception != nullptr) {
      *exception = description;
    } else {
      ADD_FAILURE() << description;
    }
  } else if (out != nullptr) {
    result.resize(static_cast<size_t>(env->GetArrayLength(out)));
    env->GetFloatArrayRegion(out, 0, static_cast<jsize>(result.size()), result.data());
    env->DeleteLocalRef(out);
  }
  if (in != nullptr) env->DeleteLocalRef(in);
  env->DeleteLocalRef(adapter);
  return result;
}

}  // namespace landmarktest
