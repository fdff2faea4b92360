#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "beauty/face_features.h"
#include "beauty/skin_estimator.h"
#include "engine/core.h"
#include "mesh/face_margin.h"
#include "mesh/face_mesh.h"
#include "photo/face_warp.h"
#include "photo/render_photo.h"
#include "reshape/face_eye_reshape.h"

namespace velmora::engine {

Status Core::drawPhoto(PhotoCall call, FunctionRef<bool(MutableImageView&)> lockPixels,
                       FunctionRef<std::vector<FloatView>()> readFaces) {
  log_.debug(
      "faceLum_makeup_drawBitmap width=%d, height=%d, flag=%d, flipX=%d, pointFlipX=%d, pointFlipY=%d, "
      "softLevel = %f,whiteLevel = %f, faceLevel = %f, eyeLevel=%f, ratioLevel = %f",
      call.landmarkWidth, call.landmarkHeight, call.flag, call.flipX, call.pointFlipX, call.pointFlipY,
      static_cast<double>(call.softLevel), static_cast<double>(call.whiteLevel),
      static_cast<double>(call.faceLevel), static_cast<double>(call.eyeLevel),
      static_cast<double>(call.ratioLevel));
  // Taken once: a release during the call frees the copy only when this call is done with it.
  const std::shared_ptr<const LookupImage> lookup = lookupImage();
  if (lookup == nullptr) {
    return Status::kInvalidInput;  // no message: init has not run yet, or release freed the copy
  }

  MutableImageView photo;
  if (!lockPixels(photo) || photo.pixels == nullptr) {
    log_.error("Load image Bitmap error!");
    return Status::kNoSlot;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(photo.width > 0 ? photo.width : 0) * kBytesPerPixel;
  if (photo.width <= 0 || photo.height <= 0 || photo.rowStride < rowBytes) {
    log_.error("drawBitmap: unusable bitmap %dx%d, stride %zu", photo.width, photo.height, photo.rowStride);
    log_.error("Load image Bitmap error!");
    return Status::kNoSlot;
  }
  int flag = call.flag;
  if (flag < 0 || flag > 3) {
    log_.error("drawBitmap: flag %d is not one of 0..3", flag);
    return Status::kBadFlag;
  }
  makeLevelsFinite("faceLum_makeup_drawBitmap", {{"softLevel", &call.softLevel},
                                                 {"whiteLevel", &call.whiteLevel},
                                                 {"faceLevel", &call.faceLevel},
                                                 {"eyeLevel", &call.eyeLevel},
                                                 {"ratioLevel", &call.ratioLevel}});

  const bool faceAware = call.skinModel == SkinModel::kFaceAware;
  const bool adaptiveSkin = call.skinModel == SkinModel::kAdaptive || faceAware;
  // The adaptive and face-aware skin models read the landmarks whatever the flag.
  std::vector<FloatView> faces;
  if (flag >= 2 || adaptiveSkin) {
    faces = readFaces();
    for (FloatView& face : faces) face = finiteLandmarks("faceLum_makeup_drawBitmap", face);
  }
  const bool frameUsable = call.landmarkWidth > 0 && call.landmarkHeight > 0;
  std::vector<const float*> usable;
  for (const FloatView& face : faces) {
    const bool given = face.data != nullptr || face.length != 0;
    const bool complete = face.data != nullptr && face.length >= mesh::kLandmarkFloats;
    if (flag >= 2 && given && !complete) {
      log_.error("drawBitmap: the landmark array is shorter than %d floats or unreadable; no reshape",
                 mesh::kLandmarkFloats);
    }
    if (complete && frameUsable) usable.push_back(face.data);
    // The whole-frame mesh draws one face.
    if (!call.confined) break;
  }
  if (flag >= 2 && !frameUsable && std::any_of(faces.begin(), faces.end(), [](const FloatView& f) {
        return f.data != nullptr && f.length >= mesh::kLandmarkFloats;
      })) {
    log_.error("drawBitmap: landmark frame %dx%d is empty; no reshape", call.landmarkWidth,
               call.landmarkHeight);
  }

  mesh::FaceMesh faceMesh;
  photo::FaceWarp faceWarp(photo.width, photo.height);
  if (flag >= 2 && !usable.empty()) {
    if (call.confined) {
      for (const float* face : usable) {
        faceMesh.init(call.landmarkWidth, call.landmarkHeight, call.pointFlipX != 0, call.pointFlipY != 0);
        faceMesh.setLandmarks(face);
        reshape::reshapeFaceAndEyes(faceMesh, call.faceLevel, call.eyeLevel);
        mesh::ringWithMargin(faceMesh);
        faceMesh.emitMesh();
        bool said = false;
        sayFoldGuard("drawBitmap:", said, true, faceMesh.drawnShare);
        faceWarp.addFace(faceMesh.positions, faceMesh.texCoords, mesh::kMeshVertexCount);
      }
      faceWarp.makeSound(log_);
    } else {
      faceMesh.init(call.landmarkWidth, call.landmarkHeight, call.pointFlipX != 0, call.pointFlipY != 0);
      faceMesh.setLandmarks(usable.front());
      reshape::reshapeFaceAndEyes(faceMesh, call.faceLevel, call.eyeLevel);
      bool said = false;
      sayFoldGuard("drawBitmap:", said, true, faceMesh.drawnShare);
      // The same warp as the confined faces', so that the picture's edges stay where they are.
      faceWarp.addFace(faceMesh.positions, faceMesh.texCoords, mesh::kMeshVertexCount);
      faceWarp.makeSound(log_);
    }
  } else if (flag >= 2) {
    flag -= 2;
  }

  beauty::SkinLikelihood likelihood;
  std::vector<photo::PhotoFace> skinFaces;
  if (adaptiveSkin) {
    // One face's skin, or with several (or none) the model that covers every skin tone.
    const float* face = usable.size() == 1 ? usable.front() : nullptr;
    // The patches are read from the picture as it is in memory, before the mirror of flipX.
    const beauty::FacePlacement placement = {call.landmarkWidth, call.landmarkHeight,
                                             (call.pointFlipX != 0) != (call.flipX == 1),
                                             call.pointFlipY != 0};
    likelihood = beauty::photoSkinLikelihood(photo.pixels, photo.rowStride, photo.width, photo.height, face,
                                             placement);
    // The face-aware model: every face with its own skin colour, placed as the passes see the
    // picture, after the mirror, as the face mesh does.
    for (const float* each : faceAware ? usable : std::vector<const float*>{}) {
      photo::PhotoFace placed;
      if (!beauty::placeFace(
              each, {call.landmarkWidth, call.landmarkHeight, call.pointFlipX != 0, call.pointFlipY != 0},
              photo.width, photo.height, &placed.placed)) {
        continue;
      }
      placed.likelihood = each == face
                              ? likelihood
                              : beauty::photoSkinLikelihood(photo.pixels, photo.rowStride, photo.width,
                                                            photo.height, each, placement);
      placed.likelihood.whole = placed.likelihood.followsFace;
      skinFaces.push_back(placed);
    }
  }

  photo::PhotoRender render;
  render.pixels = photo.pixels;
  render.rowStride = photo.rowStride;
  render.width = photo.width;
  render.height = photo.height;
  render.lookupPixels = lookup->pixels.data();
  render.lookupWidth = lookup->width;
  render.lookupHeight = lookup->height;
  render.faceWarp = flag >= 2 ? &faceWarp : nullptr;
  render.flipX = call.flipX;
  render.flag = flag;
  render.softLevel = call.softLevel;
  render.whiteLevel = call.whiteLevel;
  render.ratioLevel = call.ratioLevel;
  render.adaptiveSkin = adaptiveSkin ? &likelihood : nullptr;
  render.faces = std::move(skinFaces);
  render.memoryBudget = photoMemoryBudget();
  return photo::renderPhoto(log_, render);
}

}  // namespace velmora::engine
