/*
 * Renders whole pictures through renderPhoto and compares them with a CPU model, with the
 * untouched input or with another render. Tests build a picture, a lookup table and sometimes a
 * mesh, and pass them to render(), which works on a copy and returns it with the status. In the
 * flag, bit 0 selects the beauty passes and bit 1 the mesh; 0 is a plain copy. The suite shares
 * one portrait, one identity table and one app context, made before the first test. The last tests
 * force tiling through picture size, memory budget or refused textures and expect the same
 * picture.
 */
#include "photo/render_photo.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "beauty/border_fade.h"
#include "beauty/shaders.h"
#include "captured_log.h"
#include "face_collage.h"
#include "gl/program.h"
#include "gl_context.h"
#include "gl_refusal.h"
#include "image_io.h"
#include "mesh/face_mesh.h"
#include "mesh/face_triangles.h"
#include "photo/tile_plan.h"
#include "reshape/face_eye_reshape.h"
#include "still_model.h"

namespace {

using namespace velmora::mesh;
using velmora::Status;

// The photo renderer with its arguments in one line, logging into a capture of the test's own.
Status renderBitmap(uint8_t* pixels, size_t rowStride, const uint8_t* lookupPixels,
                    const float* meshPositions, const float* meshTexCoords, int flipX, int width, int height,
                    int lookupWidth, int lookupHeight, int flag, float soften, float whiten, float blurRatio,
                    velmora::photo::PhotoPlan* plan = nullptr,
                    std::size_t budget = velmora::kDefaultPhotoMemoryBudget,
                    const velmora::beauty::SkinLikelihood* adaptiveSkin = nullptr) {
  // Static, so one capture serves all calls and collects their messages; the tests here judge
  // status and pixels, not the log.
  static testsupport::CapturedLog log;
  velmora::photo::PhotoRender photo;
  photo.pixels = pixels;
  photo.rowStride = rowStride;
  photo.width = width;
  photo.height = height;
  photo.lookupPixels = lookupPixels;
  photo.lookupWidth = lookupWidth;
  photo.lookupHeight = lookupHeight;
  photo.meshPositions = meshPositions;
  photo.meshTexCoords = meshTexCoords;
  // Only exactly 1 mirrors; 2 and -1 do not, which the copy test relies on.
  photo.mirror = flipX == 1;
  photo.flags = flag;
  photo.soften = soften;
  photo.whiten = whiten;
  photo.blurRatio = blurRatio;
  photo.planUsed = plan;
  photo.memoryBudget = budget;
  photo.adaptiveSkin = adaptiveSkin;
  return velmora::photo::renderPhoto(log.logger(), photo);
}

using testsupport::Image;

Image flatImage(int width, int height, uint8_t r, uint8_t g, uint8_t b) {
  Image image;
  image.width = width;
  image.height = height;
  // The cast comes first so that the whole product is computed in size_t, not int.
  image.rgba.resize(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < image.rgba.size(); i += 4) {
    image.rgba[i] = r;
    image.rgba[i + 1] = g;
    image.rgba[i + 2] = b;
    image.rgba[i + 3] = 255;
  }
  return image;
}

// A picture with detail everywhere, alpha included, for exact copies.
Image patternImage(int width, int height) {
  Image image = flatImage(width, height, 0, 0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      uint8_t* p = image.pixel(x, y);
      // The casts keep the value modulo 256. At x = 40, y = 30 the red value is 40 * 7 + 30 = 310,
      // stored as 54, and alpha is 255 - 70 % 64 = 249. Alpha stays between 192 and 255.
      p[0] = static_cast<uint8_t>(x * 7 + y);
      p[1] = static_cast<uint8_t>(y * 5 + x * 3);
      p[2] = static_cast<uint8_t>((x ^ y) * 11);
      p[3] = static_cast<uint8_t>(255 - (x + y) % 64);
    }
  }
  return image;
}

// A mesh over the whole picture: a 12 x 8 grid of cells (192 triangles) whose inner nodes are
// moved by offset pixels along a smooth field, plus two empty triangles to fill 194.
struct GridMesh {
  // Zero filling matters: vertices that gridMesh does not reach all lie on one point, so their
  // triangles cover nothing.
  std::vector<float> positions = std::vector<float>(kMeshVertexFloats, 0.0f);
  std::vector<float> texCoords = std::vector<float>(kMeshVertexFloats, 0.0f);
};

