/*
 * Runs a photo's beauty passes on OpenGL ES one tile at a time, moving the picture between a few
 * render targets kept in targets_. The tile waits in kSource; reduce() shrinks it into kReduced0,
 * smooth() filters at that size, recombine() joins the reduced and the full size and puts the
 * whitened tile back into kSource, and drawMesh() or drawWarp() then resamples kSource into
 * kResult. Geometry is given in coordinates of the whole picture and converted to those of the
 * tile or window at hand, so that neighbouring tiles agree along their seams. build() must have
 * run on the current context before the passes, and the lookup texture must be loaded before
 * whitening.
 */
#include "photo/photo_pipeline.h"

#include <algorithm>
#include <cmath>

#include "beauty/border_fade.h"
#include "beauty/shaders.h"
#include "gl/gl_helpers.h"
#include "photo/photo_shaders.h"

namespace velmora::photo {

using beauty::kFullQuadPositions;
using beauty::kFullQuadTexCoords;

namespace {

// Unit of every pass's second input, the lookup texture included.
constexpr GLenum kSecondInputUnit = GL_TEXTURE3;
// Sampler uniforms take the unit's index, not its enum, so this must change together with
// kSecondInputUnit.
constexpr GLint kSecondInputUnitIndex = 3;
// Rows of a group's field drawn at once.
constexpr int kFieldRows = 64;
// Rows of a group's field measured at once: enough for its bands of rows to be measured on
// several threads (9 bytes a pixel).
constexpr int kFieldBatchRows = 4 * kFieldRows;

// The sampler is set on the program in use, so the caller calls use() first. Unit 0 is made active
// again so that later texture binds do not replace the second input.
void bindSecondInput(GLuint texture, GLint samplerLocation) {
  glActiveTexture(kSecondInputUnit);
  glBindTexture(GL_TEXTURE_2D, texture);
  glUniform1i(samplerLocation, kSecondInputUnitIndex);
  glActiveTexture(GL_TEXTURE0);
}

int asInput(GLuint texture) { return static_cast<int>(texture); }

// A quad's texture coordinates from (u0, v0) to (u1, v1), in the order of kFullQuadPositions.
struct QuadCoords {
  float values[8];
  QuadCoords(double u0, double v0, double u1, double v1)
      : values{static_cast<float>(u0), static_cast<float>(v0), static_cast<float>(u1),
               static_cast<float>(v0), static_cast<float>(u0), static_cast<float>(v1),
               static_cast<float>(u1), static_cast<float>(v1)} {}
};

// A coordinate of the reduced picture in the texture coordinates of a window over it.
float local(double coordinate, int origin, int size) {
  // Subtracts in double before narrowing to float. Coordinate 30 in a window from 20 that is 40
  // wide gives 0.25; a coordinate outside the window gives a value outside 0..1, which is
  // legitimate for the bounds.
  return static_cast<float>((coordinate - origin) / size);
}

// Blending applies to alpha as well: a pixel of alpha 0.5 over an opaque one leaves 0.5 * 0.5 +
// 0.5 * 1 = 0.75. Clearing with the colour channels masked sets alpha to 1 and keeps the colours.
// It acts on the bound framebuffer, and a clear is not limited by the viewport.
void makeOpaque() {
  // The mesh pass blends colour over its source; a picture leaves it opaque, as it leaves the
  // whitening pass.
  glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE);
  glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  // Clear colour and colour mask are context state that outlives this call; a mask left on alpha
  // would make the following passes write no colour.
  glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
}

}  // namespace

PhotoPipeline::PhotoPipeline(const Logger& log)
    : log_(log),
      copy_(beauty::copyProgram.vertexShader, beauty::copyProgram.fragmentShader),
      skinMask_(beauty::skinMaskProgram.vertexShader, beauty::skinMaskProgram.fragmentShader),
      blur_(kTileHBlurVertexShader, kTileBlurFragmentShader),
      variance_(kTileVarianceVertexShader, kTileVarianceFragmentShader),
      combine_(kTileCombineVertexShader, kTileCombineFragmentShader),
      verticalBlur_(kTileVBlurVertexShader, kTileBlurFragmentShader),
      holdBack_(log),
      lookup_(beauty::halfLookupProgram.vertexShader, beauty::halfLookupProgram.fragmentShader),
      mesh_(beauty::kMeshCopyFragmentShader),
      field_(kTileFieldFragmentShader) {}

