#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <memory>

#include "beauty/skin_model.h"
#include "gl/pass_target.h"
#include "gl/program.h"

namespace velmora {
class Logger;
}

namespace velmora::photo {

// The reduced passes draw into the lower-left quarter of full-size textures.
extern const float kQuarterQuadPositions[8];
extern const float kQuarterQuadTexCoords[8];

// The photo pass sequence: its programs and nine full-size pass textures, run once per picture
// inside the offscreen context. Its last pass draws into the default framebuffer.
class PhotoPipeline {
 public:
  static constexpr int kPassCount = 9;

  explicit PhotoPipeline(const Logger& log);
  PhotoPipeline(const PhotoPipeline&) = delete;
  PhotoPipeline& operator=(const PhotoPipeline&) = delete;

  void build();
  void resize(int width, int height);
  void loadLookupTexture(int width, int height, const void* pixels);
  // flag 0: copy; 1: smoothing and whitening; 2: mesh; 3: smoothing, whitening, then mesh.
  // The mesh arrays (582 pairs each) are read only for flags 2 and 3.
  void draw(GLuint inputTexture, const float* quadPositions, const float* quadTexCoords,
            const float* meshPositions, const float* meshTexCoords, const float* texMatrix, int flag,
            float softLevel, float whiteLevel, float ratioLevel);
  void destroy();
  // Before build: the skin pass draws this adaptive likelihood instead of the classic one.
  void setSkinLikelihood(const beauty::SkinLikelihood& likelihood);

  // Every program linked; a program without one would silently draw nothing.
  bool programsReady() const;
  // Every pass framebuffer is complete.
  bool framebuffersComplete() const;

 private:
  // A program of the quarter corner: the blur distance and the corner's bound.
  struct CornerProgram {
    CornerProgram(const char* vertexSource, const char* fragmentSource)
        : program(vertexSource, fragmentSource) {}
    gl::Program program;
    gl::CachedUniform ratio;  // "eyesDistanceRatio"
    GLint cornerMax = -1;
    GLint secondImage = -1;   // "inputImageTexture2", where the program has one
    GLint secondCoords = -1;  // "inputTextureCoordinate2"
  };

  void destroyPasses();
  // Skin mask, blurs and keep-weight in the quarter corner, recombined at full size into pass 5.
  void drawSmoothing(float softLevel, float ratioLevel);
  void sendEyesDistanceRatio(float ratioLevel);
  void setCornerBounds(int width, int height);
  void bindPass(int index) const;
  static void bindDefault();
  static void makeOpaque();
  GLuint passTexture(int index) const { return passes_[index].texture; }

  const Logger& log_;
  gl::Program inputCopy_;
  gl::Program outputCopy_;
  gl::Program meshCopy_;
  gl::Program maskBlend_;
  GLint maskBlendSecondImage_ = -1;
  GLint maskBlendSecondCoords_ = -1;
  gl::Program skinMask_;
  std::unique_ptr<beauty::AdaptiveSkinMask> adaptiveSkin_;  // only for the adaptive skin model
  beauty::SkinLikelihood skinLikelihood_;
  CornerProgram blur1_;
  CornerProgram variance_;
  gl::CachedUniform soften_;  // "softenLevel" of variance_
  CornerProgram blur2_;
  CornerProgram maskCombine_;
  gl::Program lookup_;
  gl::CachedUniform whiten_;  // "whitenLevel" of lookup_
  GLint lookupTable_ = -1;    // "inputImageTexture2" of lookup_

  std::array<gl::PassTarget, kPassCount> passes_{};
  bool sized_ = false;
  GLuint lookupTexture_ = 0;
  // Whether the quarter corner holds at least one drawn texel in each direction.
  bool cornerDrawn_ = true;
};

}  // namespace velmora::photo
