/*
 * Tests Program by drawing known pictures into small offscreen targets and comparing the pixels
 * read back. A program is constructed from two sources, built with a logger, used for draws and
 * finally destroyed, all while the fixture's context is current. ProgramTest supplies a bound,
 * cleared target and a source texture of the same size, so a plain quad must reproduce the picture
 * exactly. The mesh test works on GlTest alone, because it needs a strip-shaped target and its own
 * texture.
 */
#include "gl/program.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "captured_log.h"
#include "gl_context.h"

namespace {

using namespace velmora::gl;
using testgl::GlTest;

// Has no uTexMatrix uniform, unlike kMatrixVertex, which lets the external quad test cover a
// program that cannot take a matrix.
const char kVertex[] =
    "attribute vec4 position; attribute vec4 inputTextureCoordinate; varying vec2 textureCoordinate;"
    "void main() { textureCoordinate = inputTextureCoordinate.xy; gl_Position = position; }";
const char kMatrixVertex[] =
    "attribute vec4 position; attribute vec4 inputTextureCoordinate; uniform mat4 uTexMatrix;"
    "varying vec2 textureCoordinate;"
    "void main() { textureCoordinate = (uTexMatrix * inputTextureCoordinate).xy; gl_Position = position; }";
const char kFragment[] =
    "precision mediump float; uniform sampler2D inputImageTexture; varying vec2 textureCoordinate;"
    "void main() { gl_FragColor = texture2D(inputImageTexture, textureCoordinate); }";
const char kOesFragment[] =
    "#extension GL_OES_EGL_image_external : require\n"
    "precision mediump float; uniform samplerExternalOES sTexture; varying vec2 textureCoordinate;"
    "void main() { gl_FragColor = texture2D(sTexture, textureCoordinate); }";
const char kBrokenFragment[] = "void main() { gl_FragColor = vec4(1.0) }";

// Four x, y corners in triangle strip order, filling the whole viewport: bottom left, bottom
// right, top left, top right.
const float kQuad[8] = {-1, -1, 1, -1, -1, 1, 1, 1};
// Matches kQuad corner by corner. With picture and target both 4 wide, pixel centre 0 falls on s =
// 0.125, the centre of texel 0, so even linear filtering returns exact texels.
const float kQuadTex[8] = {0, 0, 1, 0, 0, 1, 1, 1};
// Column-major: t' = (1 - s, t), a horizontal mirror.
const float kMirrorX[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

constexpr int kSize = 4;

// A 4x4 picture with every texel different; texel (x, y) at GL row y.
std::vector<uint8_t> picture() {
  std::vector<uint8_t> rgba(kSize * kSize * 4);
  for (int y = 0; y < kSize; ++y) {
    for (int x = 0; x < kSize; ++x) {
      // Row 0 is the bottom row in GL, for uploads and for glReadPixels alike, so the picture
      // needs no flip. The largest values are 190 red, 210 green and 200 blue, so no channel
      // wraps.
      uint8_t* p = &rgba[(y * kSize + x) * 4];
      p[0] = static_cast<uint8_t>(40 + 50 * x);
      p[1] = static_cast<uint8_t>(30 + 60 * y);
      p[2] = static_cast<uint8_t>(200 - 10 * (x + y));
      p[3] = 255;
    }
  }
  return rgba;
}

std::vector<uint8_t> mirrored(const std::vector<uint8_t>& rgba) {
  std::vector<uint8_t> out(rgba.size());
  // Column x takes column 3 - x of the same row, so column 0 gets old column 3. This is the
  // expected result of drawing with kMirrorX, computed without GL.
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      for (int c = 0; c < 4; ++c) out[(y * kSize + x) * 4 + c] = rgba[(y * kSize + (kSize - 1 - x)) * 4 + c];
  return out;
}

// A render target the size of the picture, bound, cleared to a marker colour.
class ProgramTest : public GlTest {
 protected:
  // The base SetUp runs first because the calls after it need a current context. The target stays
  // bound, so tests can draw and read without binding it themselves.
  void SetUp() override {
    GlTest::SetUp();
    target = testgl::makeRenderTarget(kSize, kSize);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, kSize, kSize);
    glClearColor(1.0f, 0.0f, 1.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    source = picture();
    texture = testgl::makeTexture2D(kSize, kSize, source.data());
  }
  // Reverse order of SetUp: the GL objects are deleted before the base class ends its part, while
  // the context can still be used.
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glDeleteTextures(1, &texture);
    testgl::deleteRenderTarget(target);
    GlTest::TearDown();
  }
  std::vector<uint8_t> output() { return testgl::readPixels(0, 0, kSize, kSize); }
  // The clear colour from SetUp as bytes, for all 16 pixels. The picture's green is at least 30,
  // so no texel equals the marker and an undrawn pixel cannot pass for a drawn one.
  static std::vector<uint8_t> marker() {
    std::vector<uint8_t> out;
    for (int i = 0; i < kSize * kSize; ++i) out.insert(out.end(), {255, 0, 255, 255});
    return out;
  }
  // Reports the binding of the active texture unit only. The start value of -1 is no texture name,
  // so a query that writes nothing cannot look like "unbound".
  GLint bound2D() {
    GLint name = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    return name;
  }

  testgl::RenderTarget target;
  std::vector<uint8_t> source;
  GLuint texture = 0;
  testsupport::CapturedLog log;
};

TEST_F(ProgramTest, DrawQuadCopiesItsTextureAndCleansUp) {
  Program filter(kVertex, kFragment);
  filter.build(log.logger());
  ASSERT_NE(filter.id(), 0u);
  EXPECT_TRUE(filter.built());
  EXPECT_GE(filter.positionAttribute(), 0);
  EXPECT_GE(filter.texCoordAttribute(), 0);
  EXPECT_GE(filter.inputTextureUniform(), 0);
  // The texture is passed by name and not bound here, so drawQuad has to bind it itself and leave
  // 0 bound afterwards.
  filter.drawQuad(static_cast<int>(texture), kQuad, kQuadTex);
  EXPECT_EQ(output(), source);
  EXPECT_EQ(bound2D(), 0);
  for (GLint attrib : {filter.positionAttribute(), filter.texCoordAttribute()}) {
    // Starts at 1 so that a query that fails and writes nothing is not taken for a disabled array.
    GLint enabled = 1;
    glGetVertexAttribiv(static_cast<GLuint>(attrib), GL_VERTEX_ATTRIB_ARRAY_ENABLED, &enabled);
    EXPECT_EQ(enabled, 0);
  }
  // Kept before destroy() so that GL can still be asked about the old name.
  const GLuint name = filter.id();
  filter.destroy();
  EXPECT_FALSE(filter.built());
  glUseProgram(0);  // a current program lives on until released
  EXPECT_FALSE(glIsProgram(name));
}

TEST_F(ProgramTest, CallerBoundTextureIsDrawnThenUnbound) {
  Program filter(kVertex, kFragment);
  filter.build(log.logger());
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture);
  // kCallerBoundTexture stands in place of a texture name: the draw uses what the caller has
  // bound, here on unit 0, and still unbinds it afterwards.
  filter.drawQuad(kCallerBoundTexture, kQuad, kQuadTex);
  EXPECT_EQ(output(), source);
  EXPECT_EQ(bound2D(), 0);
  filter.destroy();
}

