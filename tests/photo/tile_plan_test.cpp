#include "photo/tile_plan.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "tile_plan_checks.h"

// The cutting of a photo into tiles, without GL.
namespace {

using namespace velmora::photo;

TEST(TilePlan, GridsCoverTheirAreaOnceWithAlignedOrigins) {
  struct Case {
    Rect area;
    int maxWidth, maxHeight, align;
  } cases[] = {
      {{0, 0, 4000, 3000}, 4096, 4096, kReduction},
      {{0, 0, 8164, 6124}, 4096, 4096, kReduction},
      {{0, 0, 16385, 1}, 16384, 16384, kReduction},
      {{0, 0, 1001, 37}, 64, 64, kReduction},
      {{13, 7, 419, 300}, 50, 70, 1},
      {{0, 0, 5, 5}, 3, 3, kReduction},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.area.width() << "x" << c.area.height() << " in " << c.maxWidth);
    const TileGrid grid = makeGrid(c.area, c.maxWidth, c.maxHeight, c.align);
    std::vector<int> covered(c.area.area(), 0);
    for (int t = 0; t < grid.count(); ++t) {
      const Rect tile = grid.tile(t);
      ASSERT_FALSE(tile.empty());
      EXPECT_LE(tile.width(), std::max(c.maxWidth, c.align));
      EXPECT_LE(tile.height(), std::max(c.maxHeight, c.align));
      EXPECT_EQ((tile.x0 - c.area.x0) % c.align, 0);
      EXPECT_EQ((tile.y0 - c.area.y0) % c.align, 0);
      for (int y = tile.y0; y < tile.y1; ++y)
        for (int x = tile.x0; x < tile.x1; ++x) ++covered[(y - c.area.y0) * c.area.width() + (x - c.area.x0)];
    }
    for (int n : covered) ASSERT_EQ(n, 1);
  }
}

TEST(TilePlan, TileSideIsTheLowestGlLimitInWholeReductions) {
  EXPECT_EQ(maxTileSide({16384, 16384, 16384, 16384}), 16384);
  EXPECT_EQ(maxTileSide({4096, 8192, 4095, 8192}), 4092);
  EXPECT_EQ(maxTileSide({8192, 4097, 8192, 8190}), 4096);
  EXPECT_EQ(maxTileSide({0, 0, 0, 0}), 0);
}

TEST(TilePlan, ReachGrowsWithTheRatioAndStaysInsideThePicture) {
  const SmoothingGeometry narrow = smoothingGeometry(4000, 3000, 0.45f);
  const SmoothingGeometry wide = smoothingGeometry(4000, 3000, 1.0f);
  const SmoothingGeometry big = smoothingGeometry(11544, 8660, 0.45f);
  EXPECT_GT(wide.chainReach.x, narrow.chainReach.x);
  EXPECT_GT(big.chainReach.x, narrow.chainReach.x);
  EXPECT_GE(narrow.chainReach.y, 1);
  // 0.008 of the width per unit of ratio, at least, twice (the two blurs).
  EXPECT_GE(wide.chainReach.x, 2 * 0.008 * 4000);
  for (float ratio :
       {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 1e30f}) {
    SCOPED_TRACE(ratio);
    const SmoothingGeometry g = smoothingGeometry(4000, 3000, ratio);
    EXPECT_LE(g.chainReach.x, g.reducedWidth + 2);
    EXPECT_LE(g.chainReach.y, g.reducedHeight + 2);
  }
  EXPECT_FALSE(smoothingGeometry(2, 400, 0.45f).smooths()) << "no reduced column";
}

// Triangles of a mesh in pixels, as clip space and texture coordinates of a w x h picture.
struct PixelMesh {
  std::vector<float> positions, texCoords;
  void add(int w, int h, float x, float y, float u, float v) {
    positions.push_back(2.0f * x / w - 1.0f);
    positions.push_back(2.0f * y / h - 1.0f);
    texCoords.push_back(u / w);
    texCoords.push_back(v / h);
  }
};

