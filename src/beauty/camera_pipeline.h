#pragma once

#include <GLES2/gl2.h>

#include <array>
#include <vector>

#include "beauty/beauty_programs.h"
#include "beauty/face_features.h"
#include "beauty/skin_estimator.h"
#include "gl/pass_target.h"
#include "gl/program.h"
#include "mesh/eye_bulge.h"
#include "velmora/frame.h"

namespace velmora {
class Logger;
}

namespace velmora::beauty {

// The size in pixels of a frame's input image; 0 x 0: unknown.
struct InputSize {
  int width = 0;
  int height = 0;
};

// The camera pipeline of one engine slot: the programs of the camera passes, the pass textures
// between them, the whitening lookup texture, the slot's output framebuffer and input mode.
// Every call needs the GL context on which build() ran.
//
// A frame costs as few full-size passes as its effects allow: the recombination and whitening is
// the last pass, drawn through the face mesh when there is one, with both eye bulges of a region
// frame as remaps of where it reads. When the input is drawn with the full-frame quad onto pixels
// that are its own texels one for one (its size is the output's, the viewport is the whole output,
// the matrix at most mirrors or turns it by quarter turns, linear and edge-clamped), the passes read
// it directly through its matrix; otherwise it is first copied as the caller's quad says. The mesh
// passes fade the mesh's displacement out towards the frame's border, so that its edges stay put:
// inside a band along the border they are the programs of before, to the bit; the band is drawn
// through the mesh's triangles cut to it, with programs of its own.
class CameraPipeline {
 public:
  // The input copy and the three reduced passes.
  static constexpr int kPassCount = 4;

  explicit CameraPipeline(const Logger& log);
  CameraPipeline(const CameraPipeline&) = delete;
  CameraPipeline& operator=(const CameraPipeline&) = delete;

  // Compiles every program; the strength uniforms start at their caches' values.
  void build();
  // Every program built: a context that cannot compile or link them gets no slot.
  bool programsReady() const;
  // The lookup texture is made once; later calls keep it.
  void loadLookupTexture(int width, int height, const void* pixels);
  // 0: the framebuffer bound when a frame is drawn.
  void setOutputFramebuffer(GLuint framebuffer) { outputFramebuffer_ = framebuffer; }
  void setUseOes(bool oes) { useOes_ = oes; }
  // Remakes the pass textures for a new output size.
  void resize(int width, int height);
  // Deletes every GL object of the pipeline.
  void destroy();

  // One frame through the quad (4 pairs), the mesh (582 pairs, with kFrameReshape) and the matrix,
  // as the FrameFlags say; other flags reach no output.
  // The framebuffer bound when it is called is bound again afterwards.
  // inputSize: the input texture's size, which lets the passes read it without a copy.
  void drawFrame(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                 const float* meshPositions, const float* meshTexCoords, const float* texMatrix, int flags,
                 float soften, float whiten, float blurRatio, InputSize inputSize = {});
  // Smoothed and whitened always; with a mesh also both eye bulges and the mesh.
  void drawRegionFrame(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                       const float* texMatrix, const mesh::BulgeMeshParams& params, float soften,
                       float whiten, float blurRatio, InputSize inputSize = {});

  // Read-only views for tests and diagnostics.
  bool sized() const { return sized_; }
  const gl::PassTarget& pass(int index) const { return passes_[index]; }
  GLuint lookupTexture() const { return lookupTexture_; }
  GLuint outputFramebuffer() const { return outputFramebuffer_; }
  bool useOes() const { return useOes_; }
  // Whether the last frame copied its input first (false: its passes read the input directly).
  bool inputCopied() const { return inputCopied_; }
  int downscale() const { return downscale_; }
  float cachedSoftenLevel() const { return variance_.soften.cached(); }
  float cachedWhitenLevel() const { return combine_.whiten.cached(); }
  float cachedEyesDistanceRatio() const { return blur_.ratio.cached(); }

