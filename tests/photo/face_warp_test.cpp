#include "photo/face_warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "captured_log.h"
#include "face_collage.h"
#include "mesh/face_margin.h"
#include "reshape/face_eye_reshape.h"

namespace {

using velmora::photo::FaceWarp;

struct Levels {
  float face;
  float eye;
};

// The faces' confined meshes as the photo call makes them: landmarks from the top row.
FaceWarp warpOf(int width, int height, const std::vector<velmora::Landmarks>& faces, Levels levels) {
  FaceWarp warp(width, height);
  velmora::mesh::FaceMesh mesh;
  for (const velmora::Landmarks& face : faces) {
    mesh.init(width, height, false, true);
    mesh.setLandmarks(face.data());
    velmora::reshape::reshapeFaceAndEyes(mesh, levels.face, levels.eye);
    velmora::mesh::ringWithMargin(mesh);
    mesh.emitMesh();
    warp.addFace(mesh.positions, mesh.texCoords, velmora::mesh::kMeshVertexCount);
  }
  return warp;
}

// Fine-grained texture: every pixel differs from its neighbours.
std::vector<uint8_t> texture(int width, int height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>((i * 2654435761u) >> 24);
  return rgba;
}

bool logged(const testsupport::CapturedLog& log, const std::string& part) {
  for (const testsupport::LoggedMessage& m : log.messages()) {
    if (m.text.find(part) != std::string::npos) return true;
  }
  return false;
}

// Whether every pixel reads inside the picture with its orientation kept.
::testing::AssertionResult everyPixelSound(FaceWarp& warp, int width, int height) {
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const FaceWarp::Sample s = warp.sampleAt(x, y);
      if (!(s.jacobian > 0.0) || s.sourceX < 0.5 || s.sourceY < 0.5 || s.sourceX > width - 0.5 ||
          s.sourceY > height - 0.5) {
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " reads " << s.sourceX << ","
                                             << s.sourceY << " with Jacobian " << s.jacobian;
      }
    }
  }
  return ::testing::AssertionSuccess();
}

// Many faces in one resampling: every pixel farther than one face size from every face keeps its
// bytes, every pixel the warp does not displace too, and the faces themselves are reshaped.
TEST(FaceWarp, PixelsFarFromEveryFaceKeepTheirBytes) {
  constexpr int kColumns = 4, kRows = 3, kCell = 160;
  constexpr int kWidth = kColumns * kCell, kHeight = kRows * kCell;
  const std::vector<velmora::Landmarks> faces = testsupport::collageFaces(kColumns, kRows, kCell, kCell);
  std::vector<testsupport::FaceBox> boxes;
  for (const velmora::Landmarks& face : faces) boxes.push_back(testsupport::faceBox(face));
  FaceWarp warp = warpOf(kWidth, kHeight, faces, {1.0f, 1.0f});
  testsupport::CapturedLog log;
  EXPECT_TRUE(warp.makeSound(log.logger()));
  ASSERT_TRUE(warp.reserve());
  const std::vector<uint8_t> before = texture(kWidth, kHeight);
  std::vector<uint8_t> after = before;
  warp.apply(after.data(), kWidth * 4);

  int far = 0, nearChanged = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
      const bool same = std::memcmp(&before[i], &after[i], 4) == 0;
      const bool isFar = std::all_of(boxes.begin(), boxes.end(), [&](const testsupport::FaceBox& b) {
        return b.distance(x + 0.5, y + 0.5) > b.size();
      });
      if (isFar) {
        ++far;
        ASSERT_TRUE(same) << "pixel " << x << "," << y << " is far from every face";
      }
      if (!warp.sampleAt(x, y).displaced) {
        ASSERT_TRUE(same) << "pixel " << x << "," << y << " is not displaced";
      }
      if (!isFar && !same) ++nearChanged;
    }
  }
  EXPECT_GT(far, kWidth * kHeight / 20) << "the test has far pixels to look at";
  EXPECT_GT(nearChanged, kWidth * kHeight / 20) << "the faces were reshaped";
}

// A sound warp reads the picture where the face mesh says: the moved points show the picture at
// the points as delivered.
TEST(FaceWarp, MovedPointsReadTheDeliveredPoints) {
  constexpr int kSide = 512;
  const velmora::Landmarks face = testsupport::portraitFace(1.0f, 0.0f, 0.0f);
  velmora::mesh::FaceMesh mesh;
  mesh.init(kSide, kSide, false, true);
  mesh.setLandmarks(face.data());
  velmora::reshape::reshapeFaceAndEyes(mesh, 1.0f, 1.0f);
  velmora::mesh::ringWithMargin(mesh);
  mesh.emitMesh();
  FaceWarp warp(kSide, kSide);
  warp.addFace(mesh.positions, mesh.texCoords, velmora::mesh::kMeshVertexCount);
  testsupport::CapturedLog log;
  ASSERT_TRUE(warp.makeSound(log.logger()));
  for (int point : {4, 8, 10, 14, 41, 47, 53, 59}) {
    SCOPED_TRACE(point);
    // At the pixel under the moved point, the map reads within a pixel's move of the delivered point.
    const double x = mesh.livePoints[2 * point], y = mesh.livePoints[2 * point + 1];
    const FaceWarp::Sample s = warp.sampleAt(static_cast<int>(x), static_cast<int>(y));
    EXPECT_TRUE(s.displaced);
    EXPECT_NEAR(s.sourceX - (static_cast<int>(x) + 0.5 - x), mesh.basePoints[2 * point], 1.5);
    EXPECT_NEAR(s.sourceY - (static_cast<int>(y) + 0.5 - y), mesh.basePoints[2 * point + 1], 1.5);
  }
}

