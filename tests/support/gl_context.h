#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "app_gl.h"

namespace testgl {

// A headless OpenGL ES 2.0 context on a pbuffer, current on the creating thread until destroyed.
class GlContext {
 public:
  explicit GlContext(int width = 64, int height = 64);
  GlContext(const GlContext&) = delete;
  GlContext& operator=(const GlContext&) = delete;

  bool ok() const { return context_.ok(); }
  void makeCurrent();
  EGLDisplay display() const { return context_.display(); }
  EGLContext context() const { return context_.context(); }
  EGLSurface surface() const { return context_.surface(); }

 private:
  // Chooses the headless EGL platform first, as the engine's libraries do when they load: a test
  // may make its context before loading one.
  struct HeadlessPlatform {
    HeadlessPlatform();
  } platform_;
  velmora::appgl::HeadlessContext context_;
};

// Fixture: a fresh context for every test.
class GlTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  GlContext* gl = nullptr;
};

// Textures and framebuffers as the app makes them (see app_gl.h).
using velmora::appgl::deleteOesTexture;
using velmora::appgl::deleteRenderTarget;
using velmora::appgl::makeOesTexture;
using velmora::appgl::makeRenderTarget;
using velmora::appgl::makeTexture2D;
using velmora::appgl::OesTexture;
using velmora::appgl::RenderTarget;

// glReadPixels of the bound framebuffer: rows bottom (GL row 0) first.
std::vector<uint8_t> readPixels(int x, int y, int width, int height);
// The bottom-left width x height of a render target, rows bottom first; the default framebuffer is
// bound again afterwards.
std::vector<uint8_t> readTarget(const RenderTarget& target, int width, int height);

}  // namespace testgl
