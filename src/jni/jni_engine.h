#pragma once

#include <jni.h>

#include <array>

#include "engine/core.h"
#include "jni/java_log.h"

namespace velmora::jni {

// The engine behind the Java API, one per process, made when the library loads, as the Java
// class's static methods imply; with what the Java API adds: its log lines and the skin model each
// slot draws with (SkinModel.setSlotModel).
struct JniEngine {
  engine::Core core{EngineOptions{}, kJavaLogTags};
  JavaLog log{core.log()};
  std::array<SkinModel, Engine::kSlotCount> skinModels{};

  SkinModel skinModelOf(int slot) const {
    return slot >= 0 && slot < Engine::kSlotCount ? skinModels[slot] : SkinModel::kClassic;
  }
};

JniEngine& jniEngine();

// The Java API's code for a status: the status's own number, but -2 (the Java API's Bitmap that
// cannot be had) for a photo without usable pixels.
inline jint javaCode(Status status) {
  return status == Status::kBadImage ? jint{-2} : static_cast<jint>(status);
}

}  // namespace velmora::jni
