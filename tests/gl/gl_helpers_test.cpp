/*
 * Tests the GL helpers for building programs, reporting GL errors and loading textures, on a live
 * context. Each logging test passes a CapturedLog's logger to the helper and then filters the
 * messages by kGlLogTag, so it can check their number and exact wording. Failure paths are also
 * checked for leaks by counting the shader and program names still alive. The texture tests
 * compare whole images, read back through a temporary framebuffer.
 */
#include "gl/gl_helpers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "captured_log.h"
#include "gl_context.h"

namespace {

using namespace velmora::gl;
using testgl::GlTest;
using velmora::kGlLogTag;
constexpr int kErrorPriority = static_cast<int>(velmora::LogPriority::kError);

const char kVertex[] =
    "attribute vec4 position; varying vec2 tc;"
    "void main() { tc = position.xy; gl_Position = position; }";
const char kFragment[] =
    "precision mediump float; varying vec2 tc;"
    "void main() { gl_FragColor = vec4(tc, 0.0, 1.0); }";
// The semicolon missing before the closing brace is a syntax error, so this source fails at the
// compile step and never reaches the link.
const char kBrokenFragment[] = "precision mediump float; void main() { gl_FragColor = vec4(1.0) }";
// Same name as the vertex varying, other type: compiles, cannot link.
const char kMismatchedFragment[] =
    "precision mediump float; varying vec3 tc;"
    "void main() { gl_FragColor = vec4(tc, 1.0); }";

// The GL helpers' messages, which are written whatever the logging switch says.
std::vector<testsupport::LoggedMessage> glMessages(const testsupport::CapturedLog& captured) {
  // Messages under other tags are dropped and the order is kept, so log[0] in the tests is the
  // first GL helper message.
  std::vector<testsupport::LoggedMessage> out;
  for (const auto& m : captured.messages()) {
    if (m.tag == kGlLogTag) out.push_back(m);
  }
  return out;
}

// Starting rfind at position 0 allows a match only at the very beginning, so the rest of a long
// text is not searched.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Names are handed out from 1 in a fresh context, so a scan of the low names finds every object.
int liveShaders() {
  int count = 0;
  // Name 0 is never a shader. The scan ends at 63, far above the few names one test creates.
  for (GLuint name = 1; name < 64; ++name) count += glIsShader(name) ? 1 : 0;
  return count;
}
int livePrograms() {
  int count = 0;
  for (GLuint name = 1; name < 64; ++name) count += glIsProgram(name) ? 1 : 0;
  return count;
}

TEST_F(GlTest, CreateProgramLinksAndLogsNothing) {
  testsupport::CapturedLog captured(false);
  GLuint program = createProgram(captured.logger(), kVertex, kFragment);
  auto log = glMessages(captured);
  ASSERT_NE(program, 0u);
  GLint linked = 0;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  EXPECT_EQ(linked, GL_TRUE);
  EXPECT_TRUE(log.empty());
  // Both shaders go when the program goes.
  glDeleteProgram(program);
  // GL keeps a deleted shader alive while it is attached to a program. A count of 0 here therefore
  // shows that createProgram had already released its own hold on both shaders, leaving the
  // program as the last one.
  EXPECT_EQ(liveShaders(), 0);
  EXPECT_EQ(livePrograms(), 0);
}

TEST_F(GlTest, FragmentCompileFailureLogsOnceWithShaderType) {
  testsupport::CapturedLog captured(false);
  GLuint program = createProgram(captured.logger(), kVertex, kBrokenFragment);
  auto log = glMessages(captured);
  EXPECT_EQ(program, 0u);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].priority, kErrorPriority);
  // The number is the shader type in decimal: 35632 is GL_FRAGMENT_SHADER (0x8B30), and
  // GL_VERTEX_SHADER is 35633.
  EXPECT_TRUE(startsWith(log[0].text, "Could not compile shader 35632:\n")) << log[0].text;
  // The information log follows the header line.
  EXPECT_GT(log[0].text.size(), std::string("Could not compile shader 35632:\n").size());
  EXPECT_EQ(liveShaders(), 0);
  EXPECT_EQ(livePrograms(), 0);
}

