/*
 * Runs the engine's calls on a GL context that already holds settings of its own, and checks what
 * they leave behind. The first test queues the calls as closures and takes a snapshot of the GL
 * state before and after each one; the text that lists the differences must be empty. The closures
 * share one slot number, filled in by the creation call and given back by the release call, so the
 * list only works in its order. The second test compares pixels instead: frames drawn with the
 * output named, with none set, and with a foreign vertex buffer bound must match byte for byte.
 */
#include <GLES2/gl2.h>
#include <GLES2/gl2ext.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "captured_log.h"
#include "engine_fixture.h"
#include "gl_context.h"
#include "image_io.h"
#include "still_model.h"
#include "velmora/velmora.h"

// An engine embedded in an app's GL context leaves the app's state as it was after every camera
// call, and draws a slot without an output framebuffer into the framebuffer the app had bound.
namespace {

using velmora::Status;

// OpenGL ES 2.0 guarantees at least eight combined texture units and eight vertex attributes, so
// the loops over both stay in range on a conforming context.
constexpr int kUnits = 8;
constexpr int kAttributes = 8;
constexpr int kOutput = 64;

// What the app has set on its context, read back through GL: more than the engine touches, so that
// a change anywhere shows.
struct GlState {
  // Entry i of one list belongs to entry i of the other; add() grows both together.
  std::vector<GLint> values;
  std::vector<std::string> names;

