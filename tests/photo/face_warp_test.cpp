#include "photo/face_warp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

// Where the GPU reads for every output pixel when it draws the warp (x, y per pixel; NaN where it
// draws nothing): the faces' own meshes, interpolated at the pixels' centres as the rasteriser
// interpolates them, and the groups' summed field, faded towards the border as the shaders fade.
std::vector<double> drawnReads(const FaceWarp& warp, const FaceWarp::Drawing& drawing, int width,
                               int height) {
  std::vector<double> reads(2 * static_cast<size_t>(width) * height, NAN);
  const auto at = [&](int x, int y) { return &reads[2 * (static_cast<size_t>(y) * width + x)]; };
  for (const FaceWarp::Triangles& face : drawing.faces) {
    for (size_t t = 0; t + 6 <= face.drawn.size(); t += 6) {
      const float* p = &face.drawn[t];
      const double d = (p[3] - p[5]) * (p[0] - p[4]) + (p[4] - p[2]) * (p[1] - p[5]);
      if (d == 0.0) continue;
      const int x0 = std::max(0, static_cast<int>(std::floor(std::min({p[0], p[2], p[4]}))));
      const int x1 = std::min(width - 1, static_cast<int>(std::ceil(std::max({p[0], p[2], p[4]}))));
      const int y0 = std::max(0, static_cast<int>(std::floor(std::min({p[1], p[3], p[5]}))));
      const int y1 = std::min(height - 1, static_cast<int>(std::ceil(std::max({p[1], p[3], p[5]}))));
      for (int y = y0; y <= y1; ++y) {
        for (int x = x0; x <= x1; ++x) {
          const double px = x + 0.5, py = y + 0.5;
          const double w0 = ((p[3] - p[5]) * (px - p[4]) + (p[4] - p[2]) * (py - p[5])) / d;
          const double w1 = ((p[5] - p[1]) * (px - p[4]) + (p[0] - p[4]) * (py - p[5])) / d;
          const double w2 = 1.0 - w0 - w1;
          // A later triangle is drawn over an earlier one where they overlap.
          if (w0 < -1e-9 || w1 < -1e-9 || w2 < -1e-9) continue;
          at(x, y)[0] = w0 * face.read[t] + w1 * face.read[t + 2] + w2 * face.read[t + 4];
          at(x, y)[1] = w0 * face.read[t + 1] + w1 * face.read[t + 3] + w2 * face.read[t + 5];
        }
      }
    }
  }
  for (const FaceWarp::Group& group : drawing.groups) {
    const int w = group.x1 - group.x0, h = group.y1 - group.y0;
    std::vector<float> dx(static_cast<size_t>(w) * h), dy(dx.size());
    std::vector<uint8_t> covered(dx.size());
    warp.field(group.x0, group.y0, group.x1, group.y1, dx.data(), dy.data(), covered.data());
    for (int y = group.y0; y < group.y1; ++y) {
      for (int x = group.x0; x < group.x1; ++x) {
        const size_t i = static_cast<size_t>(y - group.y0) * w + (x - group.x0);
        // Pixels that do not move are not drawn; the others within the group's reach.
        if (covered[i] == 0 || (dx[i] == 0.0f && dy[i] == 0.0f)) continue;
        EXPECT_LE(std::max(std::fabs(dx[i]), std::fabs(dy[i])), group.reach) << x << "," << y;
        at(x, y)[0] = x + 0.5 + dx[i];
        at(x, y)[1] = y + 0.5 + dy[i];
      }
    }
  }
  const double band = FaceWarp::borderFade(width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fade = std::clamp(std::min({x, y, width - 1 - x, height - 1 - y}) / band, 0.0, 1.0);
      at(x, y)[0] = x + 0.5 + fade * (at(x, y)[0] - (x + 0.5));
      at(x, y)[1] = y + 0.5 + fade * (at(x, y)[1] - (y + 0.5));
    }
  }
  return reads;
}

