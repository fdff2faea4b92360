#include "beauty/camera_pipeline.h"

#include <GLES2/gl2ext.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "beauty/border_fade.h"
#include "beauty/shaders.h"
#include "gl/gl_helpers.h"
#include "mesh/border_band.h"

namespace velmora::beauty {

namespace {

// The smoothing passes run on a copy reduced this much in each direction.
constexpr int kSmoothingDownscale = 4;
constexpr float kInitialEyesDistanceRatio = 0.45f;
constexpr float kUnsetLevel = -1.0f;
// The outer horizontal blur tap, in texture coordinates per unit of "eyesDistanceRatio".
constexpr float kOuterTap = 0.008f;
// A hold-back edge is feathered over at least this many reduced texels.
constexpr float kMinFeatherTexels = 1.5f;
// The outer vertical tap, as kOuterTap; a linearly filtered tap reads a texel beyond it, and the
// ring of the keep-weight one more.
constexpr float kOuterVerticalTap = 0.006f;
constexpr int kReachMargin = 2;

// The caller's scissor test, put back after the passes.
struct ScissorState {
  GLboolean enabled = GL_FALSE;
  GLint box[4] = {};
  static ScissorState current() {
    ScissorState state;
    state.enabled = glIsEnabled(GL_SCISSOR_TEST);
    glGetIntegerv(GL_SCISSOR_BOX, state.box);
    return state;
  }
  void restore() const {
    glScissor(box[0], box[1], box[2], box[3]);
    if (enabled) {
      glEnable(GL_SCISSOR_TEST);
    } else {
      glDisable(GL_SCISSOR_TEST);
    }
  }
};

// Texels [x0, x1) x [y0, y1) of a reduced texture.
struct ReducedBox {
  int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  ReducedBox grown(int mx, int my, int w, int h) const {
    return {std::max(0, x0 - mx), std::max(0, y0 - my), std::min(w, x1 + mx), std::min(h, y1 + my)};
  }
  void scissor() const { glScissor(x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)); }
};

// The reduced texels within a face's zone (its outer radius) on a w x h reduced texture of the
// face's outputWidth x outputHeight picture (rows from the bottom, as both hold them).
ReducedBox zoneBox(const PlacedFace& face, int outputWidth, int outputHeight, int w, int h) {
  const float r = kZoneOuter * face.eyeDistance;
  const float sx = static_cast<float>(w) / static_cast<float>(outputWidth);
  const float sy = static_cast<float>(h) / static_cast<float>(outputHeight);
  auto edge = [](float v, int hi) { return static_cast<int>(std::clamp(v, 0.0f, static_cast<float>(hi))); };
  return {edge(std::floor((face.centreX - r) * sx) - 1.0f, w),
          edge(std::floor((face.centreY - r) * sy) - 1.0f, h),
          edge(std::ceil((face.centreX + r) * sx) + 1.0f, w),
          edge(std::ceil((face.centreY + r) * sy) + 1.0f, h)};
}

// Units of the second inputs of the variance and combine passes and of the lookup table.
constexpr GLint kSecondInputUnit = 3;
constexpr GLint kLookupUnit = 4;

// The side of the pixel blocks a rasteriser shades at once (llvmpipe: 4; most GPUs: 2).
constexpr int kShadedBlock = 4;

// Pass textures and framebuffers, by what they hold.
enum Pass {
  kInputPass = 0,     // the input frame, when it is copied
  kSkinPass = 1,      // reduced, skin likelihood in alpha
  kHBlurPass = 2,     // horizontal blur
  kWeightedPass = 3,  // weighted blur, keep-weight in alpha
};

bool isReduced(int pass) { return pass == kSkinPass || pass == kHBlurPass || pass == kWeightedPass; }

// A frame under the downscale a side still has one reduced texel: an empty pass texture would
// make its framebuffer incomplete and every smoothing pass a GL error.
int reducedSize(int size, int downscale) { return std::max(1, size / downscale); }

void pointSecondCoordinates(GLint location, const float* coordinates) {
  glEnableVertexAttribArray(static_cast<GLuint>(location));
  glVertexAttribPointer(static_cast<GLuint>(location), 2, GL_FLOAT, GL_FALSE, 0, coordinates);
}

int asInput(GLuint texture) { return static_cast<int>(texture); }

bool sameQuad(const float* a, const float* b) { return std::memcmp(a, b, sizeof(float) * 8) == 0; }

// Whether the matrix (column-major) maps texture coordinates onto themselves up to mirroring and
// quarter turns, so that pixel centres land on texel centres; swapsAxes: s and t are exchanged.
bool permutesTexels(const float* m, bool* swapsAxes) {
  // (s, t) -> (m[0] s + m[4] t + m[12], m[1] s + m[5] t + m[13]).
  const float rows[2][3] = {{m[0], m[4], m[12]}, {m[1], m[5], m[13]}};
  bool usesS[2] = {false, false};
  for (int r = 0; r < 2; ++r) {
    const float a = rows[r][0], b = rows[r][1], shift = rows[r][2];
    const bool fromS = (a == 1.0f || a == -1.0f) && b == 0.0f;
    const bool fromT = (b == 1.0f || b == -1.0f) && a == 0.0f;
    if (!fromS && !fromT) return false;
    const float sign = fromS ? a : b;
    if (shift != (sign < 0.0f ? 1.0f : 0.0f)) return false;
    usesS[r] = fromS;
  }
  if (usesS[0] == usesS[1]) return false;
  *swapsAxes = !usesS[0];
  return true;
}

GLuint boundFramebuffer() {
  GLint framebuffer = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebuffer);
  return static_cast<GLuint>(framebuffer);
}

