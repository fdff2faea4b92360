/*
 * Declares the filter that turns a camera texture into a beautified frame through a chain of
 * passes. A frame enters by onDrawFrame, which chooses its steps by mode, or by onDrawFrameV2,
 * which takes its mesh and two bulges in a BulgeMeshParams; the private draw methods are the steps
 * those sequences are put together from. Programs, framebuffers, textures and shader locations
 * live in the object and outlast a frame. The output framebuffer and the OES switch are stored
 * ahead of a frame by their setters instead of being passed with it.
 */
#pragma once

#include <GLES2/gl2.h>

#include "beauty/skin_estimator.h"
#include "gl/gpu_image_filter.h"

// What drawFrameV2 hands to the V2 pass sequence for one frame.
struct BulgeMeshParams {
  bool hasMesh;
  // Both arrays are borrowed: copying the struct copies the pointers alone, so the arrays must
  // stay in place until the draw call has returned.
  const float* positions;  // 582 (x, y) pairs, owned by the FaceReshaper
  const float* texCoords;
  float center1[2];
  float center2[2];
  float radius1;
  float radius2;
  float scale;
  float aspectRatio;
};

// The camera beauty pipeline of one engine slot.
class SoftenFilter : public GPUImageFilter {
 public:
  static constexpr int kPassCount = 7;

  SoftenFilter();
  ~SoftenFilter();
  // The object holds raw GL names and raw pointers to its pass filters; a copy would share them,
  // with nothing to tell which object has to free them.
  SoftenFilter(const SoftenFilter&) = delete;
  SoftenFilter& operator=(const SoftenFilter&) = delete;

  void onInit();
  void loadLookupTexture(int width, int height, const void* pixels);
  // Stores the name without a GL call, so a name that is no framebuffer goes unnoticed here.
  void setOutputFramebuffer(GLuint framebuffer) { outputFramebuffer = framebuffer; }
  void setUseOES(bool oes) { useOES = oes; }
  void onOutputSizeChanged(int width, int height);
  void onDestroy();

  // mode 0 copy, 1 smooth and whiten, 2 copy through the mesh, 3 both; other modes reach no output.
  void onDrawFrame(int textID, const float* vertices, const float* texCoords, const float* meshPositions,
                   const float* meshTexCoords, const float* texMatrix, int mode, float softLevel,
                   float whiteLevel, float ratioLevel);
  void onDrawFrameV2(int textID, const float* vertices, const float* texCoords, const float* texMatrix,
                     const BulgeMeshParams& params, float softLevel, float whiteLevel, float ratioLevel);

  // Read-only views for tests and diagnostics.
  int getFramebufferCount() const { return framebufferCount; }
  const GLuint* getFramebuffers() const { return framebuffers; }
  const GLuint* getTextures() const { return textures; }
  GLuint getLookupTexture() const { return lookupTexture; }
  GLuint getOutputFramebuffer() const { return outputFramebuffer; }
  bool getUseOES() const { return useOES; }
  int getDownscale() const { return downscale; }
  float getCachedSoftenLevel() const { return cachedSoftenLevel; }
  float getCachedWhitenLevel() const { return cachedWhitenLevel; }
  float getCachedEyesDistanceRatio() const { return cachedEyesDistanceRatio; }

  // The skin model of the slot (classic unless chosen) and the face it follows.
  skin::CameraSkinModel& skinModel() { return cameraSkin; }

 private:
  void destroyPassObjects();
  // Building blocks of the two pass sequences.
  void drawInputCopy(int textID, const float* vertices, const float* texCoords, const float* texMatrix);
  void drawInputToPass(int textID, const float* vertices, const float* texCoords, const float* texMatrix);
  void setUpSmoothing(float softLevel, float whiteLevel, float ratioLevel);
  void drawCombine();
  void drawCombineToOutput();
  void drawCombineToPass();
  void drawMesh(GLuint source, const float* positions, const float* texCoords);
  void drawBulge(GPUImageFilter* filter, GLint aspectRatioLocation, GLint radiusLocation, GLint scaleLocation,
                 GLint centerLocation, const BulgeMeshParams& params, float radius, const float* center,
                 int sourcePass, int targetPass);

  GPUImageFilter* copyFilter;
  GPUImageFilter* oesCopyFilter;
  GPUImageFilter* meshFilter;
  GPUImageFilter* bulgeFilter1;
  GPUImageFilter* bulgeFilter2;
  GPUImageFilter* skinMaskFilter;
  GPUImageFilter* blurFilter;
  GPUImageFilter* varianceFilter;
  GPUImageFilter* combineFilter;
  // The counts belong to the arrays below: zero and null together mean that there are no pass
  // objects, and a count must change with its array or a reader runs past the end.
  int framebufferCount = 0;
  int textureCount = 0;
  GLuint* framebuffers = nullptr;
  GLuint* textures = nullptr;
  // GL returns -1 for a name the linked program lacks. glUniform calls silently ignore that
  // location, while an attribute call given -1 raises GL_INVALID_VALUE.
  GLint varianceCoord2Location = -1;
  GLint combineCoord2Location = -1;
  GLint varianceSampler2Location = -1;
  GLint combineSampler2Location = -1;
  GLint combineSampler3Location = -1;
  GLuint lookupTexture = 0;
  GLint blurRatioLocation = -1;
  GLint varianceRatioLocation = -1;
  GLint softenLevelLocation = -1;
  GLint whitenLevelLocation = -1;
  GLint bulge1AspectRatioLocation = -1, bulge1RadiusLocation = -1, bulge1ScaleLocation = -1,
        bulge1CenterLocation = -1;
  GLint bulge2AspectRatioLocation = -1, bulge2RadiusLocation = -1, bulge2ScaleLocation = -1,
        bulge2CenterLocation = -1;
  GLuint outputFramebuffer = 0;
  float cachedEyesDistanceRatio = 0.45f;
  // A level of 0 or more cannot equal -1, whereas the 0.45 above is a ratio that a caller may well
  // pass.
  float cachedSoftenLevel = -1.0f;
  float cachedWhitenLevel = -1.0f;
  int downscale = 1;
  bool useOES = true;
  skin::CameraSkinModel cameraSkin;
};
