#pragma once

#include <GLES2/gl2.h>

#include <array>

#include "beauty/beauty_programs.h"
#include "beauty/skin_estimator.h"
#include "gl/pass_target.h"
#include "gl/program.h"
#include "mesh/eye_bulge.h"

namespace velmora {
class Logger;
}

namespace velmora::beauty {

// The camera pipeline of one engine slot: the programs of the camera passes, the pass textures
// between them, the whitening lookup texture, the slot's output framebuffer and input mode.
// Every call needs the GL context on which build() ran.
class CameraPipeline {
 public:
  static constexpr int kPassCount = 7;

  explicit CameraPipeline(const Logger& log);
  CameraPipeline(const CameraPipeline&) = delete;
  CameraPipeline& operator=(const CameraPipeline&) = delete;

  // Compiles every program; the strength uniforms start at their caches' values.
  void build();
  // The lookup texture is made once; later calls keep it.
  void loadLookupTexture(int width, int height, const void* pixels);
  void setOutputFramebuffer(GLuint framebuffer) { outputFramebuffer_ = framebuffer; }
  void setUseOes(bool oes) { useOes_ = oes; }
  // Remakes the pass textures for a new output size.
  void resize(int width, int height);
  // Deletes every GL object of the pipeline.
  void destroy();

  // One frame through the quad (4 pairs), the mesh (582 pairs, modes 2 and 3) and the matrix:
  // mode 0 copy, 1 smooth and whiten, 2 copy through the mesh, 3 both; other modes reach no output.
  void drawFrame(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                 const float* meshPositions, const float* meshTexCoords, const float* texMatrix, int mode,
                 float softLevel, float whiteLevel, float ratioLevel);
  // Smoothed and whitened always; with a mesh also both eye bulges and the mesh.
  void drawRegionFrame(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                       const float* texMatrix, const mesh::BulgeMeshParams& params, float softLevel,
                       float whiteLevel, float ratioLevel);

  // Read-only views for tests and diagnostics.
  bool sized() const { return sized_; }
  const gl::PassTarget& pass(int index) const { return passes_[index]; }
  GLuint lookupTexture() const { return lookupTexture_; }
  GLuint outputFramebuffer() const { return outputFramebuffer_; }
  bool useOes() const { return useOes_; }
  int downscale() const { return downscale_; }
  float cachedSoftenLevel() const { return variance_.soften.cached(); }
  float cachedWhitenLevel() const { return combine_.whiten.cached(); }
  float cachedEyesDistanceRatio() const { return blur_.ratio.cached(); }

  // The skin model of the slot (classic unless chosen) and the face it follows.
  CameraSkinModel& skinModel() { return skin_; }
  const CameraSkinModel& skinModel() const { return skin_; }

 private:
  void destroyPasses();
  void drawInputCopy(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                     const float* texMatrix);
  void drawInputToPass(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                       const float* texMatrix);
  void setUpSmoothing(float softLevel, float whiteLevel, float ratioLevel);
  void drawCombine();
  void drawCombineToOutput();
  void drawCombineToPass();
  void drawMesh(GLuint source, const float* positions, const float* texCoords);
  void drawBulge(const BulgeProgram& bulge, const mesh::BulgeMeshParams& params, float radius,
                 const float* center, int sourcePass, int targetPass);
  GLuint passTexture(int index) const { return passes_[index].texture; }

  const Logger& log_;
  gl::Program copy_;
  gl::Program oesCopy_;
  gl::Program meshCopy_;
  BulgeProgram bulge1_;
  BulgeProgram bulge2_;
  gl::Program skinMask_;
  BlurProgram blur_;
  VarianceProgram variance_;
  CombineLookupProgram combine_;
  CameraSkinModel skin_;
  std::array<gl::PassTarget, kPassCount> passes_{};
  bool sized_ = false;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  GLuint lookupTexture_ = 0;
  GLuint outputFramebuffer_ = 0;
  int downscale_ = 1;
  bool useOes_ = true;
};

}  // namespace velmora::beauty
