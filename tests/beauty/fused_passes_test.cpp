// The camera pipeline's short paths against the long ones: the passes reading the input without a
// copy against the general path that copies it first, and the last pass drawn through the mesh
// (with both eye bulges as remaps) against the sequence of separate full-size passes it replaces.

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "beauty/beauty_programs.h"
#include "beauty/border_fade.h"
#include "beauty/camera_pipeline.h"
#include "beauty/shaders.h"
#include "captured_log.h"
#include "caricature/caricature_deform.h"
#include "image_io.h"
#include "mesh/eye_bulge.h"
#include "mesh/face_mesh.h"
#include "pass_rig.h"
#include "photo/photo_shaders.h"
#include "reshape/face_eye_reshape.h"
#include "reshape/region_reshaper.h"
#include "velmora/landmarks.h"

namespace {

using namespace velmora::beauty;
using beautytest::Picture;
using velmora::mesh::BulgeMeshParams;
using velmora::mesh::FaceMesh;

constexpr int kSize = 512;  // the portrait and its landmark frame
const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
// Column-major t' = 1 - t: the matrix a camera's SurfaceTexture usually gives.
const float kFlipT[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
// The full-frame quad with its vertices in another order: the same picture, but not the quad the
// short path recognises.
const float kReorderedPositions[8] = {1, -1, 1, 1, -1, -1, -1, 1};
const float kReorderedTexCoords[8] = {1, 0, 1, 1, 0, 0, 0, 1};

constexpr float kSoft = 0.7f, kWhite = 0.5f, kRatio = 0.5f;

// A half turn: with flipX set and rows bottom first, the face mesh and the eye bulges both land on
// a face uploaded this way (and the read-back turned back shows it upright).
Picture halfTurn(const Picture& p) {
  Picture out(p.width, p.height);
  const size_t n = static_cast<size_t>(p.width) * p.height;
  for (size_t i = 0; i < n; ++i) std::copy_n(&p.rgba[i * 4], 4, &out.rgba[(n - 1 - i) * 4]);
  return out;
}

Picture rowsFlipped(const Picture& p) {
  Picture out(p.width, p.height);
  for (int y = 0; y < p.height; ++y) std::copy_n(p.at(0, p.height - 1 - y), p.width * 4, out.at(0, y));
  return out;
}

std::vector<float> portraitLandmarks() {
  const std::vector<float> xy = testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt"));
  velmora::Landmarks landmarks{};
  EXPECT_EQ(velmora::landmarksFrom68(xy.data(), xy.size(), landmarks), velmora::Status::kOk);
  return {landmarks.begin(), landmarks.end()};
}

// The mesh of a reshaping call; the bulges for region frames.
struct Warp {
  const char* name;
  const char* file;  // for pictures
  bool region;
  std::function<void(FaceMesh&)> apply;
};

// Each reshaping call with its levels at `level`.
std::vector<Warp> warpsAt(float level) {
  return {
      {"face and eye", "face_eye", false,
       [level](FaceMesh& m) { velmora::reshape::reshapeFaceAndEyes(m, level, level); }},
      {"caricature", "caricature", false,
       [level](FaceMesh& m) { velmora::caricature::deformCaricature(m, level); }},
      {"region with bulges", "region", true,
       [level](FaceMesh& m) {
         velmora::reshape::RegionReshaper reshaper;
         reshaper.mesh = m;
         reshaper.reshapeFrame(level, level, level, level);
         m = reshaper.mesh;
       }},
  };
}

const std::vector<Warp> kWarps = warpsAt(1.0f);

struct Difference {
  float max = 0;
  double mean = 0;
  float p99 = 0;
};

// Over the colour channels of every pixel, in 8-bit steps.
Difference difference(const Picture& a, const Picture& b) {
  std::vector<float> d;
  d.reserve(a.rgba.size());
  for (size_t i = 0; i < a.rgba.size(); ++i) {
    if (i % 4 != 3) d.push_back(std::fabs(float(a.rgba[i]) - float(b.rgba[i])));
  }
  Difference out;
  double sum = 0;
  for (float v : d) sum += v;
  out.mean = sum / d.size();
  std::sort(d.begin(), d.end());
  out.max = d.back();
  out.p99 = d[static_cast<size_t>(0.99 * (d.size() - 1))];
  return out;
}

// A 48 x 48 pixel square of an upright picture around (x, y), enlarged 4 times.
testsupport::Image zoomed(const Picture& p, float x, float y) {
  constexpr int kHalf = 24, kZoom = 4;
  testsupport::Image out;
  out.width = out.height = 2 * kHalf * kZoom;
  out.rgba.resize(static_cast<size_t>(out.width) * out.height * 4);
  for (int j = 0; j < out.height; ++j) {
    for (int i = 0; i < out.width; ++i) {
      const int sx = std::clamp(int(x) - kHalf + i / kZoom, 0, p.width - 1);
      const int sy = std::clamp(int(y) - kHalf + j / kZoom, 0, p.height - 1);
      std::copy_n(p.at(sx, sy), 4, &out.rgba[(static_cast<size_t>(j) * out.width + i) * 4]);
    }
  }
  return out;
}

// Soft round dots on black at the given picture points (top-left origin, y down).
constexpr float kDotSigma = 1.3f;
constexpr int kDotRadius = 5;

Picture dotPicture(const std::vector<std::pair<float, float>>& dots) {
  Picture p(kSize, kSize);
  for (size_t i = 3; i < p.rgba.size(); i += 4) p.rgba[i] = 255;
  for (const auto& d : dots) {
    for (int y = int(d.second) - kDotRadius; y <= int(d.second) + kDotRadius; ++y) {
      for (int x = int(d.first) - kDotRadius; x <= int(d.first) + kDotRadius; ++x) {
        const float dx = x + 0.5f - d.first, dy = y + 0.5f - d.second;
        const float v = 255.0f * std::exp(-(dx * dx + dy * dy) / (2 * kDotSigma * kDotSigma));
        uint8_t* px = p.at(x, y);
        px[0] = px[1] = px[2] = static_cast<uint8_t>(std::max<float>(px[0], std::round(v)));
      }
    }
  }
  return p;
}

// Brightness-weighted centre of the dot near a point of an upright picture.
std::pair<double, double> dotCentre(const Picture& p, float x, float y) {
  constexpr int kSearch = 8;
  double sum = 0, sx = 0, sy = 0;
  for (int j = int(y) - kSearch; j <= int(y) + kSearch; ++j) {
    for (int i = int(x) - kSearch; i <= int(x) + kSearch; ++i) {
      if (i < 0 || j < 0 || i >= p.width || j >= p.height) continue;
      const double v = p.at(i, j)[1];
      if (v < 6) continue;
      sum += v;
      sx += v * (i + 0.5);
      sy += v * (j + 0.5);
    }
  }
  return sum > 0 ? std::make_pair(sx / sum, sy / sum) : std::make_pair(-100.0, -100.0);
}

// A pipeline on a 512 x 512 output with the whitening table; the portrait as a 2D texture and as
// an external OES texture.
class FusedPasses : public testgl::GlTest {
 protected:
  void SetUp() override {
    GlTest::SetUp();
    pipeline = std::make_unique<CameraPipeline>(log.logger());
    pipeline->build();
    const testsupport::Image table = testsupport::loadPng(testsupport::assetPath("lut/whitening.png"));
    pipeline->loadLookupTexture(table.width, table.height, table.rgba.data());
    pipeline->resize(kSize, kSize);
    const testsupport::Image image = testsupport::loadPng(testsupport::assetPath("portrait.png"));
    portrait = Picture(image.width, image.height);
    portrait.rgba = image.rgba;
    ASSERT_EQ(portrait.width, kSize);
    landmarks = portraitLandmarks();
    output = testgl::makeRenderTarget(kSize, kSize);
    pipeline->setOutputFramebuffer(output.framebuffer);
  }
  void TearDown() override {
    testgl::deleteRenderTarget(output);
    pipeline->destroy();
    pipeline.reset();
    GlTest::TearDown();
  }

  struct Input {
    GLuint texture2d = 0;
    testgl::OesTexture oes;
  };
  static Input upload(const Picture& p) {
    Input in;
    in.texture2d = beautytest::upload(p);
    in.oes = testgl::makeOesTexture(p.width, p.height, p.rgba.data());
    return in;
  }
  static void release(Input& in) {
    glDeleteTextures(1, &in.texture2d);
    testgl::deleteOesTexture(in.oes);
  }

  FaceMesh warped(const Warp& warp) const {
    FaceMesh m;
    m.init(kSize, kSize, true, false);
    m.setLandmarks(landmarks.data());
    warp.apply(m);
    return m;
  }
  BulgeMeshParams regionParams(const FaceMesh& m) const {
    BulgeMeshParams params{};
    params.hasMesh = true;
    params.positions = m.positions;
    params.texCoords = m.texCoords;
    params.scale = 1.0f;
    velmora::mesh::computeEyeBulge(landmarks.data(), kSize, kSize, params);
    return params;
  }

  // One frame through the pipeline; `direct` asks for the full-frame quad, otherwise the reordered
  // one. Returns what reached the output (rows bottom first, as the textures).
  Picture draw(const Input& in, bool oes, const float* matrix, bool direct, int mode, const FaceMesh* m,
               bool region) {
    pipeline->setUseOes(oes);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kSize, kSize);
    const int texture = static_cast<int>(oes ? in.oes.texture : in.texture2d);
    const float* positions = direct ? kFullQuadPositions : kReorderedPositions;
    const float* texCoords = direct ? kFullQuadTexCoords : kReorderedTexCoords;
    if (region) {
      const BulgeMeshParams params = regionParams(*m);
      pipeline->drawRegionFrame(texture, positions, texCoords, matrix, params, kSoft, kWhite, kRatio,
                                {kSize, kSize});
    } else {
      pipeline->drawFrame(texture, positions, texCoords, m ? m->positions : nullptr,
                          m ? m->texCoords : nullptr, matrix, mode, kSoft, kWhite, kRatio, {kSize, kSize});
    }
    EXPECT_EQ(pipeline->inputCopied(), !direct);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    return read(output);
  }

  static Picture read(const testgl::RenderTarget& target) {
    glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
    Picture p(target.width, target.height);
    p.rgba = testgl::readPixels(0, 0, target.width, target.height);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return p;
  }

  // The frame as the separate passes drew it before they were fused: the smoothed and whitened
  // frame into a texture (mode 1, unchanged), then the mesh pass from it (faded towards the border
  // as every mesh pass is).
  Picture unfused(const Input& in, const FaceMesh& m) {
    testgl::RenderTarget smoothed = testgl::makeRenderTarget(kSize, kSize);
    pipeline->setUseOes(false);
    pipeline->setOutputFramebuffer(smoothed.framebuffer);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    glViewport(0, 0, kSize, kSize);
    pipeline->drawFrame(static_cast<int>(in.texture2d), kFullQuadPositions, kFullQuadTexCoords, nullptr,
                        nullptr, kIdentity, 1, kSoft, kWhite, kRatio, {kSize, kSize});
    pipeline->setOutputFramebuffer(output.framebuffer);
    // The mesh pass with the border fade, as the photo's one-tile mesh draws it.
    velmora::gl::Program copy(velmora::photo::kTileMeshVertexShader, kMeshCopyFragmentShader);
    copy.build(log.logger());
    copy.use();
    const BorderFadeUniform fade = borderFadeUniform(kSize, kSize);
    glUniform3f(copy.uniformLocation("borderFade"), fade.widthInBands, fade.heightInBands,
                fade.halfPixelInBands);
    glUniform4f(copy.uniformLocation("outputFrame"), 0.5f, 0.5f, 0.5f, 0.5f);
    glUniform4f(copy.uniformLocation("sourceFrame"), 1.0f, 1.0f, 0.0f, 0.0f);
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    copy.drawMesh(static_cast<int>(smoothed.texture), m.positions, m.texCoords);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    const Picture out = read(output);
    copy.destroy();
    testgl::deleteRenderTarget(smoothed);
    return out;
  }

  testsupport::CapturedLog log;
  std::unique_ptr<CameraPipeline> pipeline;
  Picture portrait;
  std::vector<float> landmarks;
  testgl::RenderTarget output;
};

// Reading the input directly gives the pixels the copy gave: exactly for mode 1 (and so for mode 1
// the frame of before the change, which copied), and for the mesh modes up to where a mirroring
// matrix's arithmetic moves a sample by a rounding.
TEST_F(FusedPasses, ReadingTheInputDirectlyMatchesCopyingItFirst) {
  Input in = upload(halfTurn(portrait));
  const FaceMesh faceEye = warped(kWarps[0]);
  const FaceMesh region = warped(kWarps[2]);
  const struct {
    const char* name;
    bool oes;
    const float* matrix;
    int mode;
    const FaceMesh* mesh;
    bool region;
    float maxSteps;
  } cases[] = {
      {"2D mode 1", false, kIdentity, 1, nullptr, false, 0},
      {"OES mode 1", true, kIdentity, 1, nullptr, false, 0},
      {"OES flipped mode 1", true, kFlipT, 1, nullptr, false, 0},
      {"2D mode 2", false, kIdentity, 2, &faceEye, false, 0},
      {"OES flipped mode 2", true, kFlipT, 2, &faceEye, false, 1},
      {"2D mode 3", false, kIdentity, 3, &faceEye, false, 0},
      {"OES mode 3", true, kIdentity, 3, &faceEye, false, 0},
      {"OES flipped mode 3", true, kFlipT, 3, &faceEye, false, 2},
      {"2D region", false, kIdentity, 0, &region, true, 0},
      {"OES region", true, kIdentity, 0, &region, true, 0},
      // Inside the eye bulges both paths read at a computed point, whose derivatives (and so
      // llvmpipe's choice of filter) round differently through a mirroring matrix.
      {"OES flipped region", true, kFlipT, 0, &region, true, 20},
  };
  Input flipped = upload(rowsFlipped(halfTurn(portrait)));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A flipping matrix is given the picture upside down, so that every case shows the portrait.
    const Input& source = c.matrix == kFlipT ? flipped : in;
    const Picture general = draw(source, c.oes, c.matrix, false, c.mode, c.mesh, c.region);
    const Picture direct = draw(source, c.oes, c.matrix, true, c.mode, c.mesh, c.region);
    const Difference d = difference(general, direct);
    EXPECT_LE(d.max, c.maxSteps);
    EXPECT_LT(d.mean, 0.01);
    // Against a picture drawn at all: the portrait's own shades.
    EXPECT_GT(difference(general, Picture(kSize, kSize)).mean, 50.0);
  }
  release(flipped);
  release(in);
}