// The caller's scissor test and box, put back when the passes in scope are done.
class ScissorKeeper {
 public:
  ScissorKeeper() : before_(ScissorState::current()) {}
  ~ScissorKeeper() { before_.restore(); }
  ScissorKeeper(const ScissorKeeper&) = delete;
  ScissorKeeper& operator=(const ScissorKeeper&) = delete;

 private:
  ScissorState before_;
};

bool textureParameterIs(GLenum target, GLenum name, GLint value) {
  GLint actual = 0;
  glGetTexParameteriv(target, name, &actual);
  return actual == value;
}

}  // namespace

CameraPipeline::CameraPipeline(const Logger& log)
    : log_(log),
      copy_(copyProgram.vertexShader, copyProgram.fragmentShader),
      oesCopy_(oesCopyProgram.vertexShader, oesCopyProgram.fragmentShader),
      meshCopy_(copyProgram.vertexShader, copyProgram.fragmentShader),
      bandCopy_(bandCopyProgram.vertexShader, bandCopyProgram.fragmentShader),
      oesBandCopy_(oesBandCopyProgram.vertexShader, oesBandCopyProgram.fragmentShader),
      skinMask_(skinMaskProgram.vertexShader, skinMaskProgram.fragmentShader),
      oesSkinMask_(oesSkinMaskProgram.vertexShader, oesSkinMaskProgram.fragmentShader),
      combine_(combineLookupProgram),
      oesCombine_(oesCombineLookupProgram),
      combineBand_(combineBandProgram),
      oesCombineBand_(oesCombineBandProgram),
      regionMesh_(regionMeshProgram),
      oesRegionMesh_(oesRegionMeshProgram),
      regionBand_(regionBandProgram),
      oesRegionBand_(oesRegionBandProgram),
      skin_(log),
      holdBack_(log) {}

void CameraPipeline::build() {
  copy_.build(log_);
  oesCopy_.build(log_);
  meshCopy_.build(log_);
  bandCopy_.build(log_);
  oesBandCopy_.build(log_);
  skinMask_.build(log_);
  oesSkinMask_.build(log_);
  blur_.build(log_, kInitialEyesDistanceRatio);
  variance_.build(log_, kInitialEyesDistanceRatio, kUnsetLevel);
  combine_.build(log_, kUnsetLevel);
  oesCombine_.build(log_, kUnsetLevel);
  combineBand_.build(log_, kUnsetLevel);
  oesCombineBand_.build(log_, kUnsetLevel);
  regionMesh_.build(log_, kUnsetLevel);
  oesRegionMesh_.build(log_, kUnsetLevel);
  regionBand_.build(log_, kUnsetLevel);
  oesRegionBand_.build(log_, kUnsetLevel);
  fadeWidth_ = fadeHeight_ = 0;
}

