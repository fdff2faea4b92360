#pragma once

#include <jni.h>

#include "engine/report.h"
#include "velmora/frame.h"
#include "velmora/landmarks.h"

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
  // The floats: none for a null array; none but the length when it could not be pinned.
  LandmarkView view() const { return {elements_, static_cast<std::size_t>(length_)}; }

 private:
  JNIEnv* env_ = nullptr;
  jfloatArray array_ = nullptr;
  jfloat* elements_ = nullptr;
  jsize length_ = 0;
};

// Reads the first pass's geometry of a camera draw call (two FloatBuffers and the texture matrix)
// into the frame; false, with the reason logged, when the call cannot be drawn with them.
bool readFrameQuads(JNIEnv* env, engine::Call call, jobject positions, jobject texCoords,
                    jfloatArray texMatrix, FrameInput& frame);

}  // namespace velmora::jni