// How far, in pixels, what the GPU draws reads from where the warp reads, over the picture; and
// how far the warp moves the pixels the drawing leaves alone.
struct DrawnAgainstWarp {
  double largest = 0.0;
  double largestUndrawnMove = 0.0;
  int drawn = 0;
};

DrawnAgainstWarp compareDrawing(FaceWarp& warp, const FaceWarp::Drawing& drawing, int width, int height) {
  DrawnAgainstWarp result;
  const std::vector<double> reads = drawnReads(warp, drawing, width, height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const FaceWarp::Sample s = warp.sampleAt(x, y);
      const double sx = reads[2 * (static_cast<size_t>(y) * width + x)];
      const double sy = reads[2 * (static_cast<size_t>(y) * width + x) + 1];
      if (!std::isnan(sx)) {
        ++result.drawn;
        result.largest = std::max(result.largest, std::hypot(sx - s.sourceX, sy - s.sourceY));
      } else {
        result.largestUndrawnMove =
            std::max(result.largestUndrawnMove, std::hypot(s.sourceX - (x + 0.5), s.sourceY - (y + 0.5)));
      }
    }
  }
  return result;
}

// Many faces in one warp: no pixel farther than one face size from every face moves, and what the
// GPU draws leaves every such pixel alone; the faces themselves are reshaped.
TEST(FaceWarp, PixelsFarFromEveryFaceAreLeftAlone) {
  constexpr int kColumns = 4, kRows = 3, kCell = 160;
  constexpr int kWidth = kColumns * kCell, kHeight = kRows * kCell;
  const std::vector<velmora::Landmarks> faces = testsupport::collageFaces(kColumns, kRows, kCell, kCell);
  std::vector<testsupport::FaceBox> boxes;
  for (const velmora::Landmarks& face : faces) boxes.push_back(testsupport::faceBox(face));
  FaceWarp warp = warpOf(kWidth, kHeight, faces, {1.0f, 1.0f});
  testsupport::CapturedLog log;
  EXPECT_TRUE(warp.makeSound(log.logger()));
  const std::vector<double> reads = drawnReads(warp, warp.drawing(), kWidth, kHeight);

  int far = 0, nearMoved = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const bool isFar = std::all_of(boxes.begin(), boxes.end(), [&](const testsupport::FaceBox& b) {
        return b.distance(x + 0.5, y + 0.5) > b.size();
      });
      const bool displaced = warp.sampleAt(x, y).displaced;
      if (isFar) {
        ++far;
        ASSERT_FALSE(displaced) << "pixel " << x << "," << y << " is far from every face";
        ASSERT_TRUE(std::isnan(reads[2 * (static_cast<size_t>(y) * kWidth + x)]))
            << "pixel " << x << "," << y;
      } else if (displaced) {
        ++nearMoved;
      }
    }
  }
  EXPECT_GT(far, kWidth * kHeight / 20) << "the test has far pixels to look at";
  EXPECT_GT(nearMoved, kWidth * kHeight / 20) << "the faces were reshaped";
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
// outermost pixels read themselves, and no pixel reads outside the picture or folds, in the warp;
// what the GPU draws reads where the warp reads.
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
    int moved = 0;
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const FaceWarp::Sample s = warp.sampleAt(x, y);
        moved += s.displaced ? 1 : 0;
        if (x != 0 && y != 0 && x != kWidth - 1 && y != kHeight - 1) continue;
        ASSERT_EQ(s.sourceX, x + 0.5) << "edge pixel " << x << "," << y;
        ASSERT_EQ(s.sourceY, y + 0.5) << "edge pixel " << x << "," << y;
      }
    }
    EXPECT_GT(moved, 1000) << "the faces were reshaped";
    EXPECT_TRUE(everyPixelSound(warp, kWidth, kHeight));
    const DrawnAgainstWarp d = compareDrawing(warp, warp.drawing(), kWidth, kHeight);
    EXPECT_LT(d.largest, 1e-3);
    EXPECT_EQ(d.largestUndrawnMove, 0.0);
  }
}

