/*
 * Turns the raw JNI arguments of a draw into plain C++ data and runs the draw that may use a face
 * mesh. decode resolves the slot, output size, buffers, matrix and frame size in that order and
 * stops at the first failure. LandmarkCopy depends on the decoded frame size, so it is read only
 * afterwards. drawFrameWithFaceMesh then gives the face to the skin model, lets the warp shape the
 * mesh and passes everything to the slot.
 */
#include "jni/draw_call_args.h"

#include <algorithm>
#include <cstring>

#include "beauty/soften_filter.h"
#include "jni/engine_slots.h"
#include "jni/native_log.h"

namespace {

// Clears a pending Java exception; true when there was one.
bool clearedException(JNIEnv* env) {
  // Most JNI calls are not allowed while an exception is pending, so it is cleared here and Java
  // learns of the failure through the return code.
  if (env->ExceptionCheck()) {
    env->ExceptionClear();
    return true;
  }
  return false;
}

bool rotationExchangesAxes(int rotate) { return rotate == 1 || rotate == 3; }

}  // namespace

bool PinnedFloatArray::pin(JNIEnv* env, jfloatArray array) {
  // Lets go of an array pinned earlier, so one object holds at most one.
  release();
  if (array == nullptr) {
    return false;
  }
  // release needs the same environment and array again, so the object must not outlive the native
  // call that owns this local reference.
  env_ = env;
  array_ = array;
  length_ = env->GetArrayLength(array);
  elements_ = env->GetFloatArrayElements(array, nullptr);
  if (elements_ == nullptr) {
    clearedException(env);
    length_ = 0;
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

int DrawCallArgs::decode(int handle, int inWidth, int inHeight, int rotate, int outWidth, int outHeight,
                         jobject jVerx, jobject jFrag, jfloatArray jMatrix) {
  slot = liveSlot(handle);
  if (slot == nullptr) {
    NATIVE_LOGE("%s return -2", logName_);
    return -2;
  }

  // A free slot has 0 x 0 recorded, so the first draw with a real size gets here too. Indexing by
  // handle is in range because liveSlot has accepted it.
  if (outWidth != g_nOutWidths[handle] || outHeight != g_nOutHeights[handle]) {
    slot->onOutputSizeChanged(outWidth, outHeight);
    g_nOutWidths[handle] = outWidth;
    g_nOutHeights[handle] = outHeight;
  }

  if (jVerx == nullptr || jFrag == nullptr) {
    NATIVE_LOGE("%s jVerx=%s, jFrag=%s return -1", logName_, jVerx ? "set" : "null", jFrag ? "set" : "null");
    return -1;
  }
  if (readBuffers(jVerx, jFrag) != 0) {
    return -1;
  }

  if (jMatrix == nullptr) {
    NATIVE_LOGE("%s jMatrix=null return -1", logName_);
    return -1;
  }
  // The first pass reads a whole 4 x 4 matrix; a shorter array would be read past its end.
  if (!matrix_.pin(env_, jMatrix) || matrix_.length() < kTexMatrixFloats) {
    NATIVE_LOGE("%s jMatrixLength=%d return -1", logName_, static_cast<int>(matrix_.length()));
    // Gives a too short array back at once; matrix() is null from here on.
    matrix_.release();
    return -1;
  }

  frameWidth = inWidth;
  frameHeight = inHeight;
  // A 1280 x 720 input with rotate 1 gives a 720 x 1280 landmark frame; with rotate 2 it stays
  // 1280 x 720.
  if (rotationExchangesAxes(rotate)) {
    std::swap(frameWidth, frameHeight);
  }
  return 0;
}

int DrawCallArgs::readBuffers(jobject jVerx, jobject jFrag) {
  jclass bufferClass = env_->FindClass("java/nio/FloatBuffer");
  if (bufferClass == nullptr) {
    clearedException(env_);
    NATIVE_LOGE("%s no FloatBuffer class return -1", logName_);
    return -1;
  }
  jmethodID capacity = env_->GetMethodID(bufferClass, "capacity", "()I");
  jmethodID get = env_->GetMethodID(bufferClass, "get", "(I)F");
  // The method IDs do not depend on this reference; they stay valid while the class is loaded.
  env_->DeleteLocalRef(bufferClass);
  if (capacity == nullptr || get == nullptr) {
    clearedException(env_);
    NATIVE_LOGE("%s no FloatBuffer methods return -1", logName_);
    return -1;
  }

  const int nV = env_->CallIntMethod(jVerx, capacity);
  // Checked before the next call into Java, which must not start with an exception pending.
  const bool verxFailed = clearedException(env_);
  const int nF = env_->CallIntMethod(jFrag, capacity);
  const bool fragFailed = clearedException(env_);
  if (verxFailed || fragFailed || nF <= 0 || nV <= 0) {
    NATIVE_LOGE("%s jVerxLength=%d, jFragLength=%d return -1", logName_, nV, nF);
    return -1;
  }

  // Only the first kDrawBufferFloats of a longer buffer are kept; the passes read 8.
  vertexCount = std::min(nV, kDrawBufferFloats);
  // A capacity of 150 gives 100 floats and one of 8 gives 8; the rest of the array keeps its
  // initial zeros.
  texCoordCount = std::min(nF, kDrawBufferFloats);
  struct Source {
    jobject buffer;
    float* target;
    int count;
  };
  const Source sources[] = {{jVerx, vertices, vertexCount}, {jFrag, texCoords, texCoordCount}};
  for (const Source& source : sources) {
    // The indexed get leaves the buffer's position where it was, so Java need not rewind it
    // between frames.
    for (int i = 0; i < source.count; ++i) {
      source.target[i] = env_->CallFloatMethod(source.buffer, get, i);
      // get(i) throws past the buffer's limit, which a flipped buffer may set below its capacity.
      if (clearedException(env_)) {
        NATIVE_LOGE("%s jVerxLength=%d, jFragLength=%d, float %d unreadable return -1", logName_, nV, nF, i);
        return -1;
      }
    }
  }
  return 0;
}

void LandmarkCopy::read(const DrawCallArgs& args, jfloatArray jPoints) {
  // Cleared first, so that each early return below means no face, even if this object held one
  // before.
  hasFace = false;
  if (jPoints == nullptr) {
    return;
  }
  PinnedFloatArray pinned;
  if (!pinned.pin(args.env(), jPoints) || pinned.length() < kLandmarkFloats) {
    NATIVE_LOGE("%s jPointsLength=%d, needs %d: drawn without a face", args.logName(),
                static_cast<int>(pinned.length()), kLandmarkFloats);
    return;
  }
  // The mesh maps landmarks through the frame size; a frame without area has no place for them.
  if (args.frameWidth <= 0 || args.frameHeight <= 0) {
    NATIVE_LOGE("%s landmark frame %dx%d: drawn without a face", args.logName(), args.frameWidth,
                args.frameHeight);
    return;
  }
  // Copies exactly kLandmarkFloats floats, 190 x 4 = 760 bytes, also when the Java array is
  // longer.
  std::memcpy(points, pinned.elements(), sizeof points);
  hasFace = true;
}

namespace {

constexpr int kFlagMesh = 2;
constexpr int kLargestFlag = 3;

}  // namespace

void drawFrameWithFaceMesh(const DrawCallArgs& args, int textID, int flag, int flipX, int flipY,
                           jfloatArray jPoints, FaceMeshWarp warp, float level1, float level2,
                           float softLevel, float whiteLevel, float ratioLevel) {
  FaceMesh mesh;
  mesh.init(args.frameWidth, args.frameHeight, flipX != 0, flipY != 0);
  // Flags 0 to 3 are kept as they are; others, such as -1 or 5, become 0.
  int mode = flag >= 0 && flag <= kLargestFlag ? flag : 0;
  const float* meshPositions = nullptr;
  const float* meshTexCoords = nullptr;
  skin::CameraSkinModel& skinModel = args.slot->skinModel();
  LandmarkCopy face;
  // The adaptive skin model follows the face in every mode.
  if (mode >= kFlagMesh || skinModel.adaptive()) face.read(args, jPoints);
  // Runs in every mode and passes null when no face was read, so the model is told about the face
  // on each frame.
  skinModel.setFace(face.hasFace ? face.points : nullptr, args.frameWidth, args.frameHeight, flipX != 0,
                    flipY != 0);
  if (mode >= kFlagMesh) {
    if (face.hasFace) {
      // The landmarks have to be in place before the warp moves them, and the arrays are ready
      // only after the warp has emitted the mesh.
      mesh.setLandmarks(face.points);
      warp(mesh, level1, level2);
      meshPositions = mesh.positions;
      meshTexCoords = mesh.texCoords;
    } else {
      // Removes only the mesh bit: 3 becomes 1 and keeps smoothing and whitening, 2 becomes 0.
      mode -= kFlagMesh;
    }
  }
  // The mesh arrays live on this stack frame and the matrix is pinned by args, so these pointers
  // hold only until the function returns.
  args.slot->onDrawFrame(textID, args.vertices, args.texCoords, meshPositions, meshTexCoords, args.matrix(),
                         mode, softLevel, whiteLevel, ratioLevel);
}
