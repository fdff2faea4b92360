#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "beauty/face_features.h"
#include "beauty/skin_model.h"
#include "gl/pass_target.h"
#include "gl/program.h"
#include "photo/face_warp.h"
#include "photo/tile_plan.h"

namespace velmora {
class Logger;
}

namespace velmora::photo {

// The photo's passes, one tile at a time, inside the offscreen context: the reduction to a
// quarter of each side with the skin likelihood, the reduced chain (blur, keep-weight, blur), the
// recombination with whitening, and the face mesh over its source. Each pass draws into a target
// of exactly its tile's size; the caller fills the inputs and reads the outputs (RenderTarget).
class PhotoPipeline {
 public:
  // The call's textures. Source holds uploaded pixels and, after recombine(), the result; the
  // reduced ones hold the reduced picture, the chain's turns and the reduced result.
  enum Target { kSource, kResult, kReduced0, kReduced1, kReduced2, kTargetCount };

  explicit PhotoPipeline(const Logger& log);
  PhotoPipeline(const PhotoPipeline&) = delete;
  PhotoPipeline& operator=(const PhotoPipeline&) = delete;

  // Before build: the reduction draws this adaptive likelihood instead of the classic one.
  void setSkinLikelihood(const beauty::SkinLikelihood& likelihood);
  void build();
  void loadLookupTexture(int width, int height, const void* pixels);
  void destroy();
  // Every program linked; a program without one would silently draw nothing.
  bool programsReady() const;

  // Gives the target a texture of width x height (kept when it has that size already) and says
  // whether its framebuffer is complete.
  bool fit(Target target, int width, int height);
  // The same, keeping a texture at least that large: passes then draw into its lower-left part.
  bool reserve(Target target, int width, int height);
  const gl::PassTarget& target(Target target) const { return targets_[target]; }
  // Lets go of a target's texture, so that the memory is there for the next stage.
  void release(Target target);

  // kSource holds a full-size tile; kReduced0 receives its reduced image, reducedWidth x
  // reducedHeight texels from the tile's origin (a multiple of kReduction in the picture).
  void reduce(int reducedWidth, int reducedHeight);
  // kReduced0 holds the reduced picture over `read`; the chain leaves the weighted blur there in
  // kReduced1.
  void smooth(const SmoothingGeometry& geometry, const Rect& read, float soften);
  // The face-aware chain's first and last passes: kReduced2 holds the reduced picture (width x
  // height); kReduced0 receives it with the face's skin likelihood in alpha. And the vertical blur
  // of the weighted image in kReduced1 over `read` into kReduced2.
  void faceSkin(const beauty::SkinLikelihood& likelihood, int width, int height);
  void verticalBlur(const SmoothingGeometry& geometry, const Rect& read);
  // A face's glasses band for the face-aware model: its triangles in the picture's pixels and the
  // edge strength under them, by which the source is laid back over the smoothing.
  struct GlassesBand {
    std::vector<beauty::HoldBackVertex> triangles;
    beauty::EdgeStrength edges;
  };
  // Uploads the bands that later recombinations lay back (replacing earlier ones).
  void setGlassesBands(std::vector<GlassesBand> bands);
  // kSource holds the full-size tile `full`, kReduced0 the reduced result over `read`; the
  // smoothed and whitened tile is left in kSource. holdBack: triangles in the picture's pixels
  // over which the source is laid back before the whitening (null: none), after the glasses bands.
  void recombine(const SmoothingGeometry& geometry, const Rect& full, const Rect& read, float whiten,
                 const std::vector<beauty::HoldBackVertex>* holdBack = nullptr);
  // kSource holds a tile; its whitened copy is left in the lower-left of kResult.
  void whiten(float whiten);
  // kSource holds `source` of a width x height picture; kResult receives `core` with the mesh
  // (582 vertices, clip space and texture coordinates of the picture) drawn over it, opaque, in
  // its lower-left part. Its displacement fades out towards the picture's border.
  void drawMesh(const Rect& core, const Rect& source, int width, int height, const float* positions,
                const float* texCoords);
  // The same with the faces' confined warp (sound, and `drawing` its drawing()): its meshes and
  // groups drawn over a copy of the source, the colour and alpha of every pixel they move
  // resampled, every other pixel copied exactly.
  void drawWarp(const Rect& core, const Rect& source, int width, int height, const FaceWarp& warp,
                const FaceWarp::Drawing& drawing);

