#pragma once

#include <gtest/gtest.h>
#include <jni.h>

#include <string>
#include <vector>

#include "image_io.h"
#include "jvm.h"

// Calls of NvMakeUpApi's static methods through the VM, for test fixtures.
namespace testjvm {

// A static int method by name; fails the test when it is missing or throws.
template <typename... Args>
jint callApiInt(const char* name, const char* signature, Args... args) {
  JNIEnv* e = env();
  jclass api = apiClass();
  jmethodID method = api != nullptr ? e->GetStaticMethodID(api, name, signature) : nullptr;
  if (method == nullptr) {
    takeException();
    ADD_FAILURE() << name << " " << signature << " not found";
    if (api != nullptr) e->DeleteLocalRef(api);
    return -100;
  }
  const jint result = e->CallStaticIntMethod(api, method, args...);
  std::string error;
  if (takeException(&error)) ADD_FAILURE() << name << " threw " << error;
  e->DeleteLocalRef(api);
  return result;
}

// The bundled portrait's 95 landmarks, converted from its 68 points.
inline std::vector<float> portraitLandmarks() {
  return landmarksFrom68(testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt")));
}

// A camera slot with the given lookup image and OES input, as an app makes it on its GL thread.
inline jint initOesSlot(const testsupport::Image& lookup) {
  jobject bitmap = createBitmap(lookup.width, lookup.height, BitmapConfig::ARGB_8888);
  setBitmapPixels(bitmap, lookup.rgba);
  const jint slot = callApiInt("init", "(Landroid/graphics/Bitmap;II)I", bitmap, lookup.width, lookup.height);
  env()->DeleteLocalRef(bitmap);
  if (slot >= 0) {
    EXPECT_EQ(0, callApiInt("setUseOES", "(II)I", slot, 1));
  }
  return slot;
}

}  // namespace testjvm
