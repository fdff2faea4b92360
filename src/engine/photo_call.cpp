#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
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

class Core::RunningPhoto {
 public:
  explicit RunningPhoto(Core& core) : core_(core) {
    std::lock_guard<std::mutex> lock(core_.photosMutex_);
    if (core_.closing_) {
      std::fputs("velmora: a photo call started on an Engine that is being destroyed\n", stderr);
      std::abort();
    }
    ++core_.photosRunning_;
  }
  ~RunningPhoto() {
    std::lock_guard<std::mutex> lock(core_.photosMutex_);
    if (--core_.photosRunning_ == 0) core_.photosEnded_.notify_all();
  }
  RunningPhoto(const RunningPhoto&) = delete;
  RunningPhoto& operator=(const RunningPhoto&) = delete;

 private:
  Core& core_;
};

Status Core::beautifyPhoto(const MutableImageView& photo, const PhotoRequest& request, Report& report) {
  const RunningPhoto running(*this);
  constexpr Call kCall = Call::kBeautifyPhoto;
  // Taken once: a release during the call frees the copy only when this call is done with it.
  const std::shared_ptr<const LookupImage> lookup = lookupImage();
  if (lookup == nullptr) {
    report.noLookupImage(kCall);
    return Status::kInvalidInput;
  }
  const std::size_t rowBytes = static_cast<std::size_t>(photo.width > 0 ? photo.width : 0) * kBytesPerPixel;
  if (photo.pixels == nullptr || photo.width <= 0 || photo.height <= 0 || photo.rowStride < rowBytes) {
    report.photoUnusable(photo.width, photo.height, photo.rowStride);
    return Status::kBadImage;
  }
  int flags = request.flags;
  if (flags < kFrameCopy || flags > kFrameBeautyAndReshape) {
    report.photoFlagRefused(flags);
    return Status::kBadFlag;
  }
  BeautyLevels beauty = request.beauty;
  FaceEyeLevels reshape = request.reshape;
  makeFinite(kCall, Level::kSoften, beauty.soften, report);
  makeFinite(kCall, Level::kWhiten, beauty.whiten, report);
  makeFinite(kCall, Level::kFace, reshape.face, report);
  makeFinite(kCall, Level::kEye, reshape.eye, report);
  makeFinite(kCall, Level::kBlurRatio, beauty.blurRatio, report);

  const int frameWidth = request.landmarkWidth;
  const int frameHeight = request.landmarkHeight;
  const bool confined = !request.wholeFrameMesh;
  const bool faceAware = beauty.skinModel == SkinModel::kFaceAware;
  const bool adaptiveSkin = beauty.skinModel == SkinModel::kAdaptive || faceAware;
  const bool reshaping = flags & kFrameReshape;
  // The adaptive and face-aware skin models read the landmarks whatever the flag.
  std::vector<LandmarkView> faces;
  if (reshaping || adaptiveSkin) {
    if (request.landmarks.xy != nullptr || request.landmarks.floatCount != 0)
      faces.push_back(request.landmarks);
    faces.insert(faces.end(), request.faces.begin(), request.faces.end());
  }
  const auto complete = [](LandmarkView face) {
    return face.xy != nullptr && face.floatCount >= static_cast<std::size_t>(kLandmarkFloats);
  };
  for (LandmarkView& face : faces) {
    if (complete(face) && !finiteLandmarks(kCall, face, report)) face = {};
  }
  const bool frameUsable = frameWidth > 0 && frameHeight > 0;
  std::vector<const float*> usable;
  for (const LandmarkView& face : faces) {
    const bool given = face.xy != nullptr || face.floatCount != 0;
    if (reshaping && given && !complete(face)) report.landmarksTooShort(kCall, face.floatCount);
    if (complete(face) && frameUsable) usable.push_back(face.xy);
    // The whole-frame mesh draws one face.
    if (!confined) break;
  }
  if (reshaping && !frameUsable && std::any_of(faces.begin(), faces.end(), complete)) {
    report.landmarkFrameEmpty(kCall, frameWidth, frameHeight);
  }

  mesh::FaceMesh faceMesh;
  photo::FaceWarp faceWarp(photo.width, photo.height);
  const float* meshPositions = nullptr;
  const float* meshTexCoords = nullptr;
  if (reshaping && !usable.empty()) {
    if (confined) {
      for (const float* face : usable) {
        faceMesh.init(frameWidth, frameHeight, request.pointFlipX, request.pointFlipY);
        faceMesh.setLandmarks(face);
        reshape::reshapeFaceAndEyes(faceMesh, reshape.face, reshape.eye);
        mesh::ringWithMargin(faceMesh);
        faceMesh.emitMesh();
        bool said = false;
        sayFoldGuard(kCall, said, true, faceMesh.drawnShare, report);
        faceWarp.addFace(faceMesh.positions, faceMesh.texCoords, mesh::kMeshVertexCount);
      }
      faceWarp.makeSound(log_);
    } else {
      faceMesh.init(frameWidth, frameHeight, request.pointFlipX, request.pointFlipY);
      faceMesh.setLandmarks(usable.front());
      reshape::reshapeFaceAndEyes(faceMesh, reshape.face, reshape.eye);
      bool said = false;
      // Held back also where the border fade would fold the picture; said once with the whole share.
      const float held = photo::holdWholeFrameMesh(faceMesh.positions, faceMesh.texCoords,
                                                   mesh::kMeshVertexCount, photo.width, photo.height);
      sayFoldGuard(kCall, said, true, faceMesh.drawnShare * held, report);
      meshPositions = faceMesh.positions;
      meshTexCoords = faceMesh.texCoords;
    }
  } else if (reshaping) {
    flags -= kFrameReshape;
  }

  beauty::SkinLikelihood likelihood;
  std::vector<photo::PhotoFace> skinFaces;
  if (adaptiveSkin) {
    // One face's skin, or with several (or none) the model that covers every skin tone.
    const float* face = usable.size() == 1 ? usable.front() : nullptr;
    // The patches are read from the picture as it is in memory, before the mirror.
    const beauty::FacePlacement placement = {frameWidth, frameHeight, request.pointFlipX != request.mirror,
                                             request.pointFlipY};
    likelihood = beauty::photoSkinLikelihood(photo.pixels, photo.rowStride, photo.width, photo.height, face,
                                             placement);
    // The face-aware model: every face with its own skin colour, placed as the passes see the
    // picture, after the mirror, as the face mesh does.
    for (const float* each : faceAware ? usable : std::vector<const float*>{}) {
      photo::PhotoFace placed;
      if (!beauty::placeFace(each, {frameWidth, frameHeight, request.pointFlipX, request.pointFlipY},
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
  render.callName = report.photoCallName();
  render.pixels = photo.pixels;
  render.rowStride = photo.rowStride;
  render.width = photo.width;
  render.height = photo.height;
  render.lookupPixels = lookup->pixels.data();
  render.lookupWidth = lookup->width;
  render.lookupHeight = lookup->height;
  render.meshPositions = meshPositions;
  render.meshTexCoords = meshTexCoords;
  render.faceWarp = flags & kFrameReshape && confined ? &faceWarp : nullptr;
  render.mirror = request.mirror;
  render.flags = flags;
  render.soften = beauty.soften;
  render.whiten = beauty.whiten;
  render.blurRatio = beauty.blurRatio;
  render.adaptiveSkin = adaptiveSkin ? &likelihood : nullptr;
  render.faces = std::move(skinFaces);
  render.memoryBudget = photoMemoryBudget();
  // Without the smoothing the passes carry the alpha with the colours.
  if (!request.keepAlpha || (flags & kFrameBeauty) == 0) return photo::renderPhoto(log_, render);

  // The alpha taken out, so that the colours are made as for an opaque photo, and put back where
  // the mirror and the reshape took the colours (as they were, when the call was refused).
  const std::size_t width = static_cast<std::size_t>(photo.width);
  std::vector<std::uint8_t> alpha(width * static_cast<std::size_t>(photo.height));
  // Visits every pixel with its byte of the alpha plane.
  const auto eachPixel = [&](auto&& visit) {
    for (int y = 0; y < photo.height; ++y) {
      std::uint8_t* p = photo.pixels + static_cast<std::size_t>(y) * photo.rowStride;
      std::uint8_t* a = alpha.data() + static_cast<std::size_t>(y) * width;
      for (std::size_t x = 0; x < width; ++x, p += kBytesPerPixel) visit(p[3], a[x]);
    }
  };
  eachPixel([](std::uint8_t& pixelAlpha, std::uint8_t& kept) {
    kept = pixelAlpha;
    pixelAlpha = 0xFF;
  });
  const Status status = photo::renderPhoto(log_, render);
  if (status == Status::kOk) {
    if (request.mirror) {
      for (int y = 0; y < photo.height; ++y) {
        std::uint8_t* row = alpha.data() + static_cast<std::size_t>(y) * width;
        std::reverse(row, row + width);
      }
    }
    if (render.faceWarp != nullptr) {
      std::vector<std::uint8_t> moved(alpha.size());
      faceWarp.resamplePlane(alpha.data(), moved.data(), width);
      alpha.swap(moved);
    }
  }
  eachPixel([](std::uint8_t& pixelAlpha, const std::uint8_t& kept) { pixelAlpha = kept; });
  return status;
}

}  // namespace velmora::engine
