#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/function_ref.h"
#include "log/logger.h"
#include "reshape/region_reshaper.h"
#include "velmora/engine.h"

namespace velmora::beauty {
class CameraPipeline;
}

namespace velmora::engine {

// Floats a caller handed over: `length` is what its container says it holds, `data` the floats
// that could be had (at least min(length, what the call reads)); null data: the caller passed none.
struct FloatView {
  const float* data = nullptr;
  int length = 0;
};

// The caller's geometry of a camera frame's first pass.
struct FrameQuads {
  FloatView positions;
  FloatView texCoords;
  FloatView texMatrix;
};

// The integer arguments that every camera draw call shares, as the caller gave them.
struct FrameCall {
  int slot = 0;
  int inputWidth = 0;
  int inputHeight = 0;
  int rotate = 0;
  int flipX = 0;
  int flipY = 0;
  int outputWidth = 0;
  int outputHeight = 0;
  int texture = 0;
};

// The lookup image as a reader found it; null pixels: it could not be read (the reader has said
// why).
struct LookupPixels {
  const std::uint8_t* pixels = nullptr;
  int imageWidth = 0;
  int imageHeight = 0;
  std::size_t rowStride = 0;
};

// The copy of the lookup image that photos use; shared so that a photo running while the copy is
// dropped or replaced finishes with the one it took.
struct LookupImage {
  std::vector<std::uint8_t> pixels;  // packed rows
  int width = 0;
  int height = 0;
};

// The integer and float arguments of a photo call, as the caller gave them.
struct PhotoCall {
  int landmarkWidth = 0;
  int landmarkHeight = 0;
  int flag = 0;
  int flipX = 0;
  int pointFlipX = 0;
  int pointFlipY = 0;
  float softLevel = 0.0f;
  float whiteLevel = 0.0f;
  float faceLevel = 0.0f;
  float eyeLevel = 0.0f;
  float ratioLevel = 0.0f;
  SkinModel skinModel = SkinModel::kClassic;
  // Every face reshaped within its own neighbourhood, all in one resampling (the C++ API's
  // photos); else the first face through the whole-frame mesh (the Java API's drawBitmap).
  bool confined = false;
};

// The engine proper, which both the C++ API and the Java adapter drive: ten camera slots, the lookup
// copy, the region reshaper with its shape model and face, the photo settings and the log. The
// callers' data is read through readers at the moment a call gets to it, so that checks and
// messages come in the same order whoever calls.
class Core {
 public:
  static constexpr int kSlotCount = Engine::kSlotCount;

  explicit Core(EngineOptions options);
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  const Logger& log() const { return log_; }
  // Switches the engine's messages; switching on says so.
  void setLogging(bool on);

  // A slot 0..9, or kNoSlot / kInvalidInput. width x height is the part of the image to use.
  SlotResult createSlot(FunctionRef<bool(LookupPixels&)> readLookup, int width, int height);
  void release(int index);
  Status setOutputFramebuffer(int handle, unsigned framebuffer);
  Status setUseOes(int handle, bool useOes);
  // The skin model of a slot's later frames; kInvalidInput for a negative handle, kNoSlot for a free one.
  Status setSkinModel(int handle, SkinModel model);
  // The same, silently, for the C++ API, whose levels carry the model on every frame.
  void useSkinModel(int handle, SkinModel model);
  // The slot's skin model, or nothing for a handle that names no live slot.
  bool skinModel(int handle, SkinModel* model) const;

  Status drawFrame(const FrameCall& call, int flag, FunctionRef<bool(FrameQuads&)> readQuads,
                   FunctionRef<FloatView()> readLandmarks, float softLevel, float whiteLevel, float faceLevel,
                   float eyeLevel, float ratioLevel);
  Status drawRegionFrame(const FrameCall& call, FunctionRef<bool(FrameQuads&)> readQuads,
                         FunctionRef<FloatView()> readLandmarks, float softLevel, float whiteLevel,
                         float slLevel, float xlLevel, float sbLevel, float tbLevel, float bulgeEyeLevel,
                         float ratioLevel);
  Status drawCaricatureFrame(const FrameCall& call, int flag, FunctionRef<bool(FrameQuads&)> readQuads,
                             FunctionRef<FloatView()> readLandmarks, float softLevel, float whiteLevel,
                             float overstateLevel, float ratioLevel);

