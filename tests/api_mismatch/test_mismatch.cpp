#include <gtest/gtest.h>

#include <string>

#include "host/log_capture.h"
#include "jvm.h"

namespace {

// This program's API class lacks the library's methods, as an app built against another version.
TEST(MismatchedApiClass, LoadFailsWithTheRegistrationErrorLines) {
  host::startLogCapture();
  std::string error = testjvm::tryLoadVelmora();
  std::vector<host::LogMessage> log = host::stopLogCapture();

  EXPECT_NE(error.find("UnsatisfiedLinkError"), std::string::npos) << error;
  ASSERT_EQ(log.size(), 2u);
  for (const host::LogMessage& message : log) {
    EXPECT_EQ(message.priority, 6);
    EXPECT_EQ(message.tag, "Tavo_Native");
  }
  EXPECT_EQ(log[0].text.rfind("ERROR: native registration failed err:-", 0), 0u) << log[0].text;
  EXPECT_EQ(log[1].text, "Register com/norvi/makeup/gpu/NvMakeUpApi error!");
  EXPECT_FALSE(testjvm::takeException());
}

}  // namespace
