#include <gtest/gtest.h>

#include <string>

#include "host/log_capture.h"
#include "jvm.h"

namespace {

// This program's class path lacks the API class, as an app whose Java side was left out.
TEST(MissingApiClass, LoadFailsWithTwoErrorLines) {
  host::startLogCapture();
  std::string error = testjvm::tryLoadVelmora();
  std::vector<host::LogMessage> log = host::stopLogCapture();

  EXPECT_NE(error.find("UnsatisfiedLinkError"), std::string::npos) << error;
  ASSERT_EQ(log.size(), 2u);
  EXPECT_EQ(log[0].priority, 6);
  EXPECT_EQ(log[0].tag, "Tavo_Native");
  EXPECT_EQ(log[0].text, "Native registration unable to find class 'com/norvi/makeup/gpu/NvMakeUpApi'");
  EXPECT_EQ(log[1].priority, 6);
  EXPECT_EQ(log[1].tag, "Tavo_Native");
  EXPECT_EQ(log[1].text, "Register com/norvi/makeup/gpu/NvMakeUpApi error!");
  // The VM is still usable: nothing was left pending.
  EXPECT_FALSE(testjvm::takeException());
  EXPECT_NE(testjvm::env()->FindClass("android/graphics/Bitmap"), nullptr);
}

}  // namespace
