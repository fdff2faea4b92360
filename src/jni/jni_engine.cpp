#include "jni/jni_engine.h"

namespace velmora::jni {

engine::Core& jniEngine() {
  static engine::Core core{EngineOptions{}};
  return core;
}

}  // namespace velmora::jni