// The fused last pass against the passes it replaced: the landmark dots land where they landed
// (0.1 px), the colour differs only by the resampling no longer done. (A region frame's separate
// bulge passes are gone; its bulges are measured on the picture through the Java API.)
TEST_F(FusedPasses, LastPassThroughTheMeshMatchesTheSeparatePasses) {
  // Spread over the face, none within the search window of another.
  const std::vector<int> marks = {3, 9, 15, 21, 31, 42, 54, 66, 71, 78, 84};
  std::vector<std::pair<float, float>> dots;
  for (int i : marks) dots.emplace_back(landmarks[2 * i], landmarks[2 * i + 1]);
  Input dotInput = upload(halfTurn(dotPicture(dots)));
  Input portraitInput = upload(halfTurn(portrait));
  for (const Warp& warp : kWarps) {
    if (warp.region) continue;
    SCOPED_TRACE(warp.name);
    const FaceMesh m = warped(warp);
    for (bool oes : {false, true}) {
      SCOPED_TRACE(oes ? "OES" : "2D");
      const Picture fusedDots = halfTurn(draw(dotInput, oes, kIdentity, true, 3, &m, warp.region));
      const Picture separateDots = halfTurn(unfused(dotInput, m));
      double worst = 0;
      for (size_t k = 0; k < marks.size(); ++k) {
        // Searched around the live point, where the mesh took the landmark.
        const float x = m.livePoints[2 * marks[k]], y = m.livePoints[2 * marks[k] + 1];
        const auto a = dotCentre(fusedDots, x, y);
        const auto b = dotCentre(separateDots, x, y);
        ASSERT_LT(std::hypot(b.first - x, b.second - y), 1.0) << "dot " << marks[k];
        worst = std::max(worst, std::hypot(a.first - b.first, a.second - b.second));
        EXPECT_LT(std::hypot(a.first - b.first, a.second - b.second), 0.1) << "dot " << marks[k];
      }

      const Picture fused = draw(portraitInput, oes, kIdentity, true, 3, &m, false);
      const Picture separate = unfused(portraitInput, m);
      const Difference d = difference(fused, separate);
      std::printf("%s %s: dots within %.3f px; colour max %.0f, mean %.3f, 99th percentile %.0f steps\n",
                  warp.name, oes ? "OES" : "2D", worst, d.max, d.mean, d.p99);
      // Measured: max 7 and 5 steps (face and eye, caricature), means 0.22 and 0.10, 99th
      // percentiles 2 and 1.
      EXPECT_LT(d.mean, 0.5);
      EXPECT_LE(d.p99, 3.0f);
      EXPECT_LE(d.max, 12.0f);
      if (!oes) {
        // Separate passes (before) beside the fused pass (after), around the first eye, 4 times.
        const float ex = (landmarks[2 * 42] + landmarks[2 * 48]) / 2,
                    ey = (landmarks[2 * 42 + 1] + landmarks[2 * 48 + 1]) / 2;
        testsupport::savePng(
            testsupport::outputPath(std::string("camera_fused_") + warp.file + "_eye_4x.png"),
            testsupport::sideBySide(zoomed(halfTurn(separate), ex, ey), zoomed(halfTurn(fused), ex, ey)));
      }
    }
  }
  release(portraitInput);
  release(dotInput);
}

