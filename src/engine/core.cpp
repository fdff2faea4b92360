/*
 * Keeps the table of camera slots and the shared copy of the lookup image. Creating a slot checks
 * the image, builds a pipeline on the current GL context and fills the table entry only once all
 * of that has succeeded; releasing it tears the pipeline down. Both frame their GL work alike: the
 * caller's pending errors are read off first, the work runs under an AppStateGuard, and errors
 * found afterwards are put down to the engine. One mutex serialises these two calls, while the
 * lookup copy has its own.
 */
#include "engine/core.h"

#include <EGL/egl.h>
#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "beauty/camera_pipeline.h"
#include "gl/app_state.h"
#include "gl/gl_errors.h"
#include "mesh/face_triangles.h"

namespace velmora::engine {

namespace {

// The whitening table the shaders sample: 8 x 8 tiles of 64 x 64 texels.
constexpr int kLookupTableSize = 512;

SlotResult slotResult(Status status, int slot) {
  SlotResult result;
  result.status = status;
  result.slot = slot;
  return result;
}

bool inSlotRange(int slot) { return slot >= 0 && slot < Core::kSlotCount; }

bool holdsLookupTable(int width, int height) {
  return width >= kLookupTableSize && height >= kLookupTableSize;
}

// A packed copy of the image, or null when its rows cannot be read.
std::shared_ptr<const LookupImage> copyLookup(const ImageView& image) {
  // A negative width turns into a huge number here; the value is relied on only once the width
  // test below has passed.
  const size_t rowBytes = static_cast<size_t>(image.width) * kBytesPerPixel;
  if (image.pixels == nullptr || image.width <= 0 || image.height <= 0 || image.rowStride < rowBytes) {
    return nullptr;
  }
  auto copy = std::make_shared<LookupImage>();
  copy->pixels.resize(rowBytes * static_cast<size_t>(image.height));
  // Rows are copied one by one because rowStride may exceed rowBytes; the padding is left out of
  // the copy.
  for (int row = 0; row < image.height; ++row) {
    std::memcpy(copy->pixels.data() + static_cast<size_t>(row) * rowBytes,
                image.pixels + static_cast<size_t>(row) * image.rowStride, rowBytes);
  }
  copy->width = image.width;
  copy->height = image.height;
  return copy;
}

// The lookup copy of a call, or null (reported) when the image is not a lookup table.
std::shared_ptr<const LookupImage> lookupOf(Call call, const ImageView& lookup, Report& report) {
  if (!holdsLookupTable(lookup.width, lookup.height)) {
    report.lookupTooSmall(call, lookup.width, lookup.height);
    return nullptr;
  }
  std::shared_ptr<const LookupImage> copy = copyLookup(lookup);
  if (copy == nullptr) report.lookupUnreadable(call);
  return copy;
}

// Deletes the pipeline's GL objects. A deleted program lives on while it is current, so when the
// context is left with one of the pipeline's, none is made current instead.
void destroyPipeline(beauty::CameraPipeline& pipeline) {
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  const GLuint program = static_cast<GLuint>(current);
  // A program the caller had already deleted stays usable while it is current, and glUseProgram(0)
  // would end it. The binding is therefore dropped only when the flag appeared during destroy.
  const bool flaggedBefore = gl::programFlaggedForDeletion(program);
  pipeline.destroy();
  if (!flaggedBefore && gl::programFlaggedForDeletion(program)) {
    glUseProgram(0);
  }
}

}  // namespace

Core::Core(EngineOptions options, LogTags tags) : log_(std::move(options.logSink), options.logging, tags) {}

Core::~Core() {
  // closing_ is set under the mutex that goes with the photo count. The wait gives the mutex up
  // while it sleeps, so that a finishing photo can take it, and the members are destroyed only
  // after the count has reached 0.
  std::unique_lock<std::mutex> lock(photosMutex_);
  closing_ = true;
  photosEnded_.wait(lock, [this] { return photosRunning_ == 0; });
}

// Null for an index out of range as well as for a free slot. The slot keeps ownership, so the
// pointer is good only until the slot is released.
beauty::CameraPipeline* Core::liveSlot(int slot) const {
  return inSlotRange(slot) ? slots_[slot].pipeline.get() : nullptr;
}

// With slots 0, 1 and 2 taken and 1 released, the next one handed out is 1 again.
int Core::lowestFreeSlot() const {
  for (int i = 0; i < kSlotCount; ++i) {
    if (slots_[i].pipeline == nullptr) {
      return i;
    }
  }
  return -1;
}

void Core::storeLookup(std::shared_ptr<const LookupImage> lookup) {
  // The lock covers the exchange of the pointer alone; whoever still holds the old image keeps it
  // alive through its own reference.
  std::lock_guard<std::mutex> guard(lookupMutex_);
  lookup_ = std::move(lookup);
}

std::shared_ptr<const LookupImage> Core::lookupImage() const {
  std::lock_guard<std::mutex> guard(lookupMutex_);
  return lookup_;
}

SlotResult Core::createSlot(const ImageView& lookup, Report& report) {
  // Held to the end, so that the index found free cannot be taken by another createSlot while the
  // pipeline is being built.
  const std::lock_guard<std::mutex> table(slotTableMutex_);
  const int slot = lowestFreeSlot();
  if (slot < 0) {
    report.noFreeSlot(Call::kCreateSlot);
    return slotResult(Status::kNoSlot, -1);
  }
  // The lookup is read before the pipeline is built: a caller that gets kInvalidInput has no
  // slot to release, so an unreadable lookup must leave the slot free and no GL objects behind.
  std::shared_ptr<const LookupImage> copy = lookupOf(Call::kCreateSlot, lookup, report);
  if (copy == nullptr) {
    return slotResult(Status::kInvalidInput, -1);
  }

  // Without a context every GL call is a silent no-op: the slot would look built and draw nothing.
  if (eglGetCurrentContext() == EGL_NO_CONTEXT) {
    report.contextUnusable(Call::kCreateSlot, false);
    return slotResult(Status::kGlFailed, -1);
  }
  takeCallerGlErrors(Call::kCreateSlot, report);
  auto pipeline = std::make_unique<beauty::CameraPipeline>(log_);
  const bool external = gl::contextHasExternalTextures();
  // Output sizes are checked against these before anything is allocated for them.
  GLint maxTexture = 0;
  GLint maxViewport[2] = {0, 0};
  bool ready = false;
  {
    // The inner block ends the guard before the GL errors are read, so an error raised while the
    // guard is destroyed is counted too.
    const gl::AppStateGuard appState(external);
    pipeline->build();
    ready = pipeline->programsReady();
    if (ready) {
      pipeline->loadLookupTexture(copy->width, copy->height, copy->pixels.data());
      glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
      glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
    } else {
      destroyPipeline(*pipeline);
    }
  }
  if (!ready) {
    report.contextUnusable(Call::kCreateSlot, true);
    // The failure is already reported, so the errors of the failed build are only emptied out here
    // and the caller does not inherit them.
    gl::takeGlErrors();
    return slotResult(Status::kGlFailed, -1);
  }
  const Status built = takeEngineGlErrors(Call::kCreateSlot, "building the slot", report);
  if (built != Status::kOk) {
    {
      const gl::AppStateGuard appState(external);
      destroyPipeline(*pipeline);
    }
    gl::takeGlErrors();
    return slotResult(built, -1);
  }
  Slot& entry = slots_[slot];
  entry.pipeline = std::move(pipeline);
  // The stricter limit counts for each side: a texture limit of 4096 with a viewport limit of 8192
  // x 2048 allows 4096 x 2048.
  entry.maxOutputWidth = std::min(maxTexture, maxViewport[0]);
  entry.maxOutputHeight = std::min(maxTexture, maxViewport[1]);
  // Stored last, so a failed createSlot leaves the previous copy in place. On success it replaces
  // the image that an earlier slot brought.
  storeLookup(std::move(copy));
  return slotResult(Status::kOk, slot);
}

void Core::release(int index, Report& report) {
  const std::lock_guard<std::mutex> table(slotTableMutex_);
  // The engine has one copy for all slots, and it is dropped before the index is looked at: an
  // index out of range or a free slot drops it too, even while other slots are live.
  storeLookup(nullptr);
  if (!inSlotRange(index)) {
    return;
  }
  Slot& slot = slots_[index];
  if (slot.pipeline != nullptr) {
    takeCallerGlErrors(Call::kRelease, report);
    {
      const gl::AppStateGuard appState(true);
      destroyPipeline(*slot.pipeline);
    }
    slot.pipeline.reset();
    takeEngineGlErrors(Call::kRelease, "releasing the slot", report);
  }
  // Clears the sizes, limits and mesh as well, so the next pipeline in this slot starts without
  // the old state.
  slot = Slot{};
}

Status Core::setOutputFramebuffer(int slot, unsigned framebuffer) {
  // An index of -1 gives kInvalidInput, while one past the table, such as 10, finds no pipeline
  // and gives kNoSlot.
  if (slot < 0) return Status::kInvalidInput;
  beauty::CameraPipeline* pipeline = liveSlot(slot);
  if (pipeline == nullptr) return Status::kNoSlot;
  pipeline->setOutputFramebuffer(framebuffer);
  return Status::kOk;
}

Status Core::setUseOes(int slot, bool useOes) {
  if (slot < 0) return Status::kInvalidInput;
  beauty::CameraPipeline* pipeline = liveSlot(slot);
  if (pipeline == nullptr) return Status::kNoSlot;
  pipeline->setUseOes(useOes);
  return Status::kOk;
}

Status Core::setLookupImage(const ImageView& lookup, Report& report) {
  std::shared_ptr<const LookupImage> copy = lookupOf(Call::kSetLookupImage, lookup, report);
  if (copy == nullptr) return Status::kInvalidInput;
  // Changes the shared copy alone; nothing is loaded into the pipelines of live slots here.
  storeLookup(std::move(copy));
  return Status::kOk;
}

void Core::takeCallerGlErrors(Call call, Report& report) {
  const gl::GlErrors errors = gl::takeGlErrors();
  for (int i = 0; i < errors.count; ++i) report.callerGlError(call, errors.codes[i]);
}

Status Core::takeEngineGlErrors(Call call, const char* stage, Report& report) {
  const gl::GlErrors errors = gl::takeGlErrors();
  if (!errors.any()) return Status::kOk;
  // One out-of-memory error decides the status of the whole batch, and each error reported below
  // carries that same status.
  const Status status = errors.has(GL_OUT_OF_MEMORY) ? Status::kTooLarge : Status::kGlFailed;
  for (int i = 0; i < errors.count; ++i) report.engineGlError(call, errors.codes[i], stage, status);
  return status;
}

void Core::makeFinite(Call call, Level level, float& value, Report& report) {
  if (!std::isfinite(value)) {
    report.levelNotFinite(call, level, value);
    value = 0.0f;
  }
}

bool Core::finiteLandmarks(Call call, LandmarkView landmarks, Report& report) {
  // Reads kLandmarkFloats values without looking at the length of the view, so that must be
  // checked beforehand.
  for (int i = 0; i < kLandmarkFloats; ++i) {
    if (!std::isfinite(landmarks.xy[i])) {
      report.landmarkNotFinite(call, i, landmarks.xy[i]);
      return false;
    }
  }
  return true;
}

const beauty::CameraPipeline* Core::pipeline(int slot) const { return liveSlot(slot); }

// A free slot gives 0 too, because its entry is in the initial state.
int Core::outputWidth(int slot) const { return inSlotRange(slot) ? slots_[slot].outputWidth : 0; }

int Core::outputHeight(int slot) const { return inSlotRange(slot) ? slots_[slot].outputHeight : 0; }

}  // namespace velmora::engine
