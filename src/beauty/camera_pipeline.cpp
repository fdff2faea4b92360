#include "beauty/camera_pipeline.h"

#include <GLES2/gl2ext.h>

#include <algorithm>

#include "beauty/shaders.h"
#include "gl/gl_helpers.h"

namespace velmora::beauty {

namespace {

// The smoothing passes run on a copy reduced this much in each direction.
constexpr int kSmoothingDownscale = 4;
constexpr float kInitialEyesDistanceRatio = 0.45f;
constexpr float kUnsetLevel = -1.0f;

// Units of the second inputs of the variance and combine passes and of the lookup table.
constexpr GLint kSecondInputUnit = 3;
constexpr GLint kLookupUnit = 4;

// Pass textures and framebuffers, by what they hold.
enum Pass {
  kInputPass = 0,     // the input frame
  kSkinPass = 1,      // reduced, skin likelihood in alpha
  kHBlurPass = 2,     // horizontal blur
  kWeightedPass = 3,  // weighted blur, keep-weight in alpha
  kCombinedPass = 4,  // smoothed and whitened, when a pass follows
  kBulge1Pass = 5,
  kBulge2Pass = 6,
};

bool isReduced(int pass) { return pass == kSkinPass || pass == kHBlurPass || pass == kWeightedPass; }

// A frame under the downscale a side still has one reduced texel: an empty pass texture would
// make its framebuffer incomplete and every smoothing pass a GL error.
int reducedSize(int size, int downscale) { return std::max(1, size / downscale); }

void pointSecondCoordinates(GLint location) {
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE, 0, kFullQuadTexCoords);
}

int asInput(GLuint texture) { return static_cast<int>(texture); }

}  // namespace

CameraPipeline::CameraPipeline(const Logger& log)
    : log_(log),
      copy_(copyProgram.vertexShader, copyProgram.fragmentShader),
      oesCopy_(oesCopyProgram.vertexShader, oesCopyProgram.fragmentShader),
      meshCopy_(copyProgram.vertexShader, copyProgram.fragmentShader),
      skinMask_(skinMaskProgram.vertexShader, skinMaskProgram.fragmentShader),
      skin_(log) {}

void CameraPipeline::build() {
  copy_.build(log_);
  oesCopy_.build(log_);
  meshCopy_.build(log_);
  bulge1_.build(log_);
  bulge2_.build(log_);
  skinMask_.build(log_);
  blur_.build(log_, kInitialEyesDistanceRatio);
  variance_.build(log_, kInitialEyesDistanceRatio, kUnsetLevel);
  combine_.build(log_, kUnsetLevel);
}

void CameraPipeline::loadLookupTexture(int width, int height, const void* pixels) {
  // The table is made once per slot; later calls keep it.
  if (pixels == nullptr || lookupTexture_ != 0) return;
  lookupTexture_ = gl::loadTexture(0, static_cast<GLuint>(width), static_cast<GLuint>(height), pixels);
}

void CameraPipeline::destroyPasses() {
  for (gl::PassTarget& pass : passes_) gl::destroyPassTarget(pass);
  sized_ = false;
}

void CameraPipeline::resize(int width, int height) {
  if (sized_) destroyPasses();
  outputWidth_ = width;
  outputHeight_ = height;
  downscale_ = kSmoothingDownscale;
  for (int i = 0; i < kPassCount; ++i) {
    const int w = isReduced(i) ? reducedSize(width, downscale_) : width;
    const int h = isReduced(i) ? reducedSize(height, downscale_) : height;
    passes_[i] = gl::createPassTarget(w, h);
  }
  sized_ = true;
}

void CameraPipeline::destroy() {
  destroyPasses();
  copy_.destroy();
  oesCopy_.destroy();
  meshCopy_.destroy();
  bulge1_.destroy();
  bulge2_.destroy();
  skinMask_.destroy();
  blur_.destroy();
  variance_.destroy();
  combine_.destroy();
  skin_.onDestroy();
  glDeleteTextures(1, &lookupTexture_);
  lookupTexture_ = 0;
}

// ---- Pass sequences ----

void CameraPipeline::drawInputCopy(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                                   const float* texMatrix) {
  glClear(GL_COLOR_BUFFER_BIT);
  if (useOes_) {
    oesCopy_.drawExternalQuad(inputTexture, quadPositions, quadTexCoords, texMatrix);
  } else {
    copy_.drawQuad(inputTexture, quadPositions, quadTexCoords);
  }
}