// Two faces close together, their neighbourhoods overlapping, at levels from gentle to extreme:
// their displacements add up without a fold, and gentle levels are drawn whole.
TEST(FaceWarp, FacesCloseTogetherNeverFold) {
  constexpr int kWidth = 420, kHeight = 300;
  const std::vector<velmora::Landmarks> faces = {testsupport::portraitFace(0.5f, 0.0f, 20.0f),
                                                 testsupport::portraitFace(0.5f, 70.0f, 30.0f)};
  bool reduced = false;
  for (const Levels levels :
       {Levels{1.0f, 1.0f}, Levels{4.0f, 3.0f}, Levels{-6.0f, 5.0f}, Levels{20.0f, -8.0f}}) {
    SCOPED_TRACE(::testing::Message() << "face " << levels.face << ", eye " << levels.eye);
    FaceWarp warp = warpOf(kWidth, kHeight, faces, levels);
    testsupport::CapturedLog log;
    const bool whole = warp.makeSound(log.logger());
    if (levels.face == 1.0f) {
      EXPECT_TRUE(whole) << "gentle levels are drawn whole";
    }
    EXPECT_EQ(logged(log, "reshaped at"), !whole);
    reduced = reduced || !whole;
    EXPECT_TRUE(everyPixelSound(warp, kWidth, kHeight));
  }
  EXPECT_TRUE(reduced) << "extreme levels would have folded the picture";
  // The overlap is displaced by both: the gentle sum differs from either face alone.
  FaceWarp both = warpOf(kWidth, kHeight, faces, {1.0f, 1.0f});
  FaceWarp first = warpOf(kWidth, kHeight, {faces[0]}, {1.0f, 1.0f});
  FaceWarp second = warpOf(kWidth, kHeight, {faces[1]}, {1.0f, 1.0f});
  testsupport::CapturedLog log;
  both.makeSound(log.logger());
  int added = 0;
  for (int x = 100; x < 200; ++x) {
    const FaceWarp::Sample b = both.sampleAt(x, 100), f = first.sampleAt(x, 100), s = second.sampleAt(x, 100);
    if (f.displaced && s.displaced) {
      ++added;
      EXPECT_NEAR(b.sourceX - (x + 0.5), (f.sourceX - (x + 0.5)) + (s.sourceX - (x + 0.5)), 1e-3);
    }
  }
  EXPECT_GT(added, 0) << "the neighbourhoods overlap";
}

// Faces at the picture's corners and edges, partly outside it, at the strongest levels: the
// outermost pixels keep their bytes, and no pixel reads outside the picture or folds.
TEST(FaceWarp, PictureEdgesNeverMove) {
  constexpr int kWidth = 400, kHeight = 320;
  const std::vector<velmora::Landmarks> faces = {
      testsupport::portraitFace(0.6f, -90.0f, -60.0f), testsupport::portraitFace(0.6f, 250.0f, -40.0f),
      testsupport::portraitFace(0.6f, 60.0f, 200.0f), testsupport::portraitFace(0.6f, 260.0f, 230.0f)};
  for (const Levels levels : {Levels{1.0f, 1.0f}, Levels{10.0f, 10.0f}, Levels{-10.0f, -10.0f}}) {
    SCOPED_TRACE(::testing::Message() << "face " << levels.face << ", eye " << levels.eye);
    FaceWarp warp = warpOf(kWidth, kHeight, faces, levels);
    testsupport::CapturedLog log;
    warp.makeSound(log.logger());
    ASSERT_TRUE(warp.reserve());
    const std::vector<uint8_t> before = texture(kWidth, kHeight);
    std::vector<uint8_t> after = before;
    warp.apply(after.data(), kWidth * 4);
    EXPECT_NE(before, after) << "the faces were reshaped";
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        if (x != 0 && y != 0 && x != kWidth - 1 && y != kHeight - 1) continue;
        const size_t i = (static_cast<size_t>(y) * kWidth + x) * 4;
        ASSERT_EQ(std::memcmp(&before[i], &after[i], 4), 0) << "edge pixel " << x << "," << y;
      }
    }
    EXPECT_TRUE(everyPixelSound(warp, kWidth, kHeight));
  }
}

}  // namespace
