/*
 * Runs the camera pipeline on a GL context and judges it by the pixels, uniforms and object names
 * it leaves behind. The usual path is to upload a picture, draw one frame in some mode into an
 * offscreen target, read that target back and compare it with the input or with another frame.
 * PipelineTest keeps a 64 x 64 pipeline ready for this, while the GlTest cases build their own
 * because they need other sizes, tables or moments of destruction. GL state is shared by all
 * helpers: binding, viewport and clear colour set by one call are what the next draw sees.
 */
#include "beauty/camera_pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "beauty/shaders.h"
#include "captured_log.h"
#include "image_io.h"
#include "pass_rig.h"

namespace {

using namespace velmora::beauty;
using beautytest::Picture;
using beautytest::randomPicture;
using testgl::GlTest;
using velmora::mesh::BulgeMeshParams;

// Six vertices make one column of the test mesh, so 582 / 6 gives the 97 columns that columnMesh
// lays out.
constexpr int kMeshVertices = 582;  // 194 triangles
const float kIdentityMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Column-major: t' = 1 - t, the picture upside down.
const float kFlipYMatrix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
// Shrinks and shifts: (s, t) becomes (0.5 s + 0.1, 0.25 t + 0.2), so the full frame would read
// just s 0.1 to 0.6 and t 0.2 to 0.45. A draw that applied it could not pass for a plain copy.
const float kScaleMatrix[16] = {0.5f, 0, 0, 0, 0, 0.25f, 0, 0, 0, 0, 1, 0, 0.1f, 0.2f, 0, 1};

Picture loadTable(const char* name) {
  testsupport::Image image = testsupport::loadPng(testsupport::assetPath(std::string("lut/") + name));
  Picture p(image.width, image.height);
  p.rgba = image.rgba;
  return p;
}

// A mesh of 97 columns of two triangles each whose positions follow their texture coordinates;
// `columns` of them are real, the rest collapse to a point and draw nothing.
struct Mesh {
  // Two floats a vertex in clip space, -1 to 1, in the same vertex order as texCoords. drawFrame
  // gets raw pointers into both vectors, so the Mesh has to outlive the call.
  std::vector<float> positions;
  std::vector<float> texCoords;
};

// The arrays keep their full 582 vertices whatever `columns` is, so the draw length does not
// change. Vertices of the columns beyond it sit at (0, 0), which gives triangles without area that
// cover no pixel.
Mesh columnMesh(int columns = 97) {
  Mesh mesh;
  const int total = kMeshVertices / 6;
  for (int c = 0; c < total; ++c) {
    // The right edge of column c and the left edge of column c + 1 come from the same division, so
    // neighbours share an edge to the bit and no gap opens between them.
    const float s0 = static_cast<float>(c) / total, s1 = static_cast<float>(c + 1) / total;
    const float quad[6][2] = {{s0, 0}, {s1, 0}, {s0, 1}, {s1, 0}, {s1, 1}, {s0, 1}};
    for (const auto& v : quad) {
      const bool real = c < columns;
      mesh.texCoords.insert(mesh.texCoords.end(), {v[0], v[1]});
      mesh.positions.insert(mesh.positions.end(), {real ? 2 * v[0] - 1 : 0.0f, real ? 2 * v[1] - 1 : 0.0f});
    }
  }
  return mesh;
}

// Puts the caller's framebuffer binding back after reading, so a test can go on drawing or check
// the binding as if no read had happened.
Picture readTarget(const testgl::RenderTarget& target) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  Picture p(target.width, target.height);
  p.rgba = testgl::readPixels(0, 0, target.width, target.height);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
  return p;
}

// Restores the binding but not the viewport or the clear colour. A test that relies on either for
// its next draw has to set it after this call, as the mesh clear test does with its own
// glClearColor.
void fillTarget(const testgl::RenderTarget& target, float r, float g, float b) {
  GLint previous = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &previous);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, target.width, target.height);
  glClearColor(r, g, b, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
}

// Largest difference of one channel in 8-bit steps. With channels = 3 the alpha bytes are skipped.
// The loop runs over a's bytes, so b must be at least as large.
float worstSteps(const Picture& a, const Picture& b, int channels = 4) {
  float worst = 0.0f;
  for (size_t i = 0; i < a.rgba.size(); ++i) {
    if (static_cast<int>(i % 4) >= channels) continue;
    worst = std::max(worst, std::fabs(float(a.rgba[i]) - float(b.rgba[i])));
  }
  return worst;
}

// Compares colours and leaves alpha out.
bool allEqual(const Picture& p, uint8_t r, uint8_t g, uint8_t b) {
  for (size_t i = 0; i < p.rgba.size(); i += 4) {
    if (p.rgba[i] != r || p.rgba[i + 1] != g || p.rgba[i + 2] != b) return false;
  }
  return true;
}

