#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

namespace velmora {
class Logger;
}

namespace velmora::gl {

// Drains glGetError, logging each error with the name of the call that preceded it.
void checkGlError(const Logger& log, const char* op);
// Returns the compiled shader, or 0 (the shader is deleted and its log written).
GLuint loadShader(const Logger& log, GLenum shaderType, const char* source);
// The attribute locations every program is linked with, so that the engine's draws touch no other
// vertex attribute of the app's context.
inline constexpr GLuint kPositionAttribute = 0;        // "position"
inline constexpr GLuint kTexCoordAttribute = 1;        // "inputTextureCoordinate"
inline constexpr GLuint kSecondTexCoordAttribute = 2;  // "inputTextureCoordinate2"
inline constexpr GLuint kCoverageAttribute = 3;        // "coverage"
inline constexpr int kEngineAttributes = 4;

// Returns the linked program, or 0. The shaders are deleted either way; the program keeps them.
GLuint createProgram(const Logger& log, const char* vertexSource, const char* fragmentSource);
// Sets the texture bound to GL_TEXTURE_2D to read with `filter` (GL_LINEAR or GL_NEAREST) both ways,
// its edges clamped.
void setSampling(GLint filter);
// texture 0 creates a linear, edge-clamped RGBA texture; otherwise replaces level 0 of texture.
// The texture is left bound to GL_TEXTURE_2D.
GLuint loadTexture(GLuint texture, GLuint width, GLuint height, const void* pixels);

}  // namespace velmora::gl
