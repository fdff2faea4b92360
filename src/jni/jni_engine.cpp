/*
 * Hands out the process's one JniEngine, built on first use.
 */
#include "jni/jni_engine.h"

namespace velmora::jni {

JniEngine& jniEngine() {
  static JniEngine engine;
  return engine;
}

}  // namespace velmora::jni