// The mesh passes keep the frame's edges where they are at strong levels, where the mesh of before
// pulled them in: the outermost pixels show the frame without the mesh. A band inside the border
// on, every pass draws what the mesh passes without the fade drew, to the bit.
TEST_F(FusedPasses, MeshPassesKeepTheEdgesAndTheRestAsItWas) {
  const Picture uploaded = halfTurn(portrait);
  Input in = upload(uploaded);
  const int band = static_cast<int>(std::ceil(borderFadeBand(kSize, kSize)));
  const std::vector<Warp> strong = warpsAt(5.0f);
  // The last pass of before, without the fade, over the pipeline's own pass textures.
  auto unfaded = [&](const Input& input, bool oes, int mode, const FaceMesh& m) {
    const GLuint source = oes ? input.oes.texture : input.texture2d;
    glBindFramebuffer(GL_FRAMEBUFFER, output.framebuffer);
    glViewport(0, 0, kSize, kSize);
    if (mode == 2) {
      velmora::gl::Program copy(oes ? oesCopyProgram.vertexShader : copyProgram.vertexShader,
                                oes ? oesCopyProgram.fragmentShader : copyProgram.fragmentShader);
      copy.build(log.logger());
      if (oes) {
        copy.drawExternalMesh(static_cast<int>(source), m.positions, m.texCoords, kIdentity);
      } else {
        copy.drawMesh(static_cast<int>(source), m.positions, m.texCoords);
      }
      copy.destroy();
    } else {
      CombineLookupProgram combine(oes ? oesCombineLookupProgram : combineLookupProgram);
      combine.build(log.logger(), -1.0f);
      combine.program.use();
      glActiveTexture(GL_TEXTURE3);
      glBindTexture(oes ? GL_TEXTURE_EXTERNAL_OES : GL_TEXTURE_2D, source);
      glUniform1i(combine.sourceImage, 3);
      if (oes) glUniformMatrix4fv(combine.texMatrix, 1, GL_FALSE, kIdentity);
      glActiveTexture(GL_TEXTURE4);
      glBindTexture(GL_TEXTURE_2D, pipeline->lookupTexture());
      glUniform1i(combine.lookupImage, 4);
      combine.whiten.send(kWhite);
      glEnableVertexAttribArray(static_cast<GLuint>(combine.secondCoords));
      glVertexAttribPointer(static_cast<GLuint>(combine.secondCoords), 2, GL_FLOAT, GL_FALSE, 0, m.texCoords);
      combine.program.drawMesh(static_cast<int>(pipeline->pass(3).texture), m.positions, m.texCoords);
      glDisableVertexAttribArray(static_cast<GLuint>(combine.secondCoords));
      glActiveTexture(GL_TEXTURE3);
      glBindTexture(oes ? GL_TEXTURE_EXTERNAL_OES : GL_TEXTURE_2D, 0);
      glActiveTexture(GL_TEXTURE0);
      combine.destroy();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    return read(output);
  };
  for (const Warp& warp : strong) {
    SCOPED_TRACE(warp.name);
    const FaceMesh m = warped(warp);
    for (bool oes : {false, true}) {
      SCOPED_TRACE(oes ? "OES" : "2D");
      for (int mode : {2, 3}) {
        if (warp.region && mode == 2) continue;
        SCOPED_TRACE(mode);
        // Without the mesh: the input itself, or the smoothed and whitened frame (mode 1).
        const Picture plain = mode == 2 ? uploaded : draw(in, oes, kIdentity, true, 1, nullptr, false);
        const Picture faded = draw(in, oes, kIdentity, true, warp.region ? 0 : mode, &m, warp.region);
        int inside = 0, edge = 0, pulled = 0, pulledX = 0, pulledY = 0;
        if (!warp.region) {
          const Picture before = unfaded(in, oes, mode, m);
          for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
              const int nearest = std::min({x, y, kSize - 1 - x, kSize - 1 - y});
              for (int c = 0; c < 3; ++c) {
                if (nearest >= band)
                  inside = std::max(inside, std::abs(faded.at(x, y)[c] - before.at(x, y)[c]));
                const int off = std::abs(before.at(x, y)[c] - plain.at(x, y)[c]);
                if (nearest == 0 && off > pulled) {
                  pulled = off;
                  pulledX = x;
                  pulledY = y;
                }
              }
            }
          }
          if (!oes && mode == 2) {
            // The frame's edge where the mesh of before pulled it most: before and now, 4 times,
            // upright.
            const float x = std::clamp(kSize - 1 - pulledX, 24, kSize - 24) + 0.5f;
            const float y = std::clamp(kSize - 1 - pulledY, 24, kSize - 24) + 0.5f;
            testsupport::savePng(
                testsupport::outputPath(std::string("camera_edge_") + warp.file + "_level5_4x.png"),
                testsupport::sideBySide(
                    testsupport::sideBySide(zoomed(halfTurn(plain), x, y), zoomed(halfTurn(before), x, y)),
                    zoomed(halfTurn(faded), x, y)));
          }
        }
        for (int y = 0; y < kSize; ++y) {
          for (int x = 0; x < kSize; ++x) {
            if (std::min({x, y, kSize - 1 - x, kSize - 1 - y}) != 0) continue;
            for (int c = 0; c < 4; ++c)
              edge = std::max(edge, std::abs(faded.at(x, y)[c] - plain.at(x, y)[c]));
          }
        }
        std::printf("%s %s mode %d: edge %d steps off the frame without the mesh", warp.name,
                    oes ? "OES" : "2D", mode, edge);
        if (!warp.region) std::printf(", %d without the fade; inside the band %d", pulled, inside);
        std::printf("\n");
        EXPECT_EQ(inside, 0);
        EXPECT_EQ(edge, 0);
        if (!warp.region) {
          EXPECT_GT(pulled, 20) << "without the fade the strong mesh moves the edge";
        }
      }
    }
  }
  release(in);
}

