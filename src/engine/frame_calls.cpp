#include <algorithm>
#include <cstring>
#include <utility>

#include "beauty/camera_pipeline.h"
#include "caricature/caricature_deform.h"
#include "engine/core.h"
#include "gl/gl_errors.h"
#include "mesh/eye_bulge.h"
#include "mesh/face_mesh.h"
#include "reshape/face_eye_reshape.h"

namespace velmora::engine {

namespace {

// Floats kept of each quad buffer; the first pass reads the first 8, the rest are ignored.
constexpr int kDrawBufferFloats = 100;
// Floats the first pass reads of each quad buffer: 4 (x, y) pairs.
constexpr int kQuadFloats = 8;
// Floats of the 4 x 4 texture matrix.
constexpr int kTexMatrixFloats = 16;

constexpr int kFlagMesh = 2;
constexpr int kLargestFlag = 3;

bool rotationExchangesAxes(int rotate) { return rotate == 1 || rotate == 3; }

}  // namespace

void Core::sayFoldGuard(const char* logName, bool& said, bool hasFace, float drawnShare) const {
  if (!hasFace) {
    said = false;
    return;
  }
  if (drawnShare >= 1.0f || said) return;
  said = true;
  log_.info("%s the face's warp would fold its mesh: drawn at %.0f%% of its strength (said once per face)",
            logName, 100.0 * static_cast<double>(drawnShare));
}

struct Core::PreparedFrame {
  beauty::CameraPipeline* pipeline = nullptr;
  float vertices[kDrawBufferFloats] = {};
  float texCoords[kDrawBufferFloats] = {};
  const float* texMatrix = nullptr;
  // The landmark frame: the input size, exchanged for rotations 1 and 3.
  int frameWidth = 0;
  int frameHeight = 0;
};

Status Core::prepareFrame(const char* logName, const FrameCall& call,
                          FunctionRef<bool(FrameQuads&)> readQuads, PreparedFrame& frame) {
  frame.pipeline = liveSlot(call.slot);
  if (frame.pipeline == nullptr) {
    log_.error("%s return -2", logName);
    return Status::kNoSlot;
  }

  Slot& slot = slots_[call.slot];
  // Nothing reaches the GL for a size it cannot hold: the slot keeps its size and textures.
  if (call.outputWidth <= 0 || call.outputHeight <= 0 || call.outputWidth > slot.maxOutputWidth ||
      call.outputHeight > slot.maxOutputHeight) {
    log_.error("%s outWidth=%d, outHeight=%d outside 1x1..%dx%d return -1", logName, call.outputWidth,
               call.outputHeight, slot.maxOutputWidth, slot.maxOutputHeight);
    return Status::kInvalidInput;
  }
  takeCallerGlErrors(logName);
  if (call.outputWidth != slot.outputWidth || call.outputHeight != slot.outputHeight) {
    frame.pipeline->resize(call.outputWidth, call.outputHeight);
    if (const Status made = takeEngineGlErrors(logName, "making the pass textures"); made != Status::kOk) {
      // What could be had is given back; the next draw tries again.
      frame.pipeline->resize(0, 0);
      gl::takeGlErrors();
      slot.outputWidth = 0;
      slot.outputHeight = 0;
      return made;
    }
    slot.outputWidth = call.outputWidth;
    slot.outputHeight = call.outputHeight;
  }

  FrameQuads quads;
  if (!readQuads(quads)) {
    return Status::kInvalidInput;
  }
  if (quads.positions.data == nullptr || quads.texCoords.data == nullptr) {
    log_.error("%s jVerx=%s, jFrag=%s return -1", logName, quads.positions.data ? "set" : "null",
               quads.texCoords.data ? "set" : "null");
    return Status::kInvalidInput;
  }
  if (quads.positions.length < kQuadFloats || quads.texCoords.length < kQuadFloats) {
    log_.error("%s jVerxLength=%d, jFragLength=%d return -1", logName, quads.positions.length,
               quads.texCoords.length);
    return Status::kInvalidInput;
  }
  if (quads.texMatrix.data == nullptr) {
    log_.error("%s jMatrix=null return -1", logName);
    return Status::kInvalidInput;
  }
  // The first pass reads a whole 4 x 4 matrix; a shorter array would be read past its end.
  if (quads.texMatrix.length < kTexMatrixFloats) {
    log_.error("%s jMatrixLength=%d return -1", logName, quads.texMatrix.length);
    return Status::kInvalidInput;
  }
  // Only the first kDrawBufferFloats of a longer buffer are kept; the passes read 8.
  std::copy_n(quads.positions.data, std::min(quads.positions.length, kDrawBufferFloats), frame.vertices);
  std::copy_n(quads.texCoords.data, std::min(quads.texCoords.length, kDrawBufferFloats), frame.texCoords);
  frame.texMatrix = quads.texMatrix.data;

  frame.frameWidth = call.inputWidth;
  frame.frameHeight = call.inputHeight;
  if (rotationExchangesAxes(call.rotate)) {
    std::swap(frame.frameWidth, frame.frameHeight);
  }
  return Status::kOk;
}

bool Core::readFace(const char* logName, const PreparedFrame& frame, FunctionRef<FloatView()> readLandmarks,
                    float* points) const {
  const FloatView landmarks = readLandmarks();
  if (landmarks.data == nullptr && landmarks.length == 0) {
    return false;
  }
  if (landmarks.data == nullptr || landmarks.length < mesh::kLandmarkFloats) {
    log_.error("%s jPointsLength=%d, needs %d: drawn without a face", logName, landmarks.length,
               mesh::kLandmarkFloats);
    return false;
  }
  if (finiteLandmarks(logName, landmarks).data == nullptr) {
    return false;
  }
  // The mesh maps landmarks through the frame size; a frame without area has no place for them.
  if (frame.frameWidth <= 0 || frame.frameHeight <= 0) {
    log_.error("%s landmark frame %dx%d: drawn without a face", logName, frame.frameWidth, frame.frameHeight);
    return false;
  }
  std::memcpy(points, landmarks.data, sizeof(float) * mesh::kLandmarkFloats);
  return true;
}

Status Core::drawFlaggedFrame(const char* logName, const FrameCall& call, int flag,
                              FunctionRef<bool(FrameQuads&)> readQuads,
                              FunctionRef<FloatView()> readLandmarks,
                              void (*warp)(mesh::FaceMesh&, float, float), const char* level1Name,
                              float level1, const char* level2Name, float level2, float softLevel,
                              float whiteLevel, float ratioLevel) {
  PreparedFrame frame;
  if (const Status status = prepareFrame(logName, call, readQuads, frame); status != Status::kOk) {
    return status;
  }
  makeLevelsFinite(logName, {{"softLevel", &softLevel},
                             {"whiteLevel", &whiteLevel},
                             {level1Name, &level1},
                             {level2Name, &level2},
                             {"ratioLevel", &ratioLevel}});
  mesh::FaceMesh& faceMesh = frameMesh_;
  faceMesh.init(frame.frameWidth, frame.frameHeight, call.flipX != 0, call.flipY != 0);
  // Flags outside 0..3 would otherwise reach no output, or a mesh without arrays.
  int mode = flag >= 0 && flag <= kLargestFlag ? flag : 0;
  const float* meshPositions = nullptr;
  const float* meshTexCoords = nullptr;
  beauty::CameraSkinModel& skin = frame.pipeline->skinModel();
  float points[mesh::kLandmarkFloats];
  // The adaptive skin model follows the face in every mode.
  const bool hasFace =
      (mode >= kFlagMesh || skin.adaptive()) && readFace(logName, frame, readLandmarks, points);
  skin.setFace(hasFace ? points : nullptr, frame.frameWidth, frame.frameHeight, call.flipX != 0,
               call.flipY != 0);
  if (!hasFace) sayFoldGuard(logName, slots_[call.slot].foldSaid, false, 1.0f);
  if (mode >= kFlagMesh) {
    if (hasFace) {
      faceMesh.setLandmarks(points);
      warp(faceMesh, level1, level2);
      sayFoldGuard(logName, slots_[call.slot].foldSaid, true, faceMesh.drawnShare);
      meshPositions = faceMesh.positions;
      meshTexCoords = faceMesh.texCoords;
    } else {
      mode -= kFlagMesh;
    }
  }
  frame.pipeline->drawFrame(call.texture, frame.vertices, frame.texCoords, meshPositions, meshTexCoords,
                            frame.texMatrix, mode, softLevel, whiteLevel, ratioLevel,
                            {call.inputWidth, call.inputHeight});
  return takeEngineGlErrors(logName, "drawing the frame");
}

Status Core::drawFrame(const FrameCall& call, int flag, FunctionRef<bool(FrameQuads&)> readQuads,
                       FunctionRef<FloatView()> readLandmarks, float softLevel, float whiteLevel,
                       float faceLevel, float eyeLevel, float ratioLevel) {
  log_.debug(
      "faceLum_makeup_draw handle=%d, inWidth=%d, inHeight=%d, rotate=%d, flipX=%d, flipY=%d, outWidth=%d, "
      "outHeight=%d, flag=%d, textID=%d, softLevel = %f,whiteLevel = %f, faceLevel = %f, eyeLevel = %f, "
      "ratioLevel = %f",
      call.slot, call.inputWidth, call.inputHeight, call.rotate, call.flipX, call.flipY, call.outputWidth,
      call.outputHeight, flag, call.texture, static_cast<double>(softLevel), static_cast<double>(whiteLevel),
      static_cast<double>(faceLevel), static_cast<double>(eyeLevel), static_cast<double>(ratioLevel));
  return drawFlaggedFrame("faceLum_makeup_draw", call, flag, readQuads, readLandmarks,
                          reshape::reshapeFaceAndEyes, "faceLevel", faceLevel, "eyeLevel", eyeLevel,
                          softLevel, whiteLevel, ratioLevel);
}

Status Core::drawCaricatureFrame(const FrameCall& call, int flag, FunctionRef<bool(FrameQuads&)> readQuads,
                                 FunctionRef<FloatView()> readLandmarks, float softLevel, float whiteLevel,
                                 float overstateLevel, float ratioLevel) {
  log_.debug(
      "faceLum_makeup_draw_overstate handle=%d, inWidth=%d, inHeight=%d, rotate=%d, flipX=%d, flipY=%d, "
      "outWidth=%d, outHeight=%d, flag=%d, textID=%d, softLevel = %f,whiteLevel = %f, overstateLevel = %f, "
      "ratioLevel = %f",
      call.slot, call.inputWidth, call.inputHeight, call.rotate, call.flipX, call.flipY, call.outputWidth,
      call.outputHeight, flag, call.texture, static_cast<double>(softLevel), static_cast<double>(whiteLevel),
      static_cast<double>(overstateLevel), static_cast<double>(ratioLevel));
  // The caricature has one level.
  const auto caricature = [](mesh::FaceMesh& faceMesh, float level, float) {
    caricature::deformCaricature(faceMesh, level);
  };
  // The second level is unused and always finite.
  return drawFlaggedFrame("faceLum_makeup_draw_overstate", call, flag, readQuads, readLandmarks, caricature,
                          "overstateLevel", overstateLevel, "unused", 0.0f, softLevel, whiteLevel,
                          ratioLevel);
}

Status Core::drawRegionFrame(const FrameCall& call, FunctionRef<bool(FrameQuads&)> readQuads,
                             FunctionRef<FloatView()> readLandmarks, float softLevel, float whiteLevel,
                             float slLevel, float xlLevel, float sbLevel, float tbLevel, float bulgeEyeLevel,
                             float ratioLevel) {
  constexpr const char* kLogName = "faceLum_makeup_draw";
  log_.debug(
      "faceLum_makeup_draw_v2 handle=%d, inWidth=%d, inHeight=%d, rotate=%d, flipX=%d, flipY=%d, "
      "outWidth=%d, "
      "outHeight=%d, textID=%d, softLevel = %f,whiteLevel = %f, slLevel = %f, xlLevel = %f, sbLevel = %f, "
      "tbLevel = %f, bulgeEyeLevel = %f, ratioLevel = %f",
      call.slot, call.inputWidth, call.inputHeight, call.rotate, call.flipX, call.flipY, call.outputWidth,
      call.outputHeight, call.texture, static_cast<double>(softLevel), static_cast<double>(whiteLevel),
      static_cast<double>(slLevel), static_cast<double>(xlLevel), static_cast<double>(sbLevel),
      static_cast<double>(tbLevel), static_cast<double>(bulgeEyeLevel), static_cast<double>(ratioLevel));

  PreparedFrame frame;
  if (const Status status = prepareFrame(kLogName, call, readQuads, frame); status != Status::kOk) {
    return status;
  }
  makeLevelsFinite(kLogName, {{"softLevel", &softLevel},
                              {"whiteLevel", &whiteLevel},
                              {"slLevel", &slLevel},
                              {"xlLevel", &xlLevel},
                              {"sbLevel", &sbLevel},
                              {"tbLevel", &tbLevel},
                              {"bulgeEyeLevel", &bulgeEyeLevel},
                              {"ratioLevel", &ratioLevel}});
  const int w = frame.frameWidth;
  const int h = frame.frameHeight;
  reshaper_.mesh.init(w, h, call.flipX != 0, call.flipY != 0);
  log_.debug("inWidth=%d, inHeight=%d, rotate=%d", w, h, call.rotate);

  mesh::BulgeMeshParams params{};
  float points[mesh::kLandmarkFloats];
  if (readFace(kLogName, frame, readLandmarks, points)) {
    log_.debug("bulgeEyeLevel = %f", static_cast<double>(bulgeEyeLevel));
    log_.debug("slLevel = %f", static_cast<double>(slLevel));
    log_.debug("xlLevel = %f", static_cast<double>(xlLevel));
    log_.debug("sbLevel = %f", static_cast<double>(sbLevel));
    log_.debug("tbLevel = %f", static_cast<double>(tbLevel));
    log_.debug("inWidth = %d", w);
    log_.debug("inHeight = %d", h);
    params.scale = bulgeEyeLevel;
    params.hasMesh = true;
    reshaper_.mesh.setLandmarks(points);
    reshaper_.reshapeFrame(slLevel, xlLevel, sbLevel, tbLevel);
    sayFoldGuard(kLogName, slots_[call.slot].foldSaid, true, reshaper_.mesh.drawnShare);
    params.positions = reshaper_.mesh.positions;
    params.texCoords = reshaper_.mesh.texCoords;
    mesh::computeEyeBulge(points, w, h, params);
  }

  if (!params.hasMesh) sayFoldGuard(kLogName, slots_[call.slot].foldSaid, false, 1.0f);
  frame.pipeline->skinModel().setFace(params.hasMesh ? points : nullptr, w, h, call.flipX != 0,
                                      call.flipY != 0);
  frame.pipeline->drawRegionFrame(call.texture, frame.vertices, frame.texCoords, frame.texMatrix, params,
                                  softLevel, whiteLevel, ratioLevel, {call.inputWidth, call.inputHeight});
  return takeEngineGlErrors(kLogName, "drawing the frame");
}

}  // namespace velmora::engine
