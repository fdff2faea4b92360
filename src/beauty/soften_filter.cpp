/*
 * Draws a camera or 2D frame to the output with skin smoothing, whitening and mesh or bulge warps,
 * as a chain of GL passes joined by textures. The input is copied to a full-size pass; a skin
 * mask, a blur and a weighted blur run on reduced textures; a combine pass joins their result with
 * the full-size copy and the lookup table. The two frame entry points choose how far the chain
 * goes and whether it ends in the combine pass or a mesh draw. Programs, lookup table and a size
 * must be in place before the smoothing modes draw. Uniform values are cached between frames and
 * sent again only when they move.
 */
#include "beauty/soften_filter.h"

#include <GLES2/gl2ext.h>

#include <cmath>
#include <initializer_list>

#include "beauty/shaders.h"
#include "gl/gl_helpers.h"
#include "gl/pass_framebuffers.h"

namespace {

// The smoothing passes run on a copy reduced this much in each direction.
constexpr int kSmoothingDownscale = 4;
// Strength uniforms are re-sent only past this change.
constexpr float kUniformEpsilon = 0.001f;
constexpr float kInitialEyesDistanceRatio = 0.45f;
// No level of 0 or more lies within kUniformEpsilon of -1, so the first frame's levels are sent.
constexpr float kUnsetLevel = -1.0f;

// Units of the second inputs of the variance and combine passes and of the lookup table.
constexpr GLint kSecondInputUnit = 3;
// Kept apart from kSecondInputUnit because the combine pass samples the input copy and the table
// in the same draw.
constexpr GLint kLookupUnit = 4;

// Pass textures and framebuffers, by what they hold.
enum Pass {
  // These values index both framebuffers and textures, so a new pass needs kPassCount to cover it,
  // and isReduced to list it if it is small.
  kInputPass = 0,     // the input frame
  kSkinPass = 1,      // reduced, skin likelihood in alpha
  kHBlurPass = 2,     // horizontal blur
  kWeightedPass = 3,  // weighted blur, keep-weight in alpha
  kCombinedPass = 4,  // smoothed and whitened, when a pass follows
  // The two bulge passes are full size and serve only onDrawFrameV2 with a mesh.
  kBulge1Pass = 5,
  kBulge2Pass = 6,
};

// Decides both the allocated size and, through setUpSmoothing's viewport, the drawn size. The two
// must agree: with a downscale of 4, a 1080 x 1920 output gives reduced passes of 270 x 480.
bool isReduced(int pass) { return pass == kSkinPass || pass == kHBlurPass || pass == kWeightedPass; }

// The caller owns the result; the destructor deletes each one.
GPUImageFilter* makeFilter(const ShaderProgramSource& source) {
  return new GPUImageFilter(source.vertexShader, source.fragmentShader);
}

// Compares with the value last sent, not with the last frame's, so slow drift still gets through:
// from 0.5, a value of 0.5006 is held back, then 0.5012 is sent. A NaN compares false and leaves
// the old uniform in place.
bool changed(float cached, float value) { return std::fabs(cached - value) > kUniformEpsilon; }

}  // namespace

// Only creates the filter objects; onInit looks up their uniforms later. downscale stays 1 until
// the first onOutputSizeChanged, and input is taken as an external OES texture unless useOES is
// changed.
SoftenFilter::SoftenFilter()
    : GPUImageFilter(kPlainVertexShader, kHighpCopyFragmentShader),
      copyFilter(makeFilter(copyProgram)),
      oesCopyFilter(makeFilter(oesCopyProgram)),
      meshFilter(makeFilter(copyProgram)),
      bulgeFilter1(makeFilter(bulgeProgram)),
      bulgeFilter2(makeFilter(bulgeProgram)),
      skinMaskFilter(makeFilter(skinMaskProgram)),
      blurFilter(makeFilter(blurProgram)),
      varianceFilter(makeFilter(varianceProgram)),
      combineFilter(makeFilter(combineLookupProgram)),
      cachedEyesDistanceRatio(kInitialEyesDistanceRatio),
      cachedSoftenLevel(kUnsetLevel),
      cachedWhitenLevel(kUnsetLevel),
      downscale(1),
      useOES(true) {}