TEST(TilePlan, MeshRegionAndMovesComeFromTheTriangles) {
  constexpr int w = 1000, h = 800;
  PixelMesh mesh;
  // One triangle moved by (30, -12) at one corner, one unmoved, one with a NaN corner.
  mesh.add(w, h, 100, 100, 100, 100);
  mesh.add(w, h, 300, 120, 270, 132);
  mesh.add(w, h, 200, 400, 200, 400);
  mesh.add(w, h, 600, 500, 600, 500);
  mesh.add(w, h, 700, 500, 700, 500);
  mesh.add(w, h, 650, 600, 650, 600);
  mesh.add(w, h, std::nanf(""), 10, 10, 10);
  mesh.add(w, h, 999, 799, 999, 799);
  mesh.add(w, h, 998, 700, 998, 700);
  sanitizeMesh(mesh.positions.data(), mesh.texCoords.data(), 9);
  const MeshGeometry g = meshGeometry(mesh.positions.data(), mesh.texCoords.data(), 9, w, h);
  ASSERT_TRUE(g.draws);
  EXPECT_LE(g.region.x0, 100);
  EXPECT_LE(g.region.y0, 100);
  EXPECT_GE(g.region.x1, 700);
  EXPECT_GE(g.region.y1, 600);
  EXPECT_LT(g.region.x1, 720) << "the dropped triangle does not widen the region";
  EXPECT_GE(g.moves.x, 30);
  EXPECT_GE(g.moves.y, 12);
  EXPECT_LT(g.moves.x, 40);
}

// Every pixel an in-place tile (the reduced chain, the mesh) reads from the cores written before
// it is kept for it.
TEST(TilePlan, LaterInPlaceTilesKeepWhatTheyReadOfEarlierCores) {
  PlanInput input;
  input.width = 1200;
  input.height = 800;
  input.beauty = true;
  input.smoothing = smoothingGeometry(input.width, input.height, 0.45f);
  input.mesh = true;
  input.meshGeometry.draws = true;
  input.meshGeometry.region = {10, 5, 1190, 795};
  input.meshGeometry.moves = {23, 17};
  input.maxSide = 16384;
  const PhotoPlan plan = planWithSide(input, 100);
  for (const InPlaceTiles* tiles : {&plan.reduced, &plan.mesh}) {
    SCOPED_TRACE(tiles == &plan.mesh ? "mesh" : "reduced chain");
    ASSERT_GE(tiles->count(), 6);
    std::vector<std::vector<SavedPart>> saved(tiles->count());
    for (int t = 0; t < tiles->count(); ++t) {
      for (const SavedPart& part : partsToSave(*tiles, t)) {
        EXPECT_GT(part.reader, t);
        saved[part.reader].push_back(part);
      }
    }
    for (int reader = 0; reader < tiles->count(); ++reader) {
      const Rect source = tiles->source(reader);
      for (int earlier = 0; earlier < reader; ++earlier) {
        const Rect overlap = intersect(source, tiles->tile(earlier));
        for (int y = overlap.y0; y < overlap.y1; ++y) {
          for (int x = overlap.x0; x < overlap.x1; ++x) {
            bool kept = false;
            for (const SavedPart& part : saved[reader]) {
              kept = kept || (x >= part.rect.x0 && x < part.rect.x1 && y >= part.rect.y0 && y < part.rect.y1);
            }
            ASSERT_TRUE(kept) << "tile " << reader << " reads " << x << "," << y << " of tile " << earlier;
          }
        }
      }
    }
  }
  EXPECT_EQ(testsupport::brokenPlanRule(input, plan), "");
}

