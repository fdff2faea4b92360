/*
 * Saves the app's GL state when the guard is constructed and writes it back when it is destroyed,
 * so that the engine's draws can change it in between. The constructor mostly queries, but it also
 * steps through the texture units and binds array buffer 0; the destructor replays the stored
 * values. Several queries and calls act on whichever unit or buffer is selected at that moment, so
 * the order of steps matters in both. The same context must be current at both ends.
 */
#include "gl/app_state.h"

#include <GLES2/gl2ext.h>

#include <cstring>

namespace velmora::gl {

namespace {

// Only for queries that return one value: the viewport and the scissor box return four and are
// read straight into their arrays.
GLint integer(GLenum name) {
  GLint value = 0;
  glGetIntegerv(name, &value);
  return value;
}

// A name the call may have deleted comes back as 0 rather than as a new, empty object.
template <typename Exists>
GLuint live(GLint name, Exists exists) {
  // 0 passes through without a query, since it stands for no object or the default one.
  const GLuint object = static_cast<GLuint>(name);
  return object != 0 && exists(object) ? object : 0;
}

}  // namespace

// glGetString returns null when no context is current, and the answer is then false.
bool contextHasExternalTextures() {
  const auto* extensions = reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS));
  return extensions != nullptr && std::strstr(extensions, "GL_OES_EGL_image_external") != nullptr;
}

AppStateGuard::AppStateGuard(bool externalTextures) : externalTextures_(externalTextures) {
  framebuffer_ = static_cast<GLuint>(integer(GL_FRAMEBUFFER_BINDING));
  glGetIntegerv(GL_VIEWPORT, viewport_);
  program_ = integer(GL_CURRENT_PROGRAM);
  // Read before the loop below, which changes the active unit to reach each unit's bindings.
  activeTexture_ = integer(GL_ACTIVE_TEXTURE);
  for (int i = 0; i < kEngineTextureUnits; ++i) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
    units_[i].texture2D = integer(GL_TEXTURE_BINDING_2D);
    // Without the extension this query would raise GL_INVALID_ENUM.
    if (externalTextures_) units_[i].external = integer(GL_TEXTURE_BINDING_EXTERNAL_OES);
  }
  glActiveTexture(static_cast<GLenum>(activeTexture_));
  arrayBuffer_ = integer(GL_ARRAY_BUFFER_BINDING);
  for (int i = 0; i < kEngineAttributes; ++i) {
    Attribute& a = attributes_[i];
    const GLuint index = static_cast<GLuint>(i);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_ENABLED, &a.enabled);
    // An attribute keeps the buffer that was bound when its pointer was set, which need not be the
    // one bound now.
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING, &a.buffer);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_SIZE, &a.size);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_TYPE, &a.type);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_NORMALIZED, &a.normalized);
    glGetVertexAttribiv(index, GL_VERTEX_ATTRIB_ARRAY_STRIDE, &a.stride);
    glGetVertexAttribPointerv(index, GL_VERTEX_ATTRIB_ARRAY_POINTER, &a.pointer);
  }
  blend_ = glIsEnabled(GL_BLEND);
  // RGB and alpha are stored apart, in the order glBlendFuncSeparate takes them, because the app
  // may have set them differently.
  blendFunc_[0] = integer(GL_BLEND_SRC_RGB);
  blendFunc_[1] = integer(GL_BLEND_DST_RGB);
  blendFunc_[2] = integer(GL_BLEND_SRC_ALPHA);
  blendFunc_[3] = integer(GL_BLEND_DST_ALPHA);
  blendEquation_[0] = integer(GL_BLEND_EQUATION_RGB);
  blendEquation_[1] = integer(GL_BLEND_EQUATION_ALPHA);
  scissor_ = glIsEnabled(GL_SCISSOR_TEST);
  glGetIntegerv(GL_SCISSOR_BOX, scissorBox_);
  packAlignment_ = integer(GL_PACK_ALIGNMENT);
  unpackAlignment_ = integer(GL_UNPACK_ALIGNMENT);
  // The engine's vertex arrays are client-side: an app's buffer would be read instead.
  glBindBuffer(GL_ARRAY_BUFFER, 0);
}

AppStateGuard::~AppStateGuard() {
  glBindFramebuffer(GL_FRAMEBUFFER, live(static_cast<GLint>(framebuffer_), glIsFramebuffer));
  glViewport(viewport_[0], viewport_[1], viewport_[2], viewport_[3]);
  // A program the app flagged for deletion while it was current is freed once another replaces it;
  // 0 is then bound here.
  glUseProgram(live(program_, glIsProgram));
  for (int i = 0; i < kEngineTextureUnits; ++i) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + i));
    glBindTexture(GL_TEXTURE_2D, live(units_[i].texture2D, glIsTexture));
    if (externalTextures_) glBindTexture(GL_TEXTURE_EXTERNAL_OES, live(units_[i].external, glIsTexture));
  }
  glActiveTexture(static_cast<GLenum>(activeTexture_));
  for (int i = 0; i < kEngineAttributes; ++i) {
    const Attribute& a = attributes_[i];
    const GLuint index = static_cast<GLuint>(i);
    // A pointer into a buffer is an offset into the buffer bound when it is set.
    glBindBuffer(GL_ARRAY_BUFFER, live(a.buffer, glIsBuffer));
    glVertexAttribPointer(index, a.size, static_cast<GLenum>(a.type), static_cast<GLboolean>(a.normalized),
                          a.stride, a.pointer);
    if (a.enabled) {
      glEnableVertexAttribArray(index);
    } else {
      glDisableVertexAttribArray(index);
    }
  }
  // Comes after the loop, which rebinds the array buffer for each attribute.
  glBindBuffer(GL_ARRAY_BUFFER, live(arrayBuffer_, glIsBuffer));
  if (blend_) {
    glEnable(GL_BLEND);
  } else {
    glDisable(GL_BLEND);
  }
  glBlendFuncSeparate(static_cast<GLenum>(blendFunc_[0]), static_cast<GLenum>(blendFunc_[1]),
                      static_cast<GLenum>(blendFunc_[2]), static_cast<GLenum>(blendFunc_[3]));
  glBlendEquationSeparate(static_cast<GLenum>(blendEquation_[0]), static_cast<GLenum>(blendEquation_[1]));
  if (scissor_) {
    glEnable(GL_SCISSOR_TEST);
  } else {
    glDisable(GL_SCISSOR_TEST);
  }
  glScissor(scissorBox_[0], scissorBox_[1], scissorBox_[2], scissorBox_[3]);
  glPixelStorei(GL_PACK_ALIGNMENT, packAlignment_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, unpackAlignment_);
}

}  // namespace velmora::gl
