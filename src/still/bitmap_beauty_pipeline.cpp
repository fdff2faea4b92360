#include "still/bitmap_beauty_pipeline.h"

#include <cmath>

#include "beauty/shaders.h"
#include "gl/gl_helpers.h"
#include "gl/gpu_image_filter.h"
#include "gl/pass_framebuffers.h"
#include "still/still_shaders.h"

const float kQuarterQuadPositions[8] = {-1.0f, -1.0f, -0.5f, -1.0f, -1.0f, -0.5f, -0.5f, -0.5f};
const float kQuarterQuadTexCoords[8] = {0.0f, 0.0f, 0.25f, 0.0f, 0.0f, 0.25f, 0.25f, 0.25f};

namespace {

constexpr float kInitialEyesDistanceRatio = 0.45f;
constexpr float kInitialLevel = -1.0f;
// Level uniforms are re-sent only for a change larger than this.
constexpr float kLevelEpsilon = 0.001f;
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

GPUImageFilter* makeFilter(const ShaderProgramSource& source) {
  return new GPUImageFilter(source.vertexShader, source.fragmentShader);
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

}  // namespace

BitmapBeautyPipeline::BitmapBeautyPipeline()
    : cachedEyesDistanceRatio(kInitialEyesDistanceRatio),
      cachedSoftenLevel(kInitialLevel),
      cachedWhitenLevel(kInitialLevel) {
  inputCopyFilter = makeFilter(matrixCopyProgram);
  outputCopyFilter = makeFilter(copyProgram);
  meshFilter = makeFilter(copyProgram);
  maskBlendFilter = makeFilter(maskBlendProgram);
  skinMaskFilter = makeFilter(skinMaskProgram);
  blurFilter1 = new GPUImageFilter(quarterBlurProgram.vertexShader, kQuarterBlurCornerFragmentShader);
  varianceFilter =
      new GPUImageFilter(quarterVarianceProgram.vertexShader, kQuarterVarianceCornerFragmentShader);
  blurFilter2 = new GPUImageFilter(quarterBlurProgram.vertexShader, kQuarterBlurCornerFragmentShader);
  maskCombineFilter =
      new GPUImageFilter(quarterMaskCombineProgram.vertexShader, kQuarterMaskCombineCornerFragmentShader);
  lookupFilter = makeFilter(halfLookupProgram);
}

BitmapBeautyPipeline::~BitmapBeautyPipeline() {
  delete inputCopyFilter;
  delete outputCopyFilter;
  delete meshFilter;
  delete maskBlendFilter;
  delete skinMaskFilter;
  delete blurFilter1;
  delete varianceFilter;
  delete blurFilter2;
  delete maskCombineFilter;
  delete lookupFilter;
  delete[] framebuffers;
  delete[] textures;
}

void BitmapBeautyPipeline::onInit() {
  inputCopyFilter->onInit();
  outputCopyFilter->onInit();
  meshFilter->onInit();
  maskBlendFilter->onInit();

  glUseProgram(maskBlendFilter->getProgram());
  maskBlendSampler2Location = glGetUniformLocation(maskBlendFilter->getProgram(), "inputImageTexture2");
  maskBlendCoord2Location = glGetAttribLocation(maskBlendFilter->getProgram(), "inputTextureCoordinate2");

  skinMaskFilter->onInit();
  if (adaptiveSkinMask) adaptiveSkinMask->onInit();

  blurFilter1->onInit();
  glUseProgram(blurFilter1->getProgram());
  blur1RatioLocation = glGetUniformLocation(blurFilter1->getProgram(), "eyesDistanceRatio");
  blurFilter1->setFloat(blur1RatioLocation, cachedEyesDistanceRatio);
  blur1CornerLocation = glGetUniformLocation(blurFilter1->getProgram(), kCornerMaxUniform);

  varianceFilter->onInit();
  GLuint variance = varianceFilter->getProgram();
  glUseProgram(variance);
  varianceRatioLocation = glGetUniformLocation(variance, "eyesDistanceRatio");
  varianceFilter->setFloat(varianceRatioLocation, cachedEyesDistanceRatio);
  softenLevelLocation = glGetUniformLocation(variance, "softenLevel");
  varianceFilter->setFloat(softenLevelLocation, cachedSoftenLevel);
  varianceSampler2Location = glGetUniformLocation(variance, "inputImageTexture2");
  varianceCoord2Location = glGetAttribLocation(variance, "inputTextureCoordinate2");
  varianceCornerLocation = glGetUniformLocation(variance, kCornerMaxUniform);

  blurFilter2->onInit();
  glUseProgram(blurFilter2->getProgram());
  blur2RatioLocation = glGetUniformLocation(blurFilter2->getProgram(), "eyesDistanceRatio");
  blurFilter2->setFloat(blur2RatioLocation, cachedEyesDistanceRatio);
  blur2CornerLocation = glGetUniformLocation(blurFilter2->getProgram(), kCornerMaxUniform);

  maskCombineFilter->onInit();
  GLuint combine = maskCombineFilter->getProgram();
  glUseProgram(combine);
  maskCombineRatioLocation = glGetUniformLocation(combine, "eyesDistanceRatio");
  maskCombineFilter->setFloat(maskCombineRatioLocation, cachedEyesDistanceRatio);
  maskCombineSampler2Location = glGetUniformLocation(combine, "inputImageTexture2");
  maskCombineCoord2Location = glGetAttribLocation(combine, "inputTextureCoordinate2");
  maskCombineCornerLocation = glGetUniformLocation(combine, kCornerMaxUniform);

  lookupFilter->onInit();
  glUseProgram(lookupFilter->getProgram());
  whitenLevelLocation = glGetUniformLocation(lookupFilter->getProgram(), "whitenLevel");
  lookupSampler2Location = glGetUniformLocation(lookupFilter->getProgram(), "inputImageTexture2");
  lookupFilter->setFloat(whitenLevelLocation, cachedWhitenLevel);
}

bool BitmapBeautyPipeline::programsReady() const {
  const GPUImageFilter* filters[] = {inputCopyFilter, outputCopyFilter, meshFilter,  maskBlendFilter,
                                     skinMaskFilter,  blurFilter1,      varianceFilter, blurFilter2,
                                     maskCombineFilter, lookupFilter};
  for (const GPUImageFilter* filter : filters) {
    if (!filter->isInitialized() || filter->getProgram() == 0) {
      return false;
    }
  }
  return !adaptiveSkinMask || adaptiveSkinMask->ready();
}

bool BitmapBeautyPipeline::framebuffersComplete() const {
  if (framebuffers == nullptr || framebufferCount != kPassCount) {
    return false;
  }
  bool complete = true;
  for (int i = 0; i < framebufferCount; ++i) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[i]);
    complete = complete && glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  }
  bindDefault();
  return complete;
}