// A photo smoothed (flag 1) with the lookup table of 512 x 512.
PlanInput smoothedPhoto(int width, int height, float ratio, int maxSide) {
  PlanInput input;
  input.width = width;
  input.height = height;
  input.beauty = true;
  input.smoothing = smoothingGeometry(width, height, ratio);
  input.lookupBytes = 512 * 512 * 4;
  input.maxSide = maxSide;
  return input;
}

TEST(TilePlan, BudgetChoosesTilesThatFitOrTheSmallest) {
  PlanInput input = smoothedPhoto(8164, 6124, 0.45f, 16384);
  for (std::size_t mib : {1024, 256, 160, 96, 64}) {
    SCOPED_TRACE(mib);
    const PhotoPlan plan = planWithinBudget(input, mib << 20);
    EXPECT_LE(plan.estimatedBytes, mib << 20);
    EXPECT_EQ(plan.full.tileWidth % kReduction, 0);
    EXPECT_EQ(testsupport::brokenPlanRule(input, plan), "");
  }
  EXPECT_EQ(planWithinBudget(input, 1024u << 20).full.count(), 1) << "fits whole";
  input.maxSide = 4096;
  EXPECT_LE(planWithinBudget(input, 1024u << 20).full.tileWidth, 4096) << "the GL limit bounds the tiles";
}

// A face whose own distances read farther than the picture's chain (a close-up, 2000 px between the
// eyes, at the command's ratio): the textures its tiles read, not the picture chain's, are what the
// estimate counts, and every read fits the GL's limit.
TEST(TilePlan, FaceChainsCountWhatTheyRead) {
  PlanInput input = smoothedPhoto(4000, 3000, 0.25f, 2048);
  const SmoothingGeometry& s = input.smoothing;
  const SmoothingGeometry face =
      faceSmoothingGeometry(input.width, input.height, 0.24 * 0.25 * 2000 / kReduction);
  ASSERT_GT(face.chainReach.x, s.chainReach.x);
  const Rect reduced{0, 0, s.reducedWidth, s.reducedHeight};
  const FaceChainArea chain{grow(Rect{500, 375, 501, 376}, 2250, 2250, reduced), face.chainReach};
  auto largestArea = [&](const PhotoPlan& plan, bool faces) {
    std::size_t largest = 0;
    for (int t = 0; t < plan.reduced.count(); ++t) largest = std::max(largest, plan.reduced.source(t).area());
    const TileGrid grid = faceChainGrid(chain, plan.reduced, input.maxSide);
    for (int t = 0; faces && t < grid.count(); ++t) {
      const Rect read = grow(grid.tile(t), chain.reach.x, chain.reach.y, reduced);
      EXPECT_LE(std::max(read.width(), read.height()), input.maxSide);
      largest = std::max(largest, read.area());
    }
    return largest;
  };
  // The zones' result is counted either way.
  input.faceZones = chain.zone;
  for (int side : {128, 256, 384}) {
    SCOPED_TRACE(side);
    PlanInput withFace = input;
    withFace.faceChains = {chain};
    const PhotoPlan without = planWithSide(input, side);
    const PhotoPlan with = planWithSide(withFace, side);
    ASSERT_TRUE(with.drawable());
    const std::size_t faceRead = largestArea(with, true), pictureRead = largestArea(without, false);
    ASSERT_GT(faceRead, pictureRead);
    // The chain's three textures, four bytes a texel, beside the zones' result.
    EXPECT_GE(with.estimatedBytes - without.estimatedBytes, 3 * 4 * (faceRead - pictureRead));
  }
}

// A face region and moves of a photo of that size: a face of a third of its width, moved by 1 %.
MeshGeometry faceOf(int width, int height) {
  MeshGeometry m;
  m.draws = true;
  m.region = {width / 3, height / 4, 2 * width / 3, 3 * height / 4};
  m.moves = {width / 100 + 2, height / 100 + 2};
  return m;
}

