/*
 * Calls the API class's static native methods through the VM and turns Java exceptions into test
 * failures. The constructor looks up the class and the method IDs, the wrappers reuse them, and
 * each passes through checked right after its call. drawFrame builds its Java arguments from a
 * plain struct inside a local reference frame. Apart from the class, messages filters captured log
 * entries by tag and priority.
 */
#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "host/log_capture.h"
#include "jvm.h"

// The camera-slot methods of NvMakeUpApi called through the VM, as the app calls them.
namespace nativeapi {

class Api {
 public:
  Api() {
    env_ = testjvm::env();
    // Held as a global reference so that it outlives any local frame; the method IDs stay valid
    // while the class is loaded.
    cls_ = static_cast<jclass>(env_->NewGlobalRef(testjvm::apiClass()));
    init_ = method("init", "(Landroid/graphics/Bitmap;II)I");
    release_ = method("release", "(I)I");
    setFrameBuffer_ = method("setFrameBuffer", "(II)I");
    setUseOES_ = method("setUseOES", "(II)I");
    setLogable_ = method("setLogable", "(Z)V");
    // Ten ints, two FloatBuffers, two float arrays and five floats; the last part reads as [F,
    // then [F, then FFFFF.
    drawFrame_ = method("drawFrame", "(IIIIIIIIIILjava/nio/FloatBuffer;Ljava/nio/FloatBuffer;[F[FFFFFF)I");
  }
  ~Api() { env_->DeleteGlobalRef(cls_); }
  Api(const Api&) = delete;
  Api& operator=(const Api&) = delete;

  JNIEnv* env() const { return env_; }

  jint init(jobject bitmap, int width, int height) {
    return checked(env_->CallStaticIntMethod(cls_, init_, bitmap, width, height));
  }
  jint release(int index) { return checked(env_->CallStaticIntMethod(cls_, release_, index)); }
  jint setFrameBuffer(int handle, int framebuffer) {
    return checked(env_->CallStaticIntMethod(cls_, setFrameBuffer_, handle, framebuffer));
  }
  jint setUseOES(int handle, int useOES) {
    return checked(env_->CallStaticIntMethod(cls_, setUseOES_, handle, useOES));
  }
  void setLogable(bool on) {
    env_->CallStaticVoidMethod(cls_, setLogable_, on ? JNI_TRUE : JNI_FALSE);
    // There is no result to pass on; the call is made for its exception check.
    checked(0);
  }

  // Arguments of drawFrame in the API's order; the Java objects are made per call.
  struct DrawFrame {
    // The defaults describe a 64 x 64 frame drawn at its own size with flag 0 and strengths 0, so
    // a test changes just the fields it is about.
    int handle = 0;
    int inWidth = 64, inHeight = 64, rotate = 0, flipX = 0, flipY = 0;
    int outWidth = 64, outHeight = 64, flag = 0, textID = 0;
    // These send a Java null in place of the argument, whatever the vector below holds.
    bool nullVerx = false, nullFrag = false, nullMatrix = false;
    // Four x, y corners spanning clip space; frag pairs with them in the same order, (-1, -1) with
    // (0, 0).
    std::vector<float> verx = {-1, -1, 1, -1, -1, 1, 1, 1};
    std::vector<float> frag = {0, 0, 1, 0, 0, 1, 1, 1};
    std::vector<float> matrix = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Borrowed, so it must live until the call is over; null sends no landmarks.
    const std::vector<float>* points = nullptr;
    float softLevel = 0, whiteLevel = 0, faceLevel = 0, eyeLevel = 0, ratioLevel = 0;
  };
  jint drawFrame(const DrawFrame& a) {
    // Collects the up to four local references made below, so many draws in a row do not fill the
    // reference table.
    env_->PushLocalFrame(16);
    jobject verx = a.nullVerx ? nullptr : testjvm::floatBuffer(a.verx);
    jobject frag = a.nullFrag ? nullptr : testjvm::floatBuffer(a.frag);
    jfloatArray matrix = a.nullMatrix ? nullptr : testjvm::floatArray(a.matrix);
    jfloatArray points = a.points != nullptr ? testjvm::floatArray(*a.points) : nullptr;
    // A variadic call carries floats as doubles, and JNI reads F arguments that way; the casts
    // spell it out.
    jint result = env_->CallStaticIntMethod(
        cls_, drawFrame_, a.handle, a.inWidth, a.inHeight, a.rotate, a.flipX, a.flipY, a.outWidth,
        a.outHeight, a.flag, a.textID, verx, frag, matrix, points, static_cast<double>(a.softLevel),
        static_cast<double>(a.whiteLevel), static_cast<double>(a.faceLevel), static_cast<double>(a.eyeLevel),
        static_cast<double>(a.ratioLevel));
    checked(0);
    // Null because no reference has to survive the frame; the result is a plain int.
    env_->PopLocalFrame(nullptr);
    return result;
  }

 private:
  // Finds static methods only; one declared on the instance fails here, with its name in the
  // message.
  jmethodID method(const char* name, const char* signature) {
    jmethodID id = env_->GetStaticMethodID(cls_, name, signature);
    EXPECT_NE(id, nullptr) << name;
    return id;
  }
  jint checked(jint result) {
    std::string error;
    EXPECT_FALSE(testjvm::takeException(&error)) << error;
    return result;
  }

  JNIEnv* env_;
  jclass cls_;
  jmethodID init_, release_, setFrameBuffer_, setUseOES_, setLogable_, drawFrame_;
};

// The "Tavo_Native" messages at one priority, in order.
inline std::vector<std::string> messages(const std::vector<host::LogMessage>& log, int priority) {
  std::vector<std::string> result;
  for (const host::LogMessage& message : log) {
    // The priority must match exactly: asking for warnings leaves errors out.
    if (message.tag == "Tavo_Native" && message.priority == priority) {
      result.push_back(message.text);
    }
  }
  return result;
}

}  // namespace nativeapi