void BitmapBeautyPipeline::destroyPassObjects() {
  destroyPassFramebuffers(textures, textureCount, framebuffers, framebufferCount);
}

void BitmapBeautyPipeline::onOutputSizeChanged(int width, int height) {
  if (framebuffers != nullptr && framebufferCount > 0) {
    destroyPassObjects();
  }
  GPUImageFilter* filters[] = {inputCopyFilter, outputCopyFilter, meshFilter,  maskBlendFilter,
                               skinMaskFilter,  blurFilter1,      varianceFilter, blurFilter2,
                               maskCombineFilter, lookupFilter};
  for (GPUImageFilter* filter : filters) {
    filter->onOutputSizeChanged(width, height);
  }

  framebufferCount = kPassCount;
  textureCount = kPassCount;
  framebuffers = new GLuint[kPassCount]();
  textures = new GLuint[kPassCount]();
  for (int i = 0; i < kPassCount; ++i) {
    createPassFramebuffer(width, height, &framebuffers[i], &textures[i]);
  }
  setCornerBounds(width, height);
  cornerDrawn = drawnCornerTexels(width) > 0 && drawnCornerTexels(height) > 0;
}

void BitmapBeautyPipeline::setCornerBounds(int width, int height) {
  float maxX = cornerBound(width);
  float maxY = cornerBound(height);
  const struct {
    GPUImageFilter* filter;
    GLint location;
  } quarterFilters[] = {{blurFilter1, blur1CornerLocation},
                        {varianceFilter, varianceCornerLocation},
                        {blurFilter2, blur2CornerLocation},
                        {maskCombineFilter, maskCombineCornerLocation}};
  for (const auto& entry : quarterFilters) {
    glUseProgram(entry.filter->getProgram());
    glUniform2f(entry.location, maxX, maxY);
  }
}

