#pragma once

#include <jni.h>

#include "reshape/face_mesh.h"
#include "reshape/face_triangles.h"

class SoftenFilter;

// The decoding that the three camera draw entries share: handle check, output-size change, the two
// FloatBuffers, the pinned texture matrix and the landmark frame. One entry call:
//
//   DrawCallArgs args(env, "faceLum_makeup_draw");
//   int status = args.decode(handle, inWidth, inHeight, rotate, outWidth, outHeight, jVerx, jFrag, jMatrix);
//   if (status != 0) return status;          // -2 or -1, message logged
//   LandmarkCopy face;
//   face.read(args, jPoints);                // no face for null, short array or empty frame
//   ... args.slot->onDrawFrame(textID, args.vertices, args.texCoords, ..., args.matrix(), ...);
//   return 0;                                // the matrix is released when args leaves scope

// Floats kept of each FloatBuffer; the first pass reads the first 8, the rest are ignored.
constexpr int kDrawBufferFloats = 100;
// Floats of the 4 x 4 texture matrix.
constexpr int kTexMatrixFloats = 16;

// A float[] pinned for the scope of the object; released without copying back on every path.
class PinnedFloatArray {
 public:
  PinnedFloatArray() = default;
  ~PinnedFloatArray() { release(); }
  PinnedFloatArray(const PinnedFloatArray&) = delete;
  PinnedFloatArray& operator=(const PinnedFloatArray&) = delete;

  // False for a null array or when the VM cannot pin it.
  bool pin(JNIEnv* env, jfloatArray array);
  void release();
  const float* elements() const { return elements_; }
  jsize length() const { return length_; }

 private:
  JNIEnv* env_ = nullptr;
  jfloatArray array_ = nullptr;
  jfloat* elements_ = nullptr;
  jsize length_ = 0;
};

class DrawCallArgs {
 public:
  // logName begins every message of the entry: "faceLum_makeup_draw" or "faceLum_makeup_draw_overstate".
  DrawCallArgs(JNIEnv* env, const char* logName) : env_(env), logName_(logName) {}
  DrawCallArgs(const DrawCallArgs&) = delete;
  DrawCallArgs& operator=(const DrawCallArgs&) = delete;

  // 0 with the fields below filled; -2 for a negative handle or free slot (nothing else touched);
  // -1 for a null or empty buffer, an unreadable buffer, or a null or short matrix (the slot may
  // already be resized to the new output size). Every failure logs one error line.
  int decode(int handle, int inWidth, int inHeight, int rotate, int outWidth, int outHeight, jobject jVerx,
             jobject jFrag, jfloatArray jMatrix);

  // The pinned texture matrix, 16 floats column-major.
  const float* matrix() const { return matrix_.elements(); }
  JNIEnv* env() const { return env_; }
  const char* logName() const { return logName_; }

  SoftenFilter* slot = nullptr;
  float vertices[kDrawBufferFloats] = {};
  float texCoords[kDrawBufferFloats] = {};
  int vertexCount = 0;    // floats read into vertices
  int texCoordCount = 0;  // floats read into texCoords
  // The landmark frame: inWidth x inHeight, exchanged for rotations 1 and 3.
  int frameWidth = 0;
  int frameHeight = 0;

 private:
  // Capacity of a FloatBuffer, or -1 (exception cleared) when it cannot be asked.
  int readBuffers(jobject jVerx, jobject jFrag);

  JNIEnv* env_;
  const char* logName_;
  PinnedFloatArray matrix_;
};

// The 190 landmark floats of one call, copied out of jPoints so the array is released at once.
struct LandmarkCopy {
  bool hasFace = false;
  float points[kLandmarkFloats] = {};

  // No face for a null array; a shorter array or a landmark frame without area is also drawn as
  // no face, with an error line.
  void read(const DrawCallArgs& args, jfloatArray jPoints);
};

// A warp of the face mesh: moves the live points of a mesh holding the landmarks and emits it.
using FaceMeshWarp = void (*)(FaceMesh& mesh, float level1, float level2);

// The flag-driven draw of drawFrame and drawOverstateFrame after decoding: flag bit 0 asks for
// smoothing and whitening, bit 1 for the face mesh, warped by warp with the two levels. Without
// a usable face a mesh flag falls back to its non-mesh mode; flags outside 0..3 draw a copy
// (they would otherwise reach no output, or a mesh without arrays).
void drawFrameWithFaceMesh(const DrawCallArgs& args, int textID, int flag, int flipX, int flipY,
                           jfloatArray jPoints, FaceMeshWarp warp, float level1, float level2,
                           float softLevel, float whiteLevel, float ratioLevel);
