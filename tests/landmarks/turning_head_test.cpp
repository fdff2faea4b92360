// A head that turns from frontal to 45 degrees and back, both ways, and tilts to 70 degrees and
// back, as a camera sees it frame by frame: a real face's mesh with its depth, turned in 3D and
// seen from the front, as a tracker gives it (the far side's points fold behind the nose).

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "caricature/caricature_deform.h"
#include "landmarks/sound_layout.h"
#include "mesh/face_mesh.h"
#include "mesh/fold_guard.h"
#include "mesh_layout.h"
#include "real_faces.h"
#include "reshape/face_eye_reshape.h"
#include "reshape/region_reshaper.h"
#include "velmora/landmarks.h"

namespace {

using namespace velmora::mesh;

constexpr int kFrame = 1000;
constexpr int kMeshPoints = 478;
constexpr double kDegree = 3.14159265358979323846 / 180;

struct Pose {
  double yaw, roll;  // degrees: turned about the face's upright axis, then tilted in the picture
};

// Frontal to 45 degrees and back, to -45 and back, 1.5 degrees a frame; then tilted to 70 and
// back, and tilted while turned to 45, 2 degrees a frame.
std::vector<Pose> headMoves() {
  std::vector<Pose> poses;
  const auto sweep = [&poses](double from, double to, double step, const std::function<Pose(double)>& pose) {
    const int n = static_cast<int>(std::round(std::fabs(to - from) / step));
    for (int i = 0; i <= n; ++i) poses.push_back(pose(from + (to - from) * i / n));
  };
  const auto turn = [](double a) { return Pose{a, 0}; };
  const auto tilt = [](double a) { return Pose{0, a}; };
  const auto both = [](double a) { return Pose{a * 45 / 70, a}; };
  sweep(0, 45, 1.5, turn);
  sweep(45, -45, 1.5, turn);
  sweep(-45, 0, 1.5, turn);
  sweep(0, 70, 2, tilt);
  sweep(70, 0, 2, tilt);
  sweep(0, 70, 2, both);
  sweep(70, 0, 2, both);
  return poses;
}

// The tracker's 478 points of the face in that pose, seen from the front, in a 1000 px frame.
std::vector<float> seen(const std::vector<double>& xyz, Pose pose) {
  double cx = 0, cy = 0, cz = 0;
  for (int i = 0; i < kMeshPoints; ++i) {
    cx += xyz[3 * i] / kMeshPoints;
    cy += xyz[3 * i + 1] / kMeshPoints;
    cz += xyz[3 * i + 2] / kMeshPoints;
  }
  const double cy1 = std::cos(pose.yaw * kDegree), sy = std::sin(pose.yaw * kDegree);
  const double cr = std::cos(pose.roll * kDegree), sr = std::sin(pose.roll * kDegree);
  std::vector<float> xy(2 * kMeshPoints);
  for (int i = 0; i < kMeshPoints; ++i) {
    const double x = xyz[3 * i] - cx, y = xyz[3 * i + 1] - cy, z = xyz[3 * i + 2] - cz;
    const double turnedX = x * cy1 + z * sy;
    xy[2 * i] = static_cast<float>(kFrame / 2 + turnedX * cr - y * sr);
    xy[2 * i + 1] = static_cast<float>(kFrame / 2 + turnedX * sr + y * cr);
  }
  return xy;
}

struct NamedWarp {
  const char* name;
  std::function<void(FaceMesh&)> warp;
};

const NamedWarp kWarps[] = {
    {"face and eyes at 1", [](FaceMesh& m) { velmora::reshape::reshapeFaceAndEyes(m, 1, 1); }},
    {"regions at 1",
     [](FaceMesh& m) {
       velmora::reshape::RegionReshaper r;
       r.mesh = m;
       r.reshapeFrame(1, 1, 1, 1);
       m = r.mesh;
     }},
    {"caricature at 1", [](FaceMesh& m) { velmora::caricature::deformCaricature(m, 1); }},
};

// Rows the guard let turn over in the mesh as drawn.
int rowsDrawnTurnedOver(const FaceMesh& mesh) {
  std::vector<float> drawn(mesh.livePoints, mesh.livePoints + kMeshPointFloats);
  scaleDisplacement(mesh.basePoints, drawn.data(), kMeshPointCount, mesh.drawnShare);
  return testsupport::rowsTurnedOver(mesh.basePoints, drawn.data());
}

// Every frame gives 95 points whose mesh is sound, every warp is drawn without a fold, and the
// strength the guard leaves each warp, like the points themselves, moves little from frame to frame.
TEST(TurningHead, EveryFrameSoundAndTheReshapeSteady) {
  const std::vector<double> xyz = testsupport::loadFaceWithDepth();
  const std::vector<Pose> poses = headMoves();
  double largestPointStep = 0, faceSize = 0;
  std::vector<float> previousPoints;
  std::vector<float> previousShare(std::size(kWarps), -1.0f);
  std::vector<float> largestShareStep(std::size(kWarps), 0.0f);
  std::vector<float> leastShare(std::size(kWarps), 1.0f);
  for (const Pose& pose : poses) {
    SCOPED_TRACE(::testing::Message() << "yaw " << pose.yaw << " roll " << pose.roll);
    const std::vector<float> xy = seen(xyz, pose);
    velmora::Landmarks points{};
    ASSERT_EQ(velmora::Status::kOk, velmora::landmarksFromMesh(xy.data(), xy.size(), points));
    velmora::landmarks::Points95 layout{};
    std::copy(points.begin(), points.end(), layout.begin());
    EXPECT_TRUE(velmora::landmarks::layoutIsSound(layout));
    if (!previousPoints.empty()) {
      for (int i = 0; i < velmora::kLandmarkCount; ++i) {
        largestPointStep =
            std::max(largestPointStep, std::hypot(double(points[2 * i]) - previousPoints[2 * i],
                                                  double(points[2 * i + 1]) - previousPoints[2 * i + 1]));
      }
    }
    previousPoints.assign(points.begin(), points.end());
    faceSize = std::max(faceSize, std::hypot(double(points[0]) - points[36], double(points[1]) - points[37]));
    for (size_t w = 0; w < std::size(kWarps); ++w) {
      SCOPED_TRACE(kWarps[w].name);
      FaceMesh mesh;
      mesh.init(kFrame, kFrame, false, false);
      mesh.setLandmarks(points.data());
      kWarps[w].warp(mesh);
      EXPECT_EQ(0, rowsDrawnTurnedOver(mesh));
      if (previousShare[w] >= 0) {
        largestShareStep[w] = std::max(largestShareStep[w], std::fabs(mesh.drawnShare - previousShare[w]));
      }
      previousShare[w] = mesh.drawnShare;
      leastShare[w] = std::min(leastShare[w], mesh.drawnShare);
    }
  }
  // 1.5 degrees of turn a frame: the points move by what the head does, and the guard's share by
  // at most a quarter (it falls only where a warp would fold: the caricature past 40 degrees).
  EXPECT_LT(largestPointStep, 0.04 * faceSize);
  for (size_t w = 0; w < std::size(kWarps); ++w) {
    SCOPED_TRACE(kWarps[w].name);
    EXPECT_LE(largestShareStep[w], 0.25f);
    EXPECT_GT(leastShare[w], 0.3f);
  }
}

}  // namespace
