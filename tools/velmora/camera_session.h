#pragma once

// The camera path as an app's GL thread runs it, for frames and demo: a slot made with the lookup
// image on the tool's own context, OES input, an output framebuffer, one draw call per frame,
// the slot released at the end.

#include <functional>
#include <string>

#include "camera_gl.h"
#include "rgba_image.h"
#include "velmora/engine.h"

namespace velmora::tool {

class CameraSession {
 public:
  // One engine draw call on the frame, with the slot and the frame description to pass on.
  using Draw = std::function<Result(int slot, const FrameInput& frame)>;

  // Throws ToolError (ExitCode::kEngine) when there is no GL context or the engine refuses a slot.
  CameraSession(Engine& engine, const RgbaImage& lookup);
  ~CameraSession();
  CameraSession(const CameraSession&) = delete;
  CameraSession& operator=(const CameraSession&) = delete;

  // Draws one upright frame through `call` (named `name` in messages) and returns the upright,
  // opaque output of the same size. The draw is timed from its start until the GL has finished
  // it. Landmarks for the call are in pixels of the upright frame: frames go up top row first,
  // as the C++ API takes them, and come back the same way.
  RgbaImage draw(const RgbaImage& frame, const std::string& name, const Draw& call);

  int drawn() const { return drawn_; }
  double engineMilliseconds() const { return engineMilliseconds_; }
  double firstMilliseconds() const { return firstMilliseconds_; }

 private:
  CameraGl gl_;
  Engine& engine_;
  int slot_ = -1;
  int outputWidth_ = 0;
  int outputHeight_ = 0;
  int drawn_ = 0;
  double engineMilliseconds_ = 0;
  double firstMilliseconds_ = 0;
};

}  // namespace velmora::tool