GridMesh gridMesh(int width, int height, float offset) {
  constexpr int kColumns = 12;
  constexpr int kRows = 8;
  // Writes one grid node as a texture coordinate in 0..1 and a clip position in -1..1. Only the
  // position is moved, so the source point of the node is drawn elsewhere.
  auto node = [&](int c, int r, bool moved, float* clip, float* tex) {
    float u = static_cast<float>(c) / kColumns;
    float v = static_cast<float>(r) / kRows;
    tex[0] = u;
    tex[1] = v;
    float dx = 0.0f, dy = 0.0f;
    // Nodes on the outer border never move, so the mesh keeps covering the whole picture.
    if (moved && c > 0 && c < kColumns && r > 0 && r < kRows) {
      // Dividing by the picture's size turns pixels into a fraction. With offset 9 and width 100,
      // the node at u = v = 0.5 gets dx = 9 * sin(1.5) / 100, about 0.09, or 9 pixels; its clip x
      // goes from 0 to about 0.18.
      dx = offset * std::sin(3.0f * v) / width;
      dy = offset * std::cos(2.0f * u) / height;
    }
    clip[0] = 2.0f * (u + dx) - 1.0f;
    clip[1] = 2.0f * (v + dy) - 1.0f;
  };
  GridMesh mesh;
  int vertex = 0;
  // Two triangles per cell, sharing the diagonal from (1, 0) to (0, 1). Neighbouring cells compute
  // a shared node from the same c and r, so their edges meet without gaps. In all 12 * 8 * 6 = 576
  // vertices are written.
  const int corners[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
  for (int r = 0; r < kRows; ++r) {
    for (int c = 0; c < kColumns; ++c) {
      for (const auto& corner : corners) {
        node(c + corner[0], r + corner[1], true, &mesh.positions[2 * vertex], &mesh.texCoords[2 * vertex]);
        ++vertex;
      }
    }
  }
  return mesh;  // the remaining 6 vertices stay at the origin: zero area
}

struct RenderResult {
  Status status;
  Image image;
};

RenderResult render(const Image& input, const Image& lookup, int flag, int flipX,
                    const stillmodel::BeautyLevels& levels, const GridMesh* mesh = nullptr,
                    velmora::photo::PhotoPlan* plan = nullptr,
                    std::size_t budget = velmora::kDefaultPhotoMemoryBudget,
                    const velmora::beauty::SkinLikelihood* adaptiveSkin = nullptr) {
  // The input is copied into the result and rendered in place there. The caller's picture stays
  // available for comparison, and after a refusal the result should still equal it.
  RenderResult result{Status::kOk, input};
  result.status =
      renderBitmap(result.image.rgba.data(), static_cast<size_t>(input.width) * 4, lookup.rgba.data(),
                   mesh ? mesh->positions.data() : nullptr, mesh ? mesh->texCoords.data() : nullptr, flipX,
                   input.width, input.height, lookup.width, lookup.height, flag, levels.soft, levels.white,
                   levels.ratio, plan, budget, adaptiveSkin);
  return result;
}

class RenderBitmapTest : public ::testing::Test {
 protected:
  // As in an app, another context keeps the default display initialized, so the offscreen path
  // does not terminate it. (Terminating it unloads the driver, which then leaves a few blocks of
  // its own behind per cycle for the leak checker to find.)
  static void SetUpTestSuite() {
    appContext = new testgl::GlContext(16, 16);
    portrait = new Image(testsupport::loadPng(testsupport::assetPath("portrait.png")));
    identity = new Image(stillmodel::identityLookup());
  }
  static void TearDownTestSuite() {
    delete portrait;
    delete identity;
    delete appContext;
  }
  // Shared by the whole suite and only read by the tests. They are set up before the first test
  // and deleted after the last, so a test must not change the pictures.
  static testgl::GlContext* appContext;
  static Image* portrait;
  static Image* identity;
};

testgl::GlContext* RenderBitmapTest::appContext = nullptr;

Image* RenderBitmapTest::portrait = nullptr;
Image* RenderBitmapTest::identity = nullptr;

TEST_F(RenderBitmapTest, CopyKeepsEveryChannelAndMirrorsOnlyForFlipXOne) {
  Image input = patternImage(61, 37);
  struct Case {
    int flipX;
    bool mirrors;
  } cases[] = {{0, false}, {1, true}, {2, false}, {-1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flipX);
    RenderResult out = render(input, *identity, 0, c.flipX, {});
    ASSERT_EQ(out.status, Status::kOk);
    Image expected = c.mirrors ? stillmodel::mirrored(input) : input;
    EXPECT_EQ(stillmodel::compare(out.image, expected, 0, true).maxAbs, 0);
  }
}

TEST_F(RenderBitmapTest, SmoothingAndWhiteningMatchTheModel) {
  Image whitening = stillmodel::whiteningLookup();
  struct Case {
    const char* name;
    const Image* lookup;
    stillmodel::BeautyLevels levels;
    int flipX;
  } cases[] = {
      {"identity table, smoothing 0.5", identity, {0.5f, 0.8f, 0.45f}, 0},
      {"whitening table", &whitening, {0.5f, 0.6f, 0.45f}, 0},
      {"strong smoothing, wide taps", identity, {1.0f, 0.0f, 1.0f}, 0},
      {"ratio 0", identity, {0.7f, 0.0f, 0.0f}, 0},
      {"mirrored: the passes see the mirrored picture", &whitening, {1.0f, 0.6f, 1.0f}, 1},
  };
  // Mirroring comes before the beauty passes, so the model is given the mirrored portrait;
  // mirroring the model's result instead would test a different order.
  const Image mirroredPortrait = stillmodel::mirrored(*portrait);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderResult out = render(*portrait, *c.lookup, 1, c.flipX, c.levels);
    ASSERT_EQ(out.status, Status::kOk);
    Image expected =
        stillmodel::beautyReference(c.flipX == 1 ? mirroredPortrait : *portrait, *c.lookup, c.levels);
    stillmodel::Difference d = stillmodel::compare(out.image, expected, 3, true);
    // Linear filtering and rounding differ slightly between the model and the driver.
    EXPECT_LT(d.meanAbs, 0.5);
    // At most about one pixel in a thousand may differ by more than the 3 levels given to compare.
    EXPECT_LT(d.pixelsOver, portrait->width * portrait->height / 1000);
    EXPECT_LE(d.maxAbs, 12);
  }
}

