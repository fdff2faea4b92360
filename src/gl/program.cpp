/*
 * Builds GL programs and draws with them from client-side arrays. build caches the locations that
 * every later draw relies on. Each draw method then makes its program current, uploads the texture
 * matrix if it takes one, and passes a DrawCall with the texture target, primitive and vertex
 * count to the shared draw helper. CachedUniform works beside this: locate ties it to one program,
 * and send drops changes too small to matter. All of it needs the context that built the program
 * to be current.
 */
#include "gl/program.h"

#include <GLES2/gl2ext.h>

#include <cmath>

#include "gl/gl_helpers.h"

namespace velmora::gl {

namespace {

// Strength uniforms are re-sent only past this change.
constexpr float kUniformEpsilon = 0.001f;

struct DrawCall {
  GLenum target;
  bool setSampler;  // the external sampler keeps unit 0 without being told
  GLenum primitive;
  GLsizei count;
};

constexpr DrawCall kQuad2D = {GL_TEXTURE_2D, true, GL_TRIANGLE_STRIP, kQuadVertexCount};
constexpr DrawCall kQuadExternal = {GL_TEXTURE_EXTERNAL_OES, false, GL_TRIANGLE_STRIP, kQuadVertexCount};
constexpr DrawCall kMesh2D = {GL_TEXTURE_2D, true, GL_TRIANGLES, kMeshVertexCount};
constexpr DrawCall kMeshExternal = {GL_TEXTURE_EXTERNAL_OES, false, GL_TRIANGLES, kMeshVertexCount};

void draw(const DrawCall& call, GLint positionAttribute, GLint texCoordAttribute, GLint inputTextureUniform,
          int texture, const float* positions, const float* texCoords) {
  // Stride 0 means tightly packed pairs, so a quad reads 4 x 2 = 8 floats from each array and the
  // mesh 582 x 2 = 1164. The pointers count as client memory only while no GL_ARRAY_BUFFER is
  // bound, and GL reads them at glDrawArrays, so the arrays must live until then.
  glVertexAttribPointer(static_cast<GLuint>(positionAttribute), 2, GL_FLOAT, GL_FALSE, 0, positions);
  glEnableVertexAttribArray(static_cast<GLuint>(positionAttribute));
  glVertexAttribPointer(static_cast<GLuint>(texCoordAttribute), 2, GL_FLOAT, GL_FALSE, 0, texCoords);
  glEnableVertexAttribArray(static_cast<GLuint>(texCoordAttribute));
  // With kCallerBoundTexture neither the active unit nor the sampler uniform is touched here, so
  // the caller has to have set both.
  if (texture != kCallerBoundTexture) {
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(call.target, static_cast<GLuint>(texture));
    if (call.setSampler) glUniform1i(inputTextureUniform, 0);
  }
  glDrawArrays(call.primitive, 0, call.count);
  // Left enabled, these arrays would still point at the caller's memory when another program
  // draws.
  glDisableVertexAttribArray(static_cast<GLuint>(positionAttribute));
  glDisableVertexAttribArray(static_cast<GLuint>(texCoordAttribute));
  // This also unbinds a texture that the caller had bound on the active unit, so it must be bound
  // again before the next draw.
  glBindTexture(call.target, 0);
}

}  // namespace

void Program::build(const Logger& log) {
  program_ = createProgram(log, vertexSource_, fragmentSource_);
  // Look-ups on program 0 just yield -1; such a program stays inert.
  positionAttribute_ = glGetAttribLocation(program_, "position");
  inputTextureUniform_ = glGetUniformLocation(program_, "inputImageTexture");
  texCoordAttribute_ = glGetAttribLocation(program_, "inputTextureCoordinate");
  texMatrixUniform_ = glGetUniformLocation(program_, "uTexMatrix");
  // Set even when linking failed: built() tells that build ran, while id() being non-zero tells
  // that there is a program to draw with.
  built_ = true;
}

void Program::destroy() {
  built_ = false;
  // GL ignores a delete of program 0. The old locations stay in their fields but go unused, since
  // each draw method first checks program_.
  glDeleteProgram(program_);
  program_ = 0;
}

void Program::drawQuad(int texture, const float* positions, const float* texCoords) const {
  if (!program_) return;
  glUseProgram(program_);
  draw(kQuad2D, positionAttribute_, texCoordAttribute_, inputTextureUniform_, texture, positions, texCoords);
}

void Program::drawQuadWithMatrix(int texture, const float* positions, const float* texCoords,
                                 const float* texMatrix) const {
  if (!program_) return;
  glUseProgram(program_);
  // glUniform calls write to the current program, so this has to follow glUseProgram. OpenGL ES
  // 2.0 accepts only GL_FALSE for the transpose argument.
  glUniformMatrix4fv(texMatrixUniform_, 1, GL_FALSE, texMatrix);
  draw(kQuad2D, positionAttribute_, texCoordAttribute_, inputTextureUniform_, texture, positions, texCoords);
}

void Program::drawExternalQuad(int texture, const float* positions, const float* texCoords,
                               const float* texMatrix) const {
  if (!program_) return;
  glUseProgram(program_);
  glUniformMatrix4fv(texMatrixUniform_, 1, GL_FALSE, texMatrix);
  draw(kQuadExternal, positionAttribute_, texCoordAttribute_, inputTextureUniform_, texture, positions,
       texCoords);
}

void Program::drawMesh(int texture, const float* positions, const float* texCoords) const {
  if (!program_) return;
  glUseProgram(program_);
  draw(kMesh2D, positionAttribute_, texCoordAttribute_, inputTextureUniform_, texture, positions, texCoords);
}

void Program::drawExternalMesh(int texture, const float* positions, const float* texCoords,
                               const float* texMatrix) const {
  if (!program_) return;
  glUseProgram(program_);
  glUniformMatrix4fv(texMatrixUniform_, 1, GL_FALSE, texMatrix);
  draw(kMeshExternal, positionAttribute_, texCoordAttribute_, inputTextureUniform_, texture, positions,
       texCoords);
}

void Program::drawTriangles(int texture, const float* positions, const float* texCoords,
                            GLsizei vertexCount) const {
  if (!program_) return;
  glUseProgram(program_);
  // The count comes from the caller, so both arrays must hold 2 x vertexCount floats: two
  // triangles take 6 vertices and 12 floats.
  const DrawCall call = {GL_TEXTURE_2D, true, GL_TRIANGLES, vertexCount};
  draw(call, positionAttribute_, texCoordAttribute_, inputTextureUniform_, texture, positions, texCoords);
}

void Program::drawExternalTriangles(int texture, const float* positions, const float* texCoords,
                                    GLsizei vertexCount, const float* texMatrix) const {
  if (!program_) return;
  glUseProgram(program_);
  glUniformMatrix4fv(texMatrixUniform_, 1, GL_FALSE, texMatrix);
  const DrawCall call = {GL_TEXTURE_EXTERNAL_OES, false, GL_TRIANGLES, vertexCount};
  draw(call, positionAttribute_, texCoordAttribute_, inputTextureUniform_, texture, positions, texCoords);
}

void CachedUniform::locate(const Program& program, const char* name, float initial) {
  location_ = program.uniformLocation(name);
  cached_ = initial;
  // Sent without the threshold test, so that cache and program agree from the start whatever the
  // uniform held before.
  glUniform1f(location_, initial);
}

// The comparison is with the last value sent, so small steps add up instead of getting lost: from
// 0.5, the values 0.5004 and 0.5008 are held back, and 0.5012 is sent.
bool CachedUniform::differs(float value) const { return std::fabs(cached_ - value) > kUniformEpsilon; }

void CachedUniform::send(float value) {
  if (differs(value)) {
    cached_ = value;
    glUniform1f(location_, value);
  }
}

}  // namespace velmora::gl
