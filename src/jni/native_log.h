#pragma once

#include <android/log.h>

// Messages of the native interface and everything it calls; written only while logging is on.
constexpr const char* kNativeLogTag = "Tavo_Native";

// The logging switch: true at load, set by setLogable.
extern bool g_bIsLogable;

#define NATIVE_LOG(priority, ...)                                    \
  do {                                                               \
    if (g_bIsLogable) {                                              \
      __android_log_print((priority), kNativeLogTag, __VA_ARGS__);   \
    }                                                                \
  } while (0)

#define NATIVE_LOGD(...) NATIVE_LOG(ANDROID_LOG_DEBUG, __VA_ARGS__)
#define NATIVE_LOGI(...) NATIVE_LOG(ANDROID_LOG_INFO, __VA_ARGS__)
#define NATIVE_LOGE(...) NATIVE_LOG(ANDROID_LOG_ERROR, __VA_ARGS__)