bool CameraPipeline::programsReady() const {
  for (const gl::Program* program :
       {&copy_, &oesCopy_, &meshCopy_, &bandCopy_, &oesBandCopy_, &skinMask_, &oesSkinMask_, &blur_.program,
        &variance_.program, &combine_.program, &oesCombine_.program, &combineBand_.program,
        &oesCombineBand_.program, &regionMesh_.program, &oesRegionMesh_.program, &regionBand_.program,
        &oesRegionBand_.program}) {
    if (program->id() == 0) return false;
  }
  return true;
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
  bandCopy_.destroy();
  oesBandCopy_.destroy();
  skinMask_.destroy();
  oesSkinMask_.destroy();
  blur_.destroy();
  variance_.destroy();
  combine_.destroy();
  oesCombine_.destroy();
  combineBand_.destroy();
  oesCombineBand_.destroy();
  regionMesh_.destroy();
  oesRegionMesh_.destroy();
  regionBand_.destroy();
  oesRegionBand_.destroy();
  skin_.onDestroy();
  holdBack_.destroy();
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

// The copy would put every texel of the input on its own pixel of pass 0 unchanged, and the later
// passes sample pass 0 exactly as they would sample the input: the full-frame quad over the whole
// output, an input of the output's size (exchanged when the matrix turns it), a matrix that only
// mirrors or turns, and the sampling pass 0 has.
bool CameraPipeline::readsInputDirectly(int inputTexture, const float* quadPositions,
                                        const float* quadTexCoords, const float* texMatrix,
                                        InputSize inputSize) const {
  if (!sameQuad(quadPositions, kFullQuadPositions) || !sameQuad(quadTexCoords, kFullQuadTexCoords))
    return false;
  bool swapsAxes = false;
  if (useOes_ && !permutesTexels(texMatrix, &swapsAxes)) return false;
  const int expectedWidth = swapsAxes ? outputHeight_ : outputWidth_;
  const int expectedHeight = swapsAxes ? outputWidth_ : outputHeight_;
  if (inputSize.width != expectedWidth || inputSize.height != expectedHeight) return false;
  GLint viewport[4] = {};
  glGetIntegerv(GL_VIEWPORT, viewport);
  if (viewport[0] != 0 || viewport[1] != 0 || viewport[2] != outputWidth_ || viewport[3] != outputHeight_) {
    return false;
  }
  const GLenum target = useOes_ ? GL_TEXTURE_EXTERNAL_OES : GL_TEXTURE_2D;
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(target, static_cast<GLuint>(inputTexture));
  const bool sampling = textureParameterIs(target, GL_TEXTURE_MIN_FILTER, GL_LINEAR) &&
                        textureParameterIs(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR) &&
                        textureParameterIs(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE) &&
                        textureParameterIs(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  glBindTexture(target, 0);
  return sampling;
}

CameraPipeline::Source CameraPipeline::prepareSource(int inputTexture, const float* quadPositions,
                                                     const float* quadTexCoords, const float* texMatrix,
                                                     InputSize inputSize) {
  if (readsInputDirectly(inputTexture, quadPositions, quadTexCoords, texMatrix, inputSize)) {
    inputCopied_ = false;
    return {static_cast<GLuint>(inputTexture), useOes_, useOes_ ? texMatrix : nullptr};
  }
  inputCopied_ = true;
  glBindFramebuffer(GL_FRAMEBUFFER, passes_[kInputPass].framebuffer);
  drawInputCopy(inputTexture, quadPositions, quadTexCoords, texMatrix);
  glBindFramebuffer(GL_FRAMEBUFFER, callerFramebuffer_);
  return {passTexture(kInputPass), false, nullptr};
}

void CameraPipeline::drawReducedPasses(const Source& source, float soften, float blurRatio) {
  const int w = reducedSize(outputWidth_, downscale_);
  const int h = reducedSize(outputHeight_, downscale_);

  // The face-aware model's distances follow the face: the outer horizontal tap, 0.008 of the
  // reduced texture's width per unit of the ratio, lands at the face's tap distance.
  const PlacedFace* face = skin_.faceAwareFace(outputWidth_, outputHeight_);
  const float ratio = face != nullptr ? faceTapDistance(*face, blurRatio) / (kOuterTap * outputWidth_)
                                      : static_cast<float>(downscale_) * blurRatio;
  if (blur_.ratio.differs(ratio)) {
    blur_.program.use();
    blur_.ratio.send(ratio);
    variance_.program.use();
    variance_.ratio.send(ratio);
  }

  // With a face, only the reduced texels its zone writes are smoothed (everything beyond keeps
  // its pixels, see below), and each earlier pass only what the later ones read of it.
  const ScissorState scissorBefore = ScissorState::current();
  ReducedBox zone;
  // How far a pass reads around a texel it writes, never more than the texture (any ratio).
  auto reach = [ratio](float tap, int size) {
    const float texels =
        std::min(tap * std::fabs(ratio) * static_cast<float>(size), static_cast<float>(size));
    return static_cast<int>(std::ceil(std::isfinite(texels) ? texels : static_cast<float>(size))) +
           kReachMargin;
  };
  const int reachX = reach(kOuterTap, w);
  const int reachY = reach(kOuterVerticalTap, h);
  if (face != nullptr) {
    zone = zoneBox(*face, outputWidth_, outputHeight_, w, h);
    glEnable(GL_SCISSOR_TEST);
    zone.grown(2 * reachX, 2 * reachY, w, h).scissor();
  }

  glBindFramebuffer(GL_FRAMEBUFFER, passes_[kSkinPass].framebuffer);
  glViewport(0, 0, w, h);
  const int input = asInput(source.texture);
  if (skin_.adaptive()) {
    skin_.drawSkinPass(source.texture, kFullQuadPositions, kFullQuadTexCoords, w, h, source.matrix);
  } else if (source.external) {
    oesSkinMask_.drawExternalQuad(input, kFullQuadPositions, kFullQuadTexCoords, source.matrix);
  } else {
    skinMask_.drawQuad(input, kFullQuadPositions, kFullQuadTexCoords);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, callerFramebuffer_);

  if (face != nullptr) zone.grown(reachX, reachY, w, h).scissor();
  glBindFramebuffer(GL_FRAMEBUFFER, passes_[kHBlurPass].framebuffer);
  blur_.program.drawQuad(asInput(passTexture(kSkinPass)), kFullQuadPositions, kFullQuadTexCoords);
  glBindFramebuffer(GL_FRAMEBUFFER, callerFramebuffer_);

  if (face != nullptr) zone.scissor();
  glBindFramebuffer(GL_FRAMEBUFFER, passes_[kWeightedPass].framebuffer);
  variance_.program.use();
  glActiveTexture(GL_TEXTURE0 + kSecondInputUnit);
  glBindTexture(GL_TEXTURE_2D, passTexture(kSkinPass));
  glUniform1i(variance_.secondImage, kSecondInputUnit);
  pointSecondCoordinates(variance_.secondCoords, kFullQuadTexCoords);
  variance_.soften.send(soften);
  variance_.program.drawQuad(asInput(passTexture(kHBlurPass)), kFullQuadPositions, kFullQuadTexCoords);
  glDisableVertexAttribArray(static_cast<GLuint>(variance_.secondCoords));
  if (face != nullptr) {
    // The features keep their pixels, and so does everything outside the face's zone (what the
    // scissor left of earlier frames there included); within the glasses band, the strong edges.
    // Its programs are built for the first such frame, so that other slots never pay for them.
    scissorBefore.restore();
    holdBack_.build();
    holdBackTriangles_.clear();
    appendFeatureHoldBack(*face, kMinFeatherTexels * static_cast<float>(downscale_), holdBackTriangles_);
    appendOutsideZoneHoldBack(*face,
                              std::hypot(static_cast<float>(outputWidth_), static_cast<float>(outputHeight_)),
                              holdBackTriangles_);
    holdBack_.drawIntoWeighted(holdBackTriangles_, 0.0f, 0.0f, static_cast<float>(outputWidth_),
                               static_cast<float>(outputHeight_));
    glassesTriangles_.clear();
    appendGlassesBand(*face, kMinFeatherTexels * static_cast<float>(downscale_), glassesTriangles_);
    holdBack_.drawEdgesIntoWeighted(passTexture(kSkinPass), w, h, glassesTriangles_, 0.0f, 0.0f,
                                    static_cast<float>(outputWidth_), static_cast<float>(outputHeight_));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, callerFramebuffer_);
  glViewport(0, 0, outputWidth_, outputHeight_);
}

// Makes the last pass's program current with the source on unit 3 and the lookup on unit 4.
CombineLookupProgram& CameraPipeline::useRecombine(const Source& source, LastPass pass, float whiten) {
  const bool external = source.external;
  CombineLookupProgram& program = pass == LastPass::kRegionMesh   ? (external ? oesRegionMesh_ : regionMesh_)
                                  : pass == LastPass::kRegionBand ? (external ? oesRegionBand_ : regionBand_)
                                  : pass == LastPass::kBand ? (external ? oesCombineBand_ : combineBand_)
                                                            : (external ? oesCombine_ : combine_);
  program.program.use();
  glActiveTexture(GL_TEXTURE0 + kSecondInputUnit);
  glBindTexture(source.external ? GL_TEXTURE_EXTERNAL_OES : GL_TEXTURE_2D, source.texture);
  glUniform1i(program.sourceImage, kSecondInputUnit);
  if (source.external) glUniformMatrix4fv(program.texMatrix, 1, GL_FALSE, source.matrix);
  glActiveTexture(GL_TEXTURE0 + kLookupUnit);
  glBindTexture(GL_TEXTURE_2D, lookupTexture_);
  glUniform1i(program.lookupImage, kLookupUnit);
  program.whiten.send(whiten);
  return program;
}

void CameraPipeline::finishRecombine(const CombineLookupProgram& program, const Source& source) {
  if (program.secondCoords >= 0) glDisableVertexAttribArray(static_cast<GLuint>(program.secondCoords));
  // The caller's external texture is not left bound to the pipeline's unit.
  if (source.external) {
    glActiveTexture(GL_TEXTURE0 + kSecondInputUnit);
    glBindTexture(GL_TEXTURE_EXTERNAL_OES, 0);
    glActiveTexture(GL_TEXTURE0);
  }
}

void CameraPipeline::bindOutput() const {
  glBindFramebuffer(GL_FRAMEBUFFER, outputFramebuffer_ != 0 ? outputFramebuffer_ : callerFramebuffer_);
}

void CameraPipeline::unbindOutput() const { glBindFramebuffer(GL_FRAMEBUFFER, callerFramebuffer_); }

void CameraPipeline::drawCombineQuad(const Source& source, float whiten) {
  CombineLookupProgram& program = useRecombine(source, LastPass::kQuad, whiten);
  pointSecondCoordinates(program.secondCoords, kFullQuadTexCoords);
  bindOutput();
  program.program.drawQuad(asInput(passTexture(kWeightedPass)), kFullQuadPositions, kFullQuadTexCoords);
  unbindOutput();
  finishRecombine(program, source);
}

CameraPipeline::MeshBand CameraPipeline::cutBand(const float* positions, const float* texCoords) {
  MeshBand band;
  glGetIntegerv(GL_VIEWPORT, band.viewport);
  const int width = std::max(1, band.viewport[2]), height = std::max(1, band.viewport[3]);
  // The pixels with a fade under 1, in whole blocks of the rasteriser (so that no block is shaded by
  // both passes), held inside half the frame.
  const int fading = static_cast<int>(std::ceil(borderFadeBand(width, height)));
  band.side = std::min({(fading + kShadedBlock - 1) / kShadedBlock * kShadedBlock, width / 2, height / 2});
  const float x = 2.0f * static_cast<float>(band.side) / static_cast<float>(width);
  const float y = 2.0f * static_cast<float>(band.side) / static_cast<float>(height);
  mesh::cutToBand(positions, texCoords, gl::kMeshVertexCount, {-1.0f + x, 1.0f - x, -1.0f + y, 1.0f - y},
                  bandPositions_, bandTexCoords_);
  if (width != fadeWidth_ || height != fadeHeight_) {
    fadeWidth_ = width;
    fadeHeight_ = height;
    const BorderFadeUniform fade = borderFadeUniform(width, height);
    for (const gl::Program* program :
         {&bandCopy_, &oesBandCopy_, &combineBand_.program, &oesCombineBand_.program, &regionBand_.program,
          &oesRegionBand_.program}) {
      program->use();
      glUniform3f(program->uniformLocation("borderFade"), fade.widthInBands, fade.heightInBands,
                  fade.halfPixelInBands);
    }
  }
  return band;
}

void CameraPipeline::scissorInner(const MeshBand& band) {
  glScissor(band.viewport[0] + band.side, band.viewport[1] + band.side, band.viewport[2] - 2 * band.side,
            band.viewport[3] - 2 * band.side);
}

// The mesh passes clear the framebuffer bound before them (after the earlier passes the caller's),
// then draw into the output: inside the band with the programs of before, in it through the
// mesh's parts there with the fade.
void CameraPipeline::drawCombineMesh(const Source& source, float whiten, const float* positions,
                                     const float* texCoords) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  bindOutput();
  const MeshBand band = cutBand(positions, texCoords);
  const ScissorKeeper keep;
  glEnable(GL_SCISSOR_TEST);
  CombineLookupProgram& program = useRecombine(source, LastPass::kMesh, whiten);
  // Both inputs are read where the mesh's texture coordinates point.
  pointSecondCoordinates(program.secondCoords, texCoords);
  scissorInner(band);
  program.program.drawMesh(asInput(passTexture(kWeightedPass)), positions, texCoords);
  finishRecombine(program, source);
  if (!bandPositions_.empty()) {
    CombineLookupProgram& faded = useRecombine(source, LastPass::kBand, whiten);
    pointSecondCoordinates(faded.secondCoords, bandTexCoords_.data());
    glScissor(band.viewport[0], band.viewport[1], band.viewport[2], band.viewport[3]);
    faded.program.drawTriangles(asInput(passTexture(kWeightedPass)), bandPositions_.data(),
                                bandTexCoords_.data(), static_cast<GLsizei>(bandPositions_.size() / 2));
    finishRecombine(faded, source);
  }
  unbindOutput();
  lastBand_ = band;
}

// The recombination through the mesh everywhere, then again with both eye bulges over the pixels
// the bulges can move: outside the bulges the two programs agree to the bit, and the bulges'
// remaps cost only where they act.
void CameraPipeline::drawRegionMesh(const Source& source, float whiten, const mesh::BulgeMeshParams& params) {
  drawCombineMesh(source, whiten, params.positions, params.texCoords);
  mesh::PixelBox boxes[2];
  mesh::bulgeOutputBoxes(params, outputWidth_, outputHeight_, boxes);
  if (boxes[0].empty() && boxes[1].empty()) return;
  const MeshBand& band = lastBand_;
  const ScissorKeeper keep;
  glEnable(GL_SCISSOR_TEST);
  bindOutput();
  const mesh::PixelBox inner = {band.viewport[0] + band.side, band.viewport[1] + band.side,
                                band.viewport[0] + band.viewport[2] - band.side,
                                band.viewport[1] + band.viewport[3] - band.side};
  CombineLookupProgram& program = useRecombine(source, LastPass::kRegionMesh, whiten);
  program.setBulges(params, source.matrix);
  pointSecondCoordinates(program.secondCoords, params.texCoords);
  for (const mesh::PixelBox& box : boxes) {
    const mesh::PixelBox part = {std::max(box.x0, inner.x0), std::max(box.y0, inner.y0),
                                 std::min(box.x1, inner.x1), std::min(box.y1, inner.y1)};
    if (part.empty()) continue;
    glScissor(part.x0, part.y0, part.x1 - part.x0, part.y1 - part.y0);
    program.program.drawMesh(asInput(passTexture(kWeightedPass)), params.positions, params.texCoords);
  }
  finishRecombine(program, source);
  if (!bandPositions_.empty()) {
    CombineLookupProgram& faded = useRecombine(source, LastPass::kRegionBand, whiten);
    faded.setBulges(params, source.matrix);
    pointSecondCoordinates(faded.secondCoords, bandTexCoords_.data());
    for (const mesh::PixelBox& box : boxes) {
      if (box.empty()) continue;
      glScissor(box.x0, box.y0, box.x1 - box.x0, box.y1 - box.y0);
      faded.program.drawTriangles(asInput(passTexture(kWeightedPass)), bandPositions_.data(),
                                  bandTexCoords_.data(), static_cast<GLsizei>(bandPositions_.size() / 2));
    }
    finishRecombine(faded, source);
  }
  unbindOutput();
}

void CameraPipeline::drawCopyMesh(const Source& source, const float* positions, const float* texCoords) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  bindOutput();
  const MeshBand band = cutBand(positions, texCoords);
  const ScissorKeeper keep;
  glEnable(GL_SCISSOR_TEST);
  scissorInner(band);
  if (source.external) {
    oesCopy_.drawExternalMesh(asInput(source.texture), positions, texCoords, source.matrix);
  } else {
    meshCopy_.drawMesh(asInput(source.texture), positions, texCoords);
  }
  if (!bandPositions_.empty()) {
    glScissor(band.viewport[0], band.viewport[1], band.viewport[2], band.viewport[3]);
    const GLsizei count = static_cast<GLsizei>(bandPositions_.size() / 2);
    if (source.external) {
      oesBandCopy_.drawExternalTriangles(asInput(source.texture), bandPositions_.data(),
                                         bandTexCoords_.data(), count, source.matrix);
    } else {
      bandCopy_.drawTriangles(asInput(source.texture), bandPositions_.data(), bandTexCoords_.data(), count);
    }
  }
  unbindOutput();
}

