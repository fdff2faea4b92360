#include "engine/core.h"

#include <GLES2/gl2.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "beauty/camera_pipeline.h"
#include "gl/gl_errors.h"
#include "mesh/face_triangles.h"

namespace velmora::engine {

namespace {

// The whitening table the shaders sample: 8 x 8 tiles of 64 x 64 texels.
constexpr int kLookupTableSize = 512;

bool inSlotRange(int handle) { return handle >= 0 && handle < Core::kSlotCount; }

bool holdsLookupTable(int width, int height) {
  return width >= kLookupTableSize && height >= kLookupTableSize;
}

// A packed copy of the top-left width x height pixels, or null when the image does not hold them.
std::shared_ptr<const LookupImage> copyLookup(const LookupPixels& image, int width, int height) {
  const size_t rowBytes = static_cast<size_t>(width) * kBytesPerPixel;
  if (image.pixels == nullptr || width <= 0 || height <= 0 || image.imageWidth < width ||
      image.imageHeight < height ||
      image.rowStride < static_cast<size_t>(image.imageWidth) * kBytesPerPixel) {
    return nullptr;
  }
  auto copy = std::make_shared<LookupImage>();
  copy->pixels.resize(rowBytes * static_cast<size_t>(height));
  for (int row = 0; row < height; ++row) {
    std::memcpy(copy->pixels.data() + static_cast<size_t>(row) * rowBytes,
                image.pixels + static_cast<size_t>(row) * image.rowStride, rowBytes);
  }
  copy->width = width;
  copy->height = height;
  return copy;
}

// Deletes the pipeline's GL objects. A deleted program lives on while it is current, so when the
// context is left with one of the pipeline's, none is made current instead.
void destroyPipeline(beauty::CameraPipeline& pipeline) {
  GLint current = 0;
  glGetIntegerv(GL_CURRENT_PROGRAM, &current);
  const GLuint program = static_cast<GLuint>(current);
  const bool flaggedBefore = gl::programFlaggedForDeletion(program);
  pipeline.destroy();
  if (!flaggedBefore && gl::programFlaggedForDeletion(program)) {
    glUseProgram(0);
  }
}

}  // namespace

Core::Core(EngineOptions options) : log_(std::move(options.logSink), options.logging) {}

Core::~Core() = default;

void Core::setLogging(bool on) {
  log_.setEnabled(on);
  if (on) {
    log_.error("faceLum_set_logable g_bIsLogable = %d", 1);
  }
}

beauty::CameraPipeline* Core::liveSlot(int handle) const {
  return inSlotRange(handle) ? slots_[handle].pipeline.get() : nullptr;
}

int Core::lowestFreeSlot() const {
  for (int i = 0; i < kSlotCount; ++i) {
    if (slots_[i].pipeline == nullptr) {
      return i;
    }
  }
  return -1;
}

void Core::storeLookup(std::shared_ptr<const LookupImage> lookup) {
  std::lock_guard<std::mutex> guard(lookupMutex_);
  lookup_ = std::move(lookup);
}

std::shared_ptr<const LookupImage> Core::lookupImage() const {
  std::lock_guard<std::mutex> guard(lookupMutex_);
  return lookup_;
}

SlotResult Core::createSlot(FunctionRef<bool(LookupPixels&)> readLookup, int width, int height) {
  log_.debug("faceLum_makeup_init width = %d", width);
  log_.debug("faceLum_makeup_init height = %d", height);
  const int slot = lowestFreeSlot();
  if (slot < 0) {
    return {Status::kNoSlot, -1};
  }

  // The lookup is read before the pipeline is built: a caller that gets -1 has no handle to
  // release, so an unreadable lookup must leave the slot free and no GL objects behind.
  LookupPixels image;
  std::shared_ptr<const LookupImage> copy;
  if (readLookup(image)) {
    if (holdsLookupTable(width, height)) {
      copy = copyLookup(image, width, height);
    } else {
      log_.error("faceLum_makeup_init %dx%d cannot hold the %dx%d lookup table", width, height,
                 kLookupTableSize, kLookupTableSize);
    }
  }
  if (copy == nullptr) {
    log_.error("Load filter Bitmap error!");
    return {Status::kInvalidInput, -1};
  }

  takeCallerGlErrors("faceLum_makeup_init");
  auto pipeline = std::make_unique<beauty::CameraPipeline>(log_);
  pipeline->build();
  pipeline->loadLookupTexture(copy->width, copy->height, copy->pixels.data());
  // Output sizes are checked against these before anything is allocated for them.
  GLint maxTexture = 0;
  GLint maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTexture);
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  const Status built = takeEngineGlErrors("faceLum_makeup_init", "building the slot");
  if (built != Status::kOk) {
    destroyPipeline(*pipeline);
    gl::takeGlErrors();
    return {built, -1};
  }
  Slot& entry = slots_[slot];
  entry.pipeline = std::move(pipeline);
  entry.maxOutputWidth = std::min(maxTexture, maxViewport[0]);
  entry.maxOutputHeight = std::min(maxTexture, maxViewport[1]);
  storeLookup(std::move(copy));
  return {Status::kOk, slot};
}