// A built, sized pipeline drawing a 2D picture of the context's size, with a lookup table.
class PipelineTest : public GlTest {
 protected:
  static constexpr int kW = 64;
  static constexpr int kH = 64;

  // The base class comes first, since building programs and uploading textures need its GL
  // context. The viewport is set last to the frame size because the input copy draws with the
  // caller's viewport.
  void SetUp() override {
    GlTest::SetUp();
    filter = std::make_unique<CameraPipeline>(log.logger());
    filter->build();
    const Picture table = loadTable("whitening.png");
    filter->loadLookupTexture(table.width, table.height, table.rgba.data());
    filter->resize(kW, kH);
    filter->setUseOes(false);
    input = randomPicture(kW, kH, 3);
    // Alpha is every fourth byte, starting at index 3. Making it opaque leaves random values in
    // the colours alone.
    for (size_t i = 3; i < input.rgba.size(); i += 4) input.rgba[i] = 255;
    inputTexture = beautytest::upload(input);
    output = testgl::makeRenderTarget(kW, kH);
    glViewport(0, 0, kW, kH);
  }
  // Everything that deletes GL objects runs before the base class's TearDown, and the target's
  // framebuffer is unbound before it is deleted.
  void TearDown() override {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    testgl::deleteRenderTarget(output);
    glDeleteTextures(1, &inputTexture);
    filter->destroy();
    filter.reset();
    GlTest::TearDown();
  }

  // A texture of 0 stands for inputTexture, which works because 0 is not a name glGenTextures
  // hands out. Without a mesh both mesh pointers are null.
  void drawFrame(int mode, const Mesh* mesh = nullptr, float soft = 0.5f, float white = 0.6f,
                 float ratio = 0.5f, const float* matrix = kIdentityMatrix, GLuint texture = 0) {
    filter->drawFrame(static_cast<int>(texture ? texture : inputTexture), kFullQuadPositions,
                      kFullQuadTexCoords, mesh ? mesh->positions.data() : nullptr,
                      mesh ? mesh->texCoords.data() : nullptr, matrix, mode, soft, white, ratio);
  }
  // Unlike readTarget this leaves the default framebuffer bound.
  Picture defaultFramebuffer() {
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    Picture p(kW, kH);
    p.rgba = testgl::readPixels(0, 0, kW, kH);
    return p;
  }
  GLint boundFramebuffer() {
    GLint name = -1;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING, &name);
    return name;
  }

  // Declared before the filter that logs through it: members are destroyed in reverse order, so
  // the log outlives the pipeline even if TearDown has not reset it.
  testsupport::CapturedLog log;
  std::unique_ptr<CameraPipeline> filter;
  Picture input;
  GLuint inputTexture = 0;
  testgl::RenderTarget output;
};

// ---- Object and sizes ----

// The size of a texture, probed with one-texel uploads: one inside the last texel works, one
// just beyond it is refused.
bool texelFits(GLuint texture, int x, int y) {
  // A one-texel upload whose offset plus one exceeds the width or height raises GL_INVALID_VALUE.
  // The first glGetError clears an error left from before, which would otherwise count as a
  // refusal. A successful probe overwrites that texel, and the call leaves no 2D texture bound on
  // the active unit.
  const uint8_t texel[4] = {1, 2, 3, 4};
  glGetError();
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glBindTexture(GL_TEXTURE_2D, 0);
  return glGetError() == GL_NO_ERROR;
}