// The reduced passes live in the lower-left quarter of full-size textures; no tap may read the
// never-drawn texels beyond it, which would darken the last rows and columns.
TEST_F(RenderBitmapTest, FlatPictureStaysFlatUpToEveryEdge) {
  struct Size {
    // Besides ordinary sizes, the list has odd ones and pictures only one to three pixels across,
    // where halving leaves almost nothing and every pixel lies at an edge.
    int width, height;
  } sizes[] = {{512, 512}, {203, 157}, {66, 30}, {7, 9}, {1000, 600}, {2, 2}, {1, 5}, {3, 3}};
  for (const Size& size : sizes) {
    SCOPED_TRACE(testing::Message() << size.width << "x" << size.height);
    Image flat = flatImage(size.width, size.height, 200, 150, 120);
    for (int flag : {1, 3}) {
      // An unmoved mesh is passed for both flags, but only flag 3 draws it, so a flat picture must
      // come out flat either way.
      GridMesh identityMesh = gridMesh(size.width, size.height, 0.0f);
      RenderResult out = render(flat, *identity, flag, 0, {0.5f, 0.0f, 0.45f}, &identityMesh);
      ASSERT_EQ(out.status, Status::kOk);
      // Smoothing a single colour must return that colour, so any larger difference means that a
      // tap read something outside the picture.
      EXPECT_LE(stillmodel::compare(out.image, flat, 2, false).maxAbs, 2) << "flag " << flag;
    }
  }
}

TEST_F(RenderBitmapTest, PortraitEdgesBehaveLikeTheInterior) {
  const stillmodel::BeautyLevels levels{0.5f, 0.0f, 0.45f};
  RenderResult out = render(*portrait, *identity, 1, 0, levels);
  ASSERT_EQ(out.status, Status::kOk);
  Image model = stillmodel::beautyReference(*portrait, *identity, levels);
  const int w = portrait->width, h = portrait->height;
  // Mean signed change of a column or row over the three colours: smoothing moves values both
  // ways, never-drawn texels only downwards.
  auto lineShift = [&](const Image& image, bool column, int index) {
    double sum = 0;
    int length = column ? h : w;
    for (int k = 0; k < length; ++k) {
      int x = column ? index : k, y = column ? k : index;
      for (int c = 0; c < 3; ++c) sum += image.pixel(x, y)[c] - portrait->pixel(x, y)[c];
    }
    return sum / (3.0 * length);
  };
  // The largest shift among lines at least 8 pixels from the edges becomes the measure for the
  // border lines, so the limit follows from the portrait's own content.
  double interior = 0;
  for (int i = 8; i < w - 8; ++i) interior = std::max(interior, std::fabs(lineShift(out.image, true, i)));
  for (int i = 8; i < h - 8; ++i) interior = std::max(interior, std::fabs(lineShift(out.image, false, i)));
  for (bool column : {true, false}) {
    int size = column ? w : h;
    for (int index : {0, 1, 2, 3, size - 4, size - 3, size - 2, size - 1}) {
      SCOPED_TRACE(testing::Message() << (column ? "column " : "row ") << index);
      double shift = lineShift(out.image, column, index);
      // Two separate conditions: a border line may shift at most one level more than the worst
      // inner line, and it must agree with the model's shift for the same line within half a
      // level.
      EXPECT_LE(std::fabs(shift), interior + 1.0);
      EXPECT_NEAR(shift, lineShift(model, column, index), 0.5);
    }
  }
}

