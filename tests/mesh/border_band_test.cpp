#include "mesh/border_band.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "face_collage.h"
#include "mesh/face_mesh.h"
#include "reshape/face_eye_reshape.h"

namespace {

using velmora::mesh::BorderBand;
using velmora::mesh::cutToBand;

// The triangles' areas, summed (the face mesh winds its rows either way).
double area(const std::vector<float>& p) {
  double sum = 0.0;
  for (size_t i = 0; i + 6 <= p.size(); i += 6) {
    sum += std::fabs((p[i + 2] - p[i]) * (p[i + 5] - p[i + 1]) - (p[i + 4] - p[i]) * (p[i + 3] - p[i + 1]));
  }
  return sum / 2.0;
}

// Which side of the frame a point is nearest to, in pixels of a width x height frame: 0 left,
// 1 right, 2 bottom, 3 top; ties count for both.
unsigned nearestSides(double x, double y, int width, int height) {
  const double d[4] = {(x + 1.0) * width / 2, (1.0 - x) * width / 2, (y + 1.0) * height / 2,
                       (1.0 - y) * height / 2};
  const double least = *std::min_element(d, d + 4);
  unsigned sides = 0;
  for (int k = 0; k < 4; ++k) sides |= std::fabs(d[k] - least) < 1e-4 ? 1u << k : 0u;
  return sides;
}

// The face mesh over a frame, at rest and reshaped, and two triangles over the frame: the parts in
// the band cover it once and nothing inside it, each part has one side of the frame nearest at all
// its corners (so the fade is affine in it), and the parts read where the triangles read.
TEST(BorderBand, PartsTileTheBandAndReadAsTheirTriangles) {
  constexpr int kWidth = 512, kHeight = 384, kSide = 24;
  const BorderBand band{-1.0f + 2.0f * kSide / kWidth, 1.0f - 2.0f * kSide / kWidth,
                        -1.0f + 2.0f * kSide / kHeight, 1.0f - 2.0f * kSide / kHeight};
  const double bandArea = 4.0 - (band.right - band.left) * (band.top - band.bottom);
  const float quad[12] = {-1, -1, 1, -1, 1, 1, -1, -1, 1, 1, -1, 1};
  const float quadTex[12] = {0, 0, 1, 0, 1, 1, 0, 0, 1, 1, 0, 1};
  for (float level : {0.0f, 1.0f, 4.0f}) {
    SCOPED_TRACE(level);
    velmora::mesh::FaceMesh mesh;
    mesh.init(kWidth, kHeight, false, true);
    const velmora::Landmarks face = testsupport::portraitFace(0.6f, 60.0f, 20.0f);
    mesh.setLandmarks(face.data());
    velmora::reshape::reshapeFaceAndEyes(mesh, level, level);
    for (bool onQuad : {false, true}) {
      const float* positions = onQuad ? quad : mesh.positions;
      const float* texCoords = onQuad ? quadTex : mesh.texCoords;
      const int count = onQuad ? 6 : velmora::mesh::kMeshVertexCount;
      std::vector<float> p, t;
      cutToBand(positions, texCoords, count, band, p, t);
      ASSERT_EQ(p.size(), t.size());
      ASSERT_EQ(p.size() % 6, 0u);
      EXPECT_NEAR(area(p), bandArea, 1e-5) << "the band covered once";
      for (size_t i = 0; i + 6 <= p.size(); i += 6) {
        unsigned sides = 0xF;
        double cx = 0.0, cy = 0.0;
        for (int k = 0; k < 3; ++k) {
          const double x = p[i + 2 * k], y = p[i + 2 * k + 1];
          ASSERT_LE(std::max(std::fabs(x), std::fabs(y)), 1.0 + 1e-6);
          sides &= nearestSides(x, y, kWidth, kHeight);
          cx += x / 3.0;
          cy += y / 3.0;
        }
        EXPECT_NE(sides, 0u) << "one side nearest to the whole part";
        EXPECT_FALSE(cx > band.left && cx < band.right && cy > band.bottom && cy < band.top)
            << "a part inside";
      }
      if (onQuad || level == 0.0f) {
        // Drawn at rest, every part reads where it is drawn.
        for (size_t i = 0; i < p.size(); i += 2) {
          EXPECT_NEAR(t[i], (p[i] + 1.0) / 2.0, 1e-5);
          EXPECT_NEAR(t[i + 1], (p[i + 1] + 1.0) / 2.0, 1e-5);
        }
      }
    }
  }
}

}  // namespace