// The quarter sizes are rounded down: 1001 x 999 gives 250 x 249, not 250 x 250. One pipeline goes
// through all three sizes, so the case also covers resizing an object that already has its
// textures.
TEST_F(GlTest, PassTexturesTakeFullAndQuarterSizes) {
  const struct {
    int width, height, quarterWidth, quarterHeight;
  } cases[] = {{720, 1280, 180, 320}, {1001, 999, 250, 249}, {64, 48, 16, 12}};
  testsupport::CapturedLog log;
  CameraPipeline filter(log.logger());
  filter.build();
  EXPECT_FALSE(filter.sized());
  EXPECT_EQ(filter.downscale(), 1);
  for (const auto& c : cases) {
    filter.resize(c.width, c.height);
    ASSERT_TRUE(filter.sized());
    EXPECT_EQ(filter.downscale(), 4);
    for (int i = 0; i < CameraPipeline::kPassCount; ++i) {
      // Passes 1 to 3 work at a quarter of the width and height; the others keep the full size.
      const bool quarter = i >= 1 && i <= 3;
      const int w = quarter ? c.quarterWidth : c.width;
      const int h = quarter ? c.quarterHeight : c.height;
      const GLuint texture = filter.pass(i).texture;
      EXPECT_TRUE(texelFits(texture, w - 1, h - 1)) << c.width << "x" << c.height << " texture " << i;
      // Offsets start at 0, so w is the first column outside: for a 180 wide texture x = 179 fits
      // and x = 180 is refused. Together with the probe above this pins the size exactly.
      EXPECT_FALSE(texelFits(texture, w, h - 1)) << c.width << "x" << c.height << " texture " << i;
      EXPECT_FALSE(texelFits(texture, w - 1, h)) << c.width << "x" << c.height << " texture " << i;
      glBindFramebuffer(GL_FRAMEBUFFER, filter.pass(i).framebuffer);
      EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
      GLint attached = 0;
      glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0,
                                            GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &attached);
      EXPECT_EQ(static_cast<GLuint>(attached), texture);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    }
  }
  // Every resize replaced the seven pairs: only the last set is alive.
  int liveTextures = 0;
  // No lookup table is loaded here, so the pass textures are the only ones to count. Three resizes
  // of seven textures use about 21 names, well inside the range scanned.
  for (GLuint name = 1; name < 200; ++name) liveTextures += glIsTexture(name) ? 1 : 0;
  EXPECT_EQ(liveTextures, CameraPipeline::kPassCount);
  filter.destroy();
  for (GLuint name = 1; name < 200; ++name) EXPECT_FALSE(glIsTexture(name)) << name;
}

TEST_F(GlTest, LookupTextureIsMadeOnceAndDestroyedWithTheObject) {
  testsupport::CapturedLog log;
  CameraPipeline filter(log.logger());
  filter.build();
  // Null pixels make no texture, and they do not use up the one load either: the next call with
  // real pixels still creates the table.
  filter.loadLookupTexture(512, 512, nullptr);
  EXPECT_EQ(filter.lookupTexture(), 0u);
  const Picture first = loadTable("identity.png");
  const Picture second = loadTable("whitening.png");
  filter.loadLookupTexture(512, 512, first.rgba.data());
  const GLuint lookup = filter.lookupTexture();
  ASSERT_NE(lookup, 0u);
  filter.loadLookupTexture(512, 512, second.rgba.data());
  EXPECT_EQ(filter.lookupTexture(), lookup);
  GLuint fb = 0;
  glGenFramebuffers(1, &fb);
  glBindFramebuffer(GL_FRAMEBUFFER, fb);
  glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, lookup, 0);
  // The second load changed neither the name nor the content: the texels are still those of the
  // first table. They are read through a temporary framebuffer because OpenGL ES has no call that
  // reads a texture back directly.
  EXPECT_EQ(testgl::readPixels(0, 0, 512, 512), first.rgba);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  glDeleteFramebuffers(1, &fb);
  // Never sized: destroying deletes the programs and the table, nothing else.
  filter.destroy();
  EXPECT_EQ(filter.lookupTexture(), 0u);
  EXPECT_FALSE(glIsTexture(lookup));
  // A program that is current is merely marked by glDeleteProgram and still counts as a program
  // until it is no longer in use, so it has to be released before the names are checked.
  glUseProgram(0);
  for (GLuint name = 1; name < 64; ++name) EXPECT_FALSE(glIsProgram(name)) << name;
}

// ---- Mode 0 and the output framebuffer ----

TEST_F(PipelineTest, ModeZeroCopiesIntoTheBoundFramebuffer) {
  // Magenta beforehand, so a draw that did nothing would not match the input.
  fillTarget(output, 1, 0, 1);
  glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
  drawFrame(0);
  EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(output.framebuffer));
  EXPECT_EQ(worstSteps(readTarget(output), input), 0.0f);
}

// With an output framebuffer set, the frame goes there and not into whatever the caller has bound.
// The two targets get different fills, so a draw into the wrong one shows up, and the caller's
// binding has to be back afterwards.
TEST_F(PipelineTest, ModeZeroWithOutputFramebufferLeavesTheCallersAlone) {
  testgl::RenderTarget callers = testgl::makeRenderTarget(kW, kH);
  fillTarget(callers, 1, 0, 1);
  fillTarget(output, 0, 1, 0);
  filter->setOutputFramebuffer(output.framebuffer);
  glBindFramebuffer(GL_FRAMEBUFFER, callers.framebuffer);
  drawFrame(0);
  EXPECT_EQ(boundFramebuffer(), static_cast<GLint>(callers.framebuffer)) << "bound again";
  EXPECT_EQ(worstSteps(readTarget(output), input), 0.0f);
  EXPECT_TRUE(allEqual(readTarget(callers), 255, 0, 255));
  testgl::deleteRenderTarget(callers);
}

