/*
 * Turns plain C++ values into Java arguments and sends them through JNI, so a case states only
 * what it varies. Frame and Photo carry ordinary defaults; draw and drawBitmap convert them inside
 * a JNI local frame, make the call and hand back its code. Paths go in as UTF-16 strings made by
 * javaString. The number that init answers goes into Frame::slot and at the end to release, while
 * drawBitmap and the point-file calls take no slot.
 */
#pragma once

// The calls of NvMakeUpApi that the hostile cases make, through the VM as an app makes them.

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "api_calls.h"
#include "jvm.h"

namespace hostile {

constexpr int kSize = 64;  // input, output and landmark frame of the camera calls

// Each descriptor has to match, in number and order, the arguments passed with it below. After the
// arrays, drawFrame takes five floats, drawFrameV2 eight and drawOverstateFrame four.
const char* const kDrawFrame = "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFF)I";
const char* const kDrawFrameV2 = "(IIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFFFFF)I";
const char* const kDrawOverstateFrame = "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFF)I";
const char* const kDrawBitmap = "(Landroid/graphics/Bitmap;IIIIII[FFFFFF)I";

// The arguments of a camera draw call that the cases vary.
struct Frame {
  int slot = 0;
  int outWidth = kSize;
  int outHeight = kSize;
  int flag = 1;
  int texture = 0;
  std::vector<float> verx = {-1, -1, 1, -1, -1, 1, 1, 1};
  std::vector<float> frag = {0, 0, 1, 0, 0, 1, 1, 1};
  const std::vector<float>* points = nullptr;
  // level fills two parameters of drawFrame, five of drawFrameV2 and one of drawOverstateFrame.
  float soft = 0.5f, white = 0.5f, level = 1.0f, ratio = 0.45f;
};

enum class Entry { kDrawFrame, kDrawFrameV2, kDrawOverstateFrame };

// The local frame frees the buffers and arrays of each draw, so many draws in one test do not fill
// the caller's frame. drawFrameV2 takes no flag, so f.flag has no effect there.
inline jint draw(Entry entry, const Frame& f) {
  JNIEnv* env = testjvm::env();
  env->PushLocalFrame(16);
  jobject verx = testjvm::floatBuffer(f.verx);
  jobject frag = testjvm::floatBuffer(f.frag);
  jfloatArray matrix = testjvm::floatArray({1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  jfloatArray points = f.points != nullptr ? testjvm::floatArray(*f.points) : nullptr;
  // No case expects -100, so an entry that matches no switch case would show as a wrong code.
  jint result = -100;
  switch (entry) {
    case Entry::kDrawFrame:
      result = testjvm::callApiInt("drawFrame", kDrawFrame, f.slot, kSize, kSize, 0, 0, 0, f.outWidth,
                                   f.outHeight, f.flag, f.texture, verx, frag, matrix, points, f.soft,
                                   f.white, f.level, f.level, f.ratio);
      break;
    case Entry::kDrawFrameV2:
      result = testjvm::callApiInt("drawFrameV2", kDrawFrameV2, f.slot, kSize, kSize, 0, 0, 0, f.outWidth,
                                   f.outHeight, f.texture, verx, frag, matrix, points, f.soft, f.white,
                                   f.level, f.level, f.level, f.level, f.level, f.ratio);
      break;
    case Entry::kDrawOverstateFrame:
      result = testjvm::callApiInt("drawOverstateFrame", kDrawOverstateFrame, f.slot, kSize, kSize, 0, 0, 0,
                                   f.outWidth, f.outHeight, f.flag, f.texture, verx, frag, matrix, points,
                                   f.soft, f.white, f.level, f.ratio);
      break;
  }
  env->PopLocalFrame(nullptr);
  return result;
}

// The arguments of drawBitmap that the cases vary.
struct Photo {
  int flag = 3;
  std::vector<float> points;  // empty: null
  float soft = 0.6f, white = 0.5f, face = 1.0f, eye = 1.0f, ratio = 0.45f;
};

inline jint drawBitmap(jobject bitmap, int width, int height, const Photo& p) {
  JNIEnv* env = testjvm::env();
  env->PushLocalFrame(4);
  jfloatArray points = p.points.empty() ? nullptr : testjvm::floatArray(p.points);
  const jint result = testjvm::callApiInt("drawBitmap", kDrawBitmap, bitmap, width, height, p.flag, 0, 0, 1,
                                          points, p.soft, p.white, p.face, p.eye, p.ratio);
  env->PopLocalFrame(nullptr);
  return result;
}

// A Java string from UTF-16 code units, so that characters outside the Basic Multilingual Plane
// are made exactly as Java holds them.
inline jstring javaString(const std::u16string& text) {
  // The length counts code units, so an inner NUL is kept and U+1F600 counts as two. The caller
  // deletes the reference.
  return testjvm::env()->NewString(reinterpret_cast<const jchar*>(text.data()),
                                   static_cast<jsize>(text.size()));
}

// Widens one byte at a time, which holds for ASCII only; the four UTF-8 bytes of an emoji would
// become four wrong units.
inline std::u16string utf16OfAscii(const std::string& ascii) {
  return std::u16string(ascii.begin(), ascii.end());
}

inline jint loadOverstateModel(jstring path) {
  return testjvm::callApiInt("loadOverstateModel", "(Ljava/lang/String;)I", path);
}

inline void setOverstateFace(jstring path) {
  JNIEnv* env = testjvm::env();
  jclass api = testjvm::apiClass();
  env->CallStaticVoidMethod(api, env->GetStaticMethodID(api, "setOverstateFace", "(Ljava/lang/String;)V"),
                            path);
  EXPECT_FALSE(testjvm::takeException());
  env->DeleteLocalRef(api);
}

// Answers the new slot's number, 0 or higher, or a negative code.
inline jint init(jobject lookup, int width, int height) {
  return testjvm::callApiInt("init", "(Landroid/graphics/Bitmap;II)I", lookup, width, height);
}

inline jint release(int slot) { return testjvm::callApiInt("release", "(I)I", slot); }

}  // namespace hostile