void BitmapBeautyPipeline::loadLookupTexture(int width, int height, const void* pixels) {
  if (pixels != nullptr && lookupTexture == 0) {
    lookupTexture = loadTexture(0, width, height, pixels);
  }
}

void BitmapBeautyPipeline::setSkinLikelihood(const skin::SkinLikelihood& model) {
  if (!adaptiveSkinMask) adaptiveSkinMask = std::make_unique<skin::AdaptiveSkinMask>();
  skinLikelihood = model;
}

void BitmapBeautyPipeline::onDestroy() {
  destroyPassObjects();
  GPUImageFilter* filters[] = {inputCopyFilter, outputCopyFilter, meshFilter,  maskBlendFilter,
                               skinMaskFilter,  blurFilter1,      varianceFilter, blurFilter2,
                               maskCombineFilter, lookupFilter};
  for (GPUImageFilter* filter : filters) {
    filter->onDestroy();
  }
  if (adaptiveSkinMask) adaptiveSkinMask->onDestroy();
  glDeleteTextures(1, &lookupTexture);
  lookupTexture = 0;
}

void BitmapBeautyPipeline::sendIfChanged(GPUImageFilter* filter, GLint location, float& cache, float value) {
  if (std::fabs(cache - value) > kLevelEpsilon) {
    glUseProgram(filter->getProgram());
    filter->setFloat(location, value);
    cache = value;
  }
}

void BitmapBeautyPipeline::sendEyesDistanceRatio(float ratioLevel) {
  if (std::fabs(cachedEyesDistanceRatio - ratioLevel) <= kLevelEpsilon) {
    return;
  }
  const struct {
    GPUImageFilter* filter;
    GLint location;
  } targets[] = {{blurFilter1, blur1RatioLocation},
                 {varianceFilter, varianceRatioLocation},
                 {blurFilter2, blur2RatioLocation},
                 {maskCombineFilter, maskCombineRatioLocation}};
  for (const auto& target : targets) {
    glUseProgram(target.filter->getProgram());
    target.filter->setFloat(target.location, ratioLevel);
  }
  cachedEyesDistanceRatio = ratioLevel;
}

void BitmapBeautyPipeline::bindPass(int index) const {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[index]);
}

void BitmapBeautyPipeline::bindDefault() { glBindFramebuffer(GL_FRAMEBUFFER, 0); }

void BitmapBeautyPipeline::drawSmoothing(float softLevel, float ratioLevel) {
  sendEyesDistanceRatio(ratioLevel);

  bindPass(kSkinPass);
  if (adaptiveSkinMask) {
    adaptiveSkinMask->setLikelihood(skinLikelihood);
    adaptiveSkinMask->onDraw(textures[kInputPass], kQuarterQuadPositions, kFullQuadTexCoords);
  } else {
    skinMaskFilter->onDraw(static_cast<int>(textures[kInputPass]), kQuarterQuadPositions, kFullQuadTexCoords);
  }
  bindDefault();

  bindPass(kBlur1Pass);
  blurFilter1->onDraw(static_cast<int>(textures[kSkinPass]), kQuarterQuadPositions, kQuarterQuadTexCoords);
  bindDefault();

  bindPass(kVariancePass);
  glUseProgram(varianceFilter->getProgram());
  bindSecondInput(textures[kSkinPass], varianceSampler2Location);
  pointSecondCoordinates(varianceCoord2Location, kQuarterQuadTexCoords);
  sendIfChanged(varianceFilter, softenLevelLocation, cachedSoftenLevel, softLevel);
  varianceFilter->onDraw(static_cast<int>(textures[kBlur1Pass]), kQuarterQuadPositions, kQuarterQuadTexCoords);
  glDisableVertexAttribArray(varianceCoord2Location);
  bindDefault();

  bindPass(kBlur2Pass);
  blurFilter2->onDraw(static_cast<int>(textures[kVariancePass]), kQuarterQuadPositions, kQuarterQuadTexCoords);
  bindDefault();

  bindPass(kCombinePass);
  glUseProgram(maskCombineFilter->getProgram());
  bindSecondInput(textures[kInputPass], maskCombineSampler2Location);
  pointSecondCoordinates(maskCombineCoord2Location, kFullQuadTexCoords);
  maskCombineFilter->onDraw(static_cast<int>(textures[kBlur2Pass]), kFullQuadPositions, kQuarterQuadTexCoords);
  glDisableVertexAttribArray(maskCombineCoord2Location);
  bindDefault();
}

