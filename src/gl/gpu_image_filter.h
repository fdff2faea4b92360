#pragma once

#include <GLES2/gl2.h>

// One GL program with its standard attribute and uniform locations, drawing a quad or the face mesh.
class GPUImageFilter {
 public:
  GPUImageFilter(const char* vertexSource, const char* fragmentSource);

  void onInit();
  void onDestroy();
  void onOutputSizeChanged(int width, int height);

  // Quad draws take 4 (x, y) pairs; a textureId of -1 leaves the caller's binding on unit 0.
  void onDraw(int textureId, const float* positions, const float* texCoords);
  void onDrawLumOS(int textureId, const float* positions, const float* texCoords, const float* texMatrix);
  void onDrawExt(int textureId, const float* positions, const float* texCoords, const float* texMatrix);
  // The face mesh: 582 (x, y) pairs each, drawn as 194 triangles.
  void onDrawTri(int textureId, const float* positions, const float* texCoords);

  void setFloat(GLuint location, float value);

  GLuint getProgram() const { return program; }
  GLint getAttribPosition() const { return attribPosition; }
  GLint getAttribTextureCoordinate() const { return attribTextureCoordinate; }
  GLint getUniformTexture() const { return uniformTexture; }
  bool isInitialized() const { return initialized; }

 protected:
  const char* vertexShader;
  const char* fragmentShader;
  bool initialized = false;
  GLuint program = 0;
  GLint attribPosition = -1;
  GLint uniformTexture = -1;
  GLint attribTextureCoordinate = -1;
  GLint uniformTexMatrix = -1;
  int outputWidth = 0;
  int outputHeight = 0;
};
