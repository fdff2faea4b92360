#include "jni/java_arrays.h"

#include <algorithm>

#include "jni/jni_engine.h"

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

namespace {

// Floats kept of each buffer: the first pass reads the first 8, but a buffer that cannot give its
// first 100 (a limit below its capacity) is refused, as it always was.
constexpr int kKeptFloats = 100;
constexpr int kQuadFloats = 8;
constexpr int kTexMatrixFloats = 16;

// The capacities of both buffers and, when both hold floats, their first floats; false when a
// float cannot be read.
bool readBuffers(JNIEnv* env, engine::Call call, jobject positions, jobject texCoords, int* nV, int* nF,
                 float* positionFloats, float* texCoordFloats) {
  const JavaLog& log = jniEngine().log;
  jclass bufferClass = env->FindClass("java/nio/FloatBuffer");
  if (bufferClass == nullptr) {
    clearedException(env);
    log.noFloatBufferClass(call);
    return false;
  }
  jmethodID capacity = env->GetMethodID(bufferClass, "capacity", "()I");
  jmethodID get = env->GetMethodID(bufferClass, "get", "(I)F");
  env->DeleteLocalRef(bufferClass);
  if (capacity == nullptr || get == nullptr) {
    clearedException(env);
    log.noFloatBufferMethods(call);
    return false;
  }
  *nV = env->CallIntMethod(positions, capacity);
  if (clearedException(env)) *nV = 0;
  *nF = env->CallIntMethod(texCoords, capacity);
  if (clearedException(env)) *nF = 0;
  if (*nV <= 0 || *nF <= 0) {
    return true;  // refused below, by its length
  }
  struct Source {
    jobject buffer;
    float* target;
    int count;
  };
  const Source sources[] = {{positions, positionFloats, std::min(*nV, kKeptFloats)},
                            {texCoords, texCoordFloats, std::min(*nF, kKeptFloats)}};
  for (const Source& source : sources) {
    for (int i = 0; i < source.count; ++i) {
      source.target[i] = env->CallFloatMethod(source.buffer, get, i);
      // get(i) throws past the buffer's limit, which a flipped buffer may set below its capacity.
      if (clearedException(env)) {
        log.bufferFloatUnreadable(call, *nV, *nF, i);
        return false;
      }
    }
  }
  return true;
}

}  // namespace

bool readFrameQuads(JNIEnv* env, engine::Call call, jobject positions, jobject texCoords,
                    jfloatArray texMatrix, FrameInput& frame) {
  const JavaLog& log = jniEngine().log;
  PinnedFloatArray matrix;
  if (texMatrix != nullptr) matrix.pin(env, texMatrix);
  int nV = 0;
  int nF = 0;
  float positionFloats[kKeptFloats] = {};
  float texCoordFloats[kKeptFloats] = {};
  if (positions != nullptr && texCoords != nullptr &&
      !readBuffers(env, call, positions, texCoords, &nV, &nF, positionFloats, texCoordFloats)) {
    return false;
  }
  if (positions == nullptr || texCoords == nullptr) {
    log.buffersMissing(call, positions != nullptr, texCoords != nullptr);
    return false;
  }
  if (nV < kQuadFloats || nF < kQuadFloats) {
    log.buffersShort(call, nV, nF);
    return false;
  }
  const LandmarkView pinned = matrix.view();
  if (pinned.xy == nullptr) {
    log.matrixMissing(call);
    return false;
  }
  // The first pass reads a whole 4 x 4 matrix; a shorter array would be read past its end.
  if (pinned.floatCount < static_cast<std::size_t>(kTexMatrixFloats)) {
    log.matrixShort(call, static_cast<int>(pinned.floatCount));
    return false;
  }
  std::copy_n(positionFloats, kQuadFloats, frame.quadPositions.begin());
  std::copy_n(texCoordFloats, kQuadFloats, frame.quadTexCoords.begin());
  std::copy_n(pinned.xy, kTexMatrixFloats, frame.texMatrix.begin());
  return true;
}

}  // namespace velmora::jni