SoftenFilter::~SoftenFilter() {
  delete copyFilter;
  delete oesCopyFilter;
  delete meshFilter;
  delete bulgeFilter1;
  delete bulgeFilter2;
  delete skinMaskFilter;
  delete blurFilter;
  delete varianceFilter;
  delete combineFilter;
  // Only the name arrays: their GL objects belong to the context, freed by onDestroy.
  delete[] textures;
  delete[] framebuffers;
}

// Needs a current GL context. Locations belong to one linked program, so even the two bulge
// filters, made from the same source, keep separate sets. The adaptive skin programs are not built
// here: cameraSkin builds them on its first draw.
void SoftenFilter::onInit() {
  copyFilter->onInit();
  oesCopyFilter->onInit();
  meshFilter->onInit();

  bulgeFilter1->onInit();
  glUseProgram(bulgeFilter1->getProgram());
  bulge1AspectRatioLocation = glGetUniformLocation(bulgeFilter1->getProgram(), "aspectRatio");
  bulge1RadiusLocation = glGetUniformLocation(bulgeFilter1->getProgram(), "radius");
  bulge1ScaleLocation = glGetUniformLocation(bulgeFilter1->getProgram(), "scale");
  bulge1CenterLocation = glGetUniformLocation(bulgeFilter1->getProgram(), "center");

  bulgeFilter2->onInit();
  glUseProgram(bulgeFilter2->getProgram());
  bulge2AspectRatioLocation = glGetUniformLocation(bulgeFilter2->getProgram(), "aspectRatio");
  bulge2RadiusLocation = glGetUniformLocation(bulgeFilter2->getProgram(), "radius");
  bulge2ScaleLocation = glGetUniformLocation(bulgeFilter2->getProgram(), "scale");
  bulge2CenterLocation = glGetUniformLocation(bulgeFilter2->getProgram(), "center");

  skinMaskFilter->onInit();

  blurFilter->onInit();
  glUseProgram(blurFilter->getProgram());
  blurRatioLocation = glGetUniformLocation(blurFilter->getProgram(), "eyesDistanceRatio");
  // Sends the cached value rather than a constant: after a rebuild on a new context the program
  // then agrees with the cache, and changed() can go on skipping equal values. The soften and
  // whiten levels below follow the same rule.
  glUniform1f(blurRatioLocation, cachedEyesDistanceRatio);

  varianceFilter->onInit();
  const GLuint variance = varianceFilter->getProgram();
  glUseProgram(variance);
  varianceRatioLocation = glGetUniformLocation(variance, "eyesDistanceRatio");
  glUniform1f(varianceRatioLocation, cachedEyesDistanceRatio);
  softenLevelLocation = glGetUniformLocation(variance, "softenLevel");
  glUniform1f(softenLevelLocation, cachedSoftenLevel);
  varianceSampler2Location = glGetUniformLocation(variance, "inputImageTexture2");
  varianceCoord2Location = glGetAttribLocation(variance, "inputTextureCoordinate2");

  combineFilter->onInit();
  const GLuint combine = combineFilter->getProgram();
  glUseProgram(combine);
  whitenLevelLocation = glGetUniformLocation(combine, "whitenLevel");
  glUniform1f(whitenLevelLocation, cachedWhitenLevel);
  combineSampler2Location = glGetUniformLocation(combine, "inputImageTexture2");
  combineSampler3Location = glGetUniformLocation(combine, "inputImageTexture3");
  combineCoord2Location = glGetAttribLocation(combine, "inputTextureCoordinate2");
}

void SoftenFilter::loadLookupTexture(int width, int height, const void* pixels) {
  // The table is made once per slot; later calls keep it.
  if (pixels == nullptr || lookupTexture != 0) return;
  lookupTexture = ::loadTexture(0, static_cast<GLuint>(width), static_cast<GLuint>(height), pixels);
}

