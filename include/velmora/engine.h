#pragma once

/// @file
/// The engine: camera slots on the caller's GL context, the shape transfer, and still photos on
/// a private offscreen context.

#include <cstddef>
#include <memory>
#include <string>

#include "velmora/frame.h"
#include "velmora/image.h"
#include "velmora/landmarks.h"
#include "velmora/levels.h"
#include "velmora/log.h"
#include "velmora/photo.h"
#include "velmora/status.h"

namespace velmora {

/// A slot number from Engine::createSlot, or why there is none.
struct SlotResult : Result {
  /// 0..9 when status is kOk, else -1.
  int slot = -1;
};

/// Construction settings of an Engine.
struct EngineOptions {
  /// Where messages go; empty: platformLogSink().
  LogSink logSink;
  /// Whether the engine's own messages (tag "velmora") are written; see Engine::setLogging.
  bool logging = true;
};

namespace engine {
class Core;
}

/// The face-beautification engine.
///
/// Camera frames are drawn on the caller's GL thread, into up to ten slots, each a pipeline of
/// GL programs and pass textures made on the context that is current when the slot is created;
/// every camera call of a slot must run on a thread where that context is current, one call of a
/// slot at a time. What may run at once, each on its own thread:
/// - the camera calls of different slots (drawFrame, drawRegionFrame, drawCaricatureFrame,
///   setOutputFramebuffer, setUseOes): everything a frame writes (its face mesh, warps and eye
///   bulges, the uniform caches, the pass textures) belongs to its slot or to the call;
/// - createSlot and release, beside those of other slots: they take turns on the slot table;
/// - loadShapeModel, setShapeFace and clearShapeFace, beside region frames: the model and face are
///   read under a shared lock and replaced whole, so a frame sees the old ones or the new;
/// - photos, beside everything (below).
/// A slot must not be drawn, configured or released from two threads at once.
///
/// Every camera call, createSlot and release leave the app's GL state as they found it: the
/// framebuffer binding, the viewport, the current program, the active texture unit and the 2D
/// and external textures bound on units 0 to 4, the array buffer, vertex attribute arrays 0 to 3
/// (the engine's programs use no others), blending and the scissor test with their settings,
/// and the pixel store alignments. A slot without an output framebuffer draws into the
/// framebuffer that is bound when the draw is called.
///
/// Photos (beautifyPhoto) run on any thread at any time, each on an offscreen EGL context of its
/// own that it makes and destroys: any number at once, next to the camera calls on the app's GL
/// threads, and during createSlot, setLookupImage and release. A photo takes the lookup copy when
/// it starts and keeps it until it is done, so a release meanwhile frees the copy only then; a
/// photo that starts after a release and before the next createSlot or setLookupImage answers
/// kInvalidInput. A photo leaves its thread with the context it had (none, or the caller's own),
/// and never terminates an EGL display that another context may be using.
///
/// The camera calls read off the GL errors of the app's context before they start (logging them
/// as the app's) and after their own GL calls, so that the app finds none of the engine's.
///
/// Every call that can fail returns a Result: its Status and a message that says why, and what a
/// call that succeeded drew otherwise than asked (a level that was not finite, landmarks that
/// could not be used). The message is the call's own, safe with calls on other threads.
///
/// An Engine owns its slots, the copy of the lookup image that photos use, the shape model and
/// face, and its settings. Destroy the slots with release() on their GL thread before the Engine
/// goes; slots left over when it is destroyed have their memory freed but their GL objects are
/// left to their context. Destroying the Engine waits for the photos that are running on other
/// threads; a photo call that starts once destruction has begun ends the process with a message
/// (no call may start on an Engine that is going away).
class Engine {
 public:
  /// How many camera slots there are.
  static constexpr int kSlotCount = 10;

  explicit Engine(EngineOptions options = {});
  ~Engine();
  Engine(const Engine&) = delete;
  Engine& operator=(const Engine&) = delete;

  /// The version string, "0.0.1.0".
  static const char* version();

  /// Switches the engine's own messages on the log on or off (on at construction); shader build
  /// errors are always written. Results carry their messages either way.
  void setLogging(bool on);
  bool logging() const;

  // ---- Camera slots: on the GL thread, with the slot's context current ----

  /// Takes the lowest free slot and builds a pipeline in it on the current GL context. `lookup`
  /// is the 512 x 512 colour lookup image (8 x 8 tiles of 64 x 64 texels: blue picks the tile,
  /// red and green the texel in it); it is copied, and the copy also serves photos.
  /// The slot remembers the texture and viewport limits of that context: later output sizes are
  /// checked against them.
  /// @return the slot; kNoSlot when all ten are taken; kInvalidInput when the lookup cannot be
  ///         read or is smaller than 512 x 512; kGlFailed (kTooLarge when out of memory) when
  ///         no GL context is current, the context cannot build the slot's programs, or the GL
  ///         refused the slot's objects, e.g. a lookup wider than its texture limit.
  ///         Nothing is built and no slot is taken on an error.
  SlotResult createSlot(const ImageView& lookup);