TEST_F(GlTest, LoadShaderFailureDeletesTheShader) {
  testsupport::CapturedLog captured(false);
  // The undeclared name in the source makes the compile fail; loadShader must then return 0 and
  // keep no shader object.
  EXPECT_EQ(loadShader(captured.logger(), GL_VERTEX_SHADER, "void main() { gl_Position = nope; }"), 0u);
  auto log = glMessages(captured);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_TRUE(startsWith(log[0].text, "Could not compile shader 35633:\n")) << log[0].text;
  EXPECT_EQ(liveShaders(), 0);
}

TEST_F(GlTest, MismatchedVaryingsFailToLink) {
  testsupport::CapturedLog captured(false);
  GLuint program = createProgram(captured.logger(), kVertex, kMismatchedFragment);
  auto log = glMessages(captured);
  EXPECT_EQ(program, 0u);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].priority, kErrorPriority);
  EXPECT_TRUE(startsWith(log[0].text, "Could not link program:\n")) << log[0].text;
  // Both shaders compiled here, so the failed link has three objects to release: the program and
  // its two shaders.
  EXPECT_EQ(livePrograms(), 0);
  EXPECT_EQ(liveShaders(), 0);
}

// Mesa keeps one error flag at a time, so one message per pending error, then a clean state.
TEST_F(GlTest, CheckGlErrorLogsThePendingErrorAndClearsIt) {
  glEnable(0x1234);  // GL_INVALID_ENUM
  testsupport::CapturedLog captured(false);
  checkGlError(captured.logger(), "probe");
  // The first call consumed the error, so this one must find nothing and add no second message.
  checkGlError(captured.logger(), "again");
  auto log = glMessages(captured);
  ASSERT_EQ(log.size(), 1u);
  EXPECT_EQ(log[0].priority, kErrorPriority);
  EXPECT_EQ(log[0].text, "after probe() glError (0x500)");
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

std::vector<uint8_t> pattern(int width, int height, int seed) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  // The step of 7 modulo 251 makes neighbouring bytes differ: seed 3 gives 3, 10, 17, and byte 36
  // wraps from 255 to 4. Seeds 3 and 100 are 97 apart, so their patterns differ at every byte.
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * 7 + seed) % 251);
  return pixels;
}

// OpenGL ES 2 cannot read a texture directly, so the texture is attached to a temporary
// framebuffer and read from there. Framebuffer 0 is bound afterwards, whatever was bound before.
std::vector<uint8_t> textureContents(GLuint texture, int width, int height) {
  GLuint framebuffer = 0;
  glGenFramebuffers(1, &framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
  std::vector<uint8_t> out = testgl::readPixels(0, 0, width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &framebuffer);
  return out;
}

TEST_F(GlTest, LoadTextureCreatesLinearClampedRgba) {
  const auto pixels = pattern(512, 512, 3);
  GLuint texture = loadTexture(0, 512, 512, pixels.data());
  ASSERT_NE(texture, 0u);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  // The parameter queries below read whichever texture is bound, so they describe the new one only
  // if loadTexture left it bound.
  EXPECT_EQ(static_cast<GLuint>(bound), texture);
  const struct {
    GLenum name;
    GLint value;
  } params[] = {{GL_TEXTURE_MAG_FILTER, GL_LINEAR},
                {GL_TEXTURE_MIN_FILTER, GL_LINEAR},
                {GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE},
                {GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE}};
  for (const auto& p : params) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, p.name, &value);
    EXPECT_EQ(value, p.value) << "parameter 0x" << std::hex << p.name;
  }
  EXPECT_EQ(textureContents(texture, 512, 512), pixels);
  glDeleteTextures(1, &texture);
}

TEST_F(GlTest, LoadTextureRefreshReplacesContentsOnly) {
  const auto first = pattern(512, 512, 3);
  const auto second = pattern(512, 512, 100);
  GLuint texture = loadTexture(0, 512, 512, first.data());
  // Unbinding first means that the binding seen after the refresh can only come from the second
  // loadTexture call.
  glBindTexture(GL_TEXTURE_2D, 0);
  EXPECT_EQ(loadTexture(texture, 512, 512, second.data()), texture);
  GLint bound = 0;
  glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
  EXPECT_EQ(static_cast<GLuint>(bound), texture);
  EXPECT_EQ(textureContents(texture, 512, 512), second);
  // No name was taken by the refresh.
  GLuint next = 0;
  glGenTextures(1, &next);
  // Relies on the driver handing out names in sequence: a texture generated during the refresh
  // would have taken texture + 1.
  EXPECT_EQ(next, texture + 1);
  glDeleteTextures(1, &next);
  glDeleteTextures(1, &texture);
}

}  // namespace