TEST_F(PipelineTest, UnknownModesReachNoOutput) {
  filter->setOutputFramebuffer(output.framebuffer);
  const Mesh mesh = columnMesh();
  // A complete mesh is passed along, so its absence cannot be the reason nothing is drawn. The
  // target must keep its green for values just above the known modes, further above and below
  // zero.
  for (int mode : {5, 4, -1}) {
    fillTarget(output, 0, 1, 0);
    drawFrame(mode, &mesh);
    EXPECT_TRUE(allEqual(readTarget(output), 0, 255, 0)) << "mode " << mode;
  }
}

// A slot whose first draw asks for a 0 x 0 output is never sized: it must not touch the pass
// framebuffers it does not have. The plain copy needs none and still works.
TEST_F(GlTest, UnsizedPipelineDrawsOnlyTheCopy) {
  testsupport::CapturedLog log;
  CameraPipeline filter(log.logger());
  filter.build();
  filter.setUseOes(false);
  Picture input = randomPicture(8, 8, 9);
  const GLuint texture = beautytest::upload(input);
  testgl::RenderTarget output = testgl::makeRenderTarget(8, 8);
  filter.setOutputFramebuffer(output.framebuffer);
  fillTarget(output, 0, 1, 0);
  const Mesh mesh = columnMesh();
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  for (int mode : {1, 2, 3}) {
    filter.drawFrame(static_cast<int>(texture), kFullQuadPositions, kFullQuadTexCoords, mesh.positions.data(),
                     mesh.texCoords.data(), identity, mode, 0.5f, 0.5f, 0.5f);
  }
  BulgeMeshParams params = {
      true, mesh.positions.data(), mesh.texCoords.data(), {0.5f, 0.5f}, {0.5f, 0.5f}, 0.1f, 0.1f, 0.2f, 1.0f};
  filter.drawRegionFrame(static_cast<int>(texture), kFullQuadPositions, kFullQuadTexCoords, identity, params,
                         0.5f, 0.5f, 0.5f);
  // One check after all four draws is enough, since any of them reaching the output would have
  // replaced the green.
  EXPECT_TRUE(allEqual(readTarget(output), 0, 255, 0));
  // The copy draws with the caller's viewport, which must therefore match the 8 x 8 target for an
  // exact result.
  glViewport(0, 0, 8, 8);
  filter.drawFrame(static_cast<int>(texture), kFullQuadPositions, kFullQuadTexCoords, nullptr, nullptr,
                   identity, 0, 0.5f, 0.5f, 0.5f);
  EXPECT_EQ(worstSteps(readTarget(output), input), 0.0f);
  testgl::deleteRenderTarget(output);
  glDeleteTextures(1, &texture);
  filter.destroy();
}

// ---- Input modes and the texture matrix ----

