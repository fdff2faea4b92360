/*
 * Draws one camera frame into a slot, in two ways: a flagged frame whose mode selects beauty and a
 * mesh warp, and a region frame that warps whenever a usable face is given. Both first check the
 * slot and fit its pass textures to the output size, then make the levels finite, size the slot's
 * face mesh, read the landmarks and hand everything to the slot's pipeline. The slot keeps its
 * output size, mesh and fold notice from frame to frame. Without a usable face the frame is still
 * drawn, but unwarped.
 */
#include <cstring>
#include <mutex>
#include <shared_mutex>
#include <utility>

#include "beauty/camera_pipeline.h"
#include "caricature/caricature_deform.h"
#include "engine/core.h"
#include "gl/app_state.h"
#include "gl/gl_errors.h"
#include "mesh/eye_bulge.h"
#include "mesh/face_mesh.h"
#include "reshape/face_eye_reshape.h"

namespace velmora::engine {

namespace {

// Modes at or above this value carry the mesh, so subtracting it leaves the same mode without the
// warp.
constexpr int kFlagMesh = kFrameReshape;
constexpr int kLargestFlag = kFrameBeautyAndReshape;

bool rotationExchangesAxes(int rotate) { return rotate == 1 || rotate == 3; }

beauty::InputSize inputSizeOf(const FrameInput& frame) { return {frame.inputWidth, frame.inputHeight}; }

}  // namespace

// Reports a drawn-back warp once per run of frames with a face, with said holding that memory
// between calls. Shares of 0.8 and then 0.7 give one report; a full share of 1.0 in between does
// not rearm it, only a call without a face does.
void Core::sayFoldGuard(Call call, bool& said, bool hasFace, float drawnShare, Report& report) {
  if (!hasFace) {
    said = false;
    return;
  }
  if (drawnShare >= 1.0f || said) return;
  said = true;
  report.warpDrawnBack(call, drawnShare);
}

// Must succeed before a draw uses the slot: afterwards liveSlot gives a pipeline and its textures
// match the output size.
Status Core::prepareFrame(Call call, int slotIndex, int outputWidth, int outputHeight, Report& report) {
  beauty::CameraPipeline* pipeline = liveSlot(slotIndex);
  if (pipeline == nullptr) {
    report.slotNotLive(call);
    return Status::kNoSlot;
  }
  Slot& slot = slots_[slotIndex];
  // Nothing reaches the GL for a size it cannot hold: the slot keeps its size and textures.
  if (outputWidth <= 0 || outputHeight <= 0 || outputWidth > slot.maxOutputWidth ||
      outputHeight > slot.maxOutputHeight) {
    report.outputSizeRefused(call, outputWidth, outputHeight, slot.maxOutputWidth, slot.maxOutputHeight);
    return Status::kInvalidInput;
  }
  // Errors already pending are taken first, so that those found after the resize or the draw are
  // the engine's own.
  takeCallerGlErrors(call, report);
  // The pass textures are remade only when the size changes; a steady stream of equal frames skips
  // this.
  if (outputWidth != slot.outputWidth || outputHeight != slot.outputHeight) {
    {
      // The inner scope ends the guard before the error check below, so whatever its destructor
      // does is covered by that check.
      const gl::AppStateGuard appState(true);
      pipeline->resize(outputWidth, outputHeight);
    }
    if (const Status made = takeEngineGlErrors(call, "making the pass textures", report);
        made != Status::kOk) {
      // What could be had is given back; the next draw tries again.
      const gl::AppStateGuard appState(true);
      pipeline->resize(0, 0);
      // Errors from giving the textures back are dropped here, or the next call would report them
      // as the caller's.
      gl::takeGlErrors();
      // An accepted size is at least 1 x 1, so a recorded 0 x 0 never matches and the next frame
      // resizes again.
      slot.outputWidth = 0;
      slot.outputHeight = 0;
      return made;
    }
    slot.outputWidth = outputWidth;
    slot.outputHeight = outputHeight;
  }
  return Status::kOk;
}

// Gives the frame size as the landmarks see it: a 1280 x 720 input with rotate 1 or 3 becomes 720
// x 1280, and with any other value it stays as it is.
Core::FrameSize Core::landmarkFrame(const FrameInput& frame) {
  FrameSize size{frame.inputWidth, frame.inputHeight};
  if (rotationExchangesAxes(frame.rotate)) std::swap(size.width, size.height);
  return size;
}

// Returns true only when points has been filled, which needs room for kLandmarkFloats floats; on
// false it is left untouched. No landmarks at all means no face and is not reported, while data
// that is present but unusable is.
bool Core::readFace(Call call, FrameSize frame, LandmarkView landmarks, float* points, Report& report) const {
  if (landmarks.xy == nullptr && landmarks.floatCount == 0) {
    return false;
  }
  if (landmarks.xy == nullptr || landmarks.floatCount < static_cast<std::size_t>(kLandmarkFloats)) {
    report.landmarksTooShort(call, landmarks.floatCount);
    return false;
  }
  if (!finiteLandmarks(call, landmarks, report)) {
    return false;
  }
  // The mesh maps landmarks through the frame size; a frame without area has no place for them.
  if (frame.width <= 0 || frame.height <= 0) {
    report.landmarkFrameEmpty(call, frame.width, frame.height);
    return false;
  }
  // Floats beyond kLandmarkFloats are accepted and ignored.
  std::memcpy(points, landmarks.xy, sizeof(float) * kLandmarkFloats);
  return true;
}

// Shared body of the flagged draws, which differ only in the warp and its two levels. The levels
// are taken by value, so making them finite does not touch the caller's.
Status Core::drawFlaggedFrame(Call call, int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                              BeautyLevels beauty, void (*warp)(mesh::FaceMesh&, float, float), Level level1,
                              float value1, Level level2, float value2, Report& report) {
  if (const Status status = prepareFrame(call, slot, frame.outputWidth, frame.outputHeight, report);
      status != Status::kOk) {
    return status;
  }
  beauty::CameraPipeline& pipeline = *liveSlot(slot);
  makeFinite(call, Level::kSoften, beauty.soften, report);
  makeFinite(call, Level::kWhiten, beauty.whiten, report);
  makeFinite(call, level1, value1, report);
  makeFinite(call, level2, value2, report);
  makeFinite(call, Level::kBlurRatio, beauty.blurRatio, report);
  const FrameSize size = landmarkFrame(frame);
  mesh::FaceMesh& faceMesh = slots_[slot].mesh;
  // The mesh belongs to the slot, so size and flips are set anew for each frame, before any
  // landmarks go in.
  faceMesh.init(size.width, size.height, frame.flipX, frame.flipY);
  // Flags outside 0..3 would otherwise reach no output, or a mesh without arrays.
  int mode = flags >= 0 && flags <= kLargestFlag ? flags : kFrameCopy;
  const float* meshPositions = nullptr;
  const float* meshTexCoords = nullptr;
  beauty::CameraSkinModel& skin = pipeline.skinModel();
  skin.setModel(beauty.skinModel);
  float points[kLandmarkFloats];
  // The adaptive skin model follows the face in every mode.
  const bool hasFace =
      (mode >= kFlagMesh || skin.adaptive()) && readFace(call, size, landmarks, points, report);
  skin.setFace(hasFace ? points : nullptr, size.width, size.height, frame.flipX, frame.flipY);
  bool& foldSaid = slots_[slot].foldSaid;
  // With a face read only for the skin model, neither this line nor the mesh branch runs, so the
  // fold notice keeps its state.
  if (!hasFace) sayFoldGuard(call, foldSaid, false, 1.0f, report);
  if (mode >= kFlagMesh) {
    if (hasFace) {
      faceMesh.setLandmarks(points);
      warp(faceMesh, value1, value2);
      // Comes after the warp, which is what settles drawnShare for this frame.
      sayFoldGuard(call, foldSaid, true, faceMesh.drawnShare, report);
      meshPositions = faceMesh.positions;
      meshTexCoords = faceMesh.texCoords;
    } else {
      // A reshape without a face falls back to the rest of its mode: beauty with reshape becomes
      // beauty alone, and the mesh pointers stay null.
      mode -= kFlagMesh;
    }
  }
  {
    const gl::AppStateGuard appState(true);
    pipeline.drawFrame(static_cast<int>(frame.texture), frame.quadPositions.data(),
                       frame.quadTexCoords.data(), meshPositions, meshTexCoords, frame.texMatrix.data(), mode,
                       beauty.soften, beauty.whiten, beauty.blurRatio, inputSizeOf(frame));
  }
  return takeEngineGlErrors(call, "drawing the frame", report);
}

Status Core::drawFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                       const BeautyLevels& beauty, const FaceEyeLevels& reshape, Report& report) {
  return drawFlaggedFrame(Call::kDrawFrame, slot, frame, flags, landmarks, beauty,
                          reshape::reshapeFaceAndEyes, Level::kFace, reshape.face, Level::kEye, reshape.eye,
                          report);
}

