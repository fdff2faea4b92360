// Landmarks to the face mesh through every warp: the face and eye reshape, the caricature, the
// region reshape with a loaded shape model and face (and without), and the eye bulges. The
// floats are arbitrary, NaN and the infinities included; the frame is positive, as the engine
// guarantees before any warp runs.

#include <cstdint>
#include <cstdlib>
#include <string>

#include "caricature/caricature_deform.h"
#include "fuzz_input.h"
#include "mesh/eye_bulge.h"
#include "reshape/face_eye_reshape.h"
#include "reshape/region_reshaper.h"
#include "shape/shape_files.h"

namespace {

using namespace velmora;

// The region reshapers of the run, one with the bundled model and face loaded once.
struct Reshapers {
  reshape::RegionReshaper loaded;
  reshape::RegionReshaper bare;

  Reshapers() {
    const std::string assets = VELMORA_ASSETS_DIR;
    if (shape::loadShapeModelFile(loaded.model, (assets + "/overstate/model.txt").c_str()) !=
            shape::PointFileStatus::Complete ||
        shape::loadShapeFaceFile(loaded.face, (assets + "/overstate/face_long.txt").c_str()) !=
            shape::PointFileStatus::Complete) {
      std::abort();
    }
  }
};

Reshapers& reshapers() {
  static Reshapers instance;
  return instance;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmorafuzz::InputReader in(data, size);
  const int width = 1 + in.u16();
  const int height = 1 + in.u16();
  const uint8_t flags = in.byte();
  const bool flipX = (flags & 1) != 0;
  const bool flipY = (flags & 2) != 0;
  float levels[velmorafuzz::kWarpLevels];
  for (float& level : levels) level = in.rawFloat();
  float landmarks[mesh::kLandmarkFloats];
  for (float& v : landmarks) v = in.rawFloat();

  mesh::FaceMesh faceEye;
  faceEye.init(width, height, flipX, flipY);
  faceEye.setLandmarks(landmarks);
  reshape::reshapeFaceAndEyes(faceEye, levels[0], levels[1]);

  mesh::FaceMesh caricature;
  caricature.init(width, height, flipX, flipY);
  caricature.setLandmarks(landmarks);
  caricature::deformCaricature(caricature, levels[2]);

  reshape::RegionReshaper& region = (flags & 4) != 0 ? reshapers().bare : reshapers().loaded;
  region.mesh.init(width, height, flipX, flipY);
  region.mesh.setLandmarks(landmarks);
  region.reshapeFrame(levels[3], levels[4], levels[5], levels[6]);

  mesh::BulgeMeshParams params{};
  params.scale = levels[7];
  mesh::computeEyeBulge(landmarks, width, height, params);
  return 0;
}