void BitmapBeautyPipeline::onDrawBitmap(GLuint textureId, const float* positions, const float* texCoords,
                                        const float* meshPositions, const float* meshTexCoords,
                                        const float* texMatrix, int flag, float softLevel, float whiteLevel,
                                        float ratioLevel) {
  const int input = static_cast<int>(textureId);
  if (flag == 0) {
    glClear(GL_COLOR_BUFFER_BIT);
    inputCopyFilter->onDrawLumOS(input, positions, texCoords, texMatrix);
    return;
  }

  bindPass(kInputPass);
  glClear(GL_COLOR_BUFFER_BIT);
  inputCopyFilter->onDrawLumOS(input, positions, texCoords, texMatrix);
  bindDefault();

  const bool beauty = flag == 1 || flag == 3;
  const bool mesh = flag == 2 || flag == 3;
  if (!beauty && !mesh) {
    return;
  }

  if (beauty) {
    if (cornerDrawn) {
      drawSmoothing(softLevel, ratioLevel);
    } else {
      // Under three pixels a side the quarter corner holds no pixel to smooth with: the picture
      // is whitened unsmoothed rather than from texels no pass wrote.
      bindPass(kCombinePass);
      outputCopyFilter->onDraw(static_cast<int>(textures[kInputPass]), kFullQuadPositions, kFullQuadTexCoords);
      bindDefault();
    }

    glUseProgram(lookupFilter->getProgram());
    bindSecondInput(lookupTexture, lookupSampler2Location);
    sendIfChanged(lookupFilter, whitenLevelLocation, cachedWhitenLevel, whiteLevel);
    if (!mesh) {
      lookupFilter->onDraw(static_cast<int>(textures[kCombinePass]), kFullQuadPositions, kFullQuadTexCoords);
      return;
    }
    bindPass(kWhitenPass);
    lookupFilter->onDraw(static_cast<int>(textures[kCombinePass]), kFullQuadPositions, kFullQuadTexCoords);
    bindDefault();
  }

  const int source = static_cast<int>(textures[beauty ? kWhitenPass : kInputPass]);
  bindPass(kMeshPass);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  meshFilter->onDrawTri(source, meshPositions, meshTexCoords);
  bindDefault();

  bindPass(kBlendPass);
  glUseProgram(maskBlendFilter->getProgram());
  pointSecondCoordinates(maskBlendCoord2Location, kFullQuadTexCoords);
  bindSecondInput(textures[kMeshPass], maskBlendSampler2Location);
  maskBlendFilter->onDraw(source, kFullQuadPositions, kFullQuadTexCoords);
  glDisableVertexAttribArray(maskBlendCoord2Location);
  bindDefault();

  outputCopyFilter->onDraw(static_cast<int>(textures[kBlendPass]), kFullQuadPositions, kFullQuadTexCoords);
  makeOpaque();
}

void BitmapBeautyPipeline::makeOpaque() {
  // The blend pass writes colour only, so the alpha it leaves is undefined; a picture leaves the
  // mesh branch opaque, as it leaves the whitening pass.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}
