#include <gtest/gtest.h>
#include <jni.h>

#include <string>

#include "host/log_capture.h"
#include "jvm.h"

namespace {

// This program's class path holds NvMakeUpApi and no other class of the API, as an app that uses
// only the twelve methods: the library loads without an error line and the methods work.
TEST(ApiClassAlone, LoadsWithoutTheClassesBesideIt) {
  host::startLogCapture();
  const std::string error = testjvm::tryLoadVelmora();
  const std::vector<host::LogMessage> log = host::stopLogCapture();
  EXPECT_EQ("", error);
  EXPECT_TRUE(log.empty()) << log.front().text;

  JNIEnv* env = testjvm::env();
  jclass api = testjvm::apiClass();
  ASSERT_NE(nullptr, api);
  jmethodID version = env->GetStaticMethodID(api, "getVersion", "()Ljava/lang/String;");
  ASSERT_NE(nullptr, version);
  auto text = static_cast<jstring>(env->CallStaticObjectMethod(api, version));
  ASSERT_NE(nullptr, text);
  const char* chars = env->GetStringUTFChars(text, nullptr);
  EXPECT_STREQ("0.0.1.0", chars);
  env->ReleaseStringUTFChars(text, chars);
  EXPECT_EQ(nullptr, env->FindClass("com/norvi/makeup/gpu/LandmarkAdapter"));
  EXPECT_TRUE(testjvm::takeException());
}

}  // namespace