// A face whose neighbourhood meets no other's is drawn as its own mesh, faces whose neighbourhoods
// meet together from their summed field; either reads where the warp reads, and the pixels the
// drawing leaves alone do not move in the warp.
TEST(FaceWarp, DrawingReadsWhereTheWarpReads) {
  const struct {
    const char* name;
    int width, height;
    std::vector<velmora::Landmarks> faces;
    size_t meshes, groups;
  } cases[] = {
      {"one face", 300, 300, {testsupport::portraitFace(0.5f, 20.0f, 10.0f)}, 1, 0},
      {"two apart",
       700,
       300,
       {testsupport::portraitFace(0.5f, 0.0f, 10.0f), testsupport::portraitFace(0.5f, 420.0f, 20.0f)},
       2,
       0},
      {"two close",
       420,
       300,
       {testsupport::portraitFace(0.5f, 0.0f, 20.0f), testsupport::portraitFace(0.5f, 70.0f, 30.0f)},
       0,
       1},
      {"two close and one apart",
       900,
       300,
       {testsupport::portraitFace(0.5f, 0.0f, 20.0f), testsupport::portraitFace(0.5f, 70.0f, 30.0f),
        testsupport::portraitFace(0.5f, 620.0f, 20.0f)},
       1,
       1},
      {"small faces close",
       160,
       120,
       {testsupport::portraitFace(0.2f, 0.0f, 8.0f), testsupport::portraitFace(0.2f, 28.0f, 12.0f)},
       0,
       1},
  };
  for (const auto& c : cases) {
    for (const Levels levels : {Levels{1.0f, 1.0f}, Levels{3.0f, 2.0f}}) {
      SCOPED_TRACE(::testing::Message() << c.name << ", face " << levels.face);
      FaceWarp warp = warpOf(c.width, c.height, c.faces, levels);
      testsupport::CapturedLog log;
      warp.makeSound(log.logger());
      const FaceWarp::Drawing drawing = warp.drawing();
      EXPECT_EQ(drawing.faces.size(), c.meshes);
      EXPECT_EQ(drawing.groups.size(), c.groups);
      const DrawnAgainstWarp d = compareDrawing(warp, drawing, c.width, c.height);
      EXPECT_GT(d.drawn, c.width * c.height / 20);
      EXPECT_LT(d.largest, 1e-3);
      EXPECT_EQ(d.largestUndrawnMove, 0.0);
    }
  }
}

}  // namespace

// drawBitmap's whole-frame mesh: left as it is wherever the border fade draws it soundly, held
// back just enough where the fade would fold the picture (a face cut by the border, strong levels).
TEST(FaceWarp, WholeFrameMeshIsHeldBackOnlyWhereTheFadeWouldFold) {
  constexpr int kSide = 512;
  const struct {
    float dx, level;
    bool held;
  } cases[] = {{0.0f, 1.0f, false}, {0.0f, 5.0f, false}, {150.0f, -10.0f, false}, {-120.0f, 5.0f, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "face at " << c.dx << ", level " << c.level);
    const velmora::Landmarks face = testsupport::portraitFace(1.0f, c.dx, 0.0f);
    velmora::mesh::FaceMesh mesh;
    mesh.init(kSide, kSide, false, true);
    mesh.setLandmarks(face.data());
    velmora::reshape::reshapeFaceAndEyes(mesh, c.level, c.level);
    const std::vector<float> before(mesh.positions, mesh.positions + velmora::mesh::kMeshVertexFloats);
    const float share = velmora::photo::holdWholeFrameMesh(mesh.positions, mesh.texCoords,
                                                           velmora::mesh::kMeshVertexCount, kSide, kSide);
    const bool held = !std::equal(before.begin(), before.end(), mesh.positions);
    EXPECT_EQ(held, c.held);
    EXPECT_EQ(share < 1.0f, c.held);
    FaceWarp warp(kSide, kSide);
    warp.addFace(mesh.positions, mesh.texCoords, velmora::mesh::kMeshVertexCount);
    EXPECT_TRUE(warp.sound()) << "at the picture's own size";
  }
}