// Only the full-frame quad over the whole output, on an input of the output's size with a matrix
// that only mirrors or turns and the pass textures' sampling, skips the copy.
TEST_F(FusedPasses, OnlyAnExactCopyIsSkipped) {
  Input in = upload(halfTurn(portrait));
  // Column-major quarter turn: (s, t) -> (t, 1 - s).
  const float quarterTurn[16] = {0, -1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 0, 1};
  const float scaled[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0, 0, 1};
  const float inset[8] = {-0.9f, -1, 1, -1, -0.9f, 1, 1, 1};
  const struct {
    const char* name;
    bool oes;
    const float* matrix;
    const float* positions;
    velmora::beauty::InputSize size;
    int viewport;
    bool copied;
  } cases[] = {
      {"2D, matrix ignored", false, scaled, kFullQuadPositions, {kSize, kSize}, kSize, false},
      {"OES identity", true, kIdentity, kFullQuadPositions, {kSize, kSize}, kSize, false},
      {"OES flip", true, kFlipT, kFullQuadPositions, {kSize, kSize}, kSize, false},
      {"OES quarter turn", true, quarterTurn, kFullQuadPositions, {kSize, kSize}, kSize, false},
      {"OES scaled", true, scaled, kFullQuadPositions, {kSize, kSize}, kSize, true},
      {"inset quad", false, kIdentity, inset, {kSize, kSize}, kSize, true},
      {"unknown input size", true, kIdentity, kFullQuadPositions, {0, 0}, kSize, true},
      {"larger input", false, kIdentity, kFullQuadPositions, {2 * kSize, 2 * kSize}, kSize, true},
      {"caller's smaller viewport", false, kIdentity, kFullQuadPositions, {kSize, kSize}, kSize / 2, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    pipeline->setUseOes(c.oes);
    glViewport(0, 0, c.viewport, c.viewport);
    pipeline->drawFrame(static_cast<int>(c.oes ? in.oes.texture : in.texture2d), c.positions,
                        kFullQuadTexCoords, nullptr, nullptr, c.matrix, 1, kSoft, kWhite, kRatio, c.size);
    EXPECT_EQ(pipeline->inputCopied(), c.copied);
  }
  // A 2D input that samples otherwise than the pass textures (nearest, or repeating) is copied.
  pipeline->setUseOes(false);
  glViewport(0, 0, kSize, kSize);
  for (const auto& parameter :
       {std::make_pair(GL_TEXTURE_MAG_FILTER, GL_NEAREST), std::make_pair(GL_TEXTURE_WRAP_S, GL_REPEAT)}) {
    glBindTexture(GL_TEXTURE_2D, in.texture2d);
    glTexParameteri(GL_TEXTURE_2D, parameter.first, parameter.second);
    pipeline->drawFrame(static_cast<int>(in.texture2d), kFullQuadPositions, kFullQuadTexCoords, nullptr,
                        nullptr, kIdentity, 1, kSoft, kWhite, kRatio, {kSize, kSize});
    EXPECT_TRUE(pipeline->inputCopied()) << parameter.first;
    glBindTexture(GL_TEXTURE_2D, in.texture2d);
    glTexParameteri(GL_TEXTURE_2D, parameter.first,
                    parameter.first == GL_TEXTURE_MAG_FILTER ? GL_LINEAR : GL_CLAMP_TO_EDGE);
  }
  glBindTexture(GL_TEXTURE_2D, 0);
  release(in);
}

// Every short path, frame after frame: no texture, framebuffer, renderbuffer, buffer, shader or
// program is made or left behind.
TEST_F(FusedPasses, ShortPathsMakeNoGlObjects) {
  Input in = upload(halfTurn(portrait));
  const FaceMesh faceEye = warped(kWarps[0]);
  const FaceMesh region = warped(kWarps[2]);
  auto frames = [&] {
    for (bool oes : {false, true}) {
      for (int mode = 1; mode <= 3; ++mode)
        draw(in, oes, kFlipT, true, mode, mode == 1 ? nullptr : &faceEye, false);
      draw(in, oes, kIdentity, true, 0, &region, true);
      BulgeMeshParams none{};
      pipeline->drawRegionFrame(static_cast<int>(oes ? in.oes.texture : in.texture2d), kFullQuadPositions,
                                kFullQuadTexCoords, kIdentity, none, kSoft, kWhite, kRatio, {kSize, kSize});
    }
  };
  auto live = [] {
    int count = 0;
    for (GLuint name = 1; name < 400; ++name) {
      count += (glIsTexture(name) ? 1 : 0) + (glIsFramebuffer(name) ? 1 : 0) +
               (glIsRenderbuffer(name) ? 1 : 0) + (glIsBuffer(name) ? 1 : 0) + (glIsShader(name) ? 1 : 0) +
               (glIsProgram(name) ? 1 : 0);
    }
    return count;
  };
  auto nextNames = [] {
    GLuint texture = 0, framebuffer = 0, buffer = 0;
    glGenTextures(1, &texture);
    glGenFramebuffers(1, &framebuffer);
    glGenBuffers(1, &buffer);
    glDeleteTextures(1, &texture);
    glDeleteFramebuffers(1, &framebuffer);
    glDeleteBuffers(1, &buffer);
    const GLuint program = glCreateProgram();
    glDeleteProgram(program);
    return std::vector<GLuint>{texture, framebuffer, buffer, program};
  };
  frames();  // first use of each program
  const int before = live();
  const std::vector<GLuint> namesBefore = nextNames();
  for (int i = 0; i < 5; ++i) frames();
  EXPECT_EQ(live(), before);
  // Mesa does not hand a deleted name out again: only the probe's own names were taken.
  const std::vector<GLuint> namesAfter = nextNames();
  for (size_t k = 0; k < namesAfter.size(); ++k) EXPECT_EQ(namesAfter[k], namesBefore[k] + 1) << k;
  release(in);
}

}  // namespace