PhotoPipeline::FramedProgram::FramedProgram(const char* fragmentSource)
    : program(kTileMeshVertexShader, fragmentSource) {}

// Locations belong to the linked program, so they are looked up after each build.
void PhotoPipeline::FramedProgram::build(const Logger& log) {
  program.build(log);
  outputFrame = program.uniformLocation("outputFrame");
  sourceFrame = program.uniformLocation("sourceFrame");
  borderFade = program.uniformLocation("borderFade");
}

void PhotoPipeline::FramedProgram::use(const Rect& core, const Rect& source, int width, int height) const {
  program.use();
  // The border fade follows the whole picture: a tile position in the picture's coordinates, and
  // those in the source window's.
  glUniform4f(outputFrame, static_cast<float>(0.5 * core.width() / width),
              static_cast<float>(0.5 * core.height() / height),
              static_cast<float>((core.x0 + 0.5 * core.width()) / width),
              static_cast<float>((core.y0 + 0.5 * core.height()) / height));
  // With a source window of 150..650 in that picture the scale is 2 and the offset -0.3: picture
  // coordinate 0.2 (pixel 200) becomes 0.1, which is (200 - 150) / 500.
  glUniform4f(sourceFrame, static_cast<float>(static_cast<double>(width) / source.width()),
              static_cast<float>(static_cast<double>(height) / source.height()),
              static_cast<float>(-static_cast<double>(source.x0) / source.width()),
              static_cast<float>(-static_cast<double>(source.y0) / source.height()));
  const beauty::BorderFadeUniform fade = beauty::borderFadeUniform(width, height);
  glUniform3f(borderFade, fade.widthInBands, fade.heightInBands, fade.halfPixelInBands);
}

// The first call switches reduce() from the fixed skin mask to the adaptive one. It belongs before
// build(), which initialises the adaptive mask if it exists by then. The likelihood itself is
// handed over at each reduce(), so later calls can change it freely.
void PhotoPipeline::setSkinLikelihood(const beauty::SkinLikelihood& likelihood) {
  if (!adaptiveSkin_) adaptiveSkin_ = std::make_unique<beauty::AdaptiveSkinMask>(log_);
  skinLikelihood_ = likelihood;
}

// Run after the program is built. The tile programs share this lookup although they need not use
// all of these names: in GL a missing uniform has location -1, which glUniform calls ignore.
void PhotoPipeline::TileProgram::locate() {
  lowerBound = program.uniformLocation("lowerBound");
  lastCentre = program.uniformLocation("lastCentre");
  forwardBound = program.uniformLocation("forwardBound");
  secondImage = program.uniformLocation("inputImageTexture2");
  secondCoords = program.attributeLocation("inputTextureCoordinate2");
}

// The program must be in use. The limits are those of the whole reduced picture, not of the
// window: with a window starting at 30 and 100 wide, the lower limit 0 becomes -0.3. A window's
// own edge inside the picture is therefore not mistaken for the picture's edge.
void PhotoPipeline::TileProgram::sendBounds(const SmoothingGeometry& g, const Rect& read) const {
  const int w = read.width(), h = read.height();
  glUniform2f(lowerBound, local(0.0, read.x0, w), local(0.0, read.y0, h));
  glUniform2f(lastCentre, local(g.lastCentreX, read.x0, w), local(g.lastCentreY, read.y0, h));
  glUniform2f(forwardBound, local(g.forwardBoundX, read.x0, w), local(g.forwardBoundY, read.y0, h));
}