void Core::release(int index) {
  log_.debug("faceLum_makeup_release index=%d", index);
  storeLookup(nullptr);
  if (index < 0) {
    return;
  }
  log_.debug("destroySoftenFilter index = %d", index);
  if (!inSlotRange(index)) {
    return;
  }
  Slot& slot = slots_[index];
  if (slot.pipeline != nullptr) {
    takeCallerGlErrors("faceLum_makeup_release");
    destroyPipeline(*slot.pipeline);
    slot.pipeline.reset();
    takeEngineGlErrors("faceLum_makeup_release", "releasing the slot");
  }
  slot.outputWidth = 0;
  slot.outputHeight = 0;
  slot.maxOutputWidth = 0;
  slot.maxOutputHeight = 0;
}

Status Core::setOutputFramebuffer(int handle, unsigned framebuffer) {
  log_.debug("faceLum_makeup_setFrameBuffer handle = %d", handle);
  log_.debug("faceLum_makeup_setFrameBuffer frameBuffer = %d", static_cast<int>(framebuffer));
  if (handle < 0) return Status::kInvalidInput;
  beauty::CameraPipeline* pipeline = liveSlot(handle);
  if (pipeline == nullptr) return Status::kNoSlot;
  pipeline->setOutputFramebuffer(framebuffer);
  return Status::kOk;
}

Status Core::setUseOes(int handle, bool useOes) {
  log_.debug("faceLum_makeup_setFrameBuffer handle = %d", handle);
  log_.debug("faceLum_makeup_setFrameBuffer useOES = %d", useOes ? 1 : 0);
  if (handle < 0) return Status::kInvalidInput;
  beauty::CameraPipeline* pipeline = liveSlot(handle);
  if (pipeline == nullptr) return Status::kNoSlot;
  pipeline->setUseOes(useOes);
  return Status::kOk;
}

Status Core::setSkinModel(int handle, SkinModel model) {
  log_.debug("faceLum_makeup_setSkinModel handle = %d, model = %d", handle, static_cast<int>(model));
  if (handle < 0) return Status::kInvalidInput;
  if (liveSlot(handle) == nullptr) return Status::kNoSlot;
  useSkinModel(handle, model);
  return Status::kOk;
}

void Core::useSkinModel(int handle, SkinModel model) {
  if (beauty::CameraPipeline* pipeline = liveSlot(handle)) pipeline->skinModel().setModel(model);
}

bool Core::skinModel(int handle, SkinModel* model) const {
  const beauty::CameraPipeline* pipeline = liveSlot(handle);
  if (pipeline == nullptr) return false;
  *model = pipeline->skinModel().model();
  return true;
}

Status Core::setLookupImage(const ImageView& lookup) {
  if (!holdsLookupTable(lookup.width, lookup.height)) {
    log_.error("setLookupImage: %dx%d cannot hold the %dx%d lookup table", lookup.width, lookup.height,
               kLookupTableSize, kLookupTableSize);
    return Status::kInvalidInput;
  }
  const LookupPixels image{lookup.pixels, lookup.width, lookup.height, lookup.rowStride};
  std::shared_ptr<const LookupImage> copy = copyLookup(image, lookup.width, lookup.height);
  if (copy == nullptr) {
    log_.error("setLookupImage: the lookup image cannot be read");
    return Status::kInvalidInput;
  }
  storeLookup(std::move(copy));
  return Status::kOk;
}

void Core::takeCallerGlErrors(const char* logName) const {
  const gl::GlErrors errors = gl::takeGlErrors();
  for (int i = 0; i < errors.count; ++i) {
    log_.error("%s GL error 0x%x was pending before the call: the caller's", logName, errors.codes[i]);
  }
}

Status Core::takeEngineGlErrors(const char* logName, const char* stage) const {
  const gl::GlErrors errors = gl::takeGlErrors();
  if (!errors.any()) return Status::kOk;
  const Status status = errors.has(GL_OUT_OF_MEMORY) ? Status::kTooLarge : Status::kGlFailed;
  for (int i = 0; i < errors.count; ++i) {
    log_.error("%s GL error 0x%x %s return %d", logName, errors.codes[i], stage, toInt(status));
  }
  return status;
}

void Core::makeLevelsFinite(const char* logName, std::initializer_list<NamedLevel> levels) const {
  for (const NamedLevel& level : levels) {
    if (!std::isfinite(*level.value)) {
      log_.error("%s %s = %f is not finite, drawn as 0", logName, level.name,
                 static_cast<double>(*level.value));
      *level.value = 0.0f;
    }
  }
}

FloatView Core::finiteLandmarks(const char* logName, FloatView landmarks) const {
  if (landmarks.data == nullptr || landmarks.length < mesh::kLandmarkFloats) return landmarks;
  for (int i = 0; i < mesh::kLandmarkFloats; ++i) {
    if (!std::isfinite(landmarks.data[i])) {
      log_.error("%s jPoints[%d] = %f is not finite: drawn without a face", logName, i,
                 static_cast<double>(landmarks.data[i]));
      return {};
    }
  }
  return landmarks;
}

const beauty::CameraPipeline* Core::pipeline(int slot) const { return liveSlot(slot); }

int Core::outputWidth(int slot) const { return inSlotRange(slot) ? slots_[slot].outputWidth : 0; }

int Core::outputHeight(int slot) const { return inSlotRange(slot) ? slots_[slot].outputHeight : 0; }

}  // namespace velmora::engine