void CameraPipeline::drawFrame(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                               const float* meshPositions, const float* meshTexCoords, const float* texMatrix,
                               int flags, float soften, float whiten, float blurRatio, InputSize inputSize) {
  callerFramebuffer_ = boundFramebuffer();
  if (flags == kFrameCopy) {
    bindOutput();
    drawInputCopy(inputTexture, quadPositions, quadTexCoords, texMatrix);
    unbindOutput();
    return;
  }

  // Every other flag draws through the pass framebuffers; a pipeline never sized has none and
  // draws nothing rather than touch missing names.
  if (!sized_) return;
  if (flags < kFrameCopy || flags > kFrameBeautyAndReshape) {
    // Unknown flags stop after the input copy; nothing reaches the output.
    prepareSource(inputTexture, quadPositions, quadTexCoords, texMatrix, {});
    return;
  }
  const Source source = prepareSource(inputTexture, quadPositions, quadTexCoords, texMatrix, inputSize);
  switch (flags) {
    case kFrameBeauty:
      drawReducedPasses(source, soften, blurRatio);
      drawCombineQuad(source, whiten);
      break;
    case kFrameReshape:
      drawCopyMesh(source, meshPositions, meshTexCoords);
      break;
    case kFrameBeautyAndReshape:
      drawReducedPasses(source, soften, blurRatio);
      drawCombineMesh(source, whiten, meshPositions, meshTexCoords);
      break;
  }
}

void CameraPipeline::drawRegionFrame(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                                     const float* texMatrix, const mesh::BulgeMeshParams& params,
                                     float soften, float whiten, float blurRatio, InputSize inputSize) {
  if (!sized_) return;  // never sized: no pass framebuffers to draw through
  callerFramebuffer_ = boundFramebuffer();
  const Source source = prepareSource(inputTexture, quadPositions, quadTexCoords, texMatrix, inputSize);
  drawReducedPasses(source, soften, blurRatio);
  if (params.hasMesh) {
    drawRegionMesh(source, whiten, params);
  } else {
    drawCombineQuad(source, whiten);
  }
}

}  // namespace velmora::beauty