TEST_F(ProgramTest, DrawQuadWithMatrixAppliesTheTextureMatrix) {
  Program filter(kMatrixVertex, kFragment);
  filter.build(log.logger());
  // kMirrorX turns s = 0.125 into 0.875, so the leftmost pixel shows the rightmost texel.
  filter.drawQuadWithMatrix(static_cast<int>(texture), kQuad, kQuadTex, kMirrorX);
  EXPECT_EQ(output(), mirrored(source));
  // No clear is needed, since the quad covers every pixel. A matrix left over from the first draw
  // would show as a mirrored picture.
  filter.drawQuadWithMatrix(static_cast<int>(texture), kQuad, kQuadTex, kIdentity);
  EXPECT_EQ(output(), source);
  filter.destroy();
}

TEST_F(ProgramTest, ExternalQuadDrawsOesTexturesWithOrWithoutMatrix) {
  testgl::OesTexture oes = testgl::makeOesTexture(kSize, kSize, source.data());
  ASSERT_NE(oes.texture, 0u);
  Program withMatrix(kMatrixVertex, kOesFragment);
  Program withoutMatrix(kVertex, kOesFragment);
  withMatrix.build(log.logger());
  withoutMatrix.build(log.logger());
  ASSERT_NE(withMatrix.id(), 0u);
  ASSERT_NE(withoutMatrix.id(), 0u);

  withMatrix.drawExternalQuad(static_cast<int>(oes.texture), kQuad, kQuadTex, kMirrorX);
  EXPECT_EQ(output(), mirrored(source));
  // No "uTexMatrix": the matrix goes nowhere and the picture comes through as it is.
  glClear(GL_COLOR_BUFFER_BIT);
  withoutMatrix.drawExternalQuad(static_cast<int>(oes.texture), kQuad, kQuadTex, kMirrorX);
  EXPECT_EQ(output(), source);
  GLint external = -1;
  glGetIntegerv(GL_TEXTURE_BINDING_EXTERNAL_OES, &external);
  EXPECT_EQ(external, 0);

  withMatrix.destroy();
  withoutMatrix.destroy();
  testgl::deleteOesTexture(oes);
}

