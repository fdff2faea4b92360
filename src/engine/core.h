#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

#include "engine/report.h"
#include "log/logger.h"
#include "reshape/region_reshaper.h"
#include "velmora/engine.h"

namespace velmora::beauty {
class CameraPipeline;
}

namespace velmora::engine {

// The copy of the lookup image that photos use; shared so that a photo running while the copy is
// dropped or replaced finishes with the one it took.
struct LookupImage {
  std::vector<std::uint8_t> pixels;  // packed rows
  int width = 0;
  int height = 0;
};

// The engine proper, with the C++ API's types: ten camera slots, the lookup copy, the region
// reshaper with its shape model and face, the photo settings and the log. Engine drives it with
// the C++ API's report, the Java adapter with the Java API's; what a call has to say goes to the
// report it is given.
class Core {
 public:
  static constexpr int kSlotCount = Engine::kSlotCount;

  explicit Core(EngineOptions options, LogTags tags = {});
  ~Core();
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  const Logger& log() const { return log_; }
  // Switches the engine's messages (those of the reports too, which write through log()).
  void setLogging(bool on) { log_.setEnabled(on); }

  // The lowest free slot with a pipeline on the current GL context and the lookup copied; kNoSlot
  // when none is free, kInvalidInput for a lookup that cannot be read or is smaller than the table.
  SlotResult createSlot(const ImageView& lookup, Report& report);
  // Destroys the slot's pipeline (a slot out of range or free is none) and drops the lookup copy.
  void release(int slot, Report& report);
  // kInvalidInput for a negative slot, kNoSlot for one that is free.
  Status setOutputFramebuffer(int slot, unsigned framebuffer);
  Status setUseOes(int slot, bool useOes);
  bool slotLive(int slot) const { return liveSlot(slot) != nullptr; }
  bool hasFreeSlot() const { return lowestFreeSlot() >= 0; }
  bool hasLookup() const { return lookupImage() != nullptr; }

  // What every draw call does first: the slot must be live and the output size one the slot's
  // context can hold (else nothing is touched), the caller's pending GL errors are read off and
  // the pass textures are made for a new size. A caller may run it before reading its own
  // arguments; the draw call then finds nothing left to do.
  Status prepareFrame(Call call, int slot, int outputWidth, int outputHeight, Report& report);
  Status drawFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                   const BeautyLevels& beauty, const FaceEyeLevels& reshape, Report& report);
  // Where a region frame's eye bulges are centred: on the eyes as the face mesh places them, or
  // where the Java API's drawFrameV2 documents them, as flipX 1, flipY 0 place them whatever the
  // frame's flips.
  enum class BulgeCentres { kAsTheMesh, kJavaApi };
  Status drawRegionFrame(int slot, const FrameInput& frame, LandmarkView landmarks,
                         const BeautyLevels& beauty, const RegionLevels& regions, BulgeCentres bulges,
                         Report& report);
  Status drawCaricatureFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                             const BeautyLevels& beauty, float level, Report& report);

  Status loadShapeModel(const std::string& path, Report& report);
  Status setShapeFace(const std::string& path, Report& report);
  void clearShapeFace();

  Status setLookupImage(const ImageView& lookup, Report& report);
  // Safe on any thread, concurrently with every other call: each photo has its own EGL context
  // and keeps the lookup copy it took alive until it is done.
  Status beautifyPhoto(const MutableImageView& photo, const PhotoRequest& request, Report& report);
  void setPhotoMemoryBudget(std::size_t bytes) { photoMemoryBudget_.store(bytes); }
  std::size_t photoMemoryBudget() const { return photoMemoryBudget_.load(); }

  // Read-only views for tests and diagnostics.
  const beauty::CameraPipeline* pipeline(int slot) const;
  int outputWidth(int slot) const;
  int outputHeight(int slot) const;
  std::shared_ptr<const LookupImage> lookupImage() const;
  const reshape::RegionReshaper& regionReshaper() const { return reshaper_; }
  // The face mesh of the slot's last frame.
  const mesh::FaceMesh& frameMesh(int slot) const { return slots_[slot].mesh; }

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
    // The face mesh of the slot's current frame (every camera call): a slot's own, so that slots
    // drawn on other threads never share one, and kept so that a frame does not clear 11 KB of
    // arrays that the warp overwrites anyway.
    mesh::FaceMesh mesh;
  };

  // The landmark frame of a camera frame: the input size, exchanged for rotations 1 and 3.
  struct FrameSize {
    int width = 0;
    int height = 0;
  };
  static FrameSize landmarkFrame(const FrameInput& frame);
  // Copies the 95 landmarks when they make a face in the frame; else says why not (nothing for no
  // landmarks at all).
  bool readFace(Call call, FrameSize frame, LandmarkView landmarks, float* points, Report& report) const;
  Status drawFlaggedFrame(Call call, int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                          BeautyLevels beauty, void (*warp)(mesh::FaceMesh&, float, float), Level level1,
                          float value1, Level level2, float value2, Report& report);
  // Says, once per face, that its warp was drawn back so that the mesh does not fold: `said` is
  // the face's memory of it, cleared by a frame without a face.
  static void sayFoldGuard(Call call, bool& said, bool hasFace, float drawnShare, Report& report);
  beauty::CameraPipeline* liveSlot(int slot) const;
  int lowestFreeSlot() const;
  void storeLookup(std::shared_ptr<const LookupImage> lookup);
  // Reads off the GL errors the caller left pending, saying whose they are, so that what is read
  // after the engine's own calls is the engine's.
  static void takeCallerGlErrors(Call call, Report& report);
  // Reads off and reports the errors of the engine's own calls: kOk when there were none,
  // kTooLarge when the GL ran out of memory, else kGlFailed.
  static Status takeEngineGlErrors(Call call, const char* stage, Report& report);
  // A level that is not finite becomes 0, reported; finite levels stay as they are.
  static void makeFinite(Call call, Level level, float& value, Report& report);
  // Whether the first 190 floats are finite; the first that is not is reported.
  static bool finiteLandmarks(Call call, LandmarkView landmarks, Report& report);

  // Counts a photo call for ~Core, which waits for every photo that runs; a photo that starts
  // once ~Core has begun ends the process with a message (its Engine is going away under it).
  class RunningPhoto;

  Logger log_;
  // createSlot and release, one at a time whatever thread calls them.
  std::mutex slotTableMutex_;
  std::mutex photosMutex_;
  std::condition_variable photosEnded_;
  int photosRunning_ = 0;
  bool closing_ = false;
  std::array<Slot, kSlotCount> slots_;
  mutable std::mutex lookupMutex_;
  std::shared_ptr<const LookupImage> lookup_;
  // The shape model and face that every slot's region frames read: read under a shared lock,
  // replaced under an exclusive one. (Its own mesh is not used: each slot reshapes its own.)
  mutable std::shared_mutex shapeMutex_;
  reshape::RegionReshaper reshaper_;
  std::atomic<std::size_t> photoMemoryBudget_{kDefaultPhotoMemoryBudget};
};

}  // namespace velmora::engine