  void add(const std::string& name, GLint value) {
    names.push_back(name);
    values.push_back(value);
  }
  void addInteger(const std::string& name, GLenum pname, int count = 1) {
    // Four elements fit the widest queries made here, such as the viewport and the colour mask. GL
    // writes as many values as `pname` has, whatever `count` says, so a wider query would need a
    // larger array.
    GLint v[4] = {};
    glGetIntegerv(pname, v);
    for (int i = 0; i < count; ++i) add(name + (count > 1 ? "[" + std::to_string(i) + "]" : ""), v[i]);
  }
  // The names of the values that differ from `before`.
  std::string changedFrom(const GlState& before) const {
    // Entries are paired by position, so both snapshots must have been taken with the same
    // `external`; otherwise the lists differ in length and unrelated values meet. A viewport x
    // that went from 3 to 0 reads "viewport[0] 3 -> 0; ", and no change at all gives an empty
    // string.
    std::ostringstream out;
    for (size_t i = 0; i < values.size(); ++i) {
      if (values[i] != before.values[i])
        out << names[i] << " " << before.values[i] << " -> " << values[i] << "; ";
    }
    return out.str();
  }
};

// `external` must be false where the context lacks external textures: asking for that binding
// would then raise a GL error, which the test's own glGetError check would report.
GlState snapshot(bool external) {
  GlState s;
  s.addInteger("framebuffer", GL_FRAMEBUFFER_BINDING);
  s.addInteger("renderbuffer", GL_RENDERBUFFER_BINDING);
  s.addInteger("viewport", GL_VIEWPORT, 4);
  s.addInteger("program", GL_CURRENT_PROGRAM);
  s.addInteger("active texture", GL_ACTIVE_TEXTURE);
  // A texture binding query answers for the active unit, so the loop has to move it. Without the
  // restore afterwards, the snapshot would leave unit 7 active and the next one would report a
  // change that the engine did not make.
  GLint active = 0;
  glGetIntegerv(GL_ACTIVE_TEXTURE, &active);
  for (int unit = 0; unit < kUnits; ++unit) {
    glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
    s.addInteger("unit " + std::to_string(unit) + " 2D", GL_TEXTURE_BINDING_2D);
    if (external) s.addInteger("unit " + std::to_string(unit) + " external", GL_TEXTURE_BINDING_EXTERNAL_OES);
  }
  glActiveTexture(static_cast<GLenum>(active));
  s.addInteger("array buffer", GL_ARRAY_BUFFER_BINDING);
  s.addInteger("element array buffer", GL_ELEMENT_ARRAY_BUFFER_BINDING);
  for (int i = 0; i < kAttributes; ++i) {
    const std::string a = "attribute " + std::to_string(i) + " ";
    // Each attribute remembers the buffer that was bound when its pointer was set, apart from the
    // current array buffer binding. Putting back that binding alone would therefore not restore an
    // attribute.
    for (const auto& [name, pname] :
         std::vector<std::pair<const char*, GLenum>>{{"enabled", GL_VERTEX_ATTRIB_ARRAY_ENABLED},
                                                     {"buffer", GL_VERTEX_ATTRIB_ARRAY_BUFFER_BINDING},
                                                     {"size", GL_VERTEX_ATTRIB_ARRAY_SIZE},
                                                     {"type", GL_VERTEX_ATTRIB_ARRAY_TYPE},
                                                     {"normalized", GL_VERTEX_ATTRIB_ARRAY_NORMALIZED},
                                                     {"stride", GL_VERTEX_ATTRIB_ARRAY_STRIDE}}) {
      GLint v = 0;
      glGetVertexAttribiv(static_cast<GLuint>(i), pname, &v);
      s.add(a + name, v);
    }
    void* pointer = nullptr;
    glGetVertexAttribPointerv(static_cast<GLuint>(i), GL_VERTEX_ATTRIB_ARRAY_POINTER, &pointer);
    // With a buffer behind the attribute this is a byte offset, not an address: AppScene uses 8 *
    // i, so at most 56.
    s.add(a + "pointer", static_cast<GLint>(reinterpret_cast<std::uintptr_t>(pointer)));
  }
  for (const auto& [name, cap] :
       std::vector<std::pair<const char*, GLenum>>{{"blend", GL_BLEND},
                                                   {"scissor test", GL_SCISSOR_TEST},
                                                   {"depth test", GL_DEPTH_TEST},
                                                   {"stencil test", GL_STENCIL_TEST},
                                                   {"cull face", GL_CULL_FACE},
                                                   {"dither", GL_DITHER},
                                                   {"polygon offset fill", GL_POLYGON_OFFSET_FILL}}) {
    s.add(name, glIsEnabled(cap));
  }
  s.addInteger("scissor box", GL_SCISSOR_BOX, 4);
  // RGB and alpha are read apart because AppScene gives them different factors and equations;
  // restoring one pair for both would show up here.
  s.addInteger("blend source RGB", GL_BLEND_SRC_RGB);
  s.addInteger("blend destination RGB", GL_BLEND_DST_RGB);
  s.addInteger("blend source alpha", GL_BLEND_SRC_ALPHA);
  s.addInteger("blend destination alpha", GL_BLEND_DST_ALPHA);
  s.addInteger("blend equation RGB", GL_BLEND_EQUATION_RGB);
  s.addInteger("blend equation alpha", GL_BLEND_EQUATION_ALPHA);
  s.addInteger("colour mask", GL_COLOR_WRITEMASK, 4);
  s.addInteger("pack alignment", GL_PACK_ALIGNMENT);
  s.addInteger("unpack alignment", GL_UNPACK_ALIGNMENT);
  return s;
}

class AppGlStateTest : public enginetest::EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    portrait = testsupport::loadPng(testsupport::assetPath("portrait.png"));
    face = testsupport::portraitFace();
    lookup = stillmodel::whiteningLookup();
    external = velmora::appgl::hasEglImages();
  }
  // The view points into `lookup`, a member, so the pixels stay in place for the whole test. Rows
  // are tightly packed, four bytes to a pixel.
  velmora::ImageView lookupView() const {
    return {lookup.rgba.data(), lookup.width, lookup.height, static_cast<size_t>(lookup.width) * 4};
  }
  // The input size is always the portrait's, so `texture` must have been made at that size. The
  // output is square and may differ from it.
  velmora::FrameInput frameOf(GLuint texture, int outputSide = kOutput) const {
    velmora::FrameInput frame;
    frame.texture = texture;
    frame.inputWidth = portrait.width;
    frame.inputHeight = portrait.height;
    frame.outputWidth = frame.outputHeight = outputSide;
    return frame;
  }

  testsupport::Image portrait;
  velmora::Landmarks face{};
  testsupport::Image lookup;
  // Decides both whether external textures are made and whether snapshots ask for their bindings.
  bool external = false;
};

