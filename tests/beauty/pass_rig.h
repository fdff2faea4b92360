#pragma once

// Small helpers for the beauty tests: textures from float pictures, one pass drawn with given
// inputs and uniforms, and a reference bilinear sampler with GL's texel-centre and edge rules.

#include <GLES2/gl2.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "beauty/shaders.h"
#include "captured_log.h"
#include "gl/program.h"
#include "gl_context.h"

namespace beautytest {

using namespace velmora::beauty;

using Rgba = std::array<float, 4>;

// An RGBA picture in 8-bit steps, row 0 = texture row 0 (t = 0).
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;

  Picture() = default;
  Picture(int w, int h) : width(w), height(h), rgba(static_cast<size_t>(w) * h * 4, 0) {}
  uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  const uint8_t* at(int x, int y) const { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
  Rgba texel(int x, int y) const {
    const uint8_t* p = at(std::clamp(x, 0, width - 1), std::clamp(y, 0, height - 1));
    return {p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
  }
  void fill(const uint8_t (&c)[4]) {
    for (int i = 0; i < width * height; ++i) std::copy(c, c + 4, &rgba[static_cast<size_t>(i) * 4]);
  }
};

inline Picture randomPicture(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  Picture p(w, h);
  for (auto& v : p.rgba) v = static_cast<uint8_t>(byte(rng));
  return p;
}

// GL_LINEAR with GL_CLAMP_TO_EDGE at texture coordinate (s, t).
inline Rgba sampleLinear(const Picture& p, float s, float t) {
  const float x = s * p.width - 0.5f;
  const float y = t * p.height - 0.5f;
  const int x0 = static_cast<int>(std::floor(x));
  const int y0 = static_cast<int>(std::floor(y));
  const float fx = x - x0;
  const float fy = y - y0;
  Rgba out{};
  for (int c = 0; c < 4; ++c) {
    const float top = p.texel(x0, y0)[c] * (1 - fx) + p.texel(x0 + 1, y0)[c] * fx;
    const float bottom = p.texel(x0, y0 + 1)[c] * (1 - fx) + p.texel(x0 + 1, y0 + 1)[c] * fx;
    out[c] = top * (1 - fy) + bottom * fy;
  }
  return out;
}

inline GLuint upload(const Picture& p, GLenum filter = GL_LINEAR) {
  GLuint texture = testgl::makeTexture2D(p.width, p.height, p.rgba.data());
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glBindTexture(GL_TEXTURE_2D, 0);
  return texture;
}

// The inputs and uniforms of one pass. Textures are bound to unit 0 (main input), 3 (second
// input, with "inputTextureCoordinate2") and 4 (lookup table), as the pipelines bind them.
struct PassSetup {
  const ShaderProgramSource* program = nullptr;
  const char* vertexShader = nullptr;  // overrides program when set (probes)
  const char* fragmentShader = nullptr;
  const Picture* input = nullptr;
  const Picture* second = nullptr;
  const Picture* lookup = nullptr;
  GLenum inputFilter = GL_LINEAR;
  GLenum secondFilter = GL_LINEAR;
  int width = 1;
  int height = 1;
  std::vector<float> texCoords = std::vector<float>(kFullQuadTexCoords, kFullQuadTexCoords + 8);
  std::vector<float> texCoords2 = std::vector<float>(kFullQuadTexCoords, kFullQuadTexCoords + 8);
  std::vector<std::pair<std::string, std::vector<float>>> uniforms;  // 1, 2 or 4 floats each

  PassSetup& set(const std::string& name, std::vector<float> value) {
    uniforms.emplace_back(name, std::move(value));
    return *this;
  }
};

// Draws the pass into a fresh target of width x height and returns the pixels (row 0 first).
inline Picture runPass(const PassSetup& setup) {
  const char* vs = setup.vertexShader ? setup.vertexShader : setup.program->vertexShader;
  const char* fs = setup.fragmentShader ? setup.fragmentShader : setup.program->fragmentShader;
  testsupport::CapturedLog log;
  velmora::gl::Program filter(vs, fs);
  filter.build(log.logger());
  Picture out(setup.width, setup.height);
  if (!filter.id()) {
    ADD_FAILURE() << "program did not build";
    filter.destroy();
    return out;
  }
  testgl::RenderTarget target = testgl::makeRenderTarget(setup.width, setup.height);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  glViewport(0, 0, setup.width, setup.height);
  glClearColor(0, 0, 0, 0);
  glClear(GL_COLOR_BUFFER_BIT);

  const GLuint program = filter.id();
  glUseProgram(program);
  for (const auto& u : setup.uniforms) {
    const GLint location = glGetUniformLocation(program, u.first.c_str());
    EXPECT_GE(location, 0) << "no uniform " << u.first;
    if (u.second.size() == 1) glUniform1f(location, u.second[0]);
    if (u.second.size() == 2) glUniform2f(location, u.second[0], u.second[1]);
    if (u.second.size() == 4) glUniform4f(location, u.second[0], u.second[1], u.second[2], u.second[3]);
  }
  // Upload first: uploads bind on the active unit.
  glActiveTexture(GL_TEXTURE0);
  const GLuint input = setup.input ? upload(*setup.input, setup.inputFilter) : 0;
  const GLuint second = setup.second ? upload(*setup.second, setup.secondFilter) : 0;
  const GLuint lookup = setup.lookup ? upload(*setup.lookup) : 0;
  const GLint coord2 = glGetAttribLocation(program, "inputTextureCoordinate2");
  if (coord2 >= 0) {
    glEnableVertexAttribArray(static_cast<GLuint>(coord2));
    glVertexAttribPointer(static_cast<GLuint>(coord2), 2, GL_FLOAT, GL_FALSE, 0, setup.texCoords2.data());
  }
  if (setup.second) {
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, second);
    glUniform1i(glGetUniformLocation(program, "inputImageTexture2"), 3);
  }
  if (setup.lookup) {
    glActiveTexture(GL_TEXTURE4);
    glBindTexture(GL_TEXTURE_2D, lookup);
    // The camera pass names its table "inputImageTexture3", the still pass "inputImageTexture2".
    GLint location = glGetUniformLocation(program, "inputImageTexture3");
    if (location < 0) location = glGetUniformLocation(program, "inputImageTexture2");
    glUniform1i(location, 4);
  }
  glActiveTexture(GL_TEXTURE0);
  filter.drawQuad(static_cast<int>(input), kFullQuadPositions, setup.texCoords.data());
  if (coord2 >= 0) glDisableVertexAttribArray(static_cast<GLuint>(coord2));

  std::vector<uint8_t> pixels = testgl::readPixels(0, 0, setup.width, setup.height);
  out.rgba = pixels;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  for (GLuint t : {input, second, lookup}) {
    if (t) glDeleteTextures(1, &t);
  }
  glActiveTexture(GL_TEXTURE0);
  testgl::deleteRenderTarget(target);
  filter.destroy();
  return out;
}

// Largest difference, in 8-bit steps, between the channels of a pixel and a reference colour.
inline float stepsOff(const uint8_t* pixel, const Rgba& expected, int channels = 4) {
  float worst = 0.0f;
  for (int c = 0; c < channels; ++c) {
    worst = std::max(worst, std::fabs(pixel[c] - std::clamp(expected[c], 0.0f, 1.0f) * 255.0f));
  }
  return worst;
}

}  // namespace beautytest
