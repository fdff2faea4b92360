/*
 * Gives each GlTest test its own headless context and reads rendered pixels back as RGBA bytes.
 */
#include "gl_context.h"

#include <cstdio>

#include "host/egl_platform.h"

namespace testgl {

GlContext::HeadlessPlatform::HeadlessPlatform() { velmora::platform::chooseHeadlessEglPlatform(); }

GlContext::GlContext(int width, int height) : context_(width, height) {
  if (!context_.ok()) std::fprintf(stderr, "GlContext: %s\n", context_.failure().c_str());
}

void GlContext::makeCurrent() {
  if (!context_.makeCurrent()) std::fprintf(stderr, "GlContext: eglMakeCurrent failed 0x%x\n", eglGetError());
}

void GlTest::SetUp() {
  gl = new GlContext();
  // A fatal failure here makes GoogleTest skip the test body but still run TearDown(), which frees
  // the context.
  ASSERT_TRUE(gl->ok()) << "no headless GL ES 2.0 context";
}

void GlTest::TearDown() {
  delete gl;
  gl = nullptr;
}

std::vector<uint8_t> readPixels(int x, int y, int width, int height) {
  // Rows are tightly packed from the bottom up, so pixel (column, row) of the block starts at byte
  // 4 * (row * width + column).
  std::vector<uint8_t> out(static_cast<size_t>(width) * height * 4);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(x, y, width, height, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
  return out;
}

std::vector<uint8_t> readTarget(const RenderTarget& target, int width, int height) {
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  std::vector<uint8_t> pixels = readPixels(0, 0, width, height);
  // Leaves framebuffer 0 bound, not the caller's earlier binding.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return pixels;
}

}  // namespace testgl