// The pixels next to a picture's border, where the mesh's displacement fades out, and one more for
// the linear filter: the mesh's model holds inside them.
int edgeBand(const Image& picture) {
  // Rounding up keeps a partly covered pixel in the band: a fade of 10.2 pixels gives 11, and 12
  // with the extra one.
  return static_cast<int>(std::ceil(velmora::beauty::borderFadeBand(picture.width, picture.height))) + 1;
}

TEST_F(RenderBitmapTest, MeshDrawsTheSourceAtTheMovedPoints) {
  const stillmodel::BeautyLevels levels{0.5f, 0.6f, 0.45f};
  GridMesh warp = gridMesh(portrait->width, portrait->height, 9.0f);
  RenderResult meshOnly = render(*portrait, *identity, 2, 0, levels, &warp);
  ASSERT_EQ(meshOnly.status, Status::kOk);
  stillmodel::MeshWarpCheck check =
      stillmodel::checkMeshWarp(*portrait, meshOnly.image, warp.positions.data(), warp.texCoords.data(),
                                kMeshVertexCount, 3, edgeBand(*portrait));
  // Guards against an empty check: more than half of the picture must have been compared before
  // the averages below mean anything.
  EXPECT_GT(check.samples, portrait->width * portrait->height / 2);
  EXPECT_LT(check.meanAbs, 0.6);
  EXPECT_LT(check.samplesOver, check.samples / 500);
  // A renderer that ignored the mesh would return the portrait, so at least 1000 pixels have to
  // differ clearly from it.
  EXPECT_GT(stillmodel::compare(meshOnly.image, *portrait, 8, false).pixelsOver, 1000)
      << "the warp moved nothing";

  // The mesh follows the beauty passes: the warped result shows the beautified picture.
  RenderResult beauty = render(*portrait, *identity, 1, 0, levels);
  RenderResult both = render(*portrait, *identity, 3, 0, levels, &warp);
  ASSERT_EQ(beauty.status, Status::kOk);
  ASSERT_EQ(both.status, Status::kOk);
  // The source is now the beautified render, not the portrait; passes run in the opposite order,
  // or a mesh reading the original, would not match it.
  check = stillmodel::checkMeshWarp(beauty.image, both.image, warp.positions.data(), warp.texCoords.data(),
                                    kMeshVertexCount, 3, edgeBand(*portrait));
  EXPECT_LT(check.meanAbs, 0.6);
  EXPECT_LT(check.samplesOver, check.samples / 500);
}

