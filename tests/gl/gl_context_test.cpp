/*
 * Checks the GL test context by round trips: bytes uploaded to a render target's texture, or
 * wrapped in an external image and drawn through a small shader, must come back unchanged from
 * testgl::readPixels. Both tests run on the GlTest fixture, delete what they made after binding
 * framebuffer 0 again, and end by expecting no pending GL error.
 */
#include "gl_context.h"

#include <gtest/gtest.h>

namespace {

using testgl::GlTest;

// Draw-free checks of the test context itself: what goes into a texture comes back out.
TEST_F(GlTest, RenderTargetReadsBackWhatWasUploaded) {
  // All 16 bytes differ, so a swapped row, column or channel shows up in the comparison.
  const uint8_t pixels[2 * 2 * 4] = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160};
  testgl::RenderTarget target = testgl::makeRenderTarget(2, 2);
  glBindTexture(GL_TEXTURE_2D, target.texture);
  // Writes into existing storage, so this raises a GL error unless makeRenderTarget has already
  // allocated the 2x2 level.
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 2, 2, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
  GLint bound = -1;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
  // Making a target must leave framebuffer 0 bound; the start value of -1 shows that the query
  // wrote the 0.
  EXPECT_EQ(bound, 0);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  std::vector<uint8_t> back = testgl::readPixels(0, 0, 2, 2);
  EXPECT_EQ(std::vector<uint8_t>(pixels, pixels + 16), back);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  testgl::deleteRenderTarget(target);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// An external texture samples the pixels behind its EGL image.
TEST_F(GlTest, OesTextureSamplesItsImage) {
  const uint8_t pixel[4] = {200, 100, 50, 255};
  testgl::OesTexture oes = testgl::makeOesTexture(1, 1, pixel);
  ASSERT_NE(oes.texture, 0u);
  ASSERT_NE(oes.image, EGL_NO_IMAGE_KHR);

  const char* vs = "attribute vec2 p; void main(){ gl_Position = vec4(p, 0.0, 1.0); }";
  const char* fs =
      "#extension GL_OES_EGL_image_external : require\n"
      "precision mediump float; uniform samplerExternalOES t;"
      "void main(){ gl_FragColor = texture2D(t, vec2(0.5)); }";
  auto compile = [](GLenum type, const char* src) {
    GLuint s = glCreateShader(type);
    glShaderSource(s, 1, &src, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    // EXPECT and not ASSERT: a failed ASSERT returns without a value, and this lambda has to
    // return the shader name.
    EXPECT_TRUE(ok);
    return s;
  };
  GLuint v = compile(GL_VERTEX_SHADER, vs);
  GLuint f = compile(GL_FRAGMENT_SHADER, fs);
  GLuint program = glCreateProgram();
  glAttachShader(program, v);
  glAttachShader(program, f);
  // Attribute bindings take effect at the next link, so this has to precede glLinkProgram.
  glBindAttribLocation(program, 0, "p");
  glLinkProgram(program);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  ASSERT_TRUE(linked);

  testgl::RenderTarget target = testgl::makeRenderTarget(4, 4);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, 4, 4);
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_EXTERNAL_OES, oes.texture);
  const GLfloat quad[] = {-1, -1, 1, -1, -1, 1, 1, 1};
  glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, quad);
  glEnableVertexAttribArray(0);
  glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
  std::vector<uint8_t> back = testgl::readPixels(1, 1, 1, 1);
  EXPECT_EQ(std::vector<uint8_t>(pixel, pixel + 4), back);

  glDisableVertexAttribArray(0);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteProgram(program);
  glDeleteShader(v);
  glDeleteShader(f);
  testgl::deleteRenderTarget(target);
  testgl::deleteOesTexture(oes);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

}  // namespace