  // Null paths: the caller gave none.
  Status loadShapeModel(const char* path);
  Status setShapeFace(const char* path);
  void clearShapeFace();

  Status setLookupImage(const ImageView& lookup);
  // Safe on any thread, concurrently with every other call: each photo has its own EGL context
  // and keeps the lookup copy it took alive until it is done.
  // readFaces gives the landmarks of every face, in the landmark frame of the call.
  Status drawPhoto(PhotoCall call, FunctionRef<bool(MutableImageView&)> lockPixels,
                   FunctionRef<std::vector<FloatView>()> readFaces);
  void setPhotoMemoryBudget(std::size_t bytes) { photoMemoryBudget_.store(bytes); }
  std::size_t photoMemoryBudget() const { return photoMemoryBudget_.load(); }

  // Read-only views for tests and diagnostics.
  const beauty::CameraPipeline* pipeline(int slot) const;
  int outputWidth(int slot) const;
  int outputHeight(int slot) const;
  std::shared_ptr<const LookupImage> lookupImage() const;
  const reshape::RegionReshaper& regionReshaper() const { return reshaper_; }

 private:
  struct Slot {
    std::unique_ptr<beauty::CameraPipeline> pipeline;
    int outputWidth = 0;
    int outputHeight = 0;
    // The largest output the slot's context can hold (texture and viewport limits), read when
    // the slot was built.
    int maxOutputWidth = 0;
    int maxOutputHeight = 0;
    // The current face's warp has been said to be drawn back from a fold (until a frame without a face).
    bool foldSaid = false;
  };

  struct NamedLevel {
    const char* name;
    float* value;
  };

  // What the camera draw calls share before their own work: the slot, its size, the quads.
  struct PreparedFrame;
  Status prepareFrame(const char* logName, const FrameCall& call, FunctionRef<bool(FrameQuads&)> readQuads,
                      PreparedFrame& frame);
  bool readFace(const char* logName, const PreparedFrame& frame, FunctionRef<FloatView()> readLandmarks,
                float* points) const;
  Status drawFlaggedFrame(const char* logName, const FrameCall& call, int flag,
                          FunctionRef<bool(FrameQuads&)> readQuads, FunctionRef<FloatView()> readLandmarks,
                          void (*warp)(mesh::FaceMesh&, float, float), const char* level1Name, float level1,
                          const char* level2Name, float level2, float softLevel, float whiteLevel,
                          float ratioLevel);
  // Says, once per face, that its warp was drawn back so that the mesh does not fold: `said` is
  // the face's memory of it, cleared by a frame without a face.
  void sayFoldGuard(const char* logName, bool& said, bool hasFace, float drawnShare) const;
  beauty::CameraPipeline* liveSlot(int handle) const;
  int lowestFreeSlot() const;
  void storeLookup(std::shared_ptr<const LookupImage> lookup);
  // Reads off the GL errors the caller left pending, saying whose they are, so that what is read
  // after the engine's own calls is the engine's.
  void takeCallerGlErrors(const char* logName) const;
  // Reads off and logs the errors of the engine's own calls: kOk when there were none,
  // kTooLarge when the GL ran out of memory, else kGlFailed.
  Status takeEngineGlErrors(const char* logName, const char* stage) const;
  // A level that is not finite becomes 0, with an error line; finite levels stay as they are.
  void makeLevelsFinite(const char* logName, std::initializer_list<NamedLevel> levels) const;
  // The landmarks, or no face (with an error line) when one of the 190 coordinates is not finite.
  FloatView finiteLandmarks(const char* logName, FloatView landmarks) const;

  Logger log_;
  std::array<Slot, kSlotCount> slots_;
  mutable std::mutex lookupMutex_;
  std::shared_ptr<const LookupImage> lookup_;
  reshape::RegionReshaper reshaper_;
  // The face mesh of drawFrame's and drawCaricatureFrame's current frame, kept so that a frame
  // does not clear 11 KB of arrays that the warp overwrites anyway.
  mesh::FaceMesh frameMesh_;
  std::atomic<std::size_t> photoMemoryBudget_{kDefaultPhotoMemoryBudget};
};

}  // namespace velmora::engine