 private:
  // A program of the reduced passes and its tile uniforms.
  struct TileProgram {
    TileProgram(const char* vertexSource, const char* fragmentSource)
        : program(vertexSource, fragmentSource) {}
    void locate();
    // The bounds of the taps for a texture over `read` of the reduced picture.
    void sendBounds(const SmoothingGeometry& geometry, const Rect& read) const;
    gl::Program program;
    GLint lowerBound = -1;
    GLint lastCentre = -1;
    GLint forwardBound = -1;
    GLint secondImage = -1;   // "inputImageTexture2", where the program has one
    GLint secondCoords = -1;  // "inputTextureCoordinate2"
  };

  void bindTarget(Target target) const;
  void bindTarget(Target target, int width, int height) const;
  void blur(Target from, Target to, const SmoothingGeometry& geometry, const Rect& read);
  // Binds kResult for `core`, copies the source under it and makes the mesh program current with
  // the tile's frames.
  void beginMesh(const Rect& core, const Rect& source, int width, int height);
  // A group's summed displacement over `batch` of the core, into fieldX_, fieldY_ and fieldCovered_.
  void measureField(const FaceWarp& warp, const Rect& batch);
  // The measured field over `rows` (inside `batch`), drawn through the field texture.
  void drawField(const Rect& core, const Rect& source, int width, int height, const Rect& rows,
                 const Rect& batch, double reach);
  GLuint texture(Target target) const { return targets_[target].texture; }

  const Logger& log_;
  gl::Program copy_;
  gl::Program skinMask_;
  std::unique_ptr<beauty::AdaptiveSkinMask> adaptiveSkin_;  // only for the adaptive skin model
  beauty::SkinLikelihood skinLikelihood_;
  TileProgram blur_;
  GLint tapScale_ = -1;
  GLint tapOffset_ = -1;
  TileProgram variance_;
  GLint varianceTaps_ = -1;
  GLint ringStep_ = -1;
  GLint soften_ = -1;
  TileProgram combine_;
  GLint combineTaps_ = -1;
  TileProgram verticalBlur_;
  GLint verticalBlurTaps_ = -1;
  beauty::HoldBackProgram holdBack_;
  // The glasses bands, each with its edge strength texture.
  struct UploadedBand {
    GlassesBand band;
    GLuint texture = 0;
  };
  std::vector<UploadedBand> bands_;
  void releaseBands();
  gl::Program lookup_;
  // A program drawn over a tile with the border fade of the whole picture.
  struct FramedProgram {
    explicit FramedProgram(const char* fragmentSource);
    void build(const Logger& log);
    // Current, with the frames of `core` and `source` of a width x height picture.
    void use(const Rect& core, const Rect& source, int width, int height) const;
    gl::Program program;
    GLint outputFrame = -1;
    GLint sourceFrame = -1;
    GLint borderFade = -1;
  };
  FramedProgram mesh_;
  FramedProgram field_;
  GLint fieldImage_ = -1;
  GLint fieldScale_ = -1;
  GLuint fieldTexture_ = 0;
  int fieldWidth_ = 0;
  int fieldHeight_ = 0;
  GLint whiten_ = -1;
  GLint lookupTable_ = -1;
  std::array<gl::PassTarget, kTargetCount> targets_{};
  GLuint lookupTexture_ = 0;
  // The meshes of one tile, in its own coordinates; a group's field over a batch of its rows.
  std::vector<float> meshPositions_;
  std::vector<float> meshTexCoords_;
  std::vector<float> fieldX_;
  std::vector<float> fieldY_;
  std::vector<std::uint8_t> fieldCovered_;
  std::vector<std::uint8_t> fieldPixels_;
};

}  // namespace velmora::photo