void SoftenFilter::destroyPassObjects() {
  destroyPassFramebuffers(textures, textureCount, framebuffers, framebufferCount);
}

void SoftenFilter::onOutputSizeChanged(int width, int height) {
  // The name arrays are replaced below, so the old GL objects must go first or their names would
  // be lost.
  if (framebuffers != nullptr && framebufferCount > 0) destroyPassObjects();

  GPUImageFilter::onOutputSizeChanged(width, height);
  for (GPUImageFilter* filter : {copyFilter, oesCopyFilter, meshFilter, bulgeFilter1, bulgeFilter2,
                                 skinMaskFilter, blurFilter, varianceFilter, combineFilter}) {
    filter->onOutputSizeChanged(width, height);
  }

  framebufferCount = textureCount = kPassCount;
  framebuffers = new GLuint[kPassCount];
  textures = new GLuint[kPassCount];
  // Set before the loop below, which divides by it, and read again by setUpSmoothing, so that
  // viewport and textures use the same divisor.
  downscale = kSmoothingDownscale;

  for (int i = 0; i < kPassCount; ++i) {
    // Integer division drops the remainder: a width of 1082 gives 270.
    const int w = isReduced(i) ? width / downscale : width;
    const int h = isReduced(i) ? height / downscale : height;
    createPassFramebuffer(w, h, &framebuffers[i], &textures[i]);
  }
}

void SoftenFilter::onDestroy() {
  destroyPassObjects();
  for (GPUImageFilter* filter : {copyFilter, oesCopyFilter, meshFilter, bulgeFilter1, bulgeFilter2,
                                 skinMaskFilter, blurFilter, varianceFilter, combineFilter}) {
    filter->onDestroy();
  }
  cameraSkin.onDestroy();
  glDeleteTextures(1, &lookupTexture);
  // Back to 0 so that loadLookupTexture accepts a table again; it ignores calls while a name is
  // held.
  lookupTexture = 0;
}

// ---- Pass sequences ----

namespace {

// Feeds a program's second texture coordinates from client memory. No GL_ARRAY_BUFFER may be bound
// here, or the pointer would be read as an offset into it. The caller disables the array after its
// draw.
void pointSecondCoordinates(GLint location) {
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE, 0, kFullQuadTexCoords);
}

}  // namespace

// Clears and draws into whichever framebuffer the caller has bound, so the bind must come first.
void SoftenFilter::drawInputCopy(int textID, const float* vertices, const float* texCoords,
                                 const float* texMatrix) {
  glClear(GL_COLOR_BUFFER_BIT);
  if (useOES) {
    oesCopyFilter->onDrawExt(textID, vertices, texCoords, texMatrix);
  } else {
    copyFilter->onDraw(textID, vertices, texCoords);
  }
}

// Turns the input, external or not, into a plain 2D texture that the later passes can sample the
// same way.
void SoftenFilter::drawInputToPass(int textID, const float* vertices, const float* texCoords,
                                   const float* texMatrix) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[kInputPass]);
  drawInputCopy(textID, vertices, texCoords, texMatrix);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Runs the three reduced passes, then leaves the combine program's inputs and uniforms set without