  // The skin model of the slot (classic unless chosen) and the face it follows.
  CameraSkinModel& skinModel() { return skin_; }
  const CameraSkinModel& skinModel() const { return skin_; }

 private:
  // Where the passes after the input copy read the input.
  struct Source {
    GLuint texture = 0;
    bool external = false;          // the caller's OES texture, read through matrix
    const float* matrix = nullptr;  // 16 floats, for an external source
  };

  void destroyPasses();
  void drawInputCopy(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                     const float* texMatrix);
  bool readsInputDirectly(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                          const float* texMatrix, InputSize inputSize) const;
  Source prepareSource(int inputTexture, const float* quadPositions, const float* quadTexCoords,
                       const float* texMatrix, InputSize inputSize);
  void drawReducedPasses(const Source& source, float soften, float blurRatio);
  // The last pass: through the full-frame quad, the mesh, or the mesh with the eye bulges.
  // kMesh is the quad's program drawn through the mesh; the band's programs fade it out.
  enum class LastPass { kQuad, kMesh, kBand, kRegionMesh, kRegionBand };
  CombineLookupProgram& useRecombine(const Source& source, LastPass pass, float whiten);
  void finishRecombine(const CombineLookupProgram& program, const Source& source);
  // The last pass draws into the output framebuffer, or the caller's when none is set.
  void bindOutput() const;
  void unbindOutput() const;
  void drawCombineQuad(const Source& source, float whiten);
  void drawCombineMesh(const Source& source, float whiten, const float* positions, const float* texCoords);
  void drawRegionMesh(const Source& source, float whiten, const mesh::BulgeMeshParams& params);
  void drawCopyMesh(const Source& source, const float* positions, const float* texCoords);
  // The band along the viewport's border where the mesh passes fade out, `side` pixels wide: the
  // mesh's parts in it (bandPositions_, bandTexCoords_) and "borderFade" sent for its size.
  struct MeshBand {
    GLint viewport[4] = {};
    int side = 0;
  };
  MeshBand cutBand(const float* positions, const float* texCoords);
  static void scissorInner(const MeshBand& band);
  GLuint passTexture(int index) const { return passes_[index].texture; }

  const Logger& log_;
  gl::Program copy_;
  gl::Program oesCopy_;
  gl::Program meshCopy_;
  gl::Program bandCopy_;
  gl::Program oesBandCopy_;
  gl::Program skinMask_;
  gl::Program oesSkinMask_;
  BlurProgram blur_;
  VarianceProgram variance_;
  CombineLookupProgram combine_;
  CombineLookupProgram oesCombine_;
  CombineLookupProgram combineBand_;
  CombineLookupProgram oesCombineBand_;
  CombineLookupProgram regionMesh_;
  CombineLookupProgram oesRegionMesh_;
  CombineLookupProgram regionBand_;
  CombineLookupProgram oesRegionBand_;
  CameraSkinModel skin_;
  HoldBackProgram holdBack_;
  std::vector<HoldBackVertex> holdBackTriangles_;
  std::vector<HoldBackVertex> glassesTriangles_;
  std::array<gl::PassTarget, kPassCount> passes_{};
  bool sized_ = false;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  GLuint lookupTexture_ = 0;
  GLuint outputFramebuffer_ = 0;
  // The framebuffer bound when the frame's draw began: bound again between passes, and the output
  // when none is set.
  GLuint callerFramebuffer_ = 0;
  int downscale_ = 1;
  bool useOes_ = true;
  bool inputCopied_ = true;
  // The mesh's parts in the band, kept between frames for their memory.
  std::vector<float> bandPositions_;
  std::vector<float> bandTexCoords_;
  MeshBand lastBand_;
  int fadeWidth_ = 0;  // the size the band programs' "borderFade" was sent for
  int fadeHeight_ = 0;
};

}  // namespace velmora::beauty