// Needs a current context. Each program is built before its locations are asked for, and the
// passes rely on the locations stored here.
void PhotoPipeline::build() {
  copy_.build(log_);
  skinMask_.build(log_);
  if (adaptiveSkin_) adaptiveSkin_->onInit();
  blur_.program.build(log_);
  blur_.locate();
  tapScale_ = blur_.program.uniformLocation("tapScale");
  tapOffset_ = blur_.program.uniformLocation("tapOffset");
  variance_.program.build(log_);
  variance_.locate();
  varianceTaps_ = variance_.program.uniformLocation("verticalTaps");
  ringStep_ = variance_.program.uniformLocation("ringStep");
  soften_ = variance_.program.uniformLocation("softenLevel");
  combine_.program.build(log_);
  combine_.locate();
  combineTaps_ = combine_.program.uniformLocation("verticalTaps");
  verticalBlur_.program.build(log_);
  verticalBlur_.locate();
  verticalBlurTaps_ = verticalBlur_.program.uniformLocation("verticalTaps");
  holdBack_.build();
  lookup_.build(log_);
  mesh_.build(log_);
  field_.build(log_);
  fieldImage_ = field_.program.uniformLocation("inputImageTexture2");
  fieldScale_ = field_.program.uniformLocation("fieldScale");
  lookupTable_ = lookup_.uniformLocation("inputImageTexture2");
  whiten_ = lookup_.uniformLocation("whitenLevel");
}

// Ask after build() and before drawing. The adaptive mask counts only where one has been created;
// without it the fixed mask is enough.
bool PhotoPipeline::programsReady() const {
  const gl::Program* programs[] = {
      &copy_,   &skinMask_,     &blur_.program, &variance_.program, &combine_.program, &verticalBlur_.program,
      &lookup_, &mesh_.program, &field_.program};
  for (const gl::Program* program : programs) {
    if (!program->built() || program->id() == 0) return false;
  }
  return holdBack_.ready() && (!adaptiveSkin_ || adaptiveSkin_->ready());
}

// The first call with pixels wins; later ones are ignored until destroy() clears the name. The
// pixels may be null, and then nothing is loaded.
void PhotoPipeline::loadLookupTexture(int width, int height, const void* pixels) {
  if (pixels != nullptr && lookupTexture_ == 0) {
    lookupTexture_ = gl::loadTexture(0, static_cast<GLuint>(width), static_cast<GLuint>(height), pixels);
  }
}

// Needs the context the objects were made in. The adaptive mask is shut down but its object is
// kept, so a following build() initialises it again.
void PhotoPipeline::destroy() {
  for (gl::PassTarget& target : targets_) gl::destroyPassTarget(target);
  for (gl::Program* program : {&copy_, &skinMask_, &blur_.program, &variance_.program, &combine_.program,
                               &verticalBlur_.program, &lookup_, &mesh_.program, &field_.program}) {
    program->destroy();
  }
  glDeleteTextures(1, &fieldTexture_);
  fieldTexture_ = 0;
  // drawField() compares against this size to decide whether the texture has storage. Were it
  // kept, a new texture for a strip of the old size would be updated with glTexSubImage2D before
  // it had any storage.
  fieldWidth_ = fieldHeight_ = 0;
  holdBack_.destroy();
  releaseBands();
  if (adaptiveSkin_) adaptiveSkin_->onDestroy();
  glDeleteTextures(1, &lookupTexture_);
  lookupTexture_ = 0;
}

void PhotoPipeline::release(Target which) {
  // With nothing held, the draw and the costly wait of glFinish are spared.
  if (targets_[which].framebuffer == 0) return;
  gl::destroyPassTarget(targets_[which]);
  // The driver lets go of a texture's storage only once no draw in flight and no bound state
  // refers to it: a draw of another texture into the pbuffer and a finish.
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  // One pixel is enough, as the draw serves to replace the bound texture. The viewport and the
  // pbuffer binding stay behind like this, so a pass sets its own through bindTarget().
  glViewport(0, 0, 1, 1);
  copy_.drawQuad(asInput(lookupTexture_), kFullQuadPositions, kFullQuadTexCoords);
  glFinish();
}

// Gives the target exactly this size, reusing its storage when the size already matches. Returns
// whether the framebuffer is complete, and leaves the pbuffer bound rather than the target.
bool PhotoPipeline::fit(Target which, int width, int height) {
  gl::PassTarget& target = targets_[which];
  // The old storage goes first: old and new are never held together.
  if (target.width != width || target.height != height) release(which);
  if (target.framebuffer == 0) target = gl::createPassTarget(width, height);
  glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer);
  const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  return complete;
}

