/*
 * Gives the drawBitmap tests typed calls into the Java API class and conversions between images
 * and Bitmaps. A test makes an Api, passes a lookup Bitmap to init, turns its picture into a
 * Bitmap with bitmapOf, calls drawBitmap with a DrawArgs, and reads the same Bitmap back with
 * imageOf. The calls go through callInt or callVoid, which look the method up by name and
 * signature each time and fail the test when a Java exception is pending.
 */
#pragma once

// Calls into NvMakeUpApi for the drawBitmap tests, with host Bitmaps and the portrait's landmarks.

#include <GLES2/gl2.h>
#include <gtest/gtest.h>
#include <jni.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "api_calls.h"
#include "image_io.h"
#include "jvm.h"
#include "still_model.h"

namespace drawbitmaptest {

using testsupport::Image;

// The strengths start at 0, so a test sets just those it is about; ratio starts at the 0.45 that
// drawFrame passes as well.
struct Levels {
  float soft = 0.0f;
  float white = 0.0f;
  float face = 0.0f;
  float eye = 0.0f;
  float ratio = 0.45f;
};

struct DrawArgs {
  int width = 0;  // landmark frame
  int height = 0;
  int flag = 0;
  int flipX = 0;
  int pointFlipX = 0;
  int pointFlipY = 0;
  Levels levels;
};

// The native methods may be declared static or on an instance; both are handled.
class Api {
 public:
  // A JNIEnv belongs to one thread, so an Api has to be used on the thread that made it.
  Api() {
    env_ = testjvm::env();
    cls_ = testjvm::apiClass();
  }

  jint init(jobject lookup, int width, int height) {
    return callInt("init", "(Landroid/graphics/Bitmap;II)I", lookup, width, height);
  }
  jint release(int index) { return callInt("release", "(I)I", index); }
  void setLogable(bool on) { callVoid("setLogable", "(Z)V", static_cast<jboolean>(on)); }

  jint drawBitmap(jobject bitmap, const DrawArgs& a, jfloatArray points) {
    // The signature stands for a Bitmap, six ints, a float array and five floats: [FFFFFF is [F
    // followed by FFFFF. The arguments must keep this order, since a variadic call does not check
    // them.
    return callInt("drawBitmap", "(Landroid/graphics/Bitmap;IIIIII[FFFFFF)I", bitmap, a.width, a.height,
                   a.flag, a.flipX, a.pointFlipX, a.pointFlipY, points, a.levels.soft, a.levels.white,
                   a.levels.face, a.levels.eye, a.levels.ratio);
  }

  jint callSetUseOES(int handle, int useOES) { return callInt("setUseOES", "(II)I", handle, useOES); }
  jint callSetFrameBuffer(int handle, int frameBuffer) {
    return callInt("setFrameBuffer", "(II)I", handle, frameBuffer);
  }
  // A camera frame without landmarks, levels 0: flag 0 copies the texture to the output.
  jint drawFrame(int handle, int width, int height, int flag, GLuint texture, jobject positions,
                 jobject texCoords, jfloatArray matrix) {
    // The size is passed twice, as input and as output size, with three zeros for rotation and
    // flips between them.
    return callInt("drawFrame", "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFF)I", handle,
                   width, height, 0, 0, 0, width, height, flag, static_cast<jint>(texture), positions,
                   texCoords, matrix, static_cast<jfloatArray>(nullptr), 0.0f, 0.0f, 0.0f, 0.0f, 0.45f);
  }

  JNIEnv* env() const { return env_; }

 private:
  template <typename... Args>
  jint callInt(const char* name, const char* signature, Args... args) {
    jmethodID method = env_->GetStaticMethodID(cls_, name, signature);
    // Lies outside the drawBitmap codes 0 to -5, so a call that did not run cannot pass for one of
    // them.
    jint result = -100;
    if (method != nullptr) {
      result = env_->CallStaticIntMethod(cls_, method, args...);
    } else {
      // The failed static lookup leaves a NoSuchMethodError pending, which has to be cleared
      // before the next lookup.
      env_->ExceptionClear();
      method = env_->GetMethodID(cls_, name, signature);
      EXPECT_NE(method, nullptr) << name;
      if (method) result = env_->CallIntMethod(instance(), method, args...);
    }
    std::string error;
    EXPECT_FALSE(testjvm::takeException(&error)) << name << ": " << error;
    return result;
  }
  template <typename... Args>
  void callVoid(const char* name, const char* signature, Args... args) {
    jmethodID method = env_->GetStaticMethodID(cls_, name, signature);
    if (method != nullptr) {
      env_->CallStaticVoidMethod(cls_, method, args...);
    } else {
      env_->ExceptionClear();
      method = env_->GetMethodID(cls_, name, signature);
      // If both lookups fail, the second one's error is still pending and the check below reports
      // it.
      if (method) env_->CallVoidMethod(instance(), method, args...);
    }
    EXPECT_FALSE(testjvm::takeException()) << name;
  }
  // Made at the first instance call and then reused, so calls on one Api share one Java object.
  jobject instance() {
    if (instance_ == nullptr) {
      jmethodID ctor = env_->GetMethodID(cls_, "<init>", "()V");
      instance_ = ctor ? env_->NewObject(cls_, ctor) : nullptr;
    }
    return instance_;
  }

  JNIEnv* env_ = nullptr;
  jclass cls_ = nullptr;
  jobject instance_ = nullptr;
};

// Android stores ARGB_8888 as R, G, B, A bytes in memory, so the rgba data goes in without
// swapping channels.
inline jobject bitmapOf(const Image& image) {
  jobject bitmap = testjvm::createBitmap(image.width, image.height, testjvm::BitmapConfig::ARGB_8888);
  testjvm::setBitmapPixels(bitmap, image.rgba);
  return bitmap;
}

// The size is taken on trust and has to be the Bitmap's own, or rows would be cut at the wrong
// places.
inline Image imageOf(jobject bitmap, int width, int height) {
  Image image;
  image.width = width;
  image.height = height;
  image.rgba = testjvm::bitmapPixels(bitmap);
  return image;
}

// The engine's 95 landmarks of the portrait, through the Java adapter from its 68 points.
inline std::vector<float> portraitLandmarks() { return testjvm::portraitLandmarks(); }

}  // namespace drawbitmaptest
