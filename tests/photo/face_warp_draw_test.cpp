// The confined faces' warp as the GPU draws it: on a picture whose pixels say where they are, every
// output pixel shows where the warp reads, and every pixel the warp leaves alone keeps its bytes,
// in one piece and in small tiles.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "captured_log.h"
#include "face_collage.h"
#include "gl_context.h"
#include "mesh/face_margin.h"
#include "photo/face_warp.h"
#include "photo/render_photo.h"
#include "reshape/face_eye_reshape.h"
#include "still_model.h"

namespace {

using velmora::Status;
using velmora::photo::FaceWarp;

constexpr int kSide = 256;

// Red is the column and green the row of each pixel, so that linear filtering reads back the
// position it sampled (less half a pixel); blue and alpha vary too, for the bytes kept.
std::vector<uint8_t> positionPicture() {
  std::vector<uint8_t> rgba(static_cast<size_t>(kSide) * kSide * 4);
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      uint8_t* p = &rgba[(static_cast<size_t>(y) * kSide + x) * 4];
      p[0] = static_cast<uint8_t>(x);
      p[1] = static_cast<uint8_t>(y);
      p[2] = static_cast<uint8_t>((x * 7) ^ (y * 13));
      p[3] = static_cast<uint8_t>(255 - (x + y) % 32);
    }
  }
  return rgba;
}

FaceWarp soundWarp(const std::vector<velmora::Landmarks>& faces, float level, testsupport::CapturedLog& log) {
  FaceWarp warp(kSide, kSide);
  velmora::mesh::FaceMesh mesh;
  for (const velmora::Landmarks& face : faces) {
    mesh.init(kSide, kSide, false, true);
    mesh.setLandmarks(face.data());
    velmora::reshape::reshapeFaceAndEyes(mesh, level, level);
    velmora::mesh::ringWithMargin(mesh);
    mesh.emitMesh();
    warp.addFace(mesh.positions, mesh.texCoords, velmora::mesh::kMeshVertexCount);
  }
  warp.makeSound(log.logger());
  return warp;
}

class FaceWarpDraw : public testgl::GlTest {
 protected:
  std::vector<uint8_t> drawn(const FaceWarp& warp, std::size_t budget, velmora::photo::PhotoPlan* plan) {
    std::vector<uint8_t> pixels = positionPicture();
    velmora::photo::PhotoRender photo;
    photo.pixels = pixels.data();
    photo.rowStride = kSide * 4;
    photo.width = photo.height = kSide;
    photo.lookupPixels = lookup.rgba.data();
    photo.lookupWidth = lookup.width;
    photo.lookupHeight = lookup.height;
    photo.faceWarp = &warp;
    photo.flags = velmora::kFrameReshape;
    photo.memoryBudget = budget;
    photo.planUsed = plan;
    EXPECT_EQ(velmora::photo::renderPhoto(log.logger(), photo), Status::kOk);
    return pixels;
  }

  testsupport::CapturedLog log;
  testsupport::Image lookup = stillmodel::identityLookup();
};

TEST_F(FaceWarpDraw, EveryPixelShowsWhereTheWarpReads) {
  const struct {
    const char* name;
    std::vector<velmora::Landmarks> faces;
    bool grouped;
  } cases[] = {
      {"faces apart",
       {testsupport::portraitFace(0.22f, 0.0f, 10.0f), testsupport::portraitFace(0.22f, 130.0f, 120.0f)},
       false},
      {"faces close together",
       {testsupport::portraitFace(0.25f, 10.0f, 30.0f), testsupport::portraitFace(0.25f, 45.0f, 40.0f),
        testsupport::portraitFace(0.2f, 150.0f, 150.0f)},
       true},
      {"faces over the edges",
       {testsupport::portraitFace(0.3f, -40.0f, -30.0f), testsupport::portraitFace(0.3f, 150.0f, 130.0f)},
       false},
  };
  const std::vector<uint8_t> input = positionPicture();
  for (const auto& c : cases) {
    for (float level : {1.0f, 6.0f}) {
      SCOPED_TRACE(::testing::Message() << c.name << " at level " << level);
      FaceWarp warp = soundWarp(c.faces, level, log);
      const FaceWarp::Drawing drawing = warp.drawing();
      EXPECT_EQ(!drawing.groups.empty(), c.grouped);
      velmora::photo::PhotoPlan whole, tiled;
      const std::vector<uint8_t> once = drawn(warp, velmora::kDefaultPhotoMemoryBudget, &whole);
      // The smallest budget: the smallest tiles, many of them across the faces.
      const std::vector<uint8_t> tiles = drawn(warp, 1, &tiled);
      EXPECT_EQ(whole.mesh.count(), 1);
      EXPECT_GT(tiled.mesh.count(), 4);
      int moved = 0;
      double worst = 0.0;
      for (int y = 0; y < kSide; ++y) {
        for (int x = 0; x < kSide; ++x) {
          const size_t i = (static_cast<size_t>(y) * kSide + x) * 4;
          const FaceWarp::Sample s = warp.sampleAt(x, y);
          if (!s.displaced) {
            ASSERT_EQ(std::memcmp(&once[i], &input[i], 4), 0) << "undisplaced pixel " << x << "," << y;
            ASSERT_EQ(std::memcmp(&tiles[i], &input[i], 4), 0) << "undisplaced pixel " << x << "," << y;
            continue;
          }
          ++moved;
          for (const std::vector<uint8_t>* out : {&once, &tiles}) {
            // Where linear filtering of the positions gives the sample's own place, rounded.
            worst = std::max({worst, std::fabs((*out)[i] - (s.sourceX - 0.5)),
                              std::fabs((*out)[i + 1] - (s.sourceY - 0.5))});
          }
        }
      }
      // 3473 pixels on x86-64 in the first case; on arm64 fused multiply-adds make more of the
      // displacements at the rings' edges exactly 0 (3169).
      EXPECT_GT(moved, kSide * kSide / 25);
      EXPECT_LT(worst, 0.52);
      int apart = 0;
      for (size_t i = 0; i < once.size(); ++i) apart = std::max(apart, std::abs(once[i] - tiles[i]));
      EXPECT_LE(apart, 1) << "tiles draw the untiled picture";
    }
  }
}

}  // namespace