Status Core::drawCaricatureFrame(int slot, const FrameInput& frame, int flags, LandmarkView landmarks,
                                 const BeautyLevels& beauty, float level, Report& report) {
  // The caricature has one level; the second is unused and always finite.
  const auto caricature = [](mesh::FaceMesh& faceMesh, float value, float) {
    caricature::deformCaricature(faceMesh, value);
  };
  return drawFlaggedFrame(Call::kDrawCaricatureFrame, slot, frame, flags, landmarks, beauty, caricature,
                          Level::kCaricature, level, Level::kCaricature, 0.0f, report);
}

// Takes no flags: a readable face alone decides whether the mesh and the eye bulge are used.
Status Core::drawRegionFrame(int slot, const FrameInput& frame, LandmarkView landmarks,
                             const BeautyLevels& levels, const RegionLevels& regionLevels,
                             BulgeCentres bulges, Report& report) {
  constexpr Call kCall = Call::kDrawRegionFrame;
  if (const Status status = prepareFrame(kCall, slot, frame.outputWidth, frame.outputHeight, report);
      status != Status::kOk) {
    return status;
  }
  beauty::CameraPipeline& pipeline = *liveSlot(slot);
  BeautyLevels beauty = levels;
  RegionLevels regions = regionLevels;
  makeFinite(kCall, Level::kSoften, beauty.soften, report);
  makeFinite(kCall, Level::kWhiten, beauty.whiten, report);
  makeFinite(kCall, Level::kOutline, regions.outline, report);
  makeFinite(kCall, Level::kFaceSize, regions.faceSize, report);
  makeFinite(kCall, Level::kNose, regions.nose, report);
  makeFinite(kCall, Level::kForehead, regions.forehead, report);
  makeFinite(kCall, Level::kEyeBulge, regions.eyeBulge, report);
  makeFinite(kCall, Level::kBlurRatio, beauty.blurRatio, report);
  const FrameSize size = landmarkFrame(frame);
  mesh::FaceMesh& faceMesh = slots_[slot].mesh;
  faceMesh.init(size.width, size.height, frame.flipX, frame.flipY);
  report.regionFrame(size.width, size.height, frame.rotate);

  // Zeroed, so hasMesh stays false unless a face is read; the steps after the branch rely on it to
  // know whether points was filled.
  mesh::BulgeMeshParams params{};
  float points[kLandmarkFloats];
  if (readFace(kCall, size, landmarks, points, report)) {
    report.regionFace(regions, size.width, size.height);
    params.scale = regions.eyeBulge;
    params.hasMesh = true;
    faceMesh.setLandmarks(points);
    {
      // The reshaper is shared by the slots, so it is read under a shared lock: several draws may
      // reshape at once, but not while the lock is held exclusively. The lock ends before the
      // bulge and GL work.
      const std::shared_lock<std::shared_mutex> shape(shapeMutex_);
      reshaper_.reshapeFrame(faceMesh, regions.outline, regions.faceSize, regions.nose, regions.forehead);
    }
    sayFoldGuard(kCall, slots_[slot].foldSaid, true, faceMesh.drawnShare, report);
    params.positions = faceMesh.positions;
    params.texCoords = faceMesh.texCoords;
    // The bulge centres get the frame's flips only when asked to follow the mesh; otherwise
    // computeEyeBulge uses its default flips.
    if (bulges == BulgeCentres::kAsTheMesh) {
      mesh::computeEyeBulge(points, size.width, size.height, params, frame.flipX, frame.flipY);
    } else {
      mesh::computeEyeBulge(points, size.width, size.height, params);
    }
  }

  if (!params.hasMesh) sayFoldGuard(kCall, slots_[slot].foldSaid, false, 1.0f, report);
  pipeline.skinModel().setModel(beauty.skinModel);
  pipeline.skinModel().setFace(params.hasMesh ? points : nullptr, size.width, size.height, frame.flipX,
                               frame.flipY);
  {
    const gl::AppStateGuard appState(true);
    pipeline.drawRegionFrame(static_cast<int>(frame.texture), frame.quadPositions.data(),
                             frame.quadTexCoords.data(), frame.texMatrix.data(), params, beauty.soften,
                             beauty.whiten, beauty.blurRatio, inputSizeOf(frame));
  }
  return takeEngineGlErrors(kCall, "drawing the frame", report);
}

}  // namespace velmora::engine
