/*
 * Checks the eye bulge on both sides of its use: the centres and radii computed from landmarks,
 * and the pixel boxes that bound what each bulge changes in the output. One test works the numbers
 * by hand; another rasterises a warped mesh in software and looks for bulged pixels outside the
 * boxes; the last covers the inputs that must give an empty box. In each full run the landmarks
 * warp the mesh first, then the same unwarped landmarks give the bulge, because its centre and
 * radius are in texture coordinates.
 */
#include "mesh/eye_bulge.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "image_io.h"
#include "mesh/face_mesh.h"
#include "mesh/face_triangles.h"
#include "reshape/region_reshaper.h"
#include "velmora/landmarks.h"

using namespace velmora::mesh;

namespace {

void setPoint(std::vector<float>& p, int i, float x, float y) {
  p[2 * i] = x;
  p[2 * i + 1] = y;
}

// The first eye's centre is the midpoint of points 42 and 48, (320, 500), and point 45 lies 10
// pixels from it, so the radius is 1.5 * 10 / 720 = 0.0208 of the frame's width. Both texture axes
// run against the pixel axes: 500 of 1280 rows down gives 1 - 0.390625 = 0.609375.
TEST(EyeBulge, WorkedExampleInAPortraitFrame) {
  std::vector<float> p(kLandmarkFloats, 0.0f);
  setPoint(p, 42, 300, 500);
  setPoint(p, 48, 340, 500);
  setPoint(p, 45, 320, 490);
  // Second eye: centre (400, 640), rim 30 pixels away.
  setPoint(p, 54, 380, 650);
  setPoint(p, 60, 420, 630);
  setPoint(p, 51, 400, 670);
  BulgeMeshParams params{};
  params.scale = 0.75f;
  computeEyeBulge(p.data(), 720, 1280, params);
  EXPECT_NEAR(1.5 * 10 / 720, params.radius1, 1e-6);
  EXPECT_NEAR(1.0 - 320.0 / 720, params.center1[0], 1e-6);
  EXPECT_NEAR(0.609375, params.center1[1], 1e-6);
  EXPECT_NEAR(1.5 * 30 / 720, params.radius2, 1e-6);
  EXPECT_NEAR(1.0 - 400.0 / 720, params.center2[0], 1e-6);
  EXPECT_NEAR(0.5, params.center2[1], 1e-6);
  EXPECT_FLOAT_EQ(static_cast<float>(1280.0 / 720.0), params.aspectRatio);
  EXPECT_EQ(0.75f, params.scale);  // not its business
}

// The output box of each bulge holds every pixel whose mesh texture coordinate lies within the
// bulge's radius: the mesh rasterised here pixel by pixel (centres, barycentric), for the
// portrait's region-warped face mesh on a portrait and a landscape output.
TEST(EyeBulge, OutputBoxHoldsEveryPixelTheBulgeMoves) {
  const std::vector<float> xy = testsupport::loadPointPairs(testsupport::assetPath("portrait.ibug68.txt"));
  velmora::Landmarks converted{};
  ASSERT_EQ(velmora::landmarksFrom68(xy.data(), xy.size(), converted), velmora::Status::kOk);
  const std::vector<float> landmarks(converted.begin(), converted.end());
  ASSERT_EQ(landmarks.size(), static_cast<size_t>(kLandmarkFloats));
  for (const auto& size : {std::make_pair(512, 512), std::make_pair(720, 1280), std::make_pair(1280, 720)}) {
    const int w = size.first, h = size.second;
    SCOPED_TRACE(testing::Message() << w << " x " << h);
    std::vector<float> scaled = landmarks;
    // The landmarks are in a 512 x 512 picture, so x and y are scaled apart: for 720 x 1280 by
    // 1.40625 and 2.5, which stretches the face.
    for (int i = 0; i < kLandmarkFloats; ++i) scaled[i] *= (i % 2 == 0 ? w : h) / 512.0f;
    velmora::reshape::RegionReshaper reshaper;
    // The mesh has to be flipped in x here, because the bulge centres are mirrored too (1 - x /
    // width); otherwise the two would not share texture coordinates.
    reshaper.mesh.init(w, h, true, false);
    reshaper.mesh.setLandmarks(scaled.data());
    reshaper.reshapeFrame(1.0f, 1.0f, 1.0f, 1.0f);
    BulgeMeshParams params{};
    params.hasMesh = true;
    // These point into the reshaper's own mesh, so the reshaper must outlive every use of params.
    params.positions = reshaper.mesh.positions;
    params.texCoords = reshaper.mesh.texCoords;
    params.scale = 1.0f;
    computeEyeBulge(scaled.data(), w, h, params);
    PixelBox boxes[2];
    bulgeOutputBoxes(params, w, h, boxes);
    for (int eye = 0; eye < 2; ++eye) {
      const PixelBox box = boxes[eye];
      ASSERT_FALSE(box.empty());
      // The eye's box is a small part of the frame.
      EXPECT_LT(double(box.x1 - box.x0) * (box.y1 - box.y0), 0.05 * w * h);
      const float* c = eye == 0 ? params.center1 : params.center2;
      const float r = eye == 0 ? params.radius1 : params.radius2;
      int inside = 0, outside = 0;
      for (int k = 0; k < kFaceTriangleCount; ++k) {
        const float* p = params.positions + 6 * k;
        const float* t = params.texCoords + 6 * k;
        float px[3], py[3];
        for (int v = 0; v < 3; ++v) {
          px[v] = (p[2 * v] + 1) * 0.5f * w;
          py[v] = (p[2 * v + 1] + 1) * 0.5f * h;
        }
        // Twice the signed area. The weights below are divided by it, so its sign cancels and rows
        // wound either way work.
        const float area = (px[1] - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (py[1] - py[0]);
        if (std::fabs(area) < 1e-6f) continue;
        // Clamping to the frame keeps the loops short for the rows that reach the mesh's far
        // corners.
        const int i0 = std::max(0, int(std::floor(std::min({px[0], px[1], px[2]}))));
        const int i1 = std::min(w - 1, int(std::ceil(std::max({px[0], px[1], px[2]}))));
        const int j0 = std::max(0, int(std::floor(std::min({py[0], py[1], py[2]}))));
        const int j1 = std::min(h - 1, int(std::ceil(std::max({py[0], py[1], py[2]}))));
        for (int j = j0; j <= j1; ++j) {
          for (int i = i0; i <= i1; ++i) {
            const float sx = i + 0.5f, sy = j + 0.5f;
            const float b1 = ((sx - px[0]) * (py[2] - py[0]) - (px[2] - px[0]) * (sy - py[0])) / area;
            const float b2 = ((px[1] - px[0]) * (sy - py[0]) - (sx - px[0]) * (py[1] - py[0])) / area;
            const float b0 = 1 - b1 - b2;
            // Pixels on a shared edge count for both triangles, which does no harm: the checks
            // need only more than 50 inside and none outside.
            if (b0 < 0 || b1 < 0 || b2 < 0) continue;
            const float s = b0 * t[0] + b1 * t[2] + b2 * t[4];
            const float u = b0 * t[1] + b1 * t[3] + b2 * t[5];
            // The aspect ratio brings the vertical distance to units of the frame's width, like
            // the radius: at 720 x 1280, 0.1 in v is 128 pixels, or 0.178 widths.
            if (std::hypot(s - c[0], (u - c[1]) * params.aspectRatio) >= r) continue;
            const bool in = i >= box.x0 && i < box.x1 && j >= box.y0 && j < box.y1;
            (in ? inside : outside)++;
          }
        }
      }
      // Without this a bulge that touched no pixel would pass the next check for nothing.
      EXPECT_GT(inside, 50) << "eye " << eye;
      EXPECT_EQ(outside, 0) << "eye " << eye;
    }
  }
}

// Nothing to draw when nothing moves.
TEST(EyeBulge, OutputBoxIsEmptyWithoutABulge) {
  std::vector<float> positions(kMeshVertexCount * 2, 0.5f), texCoords(kMeshVertexCount * 2, 0.5f);
  BulgeMeshParams params{
      true, positions.data(), texCoords.data(), {0.5f, 0.5f}, {0.5f, 0.5f}, 0.1f, 0.1f, 0.0f, 1.0f};
  PixelBox boxes[2];
  bulgeOutputBoxes(params, 64, 64, boxes);
  EXPECT_TRUE(boxes[0].empty() && boxes[1].empty());  // scale 0
  // The scale goes back to 1, so the second box can no longer be empty for lack of scale.
  params.scale = 1.0f;
  params.radius2 = 0.0f;
  bulgeOutputBoxes(params, 64, 64, boxes);
  EXPECT_TRUE(boxes[1].empty());  // no radius
  params.hasMesh = false;
  bulgeOutputBoxes(params, 64, 64, boxes);
  EXPECT_TRUE(boxes[0].empty() && boxes[1].empty());  // no face
}

}  // namespace
