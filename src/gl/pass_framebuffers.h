#pragma once

#include <GLES2/gl2.h>

// Render targets between passes: a framebuffer with one RGBA texture as its colour attachment.

// Makes a framebuffer and a linear, edge-clamped RGBA texture of width x height attached to it;
// leaves texture 0 and framebuffer 0 bound.
void createPassFramebuffer(int width, int height, GLuint* framebuffer, GLuint* texture);

// Deletes the textures and framebuffers of a pipeline and frees both name arrays
// (each only when present), leaving them null and their counts 0.
void destroyPassFramebuffers(GLuint*& textures, int& textureCount, GLuint*& framebuffers,
                             int& framebufferCount);