// drawing, so the caller can choose the target. A drawCombine must follow, which also disables the
// attribute array enabled here. Expects the frame in kInputPass already.
void SoftenFilter::setUpSmoothing(float softLevel, float whiteLevel, float ratioLevel) {
  const int w = outputWidth / downscale;
  const int h = outputHeight / downscale;

  // The ratio is scaled by the reduction: a ratioLevel of 0.45 at a downscale of 4 sends 1.8. One
  // cached value stands for two programs, so both must be updated together.
  const float ratio = static_cast<float>(downscale) * ratioLevel;
  if (changed(cachedEyesDistanceRatio, ratio)) {
    cachedEyesDistanceRatio = ratio;
    glUseProgram(blurFilter->getProgram());
    glUniform1f(blurRatioLocation, ratio);
    glUseProgram(varianceFilter->getProgram());
    glUniform1f(varianceRatioLocation, ratio);
  }

  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[kSkinPass]);
  // This viewport also serves the blur and weighted passes, which set none of their own.
  glViewport(0, 0, w, h);
  if (cameraSkin.adaptive()) {
    // Has to run while the skin framebuffer is bound: besides drawing, it may read the face's
    // patches back from it.
    cameraSkin.drawSkinPass(textures[kInputPass], kFullQuadPositions, kFullQuadTexCoords, w, h);
  } else {
    skinMaskFilter->onDraw(static_cast<int>(textures[kInputPass]), kFullQuadPositions, kFullQuadTexCoords);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[kHBlurPass]);
  blurFilter->onDraw(static_cast<int>(textures[kSkinPass]), kFullQuadPositions, kFullQuadTexCoords);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[kWeightedPass]);
  glUseProgram(varianceFilter->getProgram());
  // The weighted pass samples two textures: the blurred one through onDraw and the unblurred skin
  // pass here. The sampler uniform takes the unit's number, not the texture's name.
  glActiveTexture(GL_TEXTURE0 + kSecondInputUnit);
  glBindTexture(GL_TEXTURE_2D, textures[kSkinPass]);
  glUniform1i(varianceSampler2Location, kSecondInputUnit);
  pointSecondCoordinates(varianceCoord2Location);
  if (changed(cachedSoftenLevel, softLevel)) {
    cachedSoftenLevel = softLevel;
    glUniform1f(softenLevelLocation, softLevel);
  }
  varianceFilter->onDraw(static_cast<int>(textures[kHBlurPass]), kFullQuadPositions, kFullQuadTexCoords);
  // Enabled attribute arrays are context state, not program state; left on, this one would carry
  // over into the following passes.
  glDisableVertexAttribArray(static_cast<GLuint>(varianceCoord2Location));
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // Back to full size for the combine, bulge and mesh draws, none of which sets a viewport.
  glViewport(0, 0, outputWidth, outputHeight);
  glUseProgram(combineFilter->getProgram());
  // Reuses the unit that held the skin pass, which is fine only because the weighted pass has
  // already been drawn.
  glActiveTexture(GL_TEXTURE0 + kSecondInputUnit);
  glBindTexture(GL_TEXTURE_2D, textures[kInputPass]);
  glUniform1i(combineSampler2Location, kSecondInputUnit);
  pointSecondCoordinates(combineCoord2Location);
  glActiveTexture(GL_TEXTURE0 + kLookupUnit);
  glBindTexture(GL_TEXTURE_2D, lookupTexture);
  glUniform1i(combineSampler3Location, kLookupUnit);
  if (changed(cachedWhitenLevel, whiteLevel)) {
    cachedWhitenLevel = whiteLevel;
    glUniform1f(whitenLevelLocation, whiteLevel);
  }
}

// Relies on the state setUpSmoothing left behind, so no other program's second inputs may be set
// up in between.
void SoftenFilter::drawCombine() {
  combineFilter->onDraw(static_cast<int>(textures[kWeightedPass]), kFullQuadPositions, kFullQuadTexCoords);
  glDisableVertexAttribArray(static_cast<GLuint>(combineCoord2Location));
}

void SoftenFilter::drawCombineToOutput() {
  if (outputFramebuffer != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
    drawCombine();
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  } else {
    // The reduced passes end by binding framebuffer 0, so without an output framebuffer this draws
    // to the default one.
    drawCombine();
  }
}

void SoftenFilter::drawCombineToPass() {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[kCombinedPass]);
  drawCombine();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// source has to be a pass texture that is complete by now, as the mesh samples it while drawing to
// the output.
void SoftenFilter::drawMesh(GLuint source, const float* positions, const float* texCoords) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (outputFramebuffer != 0) {
    glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
    meshFilter->onDrawTri(static_cast<int>(source), positions, texCoords);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
  } else {
    meshFilter->onDrawTri(static_cast<int>(source), positions, texCoords);
  }
}

