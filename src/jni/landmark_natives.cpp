/*
 * Binds native helpers to two Java classes: conversions of other landmark layouts into a new float
 * array, and a filter run once per frame. The filter keeps no native state: nativeFilterFrame
 * unpacks it from the caller's double array, runs landmarks::filterFrame and writes state and
 * points back into the same arrays. registerLandmarkNatives must run before Java calls these
 * functions.
 */
#include <jni.h>

#include <algorithm>
#include <cstddef>
#include <limits>

#include "jni/java_arrays.h"
#include "jni/native_methods.h"
#include "landmarks/filter_state.h"
#include "velmora/landmarks.h"

namespace velmora::jni {

namespace {

// The Java state array of LandmarkFilter: started, the last time, the speed, the 190 points.
constexpr jsize kFilterStateDoubles = 3 + kLandmarkFloats;

// Returns null when the VM cannot allocate, with its OutOfMemoryError left pending for Java.
jfloatArray newLandmarkArray(JNIEnv* env, const Landmarks& points) {
  jfloatArray array = env->NewFloatArray(kLandmarkFloats);
  if (array != nullptr) env->SetFloatArrayRegion(array, 0, kLandmarkFloats, points.data());
  return array;
}

// Both adapters, on arrays whose length the Java side has checked.
template <Status (*convert)(const float*, std::size_t, Landmarks&)>
jfloatArray convertLandmarks(JNIEnv* env, jclass, jfloatArray source) {
  PinnedFloatArray pinned;
  // A null source and a failed pin both give Java null, with no exception pending.
  if (!pinned.pin(env, source)) return nullptr;
  const LandmarkView view = pinned.view();
  Landmarks out{};
  if (convert(view.xy, view.floatCount, out) != Status::kOk) {
    // A value that is not finite: an array the draw calls take as no face.
    out.fill(std::numeric_limits<float>::quiet_NaN());
  }
  pinned.release();
  return newLandmarkArray(env, out);
}

void nativeFilterFrame(JNIEnv* env, jclass, jdoubleArray javaState, jfloatArray javaPoints, jdouble seconds,
                       jfloat smoothing, jfloat responsiveness) {
  // Null is tested before the lengths, as GetArrayLength needs a real array. Returning here leaves
  // both arrays unchanged.
  if (javaState == nullptr || javaPoints == nullptr || env->GetArrayLength(javaState) < kFilterStateDoubles ||
      env->GetArrayLength(javaPoints) < kLandmarkFloats) {
    return;
  }
  double saved[kFilterStateDoubles];
  env->GetDoubleArrayRegion(javaState, 0, kFilterStateDoubles, saved);
  Landmarks points;
  env->GetFloatArrayRegion(javaPoints, 0, kLandmarkFloats, points.data());
  if (clearedException(env)) return;

  landmarks::FilterState state;
  // The flag travels as a double, so a fresh Java array of zeros means not started.
  state.started = saved[0] != 0.0;
  state.lastSeconds = saved[1];
  state.speed = saved[2];
  // Slots 0 to 2 hold flag, time and speed, so points begin at 3; the write-back must use the same
  // layout.
  std::copy_n(saved + 3, kLandmarkFloats, state.points.begin());
  landmarks::filterFrame(state, {smoothing, responsiveness}, points, seconds);
  saved[0] = state.started ? 1.0 : 0.0;
  saved[1] = state.lastSeconds;
  saved[2] = state.speed;
  std::copy_n(state.points.begin(), kLandmarkFloats, saved + 3);

  env->SetDoubleArrayRegion(javaState, 0, kFilterStateDoubles, saved);
  env->SetFloatArrayRegion(javaPoints, 0, kLandmarkFloats, points.data());
}

const JNINativeMethod kAdapterMethods[] = {
    {const_cast<char*>("convert68"), const_cast<char*>("([F)[F"),
     reinterpret_cast<void*>(convertLandmarks<landmarksFrom68>)},
    {const_cast<char*>("convertMesh"), const_cast<char*>("([F)[F"),
     reinterpret_cast<void*>(convertLandmarks<landmarksFromMesh>)},
};

// The signature reads double[], float[], double, float, float, returning void, and must match the
// Java declaration.
const JNINativeMethod kFilterMethods[] = {
    {const_cast<char*>("filterFrame"), const_cast<char*>("([D[FDFF)V"),
     reinterpret_cast<void*>(nativeFilterFrame)},
};

}  // namespace

void registerLandmarkNatives(JNIEnv* env) {
  registerNativesIfPresent(env, "com/norvi/makeup/gpu/LandmarkAdapter", kAdapterMethods,
                           static_cast<jint>(std::size(kAdapterMethods)));
  registerNativesIfPresent(env, "com/norvi/makeup/gpu/LandmarkFilter", kFilterMethods,
                           static_cast<jint>(std::size(kFilterMethods)));
}

}  // namespace velmora::jni