// drawBitmap's whole-frame mesh at strong levels: the picture's edges stay where they are, and a
// band inside the border on the picture is the one the mesh drew before the fade, to the bit (drawn
// here as it was: the source, the mesh laid over it by its alpha with the plain copy program).
TEST_F(RenderBitmapTest, WholeFrameMeshKeepsTheEdgesAndDrawsAsBeforeInside) {
  const int w = portrait->width, h = portrait->height;
  const velmora::Landmarks face = testsupport::portraitFace(1.0f, 0.0f, 0.0f);
  const int band = static_cast<int>(std::ceil(velmora::beauty::borderFadeBand(w, h)));
  // Level 1 is a mild reshape, while 5 and -5 move the mesh strongly in both directions.
  for (const float level : {1.0f, 5.0f, -5.0f}) {
    SCOPED_TRACE(level);
    FaceMesh mesh;
    mesh.init(w, h, false, true);
    mesh.setLandmarks(face.data());
    velmora::reshape::reshapeFaceAndEyes(mesh, level, level);
    GridMesh arrays;
    std::copy_n(mesh.positions, kMeshVertexFloats, arrays.positions.begin());
    std::copy_n(mesh.texCoords, kMeshVertexFloats, arrays.texCoords.begin());
    // Flag 2 runs the mesh alone, so the levels can be left at their defaults.
    RenderResult out = render(*portrait, *identity, 2, 0, {}, &arrays);
    ASSERT_EQ(out.status, Status::kOk);

    // Before, in the app's context: the same vertices as the pass draws them.
    std::vector<float> positions(kMeshVertexFloats), texCoords(kMeshVertexFloats);
    for (int i = 0; i < kMeshVertexFloats; i += 2) {
      // Goes from clip space to pixels and back, which changes nothing but the rounding: 0.5 at w
      // = 400 becomes pixel 300 and then 0.5 again. The comparison below allows no difference, so
      // simplifying the expression could break it in the last bit.
      positions[i] = static_cast<float>((mesh.positions[i] + 1.0) * 0.5 * w / w * 2.0 - 1.0);
      positions[i + 1] = static_cast<float>((mesh.positions[i + 1] + 1.0) * 0.5 * h / h * 2.0 - 1.0);
      texCoords[i] = static_cast<float>(mesh.texCoords[i] * static_cast<double>(w) / w);
      texCoords[i + 1] = static_cast<float>(mesh.texCoords[i + 1] * static_cast<double>(h) / h);
    }
    testsupport::CapturedLog log;
    velmora::gl::Program copy(velmora::beauty::copyProgram.vertexShader,
                              velmora::beauty::copyProgram.fragmentShader);
    copy.build(log.logger());
    const GLuint source = testgl::makeTexture2D(w, h, portrait->rgba.data());
    testgl::RenderTarget target = testgl::makeRenderTarget(w, h);
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    glViewport(0, 0, w, h);
    // The plain picture goes down first, without blending, so pixels that the mesh does not cover
    // still show the source.
    copy.drawQuad(static_cast<int>(source), velmora::beauty::kFullQuadPositions,
                  velmora::beauty::kFullQuadTexCoords);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    copy.drawMesh(static_cast<int>(source), positions.data(), texCoords.data());
    glDisable(GL_BLEND);
    // Copied for its width and height, which pixel() needs; the bytes are then replaced by those
    // read back.
    Image before = *portrait;
    before.rgba = testgl::readPixels(0, 0, w, h);
    // The framebuffer is unbound before its target is deleted, and the GL objects are released
    // while the app's context is in use, for each of the three levels.
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    testgl::deleteRenderTarget(target);
    glDeleteTextures(1, &source);
    copy.destroy();

    int inside = 0, edge = 0, pulled = 0;
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) {
        // Distance to the closest border, 0 on the border itself: in a 100 x 80 picture the pixel
        // (3, 10) gives min(3, 10, 96, 69) = 3.
        const int nearest = std::min({x, y, w - 1 - x, h - 1 - y});
        for (int c = 0; c < 3; ++c) {
          const int now = out.image.pixel(x, y)[c];
          // Pixels from the band inwards must equal the old drawing and the outermost ones the
          // portrait. Those between are in the fade, where neither holds, so they are not
          // compared.
          if (nearest >= band) inside = std::max(inside, std::abs(now - before.pixel(x, y)[c]));
          if (nearest == 0) {
            edge = std::max(edge, std::abs(now - portrait->pixel(x, y)[c]));
            pulled = std::max(pulled, std::abs(before.pixel(x, y)[c] - portrait->pixel(x, y)[c]));
          }
        }
      }
    }
    EXPECT_EQ(inside, 0);
    EXPECT_EQ(edge, 0);
    // Without this the edge check could pass because the mesh never touched the border. The mild
    // level is left out, as it need not pull the edges that far.
    if (level != 1.0f) {
      EXPECT_GT(pulled, 20) << "the mesh without the fade moves the edges";
    }
  }
}

