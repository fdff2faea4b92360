/*
 * Builds one GL program from two shader sources and draws a textured quad or the face mesh with
 * it. onInit must run on a current context before any drawing; until then program is 0 and the
 * draw methods return at once. Each draw method makes the program current, sets the texture matrix
 * if it takes one, and hands over to the shared draw function. The output goes to whatever
 * framebuffer and viewport the caller has set.
 */
#include "gl/gpu_image_filter.h"

#include <GLES2/gl2ext.h>

#include "gl/gl_helpers.h"

namespace {

constexpr GLsizei kQuadVertexCount = 4;
// 194 triangles of the face mesh, three vertices each.
constexpr GLsizei kMeshVertexCount = 582;

}  // namespace

// Only the pointers are kept, so both sources must stay valid until onInit has compiled them.
GPUImageFilter::GPUImageFilter(const char* vertexSource, const char* fragmentSource)
    : vertexShader(vertexSource), fragmentShader(fragmentSource) {}

void GPUImageFilter::onInit() {
  program = createProgram(vertexShader, fragmentShader);
  // Look-ups on program 0 just yield -1; such a filter stays inert.
  attribPosition = glGetAttribLocation(program, "position");
  uniformTexture = glGetUniformLocation(program, "inputImageTexture");
  attribTextureCoordinate = glGetAttribLocation(program, "inputTextureCoordinate");
  uniformTexMatrix = glGetUniformLocation(program, "uTexMatrix");
  // Set even when program is 0: the flag tells that onInit ran, not that the program was built.
  initialized = true;
}

void GPUImageFilter::onDestroy() {
  initialized = false;
  glDeleteProgram(program);
}

// Only records the size; the viewport is left to the caller.
void GPUImageFilter::onOutputSizeChanged(int width, int height) {
  outputWidth = width;
  outputHeight = height;
}

namespace {

// The draw shared by all four methods; target is the texture target of the input.
struct DrawCall {
  GLenum target;
  bool setSampler;
  GLenum primitive;
  GLsizei count;
};

constexpr DrawCall kQuad2D = {GL_TEXTURE_2D, true, GL_TRIANGLE_STRIP, kQuadVertexCount};
// The sampler is not set for external input: linking initialises sampler uniforms to 0, which
// already means unit 0.
constexpr DrawCall kQuadExternal = {GL_TEXTURE_EXTERNAL_OES, false, GL_TRIANGLE_STRIP, kQuadVertexCount};
constexpr DrawCall kMesh2D = {GL_TEXTURE_2D, true, GL_TRIANGLES, kMeshVertexCount};

void draw(const DrawCall& call, GLint attribPosition, GLint attribTextureCoordinate, GLint uniformTexture,
          int textureId, const float* positions, const float* texCoords) {
  // The arrays are read from client memory, so array buffer 0 must be bound and both must stay
  // valid until glDrawArrays returns. Stride 0 means tightly packed pairs: 8 floats for a quad,
  // 1164 for the mesh.
  glVertexAttribPointer(static_cast<GLuint>(attribPosition), 2, GL_FLOAT, GL_FALSE, 0, positions);
  glEnableVertexAttribArray(static_cast<GLuint>(attribPosition));
  glVertexAttribPointer(static_cast<GLuint>(attribTextureCoordinate), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
  glEnableVertexAttribArray(static_cast<GLuint>(attribTextureCoordinate));
  if (textureId != -1) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(call.target, static_cast<GLuint>(textureId));
    if (call.setSampler) glUniform1i(uniformTexture, 0);
  }
  glDrawArrays(call.primitive, 0, call.count);
  glDisableVertexAttribArray(static_cast<GLuint>(attribPosition));
  glDisableVertexAttribArray(static_cast<GLuint>(attribTextureCoordinate));
  // This also runs for a textureId of -1, so a caller that bound its own texture on the active
  // unit has to bind it again before the next draw.
  glBindTexture(call.target, 0);
}

}  // namespace

void GPUImageFilter::onDraw(int textureId, const float* positions, const float* texCoords) {
  if (!program) return;
  glUseProgram(program);
  draw(kQuad2D, attribPosition, attribTextureCoordinate, uniformTexture, textureId, positions, texCoords);
}

void GPUImageFilter::onDrawLumOS(int textureId, const float* positions, const float* texCoords,
                                 const float* texMatrix) {
  if (!program) return;
  glUseProgram(program);
  // Uniforms go to the current program, hence after glUseProgram. The matrix is 16 floats in
  // column-major order.
  glUniformMatrix4fv(uniformTexMatrix, 1, GL_FALSE, texMatrix);
  draw(kQuad2D, attribPosition, attribTextureCoordinate, uniformTexture, textureId, positions, texCoords);
}

void GPUImageFilter::onDrawExt(int textureId, const float* positions, const float* texCoords,
                               const float* texMatrix) {
  if (!program) return;
  glUseProgram(program);
  glUniformMatrix4fv(uniformTexMatrix, 1, GL_FALSE, texMatrix);
  draw(kQuadExternal, attribPosition, attribTextureCoordinate, uniformTexture, textureId, positions,
       texCoords);
}

void GPUImageFilter::onDrawTri(int textureId, const float* positions, const float* texCoords) {
  if (!program) return;
  glUseProgram(program);
  draw(kMesh2D, attribPosition, attribTextureCoordinate, uniformTexture, textureId, positions, texCoords);
}

// Acts on the current program, so the one that owns the location must be in use.
void GPUImageFilter::setFloat(GLuint location, float value) { glUniform1f(static_cast<GLint>(location), value); }
