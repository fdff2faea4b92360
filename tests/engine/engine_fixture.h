#pragma once

#include <memory>

#include "captured_log.h"
#include "gl_context.h"
#include "velmora/velmora.h"

namespace enginetest {

// A fresh GL context and an engine of the test's own, whose messages the test reads.
class EngineTest : public testgl::GlTest {
 protected:
  void SetUp() override {
    testgl::GlTest::SetUp();
    velmora::EngineOptions options;
    options.logSink = log.sink();
    engine = std::make_unique<velmora::Engine>(options);
  }
  void TearDown() override {
    engine.reset();
    testgl::GlTest::TearDown();
  }

  testsupport::CapturedLog log;
  std::unique_ptr<velmora::Engine> engine;
};

}  // namespace enginetest