// Grows a target but does not shrink it: 400 x 300 asked for 300 x 500 becomes 400 x 500. Tiles of
// varying size then share one storage. The target may be larger than the tile, so whoever draws
// into it limits the viewport and whoever reads it scales the texture coordinates. Growing
// discards the contents.
bool PhotoPipeline::reserve(Target which, int width, int height) {
  const gl::PassTarget& target = targets_[which];
  if (target.framebuffer != 0 && target.width >= width && target.height >= height) return true;
  return fit(which, std::max(width, target.width), std::max(height, target.height));
}

void PhotoPipeline::bindTarget(Target which) const {
  const gl::PassTarget& target = targets_[which];
  bindTarget(which, target.width, target.height);
}

// Draws go to the corner of width x height pixels at the origin; what lies beyond it in a larger
// target keeps its old contents.
void PhotoPipeline::bindTarget(Target which, int width, int height) const {
  glBindFramebuffer(GL_FRAMEBUFFER, targets_[which].framebuffer);
  glViewport(0, 0, width, height);
}

// Expects the tile in kSource and writes kReduced0. When the source's width is no multiple of four
// the coordinates run slightly past 1: 1001 pixels reduced to 251 end at 1004 / 1001. The step
// thus stays exactly four pixels instead of being stretched to fit.
void PhotoPipeline::reduce(int reducedWidth, int reducedHeight) {
  const gl::PassTarget& source = targets_[kSource];
  fit(kReduced0, reducedWidth, reducedHeight);
  bindTarget(kReduced0);
  // Texel i of the reduction samples between pixels 4i + 1 and 4i + 2 of the source.
  const QuadCoords coords(0.0, 0.0, static_cast<double>(kReduction) * reducedWidth / source.width,
                          static_cast<double>(kReduction) * reducedHeight / source.height);
  if (adaptiveSkin_) {
    // setSkinLikelihood() merely stores the likelihood; it reaches the mask here, before the draw
    // that uses it.
    adaptiveSkin_->setLikelihood(skinLikelihood_);
    adaptiveSkin_->onDraw(source.texture, kFullQuadPositions, coords.values);
  } else {
    skinMask_.drawQuad(asInput(source.texture), kFullQuadPositions, coords.values);
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// from must hold exactly the window read, and must not be to: GL leaves reading the texture being
// drawn into undefined.
void PhotoPipeline::blur(Target from, Target to, const SmoothingGeometry& g, const Rect& read) {
  fit(to, read.width(), read.height());
  bindTarget(to);
  blur_.program.use();
  blur_.sendBounds(g, read);
  float scale[4], offset[4];
  for (int k = 0; k < 4; ++k) {
    // Tap x = scale * g + offset over the whole picture, g = x0 + width * s in the window.
    scale[k] = static_cast<float>(g.tapScale[k]);
    // Putting g into the tap and converting back to the window leaves the scale as it is and
    // changes the offset. With scale 1.5, offset 0 and a window from 20, 100 wide, the offset is
    // (30 - 20) / 100 = 0.1. At s = 0.5, g is 70 and the tap 105, which is 0.85 in the window, the
    // same as 1.5 * 0.5 + 0.1.
    offset[k] = static_cast<float>((g.tapScale[k] * read.x0 + g.tapOffset[k] - read.x0) / read.width());
  }
  glUniform4fv(tapScale_, 1, scale);
  glUniform4fv(tapOffset_, 1, offset);
  blur_.program.drawQuad(asInput(texture(from)), kFullQuadPositions, kFullQuadTexCoords);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Goes from kReduced0 through kReduced1 and kReduced2 back to kReduced1, where the result stays
// with its last vertical pass still to come. kReduced0 must cover exactly the window read and is
// left unchanged, as the middle pass needs it beside its blurred version.
void PhotoPipeline::smooth(const SmoothingGeometry& g, const Rect& read, float soften) {
  blur(kReduced0, kReduced1, g, read);

  fit(kReduced2, read.width(), read.height());
  bindTarget(kReduced2);
  variance_.program.use();
  variance_.sendBounds(g, read);
  float taps[4];
  // Tap distances are in reduced rows and become fractions of the window's height: 3 rows in a
  // window of 60 are 0.05.
  for (int k = 0; k < 4; ++k) taps[k] = static_cast<float>(g.verticalTap[k] / read.height());
  glUniform4fv(varianceTaps_, 1, taps);
  glUniform2f(ringStep_, static_cast<float>(g.ringStepX / read.width()),
              static_cast<float>(g.ringStepY / read.height()));
  glUniform1f(soften_, soften);
  bindSecondInput(texture(kReduced0), variance_.secondImage);
  variance_.program.drawQuad(asInput(texture(kReduced1)), kFullQuadPositions, kFullQuadTexCoords);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // The first blur has been used by now, so its target is written again; the size is the same, so
  // fit() keeps the storage.
  blur(kReduced2, kReduced1, g, read);
}

// Reads a picture from kReduced2, pixel for pixel and without the reduction by four, and writes
// its skin mask pass to kReduced0. It creates and initialises the adaptive mask itself, so it does
// not depend on build(). Whatever reduction kReduced0 held is lost.
void PhotoPipeline::faceSkin(const beauty::SkinLikelihood& likelihood, int width, int height) {
  if (!adaptiveSkin_) adaptiveSkin_ = std::make_unique<beauty::AdaptiveSkinMask>(log_);
  adaptiveSkin_->onInit();
  fit(kReduced0, width, height);
  bindTarget(kReduced0);
  adaptiveSkin_->setLikelihood(likelihood);
  const gl::PassTarget& picture = targets_[kReduced2];
  // The picture may fill just a part of its target: 200 pixels of 256 are read up to 0.78125.
  const QuadCoords coords(0.0, 0.0, static_cast<double>(width) / picture.width,
                          static_cast<double>(height) / picture.height);
  adaptiveSkin_->onDraw(picture.texture, kFullQuadPositions, coords.values);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Completes what smooth() left in kReduced1 and writes it to kReduced2. Call it after smooth()
// with the same window, since the taps and bounds are fractions of that window.
void PhotoPipeline::verticalBlur(const SmoothingGeometry& g, const Rect& read) {
  fit(kReduced2, read.width(), read.height());
  bindTarget(kReduced2);
  verticalBlur_.program.use();
  verticalBlur_.sendBounds(g, read);
  float taps[4];
  for (int k = 0; k < 4; ++k) taps[k] = static_cast<float>(g.verticalTap[k] / read.height());
  glUniform4fv(verticalBlurTaps_, 1, taps);
  verticalBlur_.program.drawQuad(asInput(texture(kReduced1)), kFullQuadPositions, kFullQuadTexCoords);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

void PhotoPipeline::releaseBands() {
  for (UploadedBand& band : bands_) glDeleteTextures(1, &band.texture);
  bands_.clear();
}

// Replaces the previous bands and needs a current context. The bands stay in force for each
// recombine() until they are replaced or destroy() runs. Bands without triangles or without a
// texture are dropped, so those stored can be drawn as they are.
void PhotoPipeline::setGlassesBands(std::vector<GlassesBand> bands) {
  releaseBands();
  for (GlassesBand& band : bands) {
    if (band.triangles.empty()) continue;
    const GLuint texture = beauty::edgeStrengthTexture(band.edges);
    if (texture == 0) continue;
    // The texture is made from band.edges before the band is moved from; from here on bands_ owns
    // both, and releaseBands() deletes the texture.
    bands_.push_back({std::move(band), texture});
  }
}

// full is the tile in picture pixels, read the window in reduced pixels. kSource must hold exactly
// the tile, and kReduced0 what is to be combined over the window; smooth() leaves its result in
// kReduced1, so that has to be brought there first. On return the whitened tile is in kSource, and
// the unwhitened one remains in kResult.
void PhotoPipeline::recombine(const SmoothingGeometry& g, const Rect& full, const Rect& read, float whiten,
                              const std::vector<beauty::HoldBackVertex>* holdBack) {
  reserve(kResult, full.width(), full.height());
  bindTarget(kResult, full.width(), full.height());
  combine_.program.use();
  combine_.sendBounds(g, read);
  float taps[4];
  for (int k = 0; k < 4; ++k) taps[k] = static_cast<float>(g.verticalTap[k] / read.height());
  glUniform4fv(combineTaps_, 1, taps);
  bindSecondInput(texture(kSource), combine_.secondImage);
  // This program takes a second set of texture coordinates, as its two inputs cover different
  // areas: the source covers the tile, the reduced input a wider window.
  glEnableVertexAttribArray(static_cast<GLuint>(combine_.secondCoords));
  glVertexAttribPointer(static_cast<GLuint>(combine_.secondCoords), 2, GL_FLOAT, GL_FALSE, 0,
                        kFullQuadTexCoords);
  // Pixel x maps to reduced coordinate (x + 0.5) / 4, so the tile's edges map to x / 4.
  const QuadCoords coords(local(static_cast<double>(full.x0) / kReduction, read.x0, read.width()),
                          local(static_cast<double>(full.y0) / kReduction, read.y0, read.height()),
                          local(static_cast<double>(full.x1) / kReduction, read.x0, read.width()),
                          local(static_cast<double>(full.y1) / kReduction, read.y0, read.height()));
  // A tile starting at pixel 400 starts at reduced coordinate 100; in a window from 90, 120 wide,
  // that is 10 / 120, about 0.083.
  combine_.program.drawQuad(asInput(texture(kReduced0)), kFullQuadPositions, coords.values);
  // An enabled array is context state: later draws would go on fetching from it.
  glDisableVertexAttribArray(static_cast<GLuint>(combine_.secondCoords));
  // Both kinds of holding back lay source pixels over the combined tile. They come before the
  // whitening, so the pixels held back are whitened like the rest, and before kSource is
  // overwritten, since they read it.
  for (const UploadedBand& uploaded : bands_) {
    holdBack_.drawSourceOverByEdges(texture(kSource), uploaded.texture, uploaded.band.edges,
                                    uploaded.band.triangles, static_cast<float>(full.x0),
                                    static_cast<float>(full.y0), static_cast<float>(full.width()),
                                    static_cast<float>(full.height()));
  }
  if (holdBack != nullptr) {
    holdBack_.drawSourceOver(texture(kSource), *holdBack, static_cast<float>(full.x0),
                             static_cast<float>(full.y0), static_cast<float>(full.width()),
                             static_cast<float>(full.height()));
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);

  // The source is no longer read: the whitened tile goes there.
  bindTarget(kSource);
  lookup_.use();
  bindSecondInput(lookupTexture_, lookupTable_);
  glUniform1f(whiten_, whiten);
  const gl::PassTarget& result = targets_[kResult];
  const QuadCoords drawn(0.0, 0.0, static_cast<double>(full.width()) / result.width,
                         static_cast<double>(full.height()) / result.height);
  // kResult may be larger than the tile, so just the tile's part is read: 300 pixels in a target
  // of 400 end at 0.75.
  lookup_.drawQuad(asInput(result.texture), kFullQuadPositions, drawn.values);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Whitens a tile that is not smoothed. Unlike recombine() it leaves the outcome in kResult, in the
// corner of the source's size, and kSource unchanged, because a texture cannot be read while it is
// drawn into.
void PhotoPipeline::whiten(float whiten) {
  const gl::PassTarget& source = targets_[kSource];
  reserve(kResult, source.width, source.height);
  bindTarget(kResult, source.width, source.height);
  lookup_.use();
  bindSecondInput(lookupTexture_, lookupTable_);
  glUniform1f(whiten_, whiten);
  lookup_.drawQuad(asInput(source.texture), kFullQuadPositions, kFullQuadTexCoords);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Leaves kResult bound and the mesh program in use for the caller's draws; the caller unbinds the
// framebuffer. With a source window of 150..650 and a core of 200..600, the copy beneath reads
// 0.1..0.9.
void PhotoPipeline::beginMesh(const Rect& core, const Rect& source, int width, int height) {
  reserve(kResult, core.width(), core.height());
  bindTarget(kResult, core.width(), core.height());
  // The source where no triangle falls.
  const QuadCoords under(static_cast<double>(core.x0 - source.x0) / source.width(),
                         static_cast<double>(core.y0 - source.y0) / source.height(),
                         static_cast<double>(core.x1 - source.x0) / source.width(),
                         static_cast<double>(core.y1 - source.y0) / source.height());
  copy_.drawQuad(asInput(texture(kSource)), kFullQuadPositions, under.values);
  // Must follow the copy, which puts its own program in use.
  mesh_.use(core, source, width, height);
}

// positions and texCoords describe the mesh over the whole picture and hold gl::kMeshVertexCount
// vertices. Triangles outside the tile are clipped by GL.
void PhotoPipeline::drawMesh(const Rect& core, const Rect& source, int width, int height,
                             const float* positions, const float* texCoords) {
  beginMesh(core, source, width, height);
  // The mesh in the tile's clip space and the source window's texture coordinates.
  meshPositions_.resize(2 * gl::kMeshVertexCount);
  meshTexCoords_.resize(2 * gl::kMeshVertexCount);
  for (int i = 0; i < gl::kMeshVertexCount; ++i) {
    // Clip space to picture pixels, then to the tile: in a picture 1000 wide, position 0 is pixel
    // 500, and in a core of 200..600 that is 300 / 400 * 2 - 1 = 0.5.
    const double x = (positions[2 * i] + 1.0) * 0.5 * width;
    const double y = (positions[2 * i + 1] + 1.0) * 0.5 * height;
    meshPositions_[2 * i] = static_cast<float>((x - core.x0) / core.width() * 2.0 - 1.0);
    meshPositions_[2 * i + 1] = static_cast<float>((y - core.y0) / core.height() * 2.0 - 1.0);
    meshTexCoords_[2 * i] =
        static_cast<float>((texCoords[2 * i] * static_cast<double>(width) - source.x0) / source.width());
    meshTexCoords_[2 * i + 1] = static_cast<float>(
        (texCoords[2 * i + 1] * static_cast<double>(height) - source.y0) / source.height());
  }
  // Laid over the source by the drawing's alpha, as the mask blend did.
  glEnable(GL_BLEND);
  glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
  mesh_.program.drawMesh(asInput(texture(kSource)), meshPositions_.data(), meshTexCoords_.data());
  // The other passes replace what they draw over, so blending must not stay on.
  glDisable(GL_BLEND);
  makeOpaque();
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Draws drawing over an unmoved copy of the tile, without blending. Both drawing and the fields
// measured here describe warp as it stands, so warp must not change between making the drawing and
// this call.
void PhotoPipeline::drawWarp(const Rect& core, const Rect& source, int width, int height,
                             const FaceWarp& warp, const FaceWarp::Drawing& drawing) {
  beginMesh(core, source, width, height);
  // These faces come before the groups because they rely on the mesh program that beginMesh() put
  // in use; drawField() switches to another.
  for (const FaceWarp::Triangles& face : drawing.faces) {
    const int count = face.vertexCount();
    meshPositions_.resize(2 * static_cast<std::size_t>(count));
    meshTexCoords_.resize(meshPositions_.size());
    for (std::size_t i = 0; i < meshPositions_.size(); i += 2) {
      meshPositions_[i] = static_cast<float>((face.drawn[i] - core.x0) / core.width() * 2.0 - 1.0);
      meshPositions_[i + 1] = static_cast<float>((face.drawn[i + 1] - core.y0) / core.height() * 2.0 - 1.0);
      meshTexCoords_[i] = static_cast<float>((face.read[i] - source.x0) / source.width());
      meshTexCoords_[i + 1] = static_cast<float>((face.read[i + 1] - source.y0) / source.height());
    }
    mesh_.program.drawTriangles(asInput(texture(kSource)), meshPositions_.data(), meshTexCoords_.data(),
                                count);
  }
  for (const FaceWarp::Group& group : drawing.groups) {
    const Rect area = intersect(core, Rect{group.x0, group.y0, group.x1, group.y1});
    // A group that does not reach this tile costs nothing; the copy already shows its pixels.
    if (area.empty()) continue;
    // Measuring and drawing advance in different steps: 600 rows are measured as 256, 256 and 88,
    // and the last batch is drawn as strips of 64 and 24.
    for (int y = area.y0; y < area.y1; y += kFieldBatchRows) {
      const Rect batch{area.x0, y, area.x1, std::min(area.y1, y + kFieldBatchRows)};
      measureField(warp, batch);
      for (int row = batch.y0; row < batch.y1; row += kFieldRows) {
        drawField(core, source, width, height,
                  Rect{batch.x0, row, batch.x1, std::min(batch.y1, row + kFieldRows)}, batch, group.reach);
      }
    }
  }
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
}

// Fills the shared field buffers row by row from the batch's first pixel. They hold one batch at a
// time, so its strips are drawn before the next is measured.
void PhotoPipeline::measureField(const FaceWarp& warp, const Rect& batch) {
  const std::size_t count =
      static_cast<std::size_t>(batch.width()) * static_cast<std::size_t>(batch.height());
  fieldX_.resize(count);
  fieldY_.resize(count);
  fieldCovered_.resize(count);
  warp.field(batch.x0, batch.y0, batch.x1, batch.y1, fieldX_.data(), fieldY_.data(), fieldCovered_.data());
}

// Packs one strip of the measured batch into a texture and draws it as a quad that reads the
// source at the displaced positions. rows must span the same columns as batch, since the offset
// into the buffers is counted with the strip's width.
void PhotoPipeline::drawField(const Rect& core, const Rect& source, int width, int height, const Rect& rows,
                              const Rect& batch, double reach) {
  const int w = rows.width(), h = rows.height();
  const std::size_t count = static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
  const std::size_t first = static_cast<std::size_t>(rows.y0 - batch.y0) * static_cast<std::size_t>(w);
  fieldPixels_.resize(4 * count);
  // Steps of reach / kFieldSteps pixels either way from kFieldZero.
  const double step = std::max(reach, 1.0) / kFieldSteps;
  // Two bytes for each axis, the high one first: 300 is stored as 1 and 44. Red and green carry x,
  // blue and alpha y. The clamp holds a displacement beyond reach at the end of the range instead
  // of letting it spill into another value.
  const auto encode = [step](float d, std::uint8_t* out) {
    const long v = kFieldZero + std::clamp(std::lround(d / step), -static_cast<long>(kFieldSteps),
                                           static_cast<long>(kFieldSteps));
    out[0] = static_cast<std::uint8_t>(v >> 8);
    out[1] = static_cast<std::uint8_t>(v & 0xFF);
  };
  for (std::size_t i = 0; i < count; ++i) {
    std::uint8_t* out = &fieldPixels_[4 * i];
    const std::size_t f = first + i;
    // Pixels no mesh covers are stored as exactly zero, so they read the source at their own
    // place.
    encode(fieldCovered_[f] != 0 ? fieldX_[f] : 0.0f, out);
    encode(fieldCovered_[f] != 0 ? fieldY_[f] : 0.0f, out + 2);
  }
  glActiveTexture(kSecondInputUnit);
  if (fieldTexture_ == 0) glGenTextures(1, &fieldTexture_);
  glBindTexture(GL_TEXTURE_2D, fieldTexture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  // Strips of equal size reuse the storage; a shorter last strip, or one of another width, makes
  // it anew.
  if (fieldWidth_ != w || fieldHeight_ != h) {
    // Each pixel reads its own texel: nearest, never between two.
    gl::setSampling(GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, fieldPixels_.data());
    fieldWidth_ = w;
    fieldHeight_ = h;
  } else {
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, fieldPixels_.data());
  }
  glActiveTexture(GL_TEXTURE0);
  field_.use(core, source, width, height);
  glUniform1i(fieldImage_, kSecondInputUnitIndex);
  // Turns one stored step into the source window's texture coordinates, so both axes are divided
  // by their own window size.
  glUniform2f(fieldScale_, static_cast<float>(step / source.width()),
              static_cast<float>(step / source.height()));
  // The rows' quad in the tile's clip space.
  const double x0 = 2.0 * (rows.x0 - core.x0) / core.width() - 1.0,
               x1 = 2.0 * (rows.x1 - core.x0) / core.width() - 1.0;
  const double y0 = 2.0 * (rows.y0 - core.y0) / core.height() - 1.0,
               y1 = 2.0 * (rows.y1 - core.y0) / core.height() - 1.0;
  const float positions[8] = {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1),
                              static_cast<float>(y0), static_cast<float>(x0), static_cast<float>(y1),
                              static_cast<float>(x1), static_cast<float>(y1)};
  // The texture has as many texels as the strip has pixels, and the coordinates run over 0..1, so
  // pixel centres fall on texel centres.
  field_.program.drawQuad(asInput(texture(kSource)), positions, kFullQuadTexCoords);
  glActiveTexture(kSecondInputUnit);
  glBindTexture(GL_TEXTURE_2D, 0);
  glActiveTexture(GL_TEXTURE0);
}

}  // namespace velmora::photo
