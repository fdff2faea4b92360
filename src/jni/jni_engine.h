#pragma once

#include "engine/core.h"

namespace velmora::jni {

// The engine behind the Java API: one per process, made when the library loads, as the Java
// class's static methods imply.
engine::Core& jniEngine();

}  // namespace velmora::jni
