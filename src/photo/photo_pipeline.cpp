#include "photo/photo_pipeline.h"

#include "beauty/shaders.h"
#include "gl/gl_helpers.h"
#include "photo/photo_shaders.h"

namespace velmora::photo {

using beauty::kFullQuadPositions;
using beauty::kFullQuadTexCoords;

const float kQuarterQuadPositions[8] = {-1.0f, -1.0f, -0.5f, -1.0f, -1.0f, -0.5f, -0.5f, -0.5f};
const float kQuarterQuadTexCoords[8] = {0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.25f, 0.25f, 0.25f};

namespace {

constexpr float kInitialEyesDistanceRatio = 0.45f;
constexpr float kInitialLevel = -1.0f;
// Unit of every pass's second input, the lookup texture included.
constexpr GLenum kSecondInputUnit = GL_TEXTURE3;
constexpr GLint kSecondInputUnitIndex = 3;

enum PassTexture {
  kInputPass = 0,
  kSkinPass = 1,
  kBlur1Pass = 2,
  kVariancePass = 3,
  kBlur2Pass = 4,
  kCombinePass = 5,
  kWhitenPass = 6,
  kMeshPass = 7,
  kBlendPass = 8,
};

// The quarter quad covers window pixels whose centres lie strictly below size / 4; a centre on
// the edge may or may not be drawn, so it is not counted.
int drawnCornerTexels(int size) { return size > 1 ? (size + 1) / 4 : 0; }

float cornerBound(int size) {
  int drawn = drawnCornerTexels(size);
  // Pictures without a drawn corner texel skip the reduced passes; the bound is then unused.
  float centre = drawn > 0 ? static_cast<float>(drawn) - 0.5f : 0.5f;
  return centre / static_cast<float>(size);
}

void pointSecondCoordinates(GLint location, const float* coords) {
  glEnableVertexAttribArray(location);
  glVertexAttribPointer(location, 2, GL_FLOAT, GL_FALSE, 0, coords);
}

void bindSecondInput(GLuint texture, GLint samplerLocation) {
  glActiveTexture(kSecondInputUnit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(samplerLocation, kSecondInputUnitIndex);
}

int asInput(GLuint texture) { return static_cast<int>(texture); }

}  // namespace

PhotoPipeline::PhotoPipeline(const Logger& log)
    : log_(log),
      inputCopy_(beauty::matrixCopyProgram.vertexShader, beauty::matrixCopyProgram.fragmentShader),
      outputCopy_(beauty::copyProgram.vertexShader, beauty::copyProgram.fragmentShader),
      meshCopy_(beauty::copyProgram.vertexShader, beauty::copyProgram.fragmentShader),
      maskBlend_(beauty::maskBlendProgram.vertexShader, beauty::maskBlendProgram.fragmentShader),
      skinMask_(beauty::skinMaskProgram.vertexShader, beauty::skinMaskProgram.fragmentShader),
      blur1_(beauty::quarterBlurProgram.vertexShader, kQuarterBlurCornerFragmentShader),
      variance_(beauty::quarterVarianceProgram.vertexShader, kQuarterVarianceCornerFragmentShader),
      blur2_(beauty::quarterBlurProgram.vertexShader, kQuarterBlurCornerFragmentShader),
      maskCombine_(beauty::quarterMaskCombineProgram.vertexShader, kQuarterMaskCombineCornerFragmentShader),
      lookup_(beauty::halfLookupProgram.vertexShader, beauty::halfLookupProgram.fragmentShader) {}

void PhotoPipeline::build() {
  inputCopy_.build(log_);
  outputCopy_.build(log_);
  meshCopy_.build(log_);
  maskBlend_.build(log_);

  maskBlend_.use();
  maskBlendSecondImage_ = maskBlend_.uniformLocation("inputImageTexture2");
  maskBlendSecondCoords_ = maskBlend_.attributeLocation("inputTextureCoordinate2");

  skinMask_.build(log_);
  if (adaptiveSkin_) adaptiveSkin_->onInit();

  blur1_.program.build(log_);
  blur1_.program.use();
  blur1_.ratio.locate(blur1_.program, "eyesDistanceRatio", kInitialEyesDistanceRatio);
  blur1_.cornerMax = blur1_.program.uniformLocation(kCornerMaxUniform);

  variance_.program.build(log_);
  variance_.program.use();
  variance_.ratio.locate(variance_.program, "eyesDistanceRatio", kInitialEyesDistanceRatio);
  soften_.locate(variance_.program, "softenLevel", kInitialLevel);
  variance_.secondImage = variance_.program.uniformLocation("inputImageTexture2");
  variance_.secondCoords = variance_.program.attributeLocation("inputTextureCoordinate2");
  variance_.cornerMax = variance_.program.uniformLocation(kCornerMaxUniform);

  blur2_.program.build(log_);
  blur2_.program.use();
  blur2_.ratio.locate(blur2_.program, "eyesDistanceRatio", kInitialEyesDistanceRatio);
  blur2_.cornerMax = blur2_.program.uniformLocation(kCornerMaxUniform);

  maskCombine_.program.build(log_);
  maskCombine_.program.use();
  maskCombine_.ratio.locate(maskCombine_.program, "eyesDistanceRatio", kInitialEyesDistanceRatio);
  maskCombine_.secondImage = maskCombine_.program.uniformLocation("inputImageTexture2");
  maskCombine_.secondCoords = maskCombine_.program.attributeLocation("inputTextureCoordinate2");
  maskCombine_.cornerMax = maskCombine_.program.uniformLocation(kCornerMaxUniform);

  lookup_.build(log_);
  lookup_.use();
  lookupTable_ = lookup_.uniformLocation("inputImageTexture2");
  whiten_.locate(lookup_, "whitenLevel", kInitialLevel);
}

bool PhotoPipeline::programsReady() const {
  const gl::Program* programs[] = {
      &inputCopy_,     &outputCopy_,       &meshCopy_,      &maskBlend_,           &skinMask_,
      &blur1_.program, &variance_.program, &blur2_.program, &maskCombine_.program, &lookup_};
  for (const gl::Program* program : programs) {
    if (!program->built() || program->id() == 0) {
      return false;
    }
  }
  return !adaptiveSkin_ || adaptiveSkin_->ready();
}

void PhotoPipeline::setSkinLikelihood(const beauty::SkinLikelihood& likelihood) {
  if (!adaptiveSkin_) adaptiveSkin_ = std::make_unique<beauty::AdaptiveSkinMask>(log_);
  skinLikelihood_ = likelihood;
}

bool PhotoPipeline::framebuffersComplete() const {
  if (!sized_) {
    return false;
  }
  bool complete = true;
  for (const gl::PassTarget& pass : passes_) {
    glBindFramebuffer(GL_FRAMEBUFFER, pass.framebuffer);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  bindDefault();
  return complete;
}

void PhotoPipeline::destroyPasses() {
  for (gl::PassTarget& pass : passes_) gl::destroyPassTarget(pass);
  sized_ = false;
}

void PhotoPipeline::resize(int width, int height) {
  if (sized_) {
    destroyPasses();
  }
  for (gl::PassTarget& pass : passes_) {
    pass = gl::createPassTarget(width, height);
  }
  sized_ = true;
  setCornerBounds(width, height);
  cornerDrawn_ = drawnCornerTexels(width) > 0 && drawnCornerTexels(height) > 0;
}

void PhotoPipeline::setCornerBounds(int width, int height) {
  const float maxX = cornerBound(width);
  const float maxY = cornerBound(height);
  for (const CornerProgram* corner : {&blur1_, &variance_, &blur2_, &maskCombine_}) {
    corner->program.use();
    glUniform2f(corner->cornerMax, maxX, maxY);
  }
}

void PhotoPipeline::loadLookupTexture(int width, int height, const void* pixels) {
  if (pixels != nullptr && lookupTexture_ == 0) {
    lookupTexture_ = gl::loadTexture(0, width, height, pixels);
  }
}

void PhotoPipeline::destroy() {
  destroyPasses();
  for (gl::Program* program :
       {&inputCopy_, &outputCopy_, &meshCopy_, &maskBlend_, &skinMask_, &blur1_.program, &variance_.program,
        &blur2_.program, &maskCombine_.program, &lookup_}) {
    program->destroy();
  }
  if (adaptiveSkin_) adaptiveSkin_->onDestroy();
  glDeleteTextures(1, &lookupTexture_);
  lookupTexture_ = 0;
}

void PhotoPipeline::sendEyesDistanceRatio(float ratioLevel) {
  if (!blur1_.ratio.differs(ratioLevel)) {
    return;
  }
  for (CornerProgram* corner : {&blur1_, &variance_, &blur2_, &maskCombine_}) {
    corner->program.use();
    corner->ratio.send(ratioLevel);
  }
}

void PhotoPipeline::bindPass(int index) const {
  glBindFramebuffer(GL_FRAMEBUFFER, passes_[index].framebuffer);
}

void PhotoPipeline::bindDefault() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void PhotoPipeline::drawSmoothing(float softLevel, float ratioLevel) {
  sendEyesDistanceRatio(ratioLevel);

  bindPass(kSkinPass);
  if (adaptiveSkin_) {
    adaptiveSkin_->setLikelihood(skinLikelihood_);
    adaptiveSkin_->onDraw(passTexture(kInputPass), kQuarterQuadPositions, kFullQuadTexCoords);
  } else {
    skinMask_.drawQuad(asInput(passTexture(kInputPass)), kQuarterQuadPositions, kFullQuadTexCoords);
  }
  bindDefault();

  bindPass(kBlur1Pass);
  blur1_.program.drawQuad(asInput(passTexture(kSkinPass)), kQuarterQuadPositions, kQuarterQuadTexCoords);
  bindDefault();

  bindPass(kVariancePass);
  variance_.program.use();
  bindSecondInput(passTexture(kSkinPass), variance_.secondImage);
  pointSecondCoordinates(variance_.secondCoords, kQuarterQuadTexCoords);
  soften_.send(softLevel);
  variance_.program.drawQuad(asInput(passTexture(kBlur1Pass)), kQuarterQuadPositions, kQuarterQuadTexCoords);
  glDisableVertexAttribArray(variance_.secondCoords);
  bindDefault();

  bindPass(kBlur2Pass);
  blur2_.program.drawQuad(asInput(passTexture(kVariancePass)), kQuarterQuadPositions, kQuarterQuadTexCoords);
  bindDefault();

  bindPass(kCombinePass);
  maskCombine_.program.use();
  bindSecondInput(passTexture(kInputPass), maskCombine_.secondImage);
  pointSecondCoordinates(maskCombine_.secondCoords, kFullQuadTexCoords);
  maskCombine_.program.drawQuad(asInput(passTexture(kBlur2Pass)), kFullQuadPositions, kQuarterQuadTexCoords);
  glDisableVertexAttribArray(maskCombine_.secondCoords);
  bindDefault();
}

void PhotoPipeline::draw(GLuint inputTexture, const float* quadPositions, const float* quadTexCoords,
                         const float* meshPositions, const float* meshTexCoords, const float* texMatrix,
                         int flag, float softLevel, float whiteLevel, float ratioLevel) {
  const int input = asInput(inputTexture);
  if (flag == 0) {
    glClear(GL_COLOR_BUFFER_BIT);
    inputCopy_.drawQuadWithMatrix(input, quadPositions, quadTexCoords, texMatrix);
    return;
  }

  bindPass(kInputPass);
  glClear(GL_COLOR_BUFFER_BIT);
  inputCopy_.drawQuadWithMatrix(input, quadPositions, quadTexCoords, texMatrix);
  bindDefault();

  const bool beauty = flag == 1 || flag == 3;
  const bool mesh = flag == 2 || flag == 3;
  if (!beauty && !mesh) {
    return;
  }

  if (beauty) {
    if (cornerDrawn_) {
      drawSmoothing(softLevel, ratioLevel);
    } else {
      // Under three pixels a side the quarter corner holds no pixel to smooth with: the picture
      // is whitened unsmoothed rather than from texels no pass wrote.
      bindPass(kCombinePass);
      outputCopy_.drawQuad(asInput(passTexture(kInputPass)), kFullQuadPositions, kFullQuadTexCoords);
      bindDefault();
    }

    lookup_.use();
    bindSecondInput(lookupTexture_, lookupTable_);
    whiten_.send(whiteLevel);
    if (!mesh) {
      lookup_.drawQuad(asInput(passTexture(kCombinePass)), kFullQuadPositions, kFullQuadTexCoords);
      return;
    }
    bindPass(kWhitenPass);
    lookup_.drawQuad(asInput(passTexture(kCombinePass)), kFullQuadPositions, kFullQuadTexCoords);
    bindDefault();
  }

  const int source = asInput(passTexture(beauty ? kWhitenPass : kInputPass));
  bindPass(kMeshPass);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  meshCopy_.drawMesh(source, meshPositions, meshTexCoords);
  bindDefault();

  bindPass(kBlendPass);
  maskBlend_.use();
  pointSecondCoordinates(maskBlendSecondCoords_, kFullQuadTexCoords);
  bindSecondInput(passTexture(kMeshPass), maskBlendSecondImage_);
  maskBlend_.drawQuad(source, kFullQuadPositions, kFullQuadTexCoords);
  glDisableVertexAttribArray(maskBlendSecondCoords_);
  bindDefault();

  outputCopy_.drawQuad(asInput(passTexture(kBlendPass)), kFullQuadPositions, kFullQuadTexCoords);
  makeOpaque();
}

void PhotoPipeline::makeOpaque() {
  // The blend pass writes colour only, so the alpha it leaves is undefined; a picture leaves the
  // mesh branch opaque, as it leaves the whitening pass.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace velmora::photo
