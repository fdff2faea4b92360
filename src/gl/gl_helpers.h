#pragma once

#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>

// Tag of the GL helpers' messages; these are written whatever the logging switch says.
constexpr const char* kGlLogTag = "NvMakeUp";

// Drains glGetError, logging each error with the name of the call that preceded it.
void checkGlError(const char* op);
// Returns the compiled shader, or 0 (the shader is deleted and its log written).
GLuint loadShader(GLenum shaderType, const char* source);
// Returns the linked program, or 0.
GLuint createProgram(const char* vertexSource, const char* fragmentSource);
// texture 0 creates a linear, edge-clamped RGBA texture; otherwise replaces level 0 of texture.
// The texture is left bound to GL_TEXTURE_2D.
GLuint loadTexture(GLuint texture, GLuint width, GLuint height, const void* pixels);
