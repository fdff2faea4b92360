/*
 * Lets Java read and set the engine's photo memory budget, converting between the signed 64-bit
 * jlong and size_t, whose width depends on the platform. Values that do not fit are capped, not
 * wrapped.
 */
#include <jni.h>

#include <cstddef>
#include <limits>

#include "jni/jni_engine.h"
#include "jni/native_methods.h"

namespace velmora::jni {

namespace {

constexpr const char* kPhotoSettingsClassName = "com/norvi/makeup/gpu/PhotoSettings";

jint nativeSetMemoryBudget(JNIEnv*, jclass, jlong bytes) {
  engine::Core& core = jniEngine().core;
  // Must come before the unsigned cast, which would turn -1 into the largest budget possible.
  if (bytes < 0) {
    jniEngine().log.memoryBudgetRefused(static_cast<long long>(bytes));
    return javaCode(Status::kInvalidInput);
  }
  // With a 32-bit size_t a plain cast would wrap 5,000,000,000 to 705,032,704; the cap gives
  // 4,294,967,295 instead.
  const auto largest = static_cast<unsigned long long>(std::numeric_limits<std::size_t>::max());
  const auto value = static_cast<unsigned long long>(bytes);
  core.setPhotoMemoryBudget(static_cast<std::size_t>(value < largest ? value : largest));
  return javaCode(Status::kOk);
}

jlong nativeGetMemoryBudget(JNIEnv*, jclass) {
  const std::size_t budget = jniEngine().core.photoMemoryBudget();
  // With a 32-bit size_t this cast keeps the low 32 bits, all ones, so no budget is cut.
  const auto largest = static_cast<std::size_t>(std::numeric_limits<jlong>::max());
  return static_cast<jlong>(budget < largest ? budget : largest);
}

const JNINativeMethod kPhotoSettingsMethods[] = {
    {const_cast<char*>("setMemoryBudget"), const_cast<char*>("(J)I"),
     reinterpret_cast<void*>(nativeSetMemoryBudget)},
    {const_cast<char*>("getMemoryBudget"), const_cast<char*>("()J"),
     reinterpret_cast<void*>(nativeGetMemoryBudget)},
};

constexpr jint kPhotoSettingsMethodCount =
    static_cast<jint>(sizeof kPhotoSettingsMethods / sizeof kPhotoSettingsMethods[0]);

}  // namespace

void registerPhotoSettingsNatives(JNIEnv* env) {
  registerNativesIfPresent(env, kPhotoSettingsClassName, kPhotoSettingsMethods, kPhotoSettingsMethodCount);
}

}  // namespace velmora::jni