TEST_F(RenderBitmapTest, IdentityMeshGivesTheColoursOfTheBeautyPasses) {
  const stillmodel::BeautyLevels levels{0.6f, 0.5f, 0.45f};
  GridMesh identityMesh = gridMesh(portrait->width, portrait->height, 0.0f);
  RenderResult beauty = render(*portrait, *identity, 1, 0, levels);
  RenderResult both = render(*portrait, *identity, 3, 0, levels, &identityMesh);
  RenderResult meshOnly = render(*portrait, *identity, 2, 0, levels, &identityMesh);
  ASSERT_EQ(beauty.status, Status::kOk);
  ASSERT_EQ(both.status, Status::kOk);
  ASSERT_EQ(meshOnly.status, Status::kOk);
  // Drawing through the unmoved mesh may cost one level of rounding at most: flag 3 is held
  // against the beauty render, flag 2 against the portrait.
  EXPECT_LE(stillmodel::compare(both.image, beauty.image, 1, false).maxAbs, 1);
  EXPECT_LE(stillmodel::compare(meshOnly.image, *portrait, 1, false).maxAbs, 1);
}

TEST_F(RenderBitmapTest, RefusalsLeaveThePixelsUntouched) {
  Image input = patternImage(16, 8);
  GridMesh mesh = gridMesh(16, 8, 0.0f);
  struct Case {
    const char* name;
    int flag;
    bool withMesh;
    Status expected;
  } cases[] = {
      {"flag 4", 4, true, Status::kBadFlag},
      {"flag -1", -1, true, Status::kBadFlag},
      {"mesh flag without a mesh", 2, false, Status::kBadFlag},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RenderResult out = render(input, *identity, c.flag, 0, {0.5f, 0.5f, 0.45f}, c.withMesh ? &mesh : nullptr);
    EXPECT_EQ(out.status, c.expected);
    EXPECT_EQ(out.image.rgba, input.rgba);
  }
}

TEST_F(RenderBitmapTest, PictureWithoutPixelsIsRefused) {
  // Exactly one row of 16 pixels, filled with 9 so that any write shows.
  std::vector<uint8_t> pixels(16 * 4, 9);
  const std::vector<uint8_t> before = pixels;
  struct Case {
    const char* name;
    uint8_t* pixels;
    size_t stride;
    int width, height;
  } cases[] = {
      {"negative height", pixels.data(), 16 * 4, 16, -1},
      {"no width", pixels.data(), 16 * 4, 0, 1},
      {"stride under a row", pixels.data(), 15 * 4, 16, 1},
      {"no pixels", nullptr, 16 * 4, 16, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(renderBitmap(c.pixels, c.stride, identity->rgba.data(), nullptr, nullptr, 0, c.width, c.height,
                           512, 512, 1, 0.5f, 0.5f, 0.45f),
              Status::kBadImage);
    EXPECT_EQ(pixels, before);
  }
  EXPECT_EQ(eglGetCurrentContext(), appContext->context()) << "the caller's context stays current";
}

// Past the texture limit (16384 on llvmpipe) the picture is drawn in tiles; the result is the
// model's, the mesh's moves included across the tile border.
TEST_F(RenderBitmapTest, PictureWiderThanTheTextureLimitIsTiled) {
  // 16400 is 16 pixels more than a 16384 limit, just enough to need a second tile, while 64 rows
  // keep the picture small.
  Image wide = patternImage(16400, 64);
  // Starts at byte 3 and steps by 4, so only alpha is set, making the pattern opaque.
  for (size_t i = 3; i < wide.rgba.size(); i += 4) wide.rgba[i] = 255;
  const stillmodel::BeautyLevels levels{0.5f, 0.0f, 0.45f};
  velmora::photo::PhotoPlan plan;
  RenderResult out = render(wide, *identity, 1, 0, levels, nullptr, &plan);
  ASSERT_EQ(out.status, Status::kOk);
  EXPECT_EQ(plan.full.count(), 2);
  stillmodel::Difference d =
      stillmodel::compare(out.image, stillmodel::beautyReference(wide, *identity, levels), 3, true);
  EXPECT_LT(d.meanAbs, 0.5);
  EXPECT_LE(d.maxAbs, 12);

  GridMesh warp = gridMesh(wide.width, wide.height, 9.0f);
  RenderResult meshed = render(wide, *identity, 2, 0, levels, &warp, &plan);
  ASSERT_EQ(meshed.status, Status::kOk);
  // At least two rather than exactly two: how the mesh pass is divided is left to the plan.
  EXPECT_GE(plan.mesh.count(), 2);
  stillmodel::MeshWarpCheck check = stillmodel::checkMeshWarp(
      wide, meshed.image, warp.positions.data(), warp.texCoords.data(), kMeshVertexCount, 3, edgeBand(wide));
  EXPECT_GT(check.samples, wide.width * wide.height / 4);
  EXPECT_LT(check.samplesOver, check.samples / 500);
}

TEST_F(RenderBitmapTest, PaddedRowsAreReadAndWrittenRowByRow) {
  Image input = patternImage(29, 11);
  const size_t rowBytes = 29 * 4;
  // 29 * 4 = 116 bytes of pixels and 12 of padding give a stride of 128.
  const size_t stride = rowBytes + 12;
  const uint8_t kPad = 0xA5;
  std::vector<uint8_t> padded(stride * 11, kPad);
  for (int y = 0; y < 11; ++y) {
    std::memcpy(&padded[stride * y], input.pixel(0, y), rowBytes);
  }
  // Mirroring with flag 0 changes the rows without altering colours, so a row that was skipped or
  // written at the wrong offset differs from the expected one.
  Status status = renderBitmap(padded.data(), stride, identity->rgba.data(), nullptr, nullptr, 1, 29, 11, 512,
                               512, 0, 0.0f, 0.0f, 0.45f);
  ASSERT_EQ(status, Status::kOk);
  Image expected = stillmodel::mirrored(input);
  for (int y = 0; y < 11; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(std::memcmp(&padded[stride * y], expected.pixel(0, y), rowBytes), 0);
    // The padding bytes must still hold the fill value, which shows that writing stopped at the
    // end of each row.
    EXPECT_TRUE(std::all_of(&padded[stride * y + rowBytes], &padded[stride * (y + 1)],
                            [&](uint8_t b) { return b == kPad; }));
  }
}

// Nearest-neighbour enlargement: the portrait's own colours at another size.
Image enlarged(const Image& image, int width, int height) {
  Image out = flatImage(width, height, 0, 0, 0);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      // Integer division picks the source pixel: going from 4 to 10 columns, x = 7 reads column 7
      // * 4 / 10 = 2. The result stays below the source's size because x is below width.
      std::copy_n(image.pixel(x * image.width / width, y * image.height / height), 4, out.pixel(x, y));
    }
  }
  return out;
}