void SoftenFilter::onDrawFrame(int textID, const float* vertices, const float* texCoords,
                               const float* meshPositions, const float* meshTexCoords, const float* texMatrix,
                               int mode, float softLevel, float whiteLevel, float ratioLevel) {
  if (mode == 0) {
    if (outputFramebuffer != 0) {
      glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer);
      drawInputCopy(textID, vertices, texCoords, texMatrix);
      glBindFramebuffer(GL_FRAMEBUFFER, 0);
    } else {
      // Nothing has been bound yet in this mode, so the copy lands in whatever framebuffer the
      // caller left bound.
      drawInputCopy(textID, vertices, texCoords, texMatrix);
    }
    return;
  }

  // Every other mode draws through the pass framebuffers; a pipeline never sized (an output
  // size of 0 x 0 leaves it so) has none and draws nothing rather than touch missing names.
  if (framebuffers == nullptr) return;
  drawInputToPass(textID, vertices, texCoords, texMatrix);

  switch (mode) {
    case 1:
      setUpSmoothing(softLevel, whiteLevel, ratioLevel);
      drawCombineToOutput();
      break;
    case 2:
      // The mesh alone: it samples the unsmoothed copy, and the three levels are not used.
      drawMesh(textures[kInputPass], meshPositions, meshTexCoords);
      break;
    case 3:
      setUpSmoothing(softLevel, whiteLevel, ratioLevel);
      drawCombineToPass();
      drawMesh(textures[kCombinedPass], meshPositions, meshTexCoords);
      break;
    default:
      // Unknown modes stop after the input copy; nothing reaches the output.
      break;
  }
}

// sourcePass and targetPass must differ, as GL leaves sampling a texture that is being rendered to
// undefined. The program is made current before the uniforms, because glUniform calls act on the
// current program; they are sent on each call, with no cache.
void SoftenFilter::drawBulge(GPUImageFilter* filter, GLint aspectRatioLocation, GLint radiusLocation,
                             GLint scaleLocation, GLint centerLocation, const BulgeMeshParams& params,
                             float radius, const float* center, int sourcePass, int targetPass) {
  glBindFramebuffer(GL_FRAMEBUFFER, framebuffers[targetPass]);
  glUseProgram(filter->getProgram());
  glUniform1f(aspectRatioLocation, params.aspectRatio);
  glUniform1f(radiusLocation, radius);
  glUniform1f(scaleLocation, params.scale);
  glUniform2fv(centerLocation, 1, center);
  filter->onDraw(static_cast<int>(textures[sourcePass]), kFullQuadPositions, kFullQuadTexCoords);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Smooths in all cases, unlike onDrawFrame, which has a mode for it. With a mesh the textures are
// chained: combined, first bulge, second bulge, then the mesh to the output, so the second bulge
// warps the result of the first.
void SoftenFilter::onDrawFrameV2(int textID, const float* vertices, const float* texCoords, const float* texMatrix,
                                 const BulgeMeshParams& params, float softLevel, float whiteLevel,
                                 float ratioLevel) {
  if (framebuffers == nullptr) return;  // never sized: no pass framebuffers to draw through
  drawInputToPass(textID, vertices, texCoords, texMatrix);
  setUpSmoothing(softLevel, whiteLevel, ratioLevel);
  if (!params.hasMesh) {
    drawCombineToOutput();
    return;
  }
  drawCombineToPass();
  drawBulge(bulgeFilter1, bulge1AspectRatioLocation, bulge1RadiusLocation, bulge1ScaleLocation,
            bulge1CenterLocation, params, params.radius1, params.center1, kCombinedPass, kBulge1Pass);
  drawBulge(bulgeFilter2, bulge2AspectRatioLocation, bulge2RadiusLocation, bulge2ScaleLocation,
            bulge2CenterLocation, params, params.radius2, params.center2, kBulge1Pass, kBulge2Pass);
  drawMesh(textures[kBulge2Pass], params.positions, params.texCoords);
}