  /// Destroys a slot's pipeline and GL objects and drops the lookup copy (as the Java API's
  /// release does, whatever the slot). A free slot or a slot out of range is no error; photos
  /// running at that moment finish with the copy they took. If one of the slot's programs is
  /// current, none is current afterwards; a program of the caller's own stays current.
  Result release(int slot);

  /// The framebuffer the last pass of every later draw of the slot renders into; 0: the
  /// framebuffer that is bound when the draw is called (it stays bound afterwards).
  /// @return kInvalidInput for a negative slot, kNoSlot for one that is free.
  Result setOutputFramebuffer(int slot, unsigned framebuffer);

  /// Whether the slot's camera texture is an external OES texture (the default) or a 2D texture.
  /// @return kInvalidInput for a negative slot, kNoSlot for one that is free.
  Result setUseOes(int slot, bool useOes);

  /// Draws one camera frame with smoothing and whitening (kFrameBeauty) and, given landmarks, the
  /// face slimmed and the eyes opened through the face mesh (kFrameReshape); `flags` is a
  /// combination of FrameFlags. Landmarks with a coordinate that is not finite are drawn as no
  /// face, levels that are not finite as 0, each said in the result's message.
  /// @return kOk; kNoSlot for a slot that is not live; kInvalidInput for an output size that is
  ///         not positive or beyond the texture and viewport limits of the slot's context (the
  ///         slot keeps its size and textures, nothing reaches the GL); kGlFailed when the
  ///         engine's own GL calls raised an error (read off the context and logged; the frame
  ///         may be incomplete); kTooLarge when the GL ran out of memory for the pass textures
  ///         (they are freed; the next draw tries again).
  Result drawFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                   const BeautyLevels& beauty, const FaceEyeLevels& reshape);

  /// Draws one camera frame smoothed and whitened and, given landmarks, reshaped region by region
  /// with both eyes magnified; a loaded shape model and face give the live face the face's
  /// proportions. The Java API's drawFrameV2. Results as drawFrame.
  Result drawRegionFrame(int slot, const FrameInput& frame, LandmarkView landmarks,
                         const BeautyLevels& beauty, const RegionLevels& regions);

  /// Draws one camera frame with the face exaggerated by `level` (0 none, negative the other
  /// way) through the face mesh; `flags` as drawFrame's. The Java API's drawOverstateFrame.
  /// Results as drawFrame.
  Result drawCaricatureFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                             const BeautyLevels& beauty, float level);

  // ---- Shape transfer: any thread, also during drawRegionFrame ----

  /// Loads the reference face of the shape transfer: 95 lines of "x y" in a 480 x 640 frame.
  /// Only regular files are read, opened without blocking (a FIFO or a device is refused at
  /// once), and never more than the first 95 lines of at most 4096 bytes each.
  /// @return kOk; kInvalidInput (the model already loaded stays) for a file that cannot be
  ///         opened, is not a regular file, holds fewer than 95 points, a line longer than 4096
  ///         bytes or a number that is not finite, or a path that holds a NUL character.
  Result loadShapeModel(const std::string& path);

  /// Loads the face whose proportions drawRegionFrame gives the live face, in the model's frame.
  /// @return kOk; kInvalidInput (no face is loaded then, the transfer is off) as loadShapeModel.
  Result setShapeFace(const std::string& path);

  /// Unloads the face: the transfer is off.
  void clearShapeFace();

  // ---- Photos: any thread, any time ----

  /// Sets the lookup image that photos use without making a slot (createSlot sets it too). Photos
  /// already running finish with the copy they took.
  /// @return kInvalidInput when it cannot be read or is smaller than 512 x 512.
  Result setLookupImage(const ImageView& lookup);

  /// Beautifies one photo in place on an offscreen EGL context of the call's own, leaving the
  /// calling thread's own context current again afterwards; safe on any thread at any time (see
  /// the class). Photos of any size are processed in tiles that fit the GL limits and the memory
  /// budget. Landmarks with a coordinate that is not finite are no face, levels that are not
  /// finite are 0, each said in the result's message.
  /// @return kOk; kInvalidInput before any lookup image was given; kBadImage when the photo has
  ///         no pixels or a row stride under width * 4; kBadFlag for flags outside 0..3;
  ///         kGlFailed when EGL or the GL programs failed; kTooLarge when the GL refused memory
  ///         even for the smallest tiles, or the photo cannot be cut into tiles the GL can draw
  ///         (more than a million in a stage, or taps and moves reaching past its largest
  ///         texture around a tile). On these errors the photo is untouched; a GL error after
  ///         a part of the photo was written is kGlFailed with that part written.
  Result beautifyPhoto(const MutableImageView& photo, const PhotoRequest& request);

  /// What one photo call may hold at once beside the photo: its textures, its own buffers and the
  /// GL driver's share (kDefaultPhotoMemoryBudget at construction). Calls running at that moment
  /// keep theirs. The quarter-size copy of the photo is held whole (1/16 of its pixels); where
  /// that alone is over the budget, the tiles take at most an eighth of the budget more than the
  /// smallest tiles would, rather than the smallest.
  void setPhotoMemoryBudget(std::size_t bytes);
  std::size_t photoMemoryBudget() const;

 private:
  std::unique_ptr<engine::Core> core_;
};

}  // namespace velmora