// A program of the app's own.
GLuint appProgram() {
  const char* sources[2] = {"attribute vec4 position;\nvoid main() { gl_Position = position; }\n",
                            "precision mediump float;\nvoid main() { gl_FragColor = vec4(1.0); }\n"};
  const GLuint program = glCreateProgram();
  for (int i = 0; i < 2; ++i) {
    const GLuint shader = glCreateShader(i == 0 ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    glShaderSource(shader, 1, &sources[i], nullptr);
    glCompileShader(shader);
    glAttachShader(program, shader);
    // A shader that is still attached is only marked for deletion and goes with the program, so
    // deleting the program later is enough.
    glDeleteShader(shader);
  }
  glLinkProgram(program);
  GLint linked = GL_FALSE;
  glGetProgramiv(program, GL_LINK_STATUS, &linked);
  // EXPECT rather than ASSERT, since a fatal assertion needs a function that returns void.
  EXPECT_EQ(linked, GL_TRUE);
  return program;
}

// The app's own objects and settings, none of them GL's defaults: its framebuffer and viewport,
// its program, textures on every unit, a vertex buffer behind its attributes, blending and a
// scissor box (off), pixel alignments.
struct AppScene {
  testgl::RenderTarget framebuffer;
  std::vector<GLuint> textures;
  velmora::appgl::OesTexture externals[kUnits];
  GLuint buffers[2] = {0, 0};
  GLuint program = 0;

  explicit AppScene(bool external) {
    // 96 x 80, unlike the 64 x 64 output in both directions, with room for the viewport that
    // starts at (3, 5).
    framebuffer = testgl::makeRenderTarget(kOutput + 32, kOutput + 16);
    const std::vector<uint8_t> texel = {10, 20, 30, 255};
    textures.resize(kUnits);
    // All textures are made before any is put on its unit: filling a texture means binding it,
    // which could disturb units already set up.
    for (int unit = 0; unit < kUnits; ++unit) {
      textures[unit] = testgl::makeTexture2D(1, 1, texel.data());
      if (external) externals[unit] = testgl::makeOesTexture(1, 1, texel.data());
    }
    for (int unit = 0; unit < kUnits; ++unit) {
      glActiveTexture(static_cast<GLenum>(GL_TEXTURE0 + unit));
      glBindTexture(GL_TEXTURE_2D, textures[unit]);
      if (external) glBindTexture(GL_TEXTURE_EXTERNAL_OES, externals[unit].texture);
    }
    glActiveTexture(GL_TEXTURE2);
    glGenBuffers(2, buffers);
    const float vertices[64] = {};
    glBindBuffer(GL_ARRAY_BUFFER, buffers[0]);
    glBufferData(GL_ARRAY_BUFFER, sizeof vertices, vertices, GL_STATIC_DRAW);
    // The formulas give each attribute its own mix of settings. Attribute 3, for example, gets 4
    // normalized floats with stride 12 at offset 24.
    for (int i = 0; i < kAttributes; ++i) {
      glVertexAttribPointer(static_cast<GLuint>(i), 1 + i % 4, i % 2 ? GL_FLOAT : GL_UNSIGNED_BYTE,
                            i % 3 == 0, 4 * i,
                            reinterpret_cast<const void*>(static_cast<std::uintptr_t>(8 * i)));
      // Turns on 0, 2, 3, 4 and 6 and leaves 1, 5 and 7 off, so neither enabling nor disabling the
      // whole range would pass as a restore.
      if (i % 2 == 0 || i == 3) glEnableVertexAttribArray(static_cast<GLuint>(i));
    }
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, buffers[1]);
    program = appProgram();
    glUseProgram(program);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer.framebuffer);
    glViewport(3, 5, kOutput, kOutput);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ZERO);
    glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_REVERSE_SUBTRACT);
    glScissor(1, 2, 30, 40);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 2);
  }
  // Objects are unbound before they are deleted: a program still in use would only be marked for
  // deletion.
  ~AppScene() {
    glUseProgram(0);
    glDeleteProgram(program);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, 0);
    glDeleteBuffers(2, buffers);
    for (GLuint& texture : textures) glDeleteTextures(1, &texture);
    for (velmora::appgl::OesTexture& texture : externals) testgl::deleteOesTexture(texture);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    testgl::deleteRenderTarget(framebuffer);
  }
};

