#include "camera_session.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "engine_setup.h"
#include "tool_error.h"

namespace velmora::tool {

CameraSession::CameraSession(Engine& engine, const RgbaImage& lookup) : engine_(engine) {
  const SlotResult slot = engine_.createSlot(lookup.view());
  checkEngine(slot, "createSlot");
  slot_ = slot.slot;
  const Result oes = engine_.setUseOes(slot_, true);
  if (!oes.ok()) {
    engine_.release(slot_);
    checkEngine(oes, "setUseOes");
  }
}

CameraSession::~CameraSession() { engine_.release(slot_); }

RgbaImage CameraSession::draw(const RgbaImage& frame, const std::string& name, const Draw& call) {
  const int width = frame.width();
  const int height = frame.height();
  // As a view's onSurfaceChanged: a new size gets a new output and viewport.
  const GLuint framebuffer = gl_.outputTarget(width, height);
  if (width != outputWidth_ || height != outputHeight_) {
    checkEngine(engine_.setOutputFramebuffer(slot_, framebuffer), "setOutputFramebuffer");
    outputWidth_ = width;
    outputHeight_ = height;
  }
  FrameInput input;
  input.texture = gl_.uploadFrame(width, height, frame.data());
  input.inputWidth = width;
  input.inputHeight = height;
  input.outputWidth = width;
  input.outputHeight = height;
  CameraGl::finish();

  const auto start = std::chrono::steady_clock::now();
  const Result status = call(slot_, input);
  // The call only queues GL work; it is done when the GL says so.
  CameraGl::finish();
  const double milliseconds =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  checkEngine(status, name);
  if (drawn_++ == 0) firstMilliseconds_ = milliseconds;
  engineMilliseconds_ += milliseconds;

  RgbaImage out(width, height);
  gl_.readOutput(out.data());
  // A screen shows the output opaque, whatever the last pass wrote into alpha.
  for (std::size_t i = 3; i < out.byteSize(); i += kBytesPerPixel) out.data()[i] = 255;
  return out;
}

}  // namespace velmora::tool