// What no tile can shrink (the reduced picture, which the chain smooths in place) is counted once,
// so photos up to 256 MP keep tiles of at least 1024 inside the default budget, at the same cost a
// pixel; beyond, the budget cannot be met, and the tiles stay large (512 and more) rather than
// the smallest.
TEST(TilePlan, LargePhotosKeepLargeTilesInTheDefaultBudget) {
  constexpr std::size_t kBudget = std::size_t{160} << 20;
  struct Case {
    int width, height;
    bool withinBudget;
  } cases[] = {
      {4000, 3000, true},   {8164, 6124, true},   {11544, 8660, true},
      {15000, 16000, true}, {16384, 16384, true}, {30000, 20000, false},
  };
  for (const Case& c : cases) {
    for (int flag : {1, 3}) {
      SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " flag " << flag);
      PlanInput input;
      input.width = c.width;
      input.height = c.height;
      input.beauty = true;
      input.smoothing = smoothingGeometry(c.width, c.height, 0.25f);
      input.mesh = flag == 3;
      if (input.mesh) input.meshGeometry = faceOf(c.width, c.height);
      input.lookupBytes = 512 * 512 * 4;
      input.maxSide = 16384;
      const PhotoPlan plan = planWithinBudget(input, kBudget);
      ASSERT_TRUE(plan.drawable());
      EXPECT_EQ(testsupport::brokenPlanRule(input, plan), "");
      EXPECT_GE(std::min(plan.full.tileWidth, plan.full.tileHeight), c.withinBudget ? 1024 : 512);
      if (c.withinBudget) {
        EXPECT_LE(plan.estimatedBytes, kBudget);
      } else {
        const PhotoPlan smallest = planWithSide(input, kMinTileSide);
        EXPECT_GT(smallest.estimatedBytes, kBudget) << "the case is over every budget";
        EXPECT_LE(plan.estimatedBytes, smallest.estimatedBytes + kBudget / 8);
      }
    }
  }
}

// Sizes up to INT_MAX on either side, with the widest taps and moves, any budget and GL limit:
// each plan is sound or refused, with no arithmetic past an int (the sanitizer tree traps it).
TEST(TilePlan, SizesUpToTheIntLimitPlanSoundlyOrAreRefused) {
  constexpr int kMax = std::numeric_limits<int>::max();
  const std::pair<int, int> sizes[] = {{kMax, 1},      {1, kMax},         {kMax, kMax},      {kMax, 7},
                                       {kMax - 3, 64}, {65536, kMax - 1}, {kMax / 2 + 1, 3}, {16384, 16384}};
  const int limits[] = {kMax, 16384, 64, 4};
  const std::size_t budgets[] = {0, std::size_t{160} << 20, std::numeric_limits<std::size_t>::max()};
  int drawable = 0;
  for (const auto& [width, height] : sizes) {
    for (int limit : limits) {
      for (bool wholeMoves : {false, true}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height << ", limit " << limit
                                        << (wholeMoves ? ", moves the size of the photo" : ""));
        PlanInput input;
        input.width = width;
        input.height = height;
        input.beauty = true;
        input.smoothing = smoothingGeometry(width, height, wholeMoves ? 1e30f : 0.45f);
        input.mesh = true;
        input.meshGeometry.draws = true;
        input.meshGeometry.region = {0, 0, width, height};
        input.meshGeometry.moves = wholeMoves ? Reach{width, height} : Reach{2, 2};
        input.lookupBytes = 512 * 512 * 4;
        input.maxSide = maxTileSide({limit, limit, limit, limit});
        for (std::size_t budget : budgets) {
          const PhotoPlan plan = planWithinBudget(input, budget);
          ASSERT_EQ(testsupport::brokenPlanRule(input, plan), "") << "budget " << budget;
          ASSERT_EQ(testsupport::brokenBudgetRule(input, plan, budget), "") << "budget " << budget;
          drawable += plan.drawable() ? 1 : 0;
        }
      }
    }
  }
  EXPECT_GT(drawable, 0) << "some of them can be drawn";
}

}  // namespace
