#pragma once

#include <jni.h>

#include "engine/core.h"

namespace velmora::jni {

// Clears a pending Java exception; true when there was one.
bool clearedException(JNIEnv* env);

// A float[] pinned for the scope of the object; released (values written back) on every path.
class PinnedFloatArray {
 public:
  PinnedFloatArray() = default;
  ~PinnedFloatArray() { release(); }
  PinnedFloatArray(const PinnedFloatArray&) = delete;
  PinnedFloatArray& operator=(const PinnedFloatArray&) = delete;

  // False for a null array or when the VM cannot pin it (exception cleared).
  bool pin(JNIEnv* env, jfloatArray array);
  void release();
  // What the engine reads: no data for a null array; no data but the length when unpinnable.
  engine::FloatView view() const;

 private:
  JNIEnv* env_ = nullptr;
  jfloatArray array_ = nullptr;
  jfloat* elements_ = nullptr;
  jsize length_ = 0;
};

// The first pass's geometry of a camera draw call: two FloatBuffers and the texture matrix, read
// when the engine asks for them.
class JavaFrameQuads {
 public:
  // logName begins every message of the entry ("faceLum_makeup_draw", ...).
  JavaFrameQuads(JNIEnv* env, const char* logName, const Logger& log, jobject positions, jobject texCoords,
                 jfloatArray texMatrix)
      : env_(env),
        logName_(logName),
        log_(log),
        positions_(positions),
        texCoords_(texCoords),
        texMatrix_(texMatrix) {}

  // False, with the reason logged, when a buffer cannot be read.
  bool read(engine::FrameQuads& quads);

 private:
  // Floats kept of each buffer; the first pass reads the first 8.
  static constexpr int kKeptFloats = 100;

  JNIEnv* env_;
  const char* logName_;
  const Logger& log_;
  jobject positions_;
  jobject texCoords_;
  jfloatArray texMatrix_;
  float positionFloats_[kKeptFloats] = {};
  float texCoordFloats_[kKeptFloats] = {};
  PinnedFloatArray matrix_;
};

}  // namespace velmora::jni