// Every camera call, every flag, 2D and external input, with and without an output framebuffer,
// a new output size, and the slot's creation and release: the state after equals the state before.
TEST_F(AppGlStateTest, EveryCameraCallLeavesTheAppsStateAsItWas) {
  // The camera's own textures, made before the app's state is set.
  const GLuint texture2D = testgl::makeTexture2D(portrait.width, portrait.height, portrait.rgba.data());
  velmora::appgl::OesTexture cameraOes;
  if (external) cameraOes = testgl::makeOesTexture(portrait.width, portrait.height, portrait.rgba.data());
  testgl::RenderTarget output = testgl::makeRenderTarget(kOutput, kOutput);
  AppScene app(external);
  int slot = -1;
  struct Call {
    std::string name;
    std::function<Status()> run;
  };
  // The closures run after the loops that build them have ended, so they copy the loop variables.
  // They take `slot` by reference, because its number is known only once the first call has run.
  std::vector<Call> calls;
  calls.push_back({"createSlot", [&] {
                     const velmora::SlotResult made = engine->createSlot(lookupView());
                     slot = made.slot;
                     return made.status;
                   }});
  for (const bool oes : {false, true}) {
    if (oes && !external) continue;
    // Zero stands for a slot without an output framebuffer, which draws into the one AppScene has
    // bound.
    for (const unsigned framebuffer : {0u, output.framebuffer}) {
      const std::string setting = std::string(oes ? "external" : "2D") + (framebuffer ? ", output set" : "");
      calls.push_back({"setUseOes, setOutputFramebuffer (" + setting + ")", [&, oes, framebuffer] {
                         const Status a = engine->setUseOes(slot, oes);
                         return a != Status::kOk ? a : engine->setOutputFramebuffer(slot, framebuffer);
                       }});
      const GLuint texture = oes ? cameraOes.texture : texture2D;
      for (int flags = 0; flags <= 3; ++flags) {
        calls.push_back(
            {"drawFrame flag " + std::to_string(flags) + " (" + setting + ")", [&, texture, flags] {
               return engine->drawFrame(slot, frameOf(texture), flags, face, {0.6f, 0.5f}, {0.5f, 0.5f});
             }});
        calls.push_back(
            {"drawCaricatureFrame flag " + std::to_string(flags) + " (" + setting + ")", [&, texture, flags] {
               return engine->drawCaricatureFrame(slot, frameOf(texture), flags, face, {0.6f, 0.5f}, 0.5f);
             }});
      }
      // A flag outside 0 to 3 is held to the same terms as the others: status kOk and unchanged
      // state.
      calls.push_back({"drawFrame, unknown flag 5 (" + setting + ")", [&, texture] {
                         return engine->drawFrame(slot, frameOf(texture), 5, face, {0.6f, 0.5f}, {});
                       }});
      for (const bool withFace : {false, true}) {
        calls.push_back(
            {std::string("drawRegionFrame ") + (withFace ? "with a face" : "without a face") + " (" +
                 setting + ")",
             [&, texture, withFace] {
               return engine->drawRegionFrame(
                   slot, frameOf(texture), withFace ? velmora::LandmarkView(face) : velmora::LandmarkView(),
                   {0.6f, 0.5f, 0.3f, velmora::SkinModel::kAdaptive}, {0.4f, 0.3f, 0.2f, 0.1f, 0.5f});
             }});
      }
      // The side is 32, 36, 40 or 44 depending on the setting, never the usual 64, so each setting
      // brings a size that no earlier call in the round has used.
      calls.push_back({"drawFrame at a new output size (" + setting + ")", [&, texture, oes, framebuffer] {
                         return engine->drawFrame(
                             slot, frameOf(texture, kOutput / 2 + 8 * oes + 4 * (framebuffer != 0)), 3, face,
                             {0.6f, 0.5f}, {0.5f, 0.5f});
                       }});
    }
  }
  calls.push_back({"release", [&] { return engine->release(slot); }});
  // Each round runs the whole list, so the second creates a new slot after the first has released
  // its own.
  for (const bool capabilities : {false, true}) {
    // The engine's own toggles (blending for the face-aware model, the scissor for the eyes) are
    // put back whether the app had them on or off.
    if (capabilities) {
      glEnable(GL_BLEND);
      glEnable(GL_SCISSOR_TEST);
    }
    for (const Call& call : calls) {
      SCOPED_TRACE(call.name + (capabilities ? ", blending and scissor on" : ""));
      // Taken afresh for each call, so a difference is blamed on the call that caused it and not
      // on those that follow.
      const GlState before = snapshot(external);
      // A failed call ends the test, as later ones depend on the slot and its settings; a mere
      // difference in state lets the rest run.
      ASSERT_EQ(call.run(), Status::kOk);
      const GlState after = snapshot(external);
      EXPECT_EQ(after.changedFrom(before), "");
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
  glDisable(GL_BLEND);
  glDisable(GL_SCISSOR_TEST);
  testgl::deleteRenderTarget(output);
  testgl::deleteOesTexture(cameraOes);
  glDeleteTextures(1, &texture2D);
}

// A slot without an output framebuffer draws into the framebuffer the app has bound when it calls,
// every flag: the same picture as naming that framebuffer as the slot's output. A vertex buffer the
// app left bound changes nothing either (the engine draws from arrays of its own).
TEST_F(AppGlStateTest, FramesGoWhereTheAppHasBoundWhateverElseItHasBound) {
  const velmora::SlotResult slot = engine->createSlot(lookupView());
  ASSERT_TRUE(slot.ok());
  ASSERT_EQ(engine->setUseOes(slot.slot, false), Status::kOk);
  const GLuint texture = testgl::makeTexture2D(portrait.width, portrait.height, portrait.rgba.data());
  testgl::RenderTarget apps = testgl::makeRenderTarget(kOutput, kOutput);
  GLuint vertices = 0;
  glGenBuffers(1, &vertices);
  // While an array buffer is bound, GL reads a vertex pointer as an offset into it. An engine that
  // left this one bound would take its vertices from these threes and draw a different picture.
  const std::vector<float> junk(4096, 3.0f);
  glBindBuffer(GL_ARRAY_BUFFER, vertices);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(junk.size() * sizeof(float)), junk.data(),
               GL_STATIC_DRAW);
  glBindBuffer(GL_ARRAY_BUFFER, 0);
  // Draws one ordinary frame and one region frame into the app's framebuffer and returns the
  // pixels of both, joined, so that a single comparison covers the two calls.
  const auto drawn = [&](unsigned output, GLuint arrayBuffer, int flags) {
    EXPECT_EQ(engine->setOutputFramebuffer(slot.slot, output), Status::kOk);
    glBindFramebuffer(GL_FRAMEBUFFER, apps.framebuffer);
    // Wipes the picture of the previous run. Otherwise a frame that went elsewhere would leave
    // that identical picture in place and the comparison would still pass.
    glClearColor(0.1f, 0.2f, 0.3f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glClearColor(0, 0, 0, 0);
    glViewport(0, 0, kOutput, kOutput);
    glBindBuffer(GL_ARRAY_BUFFER, arrayBuffer);
    EXPECT_EQ(engine->drawFrame(slot.slot, frameOf(texture), flags, face, {0.6f, 0.5f}, {0.5f, 0.5f}),
              Status::kOk);
    std::vector<uint8_t> frame = testgl::readTarget(apps, kOutput, kOutput);
    // Bound again because the first draw and the read-back lie in between, and with output 0 the
    // region frame goes to whatever is bound now.
    glBindFramebuffer(GL_FRAMEBUFFER, apps.framebuffer);
    EXPECT_EQ(engine->drawRegionFrame(slot.slot, frameOf(texture), face, {0.6f, 0.5f}, {0.4f, 0, 0, 0, 0.5f}),
              Status::kOk);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    const std::vector<uint8_t> region = testgl::readTarget(apps, kOutput, kOutput);
    frame.insert(frame.end(), region.begin(), region.end());
    return frame;
  };
  for (int flags = 0; flags <= 3; ++flags) {
    SCOPED_TRACE(flags);
    // The reference for this flag: output named, no vertex buffer bound. Each comparison below
    // changes just one of the two.
    const std::vector<uint8_t> named = drawn(apps.framebuffer, 0, flags);
    EXPECT_TRUE(drawn(0, 0, flags) == named) << "the app's framebuffer holds the frame";
    EXPECT_TRUE(drawn(apps.framebuffer, vertices, flags) == named) << "the app's vertex buffer is not read";
  }
  glDeleteBuffers(1, &vertices);
  glBindFramebuffer(GL_FRAMEBUFFER, 0);
  testgl::deleteRenderTarget(apps);
  glDeleteTextures(1, &texture);
  engine->release(slot.slot);
}

}  // namespace