TEST_F(ProgramTest, FailedProgramDrawsNothing) {
  Program broken(kVertex, kBrokenFragment);
  broken.build(log.logger());
  EXPECT_EQ(broken.id(), 0u);
  // built() is true although id() is 0: it tells that build() has run, not that it succeeded.
  EXPECT_TRUE(broken.built());
  EXPECT_EQ(broken.positionAttribute(), -1);
  EXPECT_EQ(broken.inputTextureUniform(), -1);
  // Bound on purpose, so that an unbind by any of the four draws below would be noticed at the
  // end.
  glBindTexture(GL_TEXTURE_2D, texture);
  // Large enough for the 582 vertices of two floats each that drawMesh reads when it does draw.
  std::vector<float> mesh(582 * 2, 0.0f);
  broken.drawQuad(static_cast<int>(texture), kQuad, kQuadTex);
  broken.drawQuadWithMatrix(static_cast<int>(texture), kQuad, kQuadTex, kIdentity);
  broken.drawExternalQuad(static_cast<int>(texture), kQuad, kQuadTex, kIdentity);
  broken.drawMesh(static_cast<int>(texture), mesh.data(), mesh.data());
  EXPECT_EQ(output(), marker());
  // Not even the unbind ran.
  EXPECT_EQ(static_cast<GLuint>(bound2D()), texture);
  glGetError();  // the failed compile may have left nothing, but start clean
  broken.destroy();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Triangle k of the mesh covers column k of a 194-pixel strip and samples texel k of a ramp; a
// 195th triangle after the mesh would paint everything white if more than 582 vertices were read.
TEST_F(GlTest, DrawMeshDrawsExactly582Vertices) {
  // 582 vertices at three per triangle make 194 triangles.
  constexpr int kTriangles = 194;
  constexpr int kRamp = 256;
  std::vector<uint8_t> ramp(kRamp * 4);
  for (int i = 0; i < kRamp; ++i) {
    ramp[i * 4 + 0] = static_cast<uint8_t>(i);
    ramp[i * 4 + 1] = static_cast<uint8_t>(255 - i);
    ramp[i * 4 + 2] = 0;
    ramp[i * 4 + 3] = 255;
  }
  // Only the last texel is white. The mesh samples texels 0 to 193, so white in the output can
  // come only from the extra triangle.
  ramp[(kRamp - 1) * 4 + 0] = ramp[(kRamp - 1) * 4 + 1] = ramp[(kRamp - 1) * 4 + 2] = 255;
  GLuint rampTexture = testgl::makeTexture2D(kRamp, 1, ramp.data());
  glBindTexture(GL_TEXTURE_2D, rampTexture);
  // Nearest filtering returns texels unblended, which the exact comparisons below depend on.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glBindTexture(GL_TEXTURE_2D, 0);

  std::vector<float> positions, texCoords;
  auto addTriangle = [&](float x0, float x1, float s) {
    // Right triangle over [x0, x1] whose tall side keeps the whole column centre inside.
    const float xy[6] = {x0, -1.0f, x1, -1.0f, x0, 3.0f};
    positions.insert(positions.end(), xy, xy + 6);
    for (int v = 0; v < 3; ++v) texCoords.insert(texCoords.end(), {s, 0.5f});
  };
  for (int k = 0; k < kTriangles; ++k) {
    const float x0 = -1.0f + 2.0f * k / kTriangles;
    const float x1 = -1.0f + 2.0f * (k + 1) / kTriangles;
    // The half addresses the middle of texel k: k = 0 gives 0.5 / 256, clear of the border with
    // its neighbour.
    addTriangle(x0, x1, (k + 0.5f) / kRamp);
  }
  // The extra triangle reaches past the viewport on two sides, so it covers every column and,
  // drawn last, would overwrite them all.
  positions.insert(positions.end(), {-1.0f, -1.0f, 3.0f, -1.0f, -1.0f, 3.0f});
  for (int v = 0; v < 3; ++v) texCoords.insert(texCoords.end(), {(kRamp - 0.5f) / kRamp, 0.5f});
  ASSERT_EQ(positions.size(), 585u * 2);

  testgl::RenderTarget strip = testgl::makeRenderTarget(kTriangles, 1);
  glBindFramebuffer(GL_FRAMEBUFFER, strip.framebuffer);
  glViewport(0, 0, kTriangles, 1);
  // Blue marks columns that were never drawn: ramp texels 0 to 193 have no blue, so too few
  // vertices fail the blue check below, just as too many fail through white.
  glClearColor(0, 0, 1, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  testsupport::CapturedLog log;
  Program filter(kVertex, kFragment);
  filter.build(log.logger());
  filter.drawMesh(static_cast<int>(rampTexture), positions.data(), texCoords.data());
  std::vector<uint8_t> out = testgl::readPixels(0, 0, kTriangles, 1);
  for (int k = 0; k < kTriangles; ++k) {
    // Column 10, for example, must be red 10 and green 245. ASSERT stops at the first wrong column
    // instead of reporting up to 194 of them.
    ASSERT_EQ(out[k * 4 + 0], k) << "column " << k;
    ASSERT_EQ(out[k * 4 + 1], 255 - k) << "column " << k;
    ASSERT_EQ(out[k * 4 + 2], 0) << "column " << k;
  }
  filter.destroy();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  testgl::deleteRenderTarget(strip);
  glDeleteTextures(1, &rampTexture);
}

}  // namespace
