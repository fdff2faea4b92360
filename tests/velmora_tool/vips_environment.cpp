// libvips for the whole test program, shut down at its end so that the leak check sees only what
// the tool's own code leaves behind.

#include <gtest/gtest.h>

#include <memory>

#include "vips_session.h"

namespace {

class VipsEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    session_ = std::make_unique<velmora::tool::VipsSession>("velmora_test_tool", false);
  }
  void TearDown() override { session_.reset(); }

 private:
  std::unique_ptr<velmora::tool::VipsSession> session_;
};

const ::testing::Environment* const kVipsEnvironment =
    ::testing::AddGlobalTestEnvironment(new VipsEnvironment);

}  // namespace