Picture flippedRows(const Picture& p) {
  // Row 0 of the result is the last row of p, whole rows of width * 4 bytes at a time; applying it
  // twice gives the picture back.
  Picture out(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    std::copy(p.at(0, p.height - 1 - y), p.at(0, p.height - 1 - y) + p.width * 4, out.at(0, y));
  return out;
}

TEST_F(PipelineTest, TwoDimensionalInputIgnoresTheMatrix) {
  filter->setOutputFramebuffer(output.framebuffer);
  for (const float* matrix : {kIdentityMatrix, kFlipYMatrix, kScaleMatrix}) {
    drawFrame(0, nullptr, 0.5f, 0.6f, 0.5f, matrix);
    EXPECT_EQ(worstSteps(readTarget(output), input), 0.0f);
  }
}

// The flip can be exact because it maps texel centres to texel centres: row y is read at 1 - (y +
// 0.5) / 64 = (63 - y + 0.5) / 64, the centre of row 63 - y. Hence a tolerance of 0 even with the
// matrix applied.
TEST_F(PipelineTest, ExternalInputFollowsTheMatrix) {
  testgl::OesTexture oes = testgl::makeOesTexture(kW, kH, input.rgba.data());
  ASSERT_NE(oes.texture, 0u);
  filter->setUseOes(true);
  filter->setOutputFramebuffer(output.framebuffer);
  drawFrame(0, nullptr, 0.5f, 0.6f, 0.5f, kIdentityMatrix, oes.texture);
  EXPECT_EQ(worstSteps(readTarget(output), input), 0.0f);
  drawFrame(0, nullptr, 0.5f, 0.6f, 0.5f, kFlipYMatrix, oes.texture);
  EXPECT_EQ(worstSteps(readTarget(output), flippedRows(input)), 0.0f);
  // Through the whole sequence too: mode 1 of the flipped frame is mode 1 of the flipped picture.
  drawFrame(1, nullptr, 0.5f, 0.6f, 0.5f, kFlipYMatrix, oes.texture);
  // Kept as a copy, since the 2D draw below goes into the same output.
  const Picture viaMatrix = readTarget(output);
  const Picture flipped = flippedRows(input);
  GLuint flippedTexture = beautytest::upload(flipped);
  filter->setUseOes(false);
  drawFrame(1, nullptr, 0.5f, 0.6f, 0.5f, kIdentityMatrix, flippedTexture);
  EXPECT_EQ(worstSteps(readTarget(output), viaMatrix), 0.0f);
  glDeleteTextures(1, &flippedTexture);
  testgl::deleteOesTexture(oes);
}

// ---- The sequences against each other ----

TEST_F(PipelineTest, ModeOneMatchesV2WithoutMesh) {
  filter->setOutputFramebuffer(output.framebuffer);
  drawFrame(1, nullptr, 0.7f, 0.4f, 0.8f);
  const Picture modeOne = readTarget(output);
  EXPECT_GT(worstSteps(modeOne, input, 3), 4.0f);  // the frame was smoothed and whitened at all
  // The output still holds the mode 1 frame. Blackening it keeps a region frame that drew nothing
  // from matching by leftovers.
  fillTarget(output, 0, 0, 0);
  BulgeMeshParams params = {};
  params.hasMesh = false;
  filter->drawRegionFrame(static_cast<int>(inputTexture), kFullQuadPositions, kFullQuadTexCoords,
                          kIdentityMatrix, params, 0.7f, 0.4f, 0.8f);
  EXPECT_EQ(worstSteps(readTarget(output), modeOne), 0.0f);
  EXPECT_EQ(boundFramebuffer(), 0);
  // The passes in between draw at 16 x 16, so the caller's 64 x 64 viewport has to be put back at
  // the end of the frame.
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  EXPECT_EQ(viewport[2], kW);
  EXPECT_EQ(viewport[3], kH);
}

// Positions and texture coordinates agree, so each pixel should read its own place. The mesh modes
// are allowed one step because coordinates interpolated across columns of 64 / 97 pixel carry
// rounding that the plain quad does not.
TEST_F(PipelineTest, IdentityMeshReproducesItsSource) {
  filter->setOutputFramebuffer(output.framebuffer);
  const Mesh mesh = columnMesh();
  drawFrame(2, &mesh);
  EXPECT_LE(worstSteps(readTarget(output), input), 1.0f);
  drawFrame(1);
  const Picture modeOne = readTarget(output);
  drawFrame(3, &mesh);
  EXPECT_LE(worstSteps(readTarget(output), modeOne), 1.0f);
  // V2 with the identity mesh and bulges of scale 0: the same picture again.
  BulgeMeshParams params = {
      true, mesh.positions.data(), mesh.texCoords.data(), {0.4f, 0.5f}, {0.6f, 0.5f}, 0.1f, 0.1f, 0.0f, 1.0f};
  filter->drawRegionFrame(static_cast<int>(inputTexture), kFullQuadPositions, kFullQuadTexCoords,
                          kIdentityMatrix, params, 0.5f, 0.6f, 0.5f);
  EXPECT_LE(worstSteps(readTarget(output), modeOne), 1.0f);
}

TEST_F(PipelineTest, V2BulgesMagnifyAroundTheEyes) {
  filter->setOutputFramebuffer(output.framebuffer);
  const Mesh mesh = columnMesh();
  drawFrame(1, nullptr, 0.0f, 0.0f, 0.5f);
  const Picture smoothed = readTarget(output);
  // Centres on pixel centres, so that the centre pixels read exactly themselves.
  const float c1[2] = {16.5f / kW, 32.5f / kH}, c2[2] = {48.5f / kW, 32.5f / kH};
  BulgeMeshParams params = {
      true, mesh.positions.data(), mesh.texCoords.data(), {c1[0], c1[1]}, {c2[0], c2[1]}, 0.15f, 0.2f, 0.5f,
      1.0f};
  filter->drawRegionFrame(static_cast<int>(inputTexture), kFullQuadPositions, kFullQuadTexCoords,
                          kIdentityMatrix, params, 0.0f, 0.0f, 0.5f);
  const Picture bulged = readTarget(output);
  // The centres read themselves, far pixels are untouched, pixels inside the radii moved.
  for (const auto& centre : {std::pair<int, int>{16, 32}, std::pair<int, int>{48, 32}}) {
    const uint8_t* a = bulged.at(centre.first, centre.second);
    const uint8_t* b = smoothed.at(centre.first, centre.second);
    EXPECT_LE(std::abs(a[0] - b[0]), 1) << centre.first;
  }
  int moved = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      const float s = (x + 0.5f) / kW, t = (y + 0.5f) / kH;
      // The limits lie 0.01 outside the radii 0.15 and 0.2, about 0.6 of a pixel, so pixels on the
      // rim are not held to the strict comparison.
      const bool far = std::hypot(s - c1[0], t - c1[1]) > 0.16f && std::hypot(s - c2[0], t - c2[1]) > 0.21f;
      const int diff = std::abs(bulged.at(x, y)[0] - smoothed.at(x, y)[0]);
      if (far) {
        ASSERT_LE(diff, 1) << x << "," << y;
      } else {
        moved += diff > 8 ? 1 : 0;
      }
    }
  }
  // The two circles cover roughly 800 of the 4096 pixels, so this asks for a visible change in
  // about an eighth of them and rules out bulges that do nothing.
  EXPECT_GT(moved, 100);
}

