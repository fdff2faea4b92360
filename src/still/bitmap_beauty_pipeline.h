#pragma once

#include <GLES2/gl2.h>

#include <memory>

#include "beauty/skin_model.h"

class GPUImageFilter;

// The reduced passes draw into the lower-left quarter of full-size textures.
extern const float kQuarterQuadPositions[8];
extern const float kQuarterQuadTexCoords[8];

// The still-image pass sequence: ten filters and nine full-size pass textures, run once per picture
// inside the offscreen context. Its last pass draws into the default framebuffer.
class BitmapBeautyPipeline {
 public:
  static constexpr int kPassCount = 9;

  BitmapBeautyPipeline();
  ~BitmapBeautyPipeline();
  BitmapBeautyPipeline(const BitmapBeautyPipeline&) = delete;
  BitmapBeautyPipeline& operator=(const BitmapBeautyPipeline&) = delete;

  void onInit();
  void onOutputSizeChanged(int width, int height);
  void loadLookupTexture(int width, int height, const void* pixels);
  // flag 0: copy; 1: smoothing and whitening; 2: mesh; 3: smoothing, whitening, then mesh.
  // The mesh arrays (582 pairs each) are read only for flags 2 and 3.
  void onDrawBitmap(GLuint textureId, const float* positions, const float* texCoords,
                    const float* meshPositions, const float* meshTexCoords, const float* texMatrix,
                    int flag, float softLevel, float whiteLevel, float ratioLevel);
  void onDestroy();
  // Before onInit: the skin pass draws this adaptive likelihood instead of the classic one.
  void setSkinLikelihood(const skin::SkinLikelihood& model);

  // Every program linked; a filter without one would silently draw nothing.
  bool programsReady() const;
  // Every pass framebuffer is complete.
  bool framebuffersComplete() const;

 private:
  void destroyPassObjects();
  // Skin mask, blurs and keep-weight in the quarter corner, recombined at full size into pass 5.
  void drawSmoothing(float softLevel, float ratioLevel);
  void sendEyesDistanceRatio(float ratioLevel);
  void setCornerBounds(int width, int height);
  void bindPass(int index) const;
  static void bindDefault();
  static void makeOpaque();
  static void sendIfChanged(GPUImageFilter* filter, GLint location, float& cache, float value);

  GPUImageFilter* inputCopyFilter = nullptr;
  GPUImageFilter* outputCopyFilter = nullptr;
  GPUImageFilter* meshFilter = nullptr;
  GPUImageFilter* maskBlendFilter = nullptr;
  GPUImageFilter* skinMaskFilter = nullptr;
  GPUImageFilter* blurFilter1 = nullptr;
  GPUImageFilter* varianceFilter = nullptr;
  GPUImageFilter* blurFilter2 = nullptr;
  GPUImageFilter* maskCombineFilter = nullptr;
  GPUImageFilter* lookupFilter = nullptr;

  int framebufferCount = 0;
  int textureCount = 0;
  GLuint* framebuffers = nullptr;
  GLuint* textures = nullptr;

  GLint maskBlendCoord2Location = -1;
  GLint maskBlendSampler2Location = -1;
  GLint varianceCoord2Location = -1;
  GLint maskCombineCoord2Location = -1;
  GLint varianceSampler2Location = -1;
  GLint maskCombineSampler2Location = -1;
  GLint lookupSampler2Location = -1;
  GLuint lookupTexture = 0;
  GLint blur1RatioLocation = -1;
  GLint varianceRatioLocation = -1;
  GLint blur2RatioLocation = -1;
  GLint maskCombineRatioLocation = -1;
  GLint softenLevelLocation = -1;
  GLint whitenLevelLocation = -1;
  float cachedEyesDistanceRatio = 0.0f;
  float cachedSoftenLevel = 0.0f;
  float cachedWhitenLevel = 0.0f;

  // "cornerMax" of the four quarter filters: the last texel centre drawn in the quarter corner.
  GLint blur1CornerLocation = -1;
  GLint varianceCornerLocation = -1;
  GLint blur2CornerLocation = -1;
  GLint maskCombineCornerLocation = -1;
  // Whether the quarter corner holds at least one drawn texel in each direction.
  bool cornerDrawn = true;

  // Set only for the adaptive skin model.
  std::unique_ptr<skin::AdaptiveSkinMask> adaptiveSkinMask;
  skin::SkinLikelihood skinLikelihood;
};
