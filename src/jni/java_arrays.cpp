#include "jni/java_arrays.h"

#include <algorithm>

#include "log/logger.h"

namespace velmora::jni {

bool clearedException(JNIEnv* env) {
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return true;
  }
  return false;
}

bool PinnedFloatArray::pin(JNIEnv* env, jfloatArray array) {
  release();
  if (array == nullptr) {
    return false;
  }
  env_ = env;
  array_ = array;
  length_ = env->GetArrayLength(array);
  elements_ = env->GetFloatArrayElements(array, nullptr);
  if (elements_ == nullptr) {
    clearedException(env);
    return false;
  }
  return true;
}

void PinnedFloatArray::release() {
  if (elements_ != nullptr) {
    env_->ReleaseFloatArrayElements(array_, elements_, 0);
  }
  elements_ = nullptr;
  array_ = nullptr;
  length_ = 0;
}

engine::FloatView PinnedFloatArray::view() const { return {elements_, static_cast<int>(length_)}; }

bool JavaFrameQuads::read(engine::FrameQuads& quads) {
  if (texMatrix_ != nullptr) {
    matrix_.pin(env_, texMatrix_);
  }
  quads.texMatrix = matrix_.view();
  if (positions_ == nullptr || texCoords_ == nullptr) {
    quads.positions = {positions_ != nullptr ? positionFloats_ : nullptr, 0};
    quads.texCoords = {texCoords_ != nullptr ? texCoordFloats_ : nullptr, 0};
    return true;
  }

  jclass bufferClass = env_->FindClass("java/nio/FloatBuffer");
  if (bufferClass == nullptr) {
    clearedException(env_);
    log_.error("%s no FloatBuffer class return -1", logName_);
    return false;
  }
  jmethodID capacity = env_->GetMethodID(bufferClass, "capacity", "()I");
  jmethodID get = env_->GetMethodID(bufferClass, "get", "(I)F");
  env_->DeleteLocalRef(bufferClass);
  if (capacity == nullptr || get == nullptr) {
    clearedException(env_);
    log_.error("%s no FloatBuffer methods return -1", logName_);
    return false;
  }

  int nV = env_->CallIntMethod(positions_, capacity);
  if (clearedException(env_)) nV = 0;
  int nF = env_->CallIntMethod(texCoords_, capacity);
  if (clearedException(env_)) nF = 0;
  quads.positions = {positionFloats_, nV};
  quads.texCoords = {texCoordFloats_, nF};
  if (nV <= 0 || nF <= 0) {
    return true;  // the engine refuses empty buffers
  }

  struct Source {
    jobject buffer;
    float* target;
    int count;
  };
  const Source sources[] = {{positions_, positionFloats_, std::min(nV, kKeptFloats)},
                            {texCoords_, texCoordFloats_, std::min(nF, kKeptFloats)}};
  for (const Source& source : sources) {
    for (int i = 0; i < source.count; ++i) {
      source.target[i] = env_->CallFloatMethod(source.buffer, get, i);
      // get(i) throws past the buffer's limit, which a flipped buffer may set below its capacity.
      if (clearedException(env_)) {
        log_.error("%s jVerxLength=%d, jFragLength=%d, float %d unreadable return -1", logName_, nV, nF, i);
        return false;
      }
    }
  }
  return true;
}

}  // namespace velmora::jni
