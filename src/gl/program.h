#pragma once

#include <GLES2/gl2.h>

namespace velmora {
class Logger;
}

namespace velmora::gl {

// A draw's texture argument that binds nothing: the caller has bound the input on unit 0.
inline constexpr int kCallerBoundTexture = -1;
// Vertices of the quad (a triangle strip) and of the face mesh (194 triangles).
inline constexpr GLsizei kQuadVertexCount = 4;
inline constexpr GLsizei kMeshVertexCount = 582;

// One GL program built from two sources, with the locations of the attributes and uniforms every
// pass uses ("position", "inputTextureCoordinate", "inputImageTexture", "uTexMatrix"), drawing a
// quad or the face mesh from client-side arrays of (x, y) pairs. A program that failed to build is
// 0 and every draw is then a no-op. The GL objects need the context that built them.
class Program {
 public:
  Program(const char* vertexSource, const char* fragmentSource)
      : vertexSource_(vertexSource), fragmentSource_(fragmentSource) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  // Compiles and links; the locations are looked up also when linking failed (they are then -1).
  void build(const Logger& log);
  void destroy();

  bool built() const { return built_; }
  GLuint id() const { return program_; }
  void use() const { glUseProgram(program_); }
  GLint uniformLocation(const char* name) const { return glGetUniformLocation(program_, name); }
  GLint attributeLocation(const char* name) const { return glGetAttribLocation(program_, name); }
  GLint positionAttribute() const { return positionAttribute_; }
  GLint texCoordAttribute() const { return texCoordAttribute_; }
  GLint inputTextureUniform() const { return inputTextureUniform_; }

  // A 2D texture drawn through 4 vertices.
  void drawQuad(int texture, const float* positions, const float* texCoords) const;
  // The same with "uTexMatrix" applied to the texture coordinates (16 floats, column-major).
  void drawQuadWithMatrix(int texture, const float* positions, const float* texCoords,
                          const float* texMatrix) const;
  // An external OES texture through 4 vertices and the matrix.
  void drawExternalQuad(int texture, const float* positions, const float* texCoords,
                        const float* texMatrix) const;
  // A 2D texture drawn through the 582 vertices of the face mesh.
  void drawMesh(int texture, const float* positions, const float* texCoords) const;
  // An external OES texture through the face mesh and the matrix.
  void drawExternalMesh(int texture, const float* positions, const float* texCoords,
                        const float* texMatrix) const;
  // A 2D texture through vertexCount vertices, three a triangle; an external OES texture through
  // them and the matrix.
  void drawTriangles(int texture, const float* positions, const float* texCoords, GLsizei vertexCount) const;
  void drawExternalTriangles(int texture, const float* positions, const float* texCoords, GLsizei vertexCount,
                             const float* texMatrix) const;

 private:
  const char* vertexSource_;
  const char* fragmentSource_;
  bool built_ = false;
  GLuint program_ = 0;
  GLint positionAttribute_ = -1;
  GLint inputTextureUniform_ = -1;
  GLint texCoordAttribute_ = -1;
  GLint texMatrixUniform_ = -1;
};

// A float uniform of one program that is sent only when its value changes by more than 0.001;
// the cache always equals what the program holds.
class CachedUniform {
 public:
  // Looks the uniform up and sends the initial value; the program must be current.
  void locate(const Program& program, const char* name, float initial);
  // Whether value differs enough from the cache to be sent.
  bool differs(float value) const;
  // Sends value if it differs from the cache; the program must be current.
  void send(float value);
  float cached() const { return cached_; }
  GLint location() const { return location_; }

 private:
  GLint location_ = -1;
  float cached_ = 0.0f;
};

}  // namespace velmora::gl
