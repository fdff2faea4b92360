#include "velmora/engine.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "engine/core.h"

namespace velmora {

namespace {

engine::FrameCall frameCall(int slot, const FrameInput& frame) {
  engine::FrameCall call;
  call.slot = slot;
  call.inputWidth = frame.inputWidth;
  call.inputHeight = frame.inputHeight;
  call.rotate = frame.rotate;
  call.flipX = frame.flipX ? 1 : 0;
  call.flipY = frame.flipY ? 1 : 0;
  call.outputWidth = frame.outputWidth;
  call.outputHeight = frame.outputHeight;
  call.texture = static_cast<int>(frame.texture);
  return call;
}

template <std::size_t N>
engine::FloatView viewOf(const std::array<float, N>& values) {
  return {values.data(), static_cast<int>(N)};
}

engine::FloatView viewOf(LandmarkView landmarks) {
  const std::size_t count = std::min<std::size_t>(landmarks.floatCount, std::numeric_limits<int>::max());
  return {landmarks.xy, landmarks.xy != nullptr ? static_cast<int>(count) : 0};
}

}  // namespace

Engine::Engine(EngineOptions options) : core_(std::make_unique<engine::Core>(std::move(options))) {}

Engine::~Engine() = default;

void Engine::setLogging(bool on) { core_->setLogging(on); }

bool Engine::logging() const { return core_->log().enabled(); }

SlotResult Engine::createSlot(const ImageView& lookup) {
  const auto read = [&lookup](engine::LookupPixels& image) {
    image = {lookup.pixels, lookup.width, lookup.height, lookup.rowStride};
    return lookup.pixels != nullptr;
  };
  return core_->createSlot(read, lookup.width, lookup.height);
}

Status Engine::release(int slot) {
  core_->release(slot);
  return Status::kOk;
}

Status Engine::setOutputFramebuffer(int slot, unsigned framebuffer) {
  return core_->setOutputFramebuffer(slot, framebuffer);
}

Status Engine::setUseOes(int slot, bool useOes) { return core_->setUseOes(slot, useOes); }

Status Engine::drawFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                         const BeautyLevels& beauty, const FaceEyeLevels& reshape) {
  const auto quads = [&frame](engine::FrameQuads& out) {
    out = {viewOf(frame.quadPositions), viewOf(frame.quadTexCoords), viewOf(frame.texMatrix)};
    return true;
  };
  const auto face = [landmarks] { return viewOf(landmarks); };
  core_->useSkinModel(slot, beauty.skinModel);
  return core_->drawFrame(frameCall(slot, frame), flags, quads, face, beauty.soften, beauty.whiten,
                          reshape.face, reshape.eye, beauty.blurRatio);
}

Status Engine::drawRegionFrame(int slot, const FrameInput& frame, LandmarkView landmarks,
                               const BeautyLevels& beauty, const RegionLevels& regions) {
  const auto quads = [&frame](engine::FrameQuads& out) {
    out = {viewOf(frame.quadPositions), viewOf(frame.quadTexCoords), viewOf(frame.texMatrix)};
    return true;
  };
  const auto face = [landmarks] { return viewOf(landmarks); };
  core_->useSkinModel(slot, beauty.skinModel);
  return core_->drawRegionFrame(frameCall(slot, frame), quads, face, beauty.soften, beauty.whiten,
                                regions.outline, regions.faceSize, regions.nose, regions.forehead,
                                regions.eyeBulge, beauty.blurRatio);
}

Status Engine::drawCaricatureFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                                   const BeautyLevels& beauty, float level) {
  const auto quads = [&frame](engine::FrameQuads& out) {
    out = {viewOf(frame.quadPositions), viewOf(frame.quadTexCoords), viewOf(frame.texMatrix)};
    return true;
  };
  const auto face = [landmarks] { return viewOf(landmarks); };
  core_->useSkinModel(slot, beauty.skinModel);
  return core_->drawCaricatureFrame(frameCall(slot, frame), flags, quads, face, beauty.soften, beauty.whiten,
                                    level, beauty.blurRatio);
}

// A NUL inside the string would end the file system's path early: another file than the one named.
Status Engine::loadShapeModel(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    core_->log().error("loadShapeModel: the path holds a NUL character, the previous model stays");
    return Status::kInvalidInput;
  }
  return core_->loadShapeModel(path.c_str());
}

Status Engine::setShapeFace(const std::string& path) {
  if (path.find('\0') != std::string::npos) {
    core_->log().error("setShapeFace: the path holds a NUL character, no face set");
    core_->clearShapeFace();
    return Status::kInvalidInput;
  }
  return core_->setShapeFace(path.c_str());
}

void Engine::clearShapeFace() { core_->clearShapeFace(); }

Status Engine::setLookupImage(const ImageView& lookup) { return core_->setLookupImage(lookup); }

Status Engine::beautifyPhoto(const MutableImageView& photo, const PhotoRequest& request) {
  engine::PhotoCall call;
  call.landmarkWidth = request.landmarkWidth;
  call.landmarkHeight = request.landmarkHeight;
  call.flag = request.flags;
  call.flipX = request.mirror ? 1 : 0;
  call.pointFlipX = request.pointFlipX ? 1 : 0;
  call.pointFlipY = request.pointFlipY ? 1 : 0;
  call.softLevel = request.beauty.soften;
  call.whiteLevel = request.beauty.whiten;
  call.faceLevel = request.reshape.face;
  call.eyeLevel = request.reshape.eye;
  call.ratioLevel = request.beauty.blurRatio;
  call.skinModel = request.beauty.skinModel;
  call.confined = !request.wholeFrameMesh;
  const auto pixels = [&photo](MutableImageView& out) {
    out = photo;
    return true;
  };
  const auto faces = [&request] {
    std::vector<engine::FloatView> views;
    if (request.landmarks.xy != nullptr || request.landmarks.floatCount != 0)
      views.push_back(viewOf(request.landmarks));
    for (const LandmarkView& face : request.faces) views.push_back(viewOf(face));
    return views;
  };
  return core_->drawPhoto(call, pixels, faces);
}

void Engine::setPhotoMemoryBudget(std::size_t bytes) { core_->setPhotoMemoryBudget(bytes); }

std::size_t Engine::photoMemoryBudget() const { return core_->photoMemoryBudget(); }

}  // namespace velmora