void CameraPipeline::drawInputToPass(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                                     const float* texMatrix) {
  glBindFramebuffer(GL_FRAMEBUFFER, passes_[kInputPass].framebuffer);
  drawInputCopy(inputTexture, quadPositions, quadTexCoords, texMatrix);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void CameraPipeline::setUpSmoothing(float softLevel, float whiteLevel, float ratioLevel) {
  const int w = reducedSize(outputWidth_, downscale_);
  const int h = reducedSize(outputHeight_, downscale_);

  const float ratio = static_cast<float>(downscale_) * ratioLevel;
  if (blur_.ratio.differs(ratio)) {
    blur_.program.use();
    blur_.ratio.send(ratio);
    variance_.program.use();
    variance_.ratio.send(ratio);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, passes_[kSkinPass].framebuffer);
  glViewport(0, 0, w, h);
  if (skin_.adaptive()) {
    skin_.drawSkinPass(passTexture(kInputPass), kFullQuadPositions, kFullQuadTexCoords, w, h);
  } else {
    skinMask_.drawQuad(asInput(passTexture(kInputPass)), kFullQuadPositions, kFullQuadTexCoords);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  glBindFramebuffer(GL_FRAMEBUFFER, passes_[kHBlurPass].framebuffer);
  blur_.program.drawQuad(asInput(passTexture(kSkinPass)), kFullQuadPositions, kFullQuadTexCoords);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  glBindFramebuffer(GL_FRAMEBUFFER, passes_[kWeightedPass].framebuffer);
  variance_.program.use();
  glActiveTexture(GL_TEXTURE0 + kSecondInputUnit);
  glBindTexture(GL_TEXTURE_2D, passTexture(kSkinPass));
  glUniform1i(variance_.secondImage, kSecondInputUnit);
  pointSecondCoordinates(variance_.secondCoords);
  variance_.soften.send(softLevel);
  variance_.program.drawQuad(asInput(passTexture(kHBlurPass)), kFullQuadPositions, kFullQuadTexCoords);
  glDisableVertexAttribArray(static_cast<GLuint>(variance_.secondCoords));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  glViewport(0, 0, outputWidth_, outputHeight_);
  combine_.program.use();
  glActiveTexture(GL_TEXTURE0 + kSecondInputUnit);
  glBindTexture(GL_TEXTURE_2D, passTexture(kInputPass));
  glUniform1i(combine_.sourceImage, kSecondInputUnit);
  pointSecondCoordinates(combine_.secondCoords);
  glActiveTexture(GL_TEXTURE0 + kLookupUnit);
  glBindTexture(GL_TEXTURE_2D, lookupTexture_);
  glUniform1i(combine_.lookupImage, kLookupUnit);
  combine_.whiten.send(whiteLevel);
}

void CameraPipeline::drawCombine() {
  combine_.program.drawQuad(asInput(passTexture(kWeightedPass)), kFullQuadPositions, kFullQuadTexCoords);
  glDisableVertexAttribArray(static_cast<GLuint>(combine_.secondCoords));
}

void CameraPipeline::drawCombineToOutput() {
  if (outputFramebuffer_ != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer_);
    drawCombine();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  } else {
    drawCombine();
  }
}

void CameraPipeline::drawCombineToPass() {
  glBindFramebuffer(GL_FRAMEBUFFER, passes_[kCombinedPass].framebuffer);
  drawCombine();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void CameraPipeline::drawMesh(GLuint source, const float* positions, const float* texCoords) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (outputFramebuffer_ != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer_);
    meshCopy_.drawMesh(asInput(source), positions, texCoords);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  } else {
    meshCopy_.drawMesh(asInput(source), positions, texCoords);
  }
}

void CameraPipeline::drawFrame(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                               const float* meshPositions, const float* meshTexCoords, const float* texMatrix,
                               int mode, float softLevel, float whiteLevel, float ratioLevel) {
  if (mode == 0) {
    if (outputFramebuffer_ != 0) {
      glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer_);
      drawInputCopy(inputTexture, quadPositions, quadTexCoords, texMatrix);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      drawInputCopy(inputTexture, quadPositions, quadTexCoords, texMatrix);
    }
    return;
  }

  // Every other mode draws through the pass framebuffers; a pipeline never sized has none and
  // draws nothing rather than touch missing names.
  if (!sized_) return;
  drawInputToPass(inputTexture, quadPositions, quadTexCoords, texMatrix);

  switch (mode) {
    case 1:
      setUpSmoothing(softLevel, whiteLevel, ratioLevel);
      drawCombineToOutput();
      break;
    case 2:
      drawMesh(passTexture(kInputPass), meshPositions, meshTexCoords);
      break;
    case 3:
      setUpSmoothing(softLevel, whiteLevel, ratioLevel);
      drawCombineToPass();
      drawMesh(passTexture(kCombinedPass), meshPositions, meshTexCoords);
      break;
    default:
      // Unknown modes stop after the input copy; nothing reaches the output.
      break;
  }
}

void CameraPipeline::drawBulge(const BulgeProgram& bulge, const mesh::BulgeMeshParams& params, float radius,
                               const float* center, int sourcePass, int targetPass) {
  glBindFramebuffer(GL_FRAMEBUFFER, passes_[targetPass].framebuffer);
  bulge.setBulge(params.aspectRatio, radius, params.scale, center);
  bulge.program.drawQuad(asInput(passTexture(sourcePass)), kFullQuadPositions, kFullQuadTexCoords);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void CameraPipeline::drawRegionFrame(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                                     const float* texMatrix, const mesh::BulgeMeshParams& params,
                                     float softLevel, float whiteLevel, float ratioLevel) {
  if (!sized_) return;  // never sized: no pass framebuffers to draw through
  drawInputToPass(inputTexture, quadPositions, quadTexCoords, texMatrix);
  setUpSmoothing(softLevel, whiteLevel, ratioLevel);
  if (!params.hasMesh) {
    drawCombineToOutput();
    return;
  }
  drawCombineToPass();
  drawBulge(bulge1_, params, params.radius1, params.center1, kCombinedPass, kBulge1Pass);
  drawBulge(bulge2_, params, params.radius2, params.center2, kBulge1Pass, kBulge2Pass);
  drawMesh(passTexture(kBulge2Pass), params.positions, params.texCoords);
}

}  // namespace velmora::beauty
