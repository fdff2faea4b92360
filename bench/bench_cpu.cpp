/*
 * Times three CPU paths of a frame by handing each one as a lambda to medianMicros, which returns
 * the median round's microseconds per frame. The first two paths share one mesh; the third uses
 * the mesh inside a reshaper, whose model and face files are read once before timing begins. Each
 * frame sets up its mesh and landmarks, deforms, and ends by writing a result to a volatile
 * variable.
 */
#include "bench_cpu.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "caricature/caricature_deform.h"
#include "mesh/eye_bulge.h"
#include "mesh/face_mesh.h"
#include "reshape/face_eye_reshape.h"
#include "reshape/region_reshaper.h"
#include "shape/shape_files.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

// The frame's levels: those of the timed GL variants.
constexpr float kFaceLevel = 1.0f;
constexpr float kEyeLevel = 1.0f;
constexpr float kCaricatureLevel = 1.0f;
constexpr float kRegionLevel = 1.0f;

// Times a whole round with one pair of clock reads, so their cost is spread over perRound frames.
// Both counts must be at least 1: the time is divided by perRound and the middle round is read.
template <typename Work>
double medianMicros(int rounds, int perRound, Work work) {
  std::vector<double> perFrame;
  for (int r = 0; r < rounds; ++r) {
    const auto start = Clock::now();
    for (int i = 0; i < perRound; ++i) work();
    const std::chrono::duration<double, std::micro> spent = Clock::now() - start;
    perFrame.push_back(spent.count() / perRound);
  }
  std::sort(perFrame.begin(), perFrame.end());
  // Nine rounds give index 4, the exact middle; an even count gives the upper middle, such as
  // index 2 of 4.
  return perFrame[perFrame.size() / 2];
}

// Keeps the optimiser from dropping a frame's work.
volatile float sink = 0.0f;

}  // namespace

CpuTimes timeCpuWork(const velmora::Landmarks& face, int width, int height, const std::string& modelPath,
                     const std::string& facePath, int rounds, int perRound) {
  using namespace velmora;
  CpuTimes times;
  mesh::FaceMesh faceMesh;
  times.faceEyeMicros = medianMicros(rounds, perRound, [&] {
    // Mesh set-up is inside the lambda, so it counts towards the figure.
    faceMesh.init(width, height, true, false);
    faceMesh.setLandmarks(face.data());
    reshape::reshapeFaceAndEyes(faceMesh, kFaceLevel, kEyeLevel);
    sink = faceMesh.positions[0];
  });
  times.caricatureMicros = medianMicros(rounds, perRound, [&] {
    faceMesh.init(width, height, true, false);
    faceMesh.setLandmarks(face.data());
    caricature::deformCaricature(faceMesh, kCaricatureLevel);
    sink = faceMesh.positions[0];
  });
  reshape::RegionReshaper reshaper;
  // Loaded ahead of the lambda, so that reading files stays out of the region figure.
  shape::loadShapeModelFile(reshaper.model, modelPath.c_str());
  shape::loadShapeFaceFile(reshaper.face, facePath.c_str());
  times.regionMicros = medianMicros(rounds, perRound, [&] {
    reshaper.mesh.init(width, height, true, false);
    reshaper.mesh.setLandmarks(face.data());
    reshaper.reshapeFrame(kRegionLevel, kRegionLevel, kRegionLevel, kRegionLevel);
    mesh::BulgeMeshParams params{};
    params.hasMesh = true;
    params.positions = reshaper.mesh.positions;
    params.texCoords = reshaper.mesh.texCoords;
    params.scale = kRegionLevel;
    mesh::computeEyeBulge(face.data(), width, height, params);
    mesh::PixelBox boxes[2];
    mesh::bulgeOutputBoxes(params, width, height, boxes);
    // The sum takes a value from the mesh, the bulge parameters and the boxes, so that none of the
    // three can be dropped as unused.
    sink = reshaper.mesh.positions[0] + params.radius1 + static_cast<float>(boxes[0].x0);
  });
  return times;
}

}  // namespace bench