// ---- Mesh pass clears ----

TEST_F(PipelineTest, MeshPassClearsTheDefaultFramebufferOnly) {
  filter->setOutputFramebuffer(output.framebuffer);
  // The real columns end at 48 / 97 * 64 = 31.7 pixels. The checks below therefore take x from 33
  // on as uncovered and x up to 30 as covered, leaving out the pixels around the edge.
  const Mesh leftHalf = columnMesh(48);  // 48 of 97 columns: a bit under half the width
  for (int mode : {2, 3}) {
    fillTarget(output, 0, 1, 0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glClearColor(1, 0, 1, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    // The clear colour is GL state that a later glClear uses, so the pipeline's own clear writes
    // 0.2, 0.4, 0.6, which read back as 51, 102, 153. That tells it apart from the magenta put
    // there just before.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);  // what the pipeline's clears will write
    drawFrame(mode, &leftHalf);
    EXPECT_TRUE(allEqual(defaultFramebuffer(), 51, 102, 153)) << "mode " << mode;
    const Picture out = readTarget(output);
    for (int y = 0; y < kH; ++y) {
      for (int x = kW / 2 + 1; x < kW; ++x) {
        // Still the green of fillTarget: a clear of the output would have left 102 here.
        ASSERT_EQ(out.at(x, y)[1], 255) << "mode " << mode << " at " << x << "," << y;
      }
    }
    // Mode 2 draws the input through the mesh unsmoothed, so the covered part can be compared with
    // it directly; mode 3 has also smoothed and whitened it.
    if (mode == 2) {
      for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW / 2 - 1; ++x) ASSERT_EQ(out.at(x, y)[0], input.at(x, y)[0]) << x << "," << y;
    }
  }
}

// ---- Strength uniforms ----

// The pipeline's variance program: the one program that has "softenLevel".
GLuint programWith(const char* uniform) {
  // Finds a program by trying the small integers GL gives out as names. The lowest match wins, so
  // a uniform that several programs share yields just one of them.
  for (GLuint name = 1; name < 64; ++name) {
    if (glIsProgram(name) && glGetUniformLocation(name, uniform) >= 0) return name;
  }
  return 0;
}

float uniformValue(GLuint program, const char* uniform) {
  // If the program or uniform does not exist, GL leaves the variable alone, and -100 matches none
  // of the expected values.
  float value = -100.0f;
  glGetUniformfv(program, glGetUniformLocation(program, uniform), &value);
  return value;
}

void overwrite(GLuint program, const char* uniform, float value) {
  // glUniform1f writes to the current program, so it has to be made current first. It stays
  // current afterwards.
  glUseProgram(program);
  glUniform1f(glGetUniformLocation(program, uniform), value);
}

// Each level is cached next to the program that uses it and sent when it differs from the cached
// value. The programs start at -1, which none of the strengths drawn here equals, so the first
// frame sends its own.
TEST_F(PipelineTest, StrengthUniformsAreSentOnlyWhenTheyChange) {
  const GLuint variance = programWith("softenLevel");
  const GLuint combine = programWith("whitenLevel");
  const GLuint blur = programWith("eyesDistanceRatio");  // the first of the two, either will do
  ASSERT_NE(variance, 0u);
  ASSERT_NE(combine, 0u);
  // Sent at build time: the caches and the programs agree from the start.
  EXPECT_FLOAT_EQ(uniformValue(variance, "softenLevel"), -1.0f);
  EXPECT_FLOAT_EQ(uniformValue(combine, "whitenLevel"), -1.0f);
  EXPECT_FLOAT_EQ(uniformValue(blur, "eyesDistanceRatio"), 0.45f);

  drawFrame(1, nullptr, 0.30f, 0.50f, 0.25f);
  EXPECT_FLOAT_EQ(uniformValue(variance, "softenLevel"), 0.30f);
  EXPECT_FLOAT_EQ(uniformValue(combine, "whitenLevel"), 0.50f);
  EXPECT_FLOAT_EQ(uniformValue(variance, "eyesDistanceRatio"), 1.0f);  // downscale 4 x 0.25

  // A value planted behind the pipeline's back shows whether it sends again.
  overwrite(variance, "softenLevel", 9.0f);
  overwrite(combine, "whitenLevel", 9.0f);
  drawFrame(1, nullptr, 0.30f, 0.50f, 0.25f);
  drawFrame(1, nullptr, 0.3009f, 0.4991f, 0.25f);  // within 0.001: still the same level
  EXPECT_FLOAT_EQ(uniformValue(variance, "softenLevel"), 9.0f);
  EXPECT_FLOAT_EQ(uniformValue(combine, "whitenLevel"), 9.0f);
  // The cache keeps the value last sent, not the 0.3009 that was skipped, so later levels are
  // still compared with what the program was given.
  EXPECT_FLOAT_EQ(filter->cachedSoftenLevel(), 0.30f);

  // Only the soften level changes, so the planted 9 in the combine program has to survive: one
  // level changing does not resend the other.
  drawFrame(1, nullptr, 0.70f, 0.50f, 0.25f);
  EXPECT_FLOAT_EQ(uniformValue(variance, "softenLevel"), 0.70f);
  EXPECT_FLOAT_EQ(uniformValue(combine, "whitenLevel"), 9.0f);
  drawFrame(1, nullptr, 0.70f, 0.80f, 0.5f);
  EXPECT_FLOAT_EQ(uniformValue(combine, "whitenLevel"), 0.80f);
  EXPECT_FLOAT_EQ(uniformValue(variance, "eyesDistanceRatio"), 2.0f);
  EXPECT_FLOAT_EQ(filter->cachedEyesDistanceRatio(), 2.0f);
}

// ---- No GL objects per frame ----

TEST_F(PipelineTest, FramesMakeNoGlObjects) {
  const Mesh mesh = columnMesh();
  filter->setOutputFramebuffer(output.framebuffer);
  auto live = [] {
    int count = 0;
    for (GLuint name = 1; name < 400; ++name)
      count += (glIsTexture(name) ? 1 : 0) + (glIsFramebuffer(name) ? 1 : 0);
    return count;
  };
  auto nextNames = [] {
    GLuint texture = 0, framebuffer = 0;
    glGenTextures(1, &texture);
    glGenFramebuffers(1, &framebuffer);
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    return std::make_pair(texture, framebuffer);
  };
  // One frame before counting, so anything made on first use belongs to the starting state.
  drawFrame(1);
  const int before = live();
  const auto namesBefore = nextNames();
  BulgeMeshParams params = {
      true, mesh.positions.data(), mesh.texCoords.data(), {0.4f, 0.5f}, {0.6f, 0.5f}, 0.1f, 0.1f, 0.3f, 1.0f};
  // Cycles through modes 0 to 3 with new strengths each time, so frames that send uniforms are
  // covered as well as the mesh and region paths.
  for (int frame = 0; frame < 25; ++frame) {
    drawFrame(frame % 4, &mesh, 0.1f * frame, 0.05f * frame, 0.3f + 0.02f * frame);
    filter->drawRegionFrame(static_cast<int>(inputTexture), kFullQuadPositions, kFullQuadTexCoords,
                            kIdentityMatrix, params, 0.5f, 0.5f, 0.5f);
  }
  EXPECT_EQ(live(), before);
  // Mesa does not hand out a deleted name again, so the probe's own pair is the only step.
  const auto namesAfter = nextNames();
  // The live count alone would miss an object made and deleted within a frame. Such an object
  // would still use up a name and move the next one further than 1.
  EXPECT_EQ(namesAfter.first, namesBefore.first + 1);
  EXPECT_EQ(namesAfter.second, namesBefore.second + 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// ---- The portrait ----

// Fine detail of a patch: mean squared difference of green from its 3x3 neighbourhood mean.
// Shading gradients across the face leave it alone; pores, noise and grain make it.
double detailEnergy(const Picture& p, int x0, int y0, int size) {
  // Reads one pixel beyond the patch on each side, so the patch must stay that far from the
  // picture's border. Example: a lone pixel 9 steps above flat surroundings differs from its mean
  // by 8 and each of its eight neighbours by 1, so it adds 64 + 8 = 72, or 0.5 averaged over a 12
  // x 12 patch.
  double sum = 0;
  for (int y = y0; y < y0 + size; ++y)
    for (int x = x0; x < x0 + size; ++x) {
      double mean = 0;
      for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) mean += p.at(x + dx, y + dy)[1] / 9.0;
      sum += std::pow(p.at(x, y)[1] - mean, 2.0);
    }
  return sum / (double(size) * size);
}

// Mean luma difference between two small boxes on either side of an edge.
double edgeContrast(const Picture& p, int ax, int ay, int bx, int by, int size) {
  // A box is given by its lowest x and y, not its centre. The luma weights add up to 1, so the
  // contrast is in 8-bit steps.
  auto mean = [&](int x0, int y0) {
    double s = 0;
    for (int y = y0; y < y0 + size; ++y)
      for (int x = x0; x < x0 + size; ++x) {
        const uint8_t* q = p.at(x, y);
        s += 0.299 * q[0] + 0.587 * q[1] + 0.114 * q[2];
      }
    return s / (size * size);
  };
  return std::fabs(mean(ax, ay) - mean(bx, by));
}

TEST_F(GlTest, PortraitSkinIsSmoothedWhileEdgesKeepTheirContrast) {
  testsupport::Image image = testsupport::loadPng(testsupport::assetPath("portrait.png"));
  ASSERT_EQ(image.width, 512);
  Picture portrait(image.width, image.height);
  portrait.rgba = image.rgba;  // top row first, drawn as texture row 0 and read back the same way
  const std::vector<float> marks = testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt"));
  ASSERT_EQ(marks.size(), 136u);
  // Point i takes entries 2i and 2i + 1 of the 136 numbers, counted from 0, with fractions cut off
  // to whole pixels.
  auto mark = [&](int i) { return std::make_pair(int(marks[2 * i]), int(marks[2 * i + 1])); };

  testsupport::CapturedLog log;
  CameraPipeline filter(log.logger());
  filter.build();
  const Picture table = loadTable("identity.png");
  filter.loadLookupTexture(table.width, table.height, table.rgba.data());
  filter.setUseOes(false);
  filter.resize(512, 512);
  testgl::RenderTarget out = testgl::makeRenderTarget(512, 512);
  filter.setOutputFramebuffer(out.framebuffer);
  const GLuint texture = beautytest::upload(portrait);
  glViewport(0, 0, 512, 512);  // the input copy draws with the caller's viewport
  // Full softening and no whitening, so the measurements below are about the smoothing.
  filter.drawFrame(static_cast<int>(texture), kFullQuadPositions, kFullQuadTexCoords, nullptr, nullptr,
                   kIdentityMatrix, 1, 1.0f, 0.0f, 0.5f);
  const Picture smoothed = readTarget(out);
  testsupport::Image saved{512, 512, smoothed.rgba};
  testsupport::savePng(testsupport::outputPath("portrait_soft.png"), saved);

  // Cheek: under the outer half of the left eye (points 36 and 41).
  const int cheekX = mark(36).first, cheekY = mark(41).second + 10;
  const double before = detailEnergy(portrait, cheekX, cheekY, 12);
  const double after = detailEnergy(smoothed, cheekX, cheekY, 12);
  RecordProperty("cheek_detail", std::to_string(before) + " -> " + std::to_string(after));
  EXPECT_LT(after, 0.5 * before) << before << " -> " << after;

  // Eye: the dark iris (centre of points 37, 38, 40, 41) against the skin under the eye.
  const int eyeX = (mark(37).first + mark(38).first) / 2 - 1,
            eyeY = (mark(37).second + mark(41).second) / 2 - 1;
  const double eyeBefore = edgeContrast(portrait, eyeX, eyeY, eyeX, eyeY + 9, 3);
  const double eyeAfter = edgeContrast(smoothed, eyeX, eyeY, eyeX, eyeY + 9, 3);
  // Hairline: the fringe above the brows against the forehead between them (over point 27).
  const int hairX = mark(27).first - 2, hairY = mark(19).second - 22;
  const double hairBefore = edgeContrast(portrait, hairX, hairY, hairX, hairY + 18, 4);
  const double hairAfter = edgeContrast(smoothed, hairX, hairY, hairX, hairY + 18, 4);
  RecordProperty("eye_contrast", std::to_string(eyeBefore) + " -> " + std::to_string(eyeAfter));
  RecordProperty("hair_contrast", std::to_string(hairBefore) + " -> " + std::to_string(hairAfter));
  // The untouched portrait must show a clear edge at both places first; keeping 80 percent of
  // almost no contrast would prove nothing.
  EXPECT_GT(eyeBefore, 20.0);
  EXPECT_GT(hairBefore, 20.0);
  EXPECT_GT(eyeAfter, 0.8 * eyeBefore) << eyeBefore << " -> " << eyeAfter;
  EXPECT_GT(hairAfter, 0.8 * hairBefore) << hairBefore << " -> " << hairAfter;

  glDeleteTextures(1, &texture);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  testgl::deleteRenderTarget(out);
  filter.destroy();
}

}  // namespace