// A photo cut into small tiles gives the picture of the photo drawn whole: the reduction lines up
// with the whole picture's, the reduced chain and the mesh read their margins across the borders.
TEST_F(RenderBitmapTest, SmallTilesGiveTheWholePhotosPicture) {
  const Image large = enlarged(*portrait, 1536, 1152);
  const Image whitening = stillmodel::whiteningLookup();
  const velmora::beauty::SkinLikelihood generic = velmora::beauty::genericSkinLikelihood();
  // 1 GiB, enough for each pass to draw these photos as a single tile.
  constexpr std::size_t kWhole = std::size_t{1} << 30;
  struct Case {
    const char* name;
    const Image* image;
    int flag;
    int flipX;
    stillmodel::BeautyLevels levels;
    float moves;  // pixels the mesh moves its inner nodes by
    const velmora::beauty::SkinLikelihood* adaptive;
    std::size_t budget;  // beside what the driver itself takes
    bool reducedTiles;   // the reduced chain is cut too
  } cases[] = {
      {"portrait, flag 3", portrait, 3, 0, {0.6f, 0.5f, 0.45f}, 9.0f, nullptr, 1800 << 10, false},
      {"portrait, mirrored", portrait, 3, 1, {0.6f, 0.5f, 0.45f}, 9.0f, nullptr, 1800 << 10, false},
      {"portrait, flag 2, long moves", portrait, 2, 0, {}, 30.0f, nullptr, 1800 << 10, false},
      {"enlarged, flag 3, wide taps", &large, 3, 0, {1.0f, 0.5f, 1.0f}, 20.0f, nullptr, 2 << 20, true},
      {"enlarged, adaptive skin", &large, 1, 0, {0.6f, 0.5f, 0.45f}, 0.0f, &generic, 5 << 19, true},
      {"enlarged, negative ratio", &large, 1, 1, {0.6f, 0.5f, -0.8f}, 0.0f, nullptr, 5 << 19, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GridMesh mesh = gridMesh(c.image->width, c.image->height, c.moves);
    velmora::photo::PhotoPlan wholePlan, tiledPlan;
    RenderResult whole =
        render(*c.image, whitening, c.flag, c.flipX, c.levels, &mesh, &wholePlan, kWhole, c.adaptive);
    // The case's share comes on top of the driver's. It is 1800 << 10 = 1,843,200 bytes for the
    // portrait, and 2 MiB or 5 << 19 = 2.5 MiB for the enlarged photo.
    const std::size_t budget = velmora::photo::kDriverBytes + c.budget;
    RenderResult tiled =
        render(*c.image, whitening, c.flag, c.flipX, c.levels, &mesh, &tiledPlan, budget, c.adaptive);
    ASSERT_EQ(whole.status, Status::kOk);
    ASSERT_EQ(tiled.status, Status::kOk);
    // Uncut, the beauty passes take one full-size and one reduced tile and the mesh one more: 3
    // for flag 3, 2 for flag 1 and 1 for flag 2. This proves that the reference was not tiled.
    EXPECT_EQ(wholePlan.tileCount(), (c.flag & 1 ? 2 : 0) + (c.flag & 2 ? 1 : 0));
    if (c.flag & 1) {
      EXPECT_GE(tiledPlan.full.count(), 4);
    }
    if (c.flag & 2) {
      EXPECT_GE(tiledPlan.mesh.count(), 4);
    }
    if (c.reducedTiles) {
      EXPECT_GE(tiledPlan.reduced.count(), 2);
    }
    // Small tiles alone are not enough; the plan's own estimate has to stay within the budget it
    // was given.
    EXPECT_LE(tiledPlan.estimatedBytes, budget);
    // With a threshold of 0, pixelsOver counts every pixel that differs at all. One level is
    // tolerated, on fewer than 1769 of the enlarged photo's 1,769,472 pixels.
    stillmodel::Difference d = stillmodel::compare(tiled.image, whole.image, 0, true);
    EXPECT_LE(d.maxAbs, 1);
    EXPECT_LT(d.pixelsOver, c.image->width * c.image->height / 1000);
    std::printf("%s: %d tiles (%d full %dx%d, %d reduced, %d mesh), max %d, %d pixels differ\n", c.name,
                tiledPlan.tileCount(), tiledPlan.full.count(), tiledPlan.full.tileWidth,
                tiledPlan.full.tileHeight, tiledPlan.reduced.count(), tiledPlan.mesh.count(), d.maxAbs,
                d.pixelsOver);
    // The photo changed: two untouched pictures would prove nothing.
    EXPECT_GT(stillmodel::compare(tiled.image, *c.image, 8, false).pixelsOver, 1000);
  }
}

// A driver out of memory for large textures: the photo is drawn in smaller tiles, with the same
// picture; refused even for the smallest, it is left as it was.
TEST_F(RenderBitmapTest, GlRefusingMemoryShrinksTheTilesOrLeavesThePhotoAlone) {
  const Image whitening = stillmodel::whiteningLookup();
  const stillmodel::BeautyLevels levels{0.6f, 0.5f, 0.45f};
  const GridMesh mesh = gridMesh(portrait->width, portrait->height, 9.0f);
  // Rendered before any refusal is set, as the reference for the shrunken tiles.
  RenderResult whole = render(*portrait, whitening, 3, 1, levels, &mesh);
  ASSERT_EQ(whole.status, Status::kOk);

  constexpr long kLargestTexture = 200 * 200;
  // The limit is global to the process and stays on until it is set back to -1. The checks up to
  // then are non-fatal, because returning early would leave the refusal on for later tests.
  glRefusal().refuseAbove = kLargestTexture;
  velmora::photo::PhotoPlan plan;
  RenderResult shrunk = render(*portrait, whitening, 3, 1, levels, &mesh, &plan);
  // Shows that the first plan really ran into the limit; otherwise the render would say nothing
  // about recovering from it.
  EXPECT_GT(glRefusal().refusals.load(), 0);
  EXPECT_EQ(shrunk.status, Status::kOk);
  // The tile finally used must itself fit the 40,000 texels allowed.
  EXPECT_LE(static_cast<long>(plan.full.tileWidth) * plan.full.tileHeight, kLargestTexture);
  EXPECT_LE(stillmodel::compare(shrunk.image, whole.image, 1, true).maxAbs, 1);

  glRefusal().refuseAbove = 16 * 16;  // below the smallest tile
  RenderResult refused = render(*portrait, whitening, 3, 1, levels, &mesh);
  // Reset before the last checks, so nothing after this line depends on their outcome.
  glRefusal().refuseAbove = -1;
  EXPECT_EQ(refused.status, Status::kTooLarge);
  // The render asked for mirroring, so a photo that was mirrored in place and then given up would
  // differ from the portrait here.
  EXPECT_EQ(refused.image.rgba, portrait->rgba) << "untouched, the mirror undone";
}

}  // namespace
