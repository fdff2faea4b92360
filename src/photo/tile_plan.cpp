#include "photo/tile_plan.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace velmora::photo {

namespace {

// The taps of the reduced passes, in texture coordinates of the full-size picture, per unit of
// eyesDistanceRatio: horizontal blur, vertical blur, and the step of the keep-weight's ring.
constexpr float kHorizontalTaps[4] = {-0.008f, -0.004f, 0.004f, 0.008f};
constexpr float kVerticalTaps[4] = {-0.006f, -0.003f, 0.003f, 0.006f};
constexpr float kRingStepX = 0.008f;
constexpr float kRingStepY = 0.006f;
// The reduced passes cover a quarter of the picture's texture coordinates; their forward taps are
// held at 0.245 of them, and the horizontal taps at 0 and 0.5 per vertex.
constexpr float kQuarterExtent = 0.25f;
constexpr float kForwardBound = 0.245f;
constexpr float kHorizontalVertexBound = 0.5f;
// A linearly filtered tap reads the texel beyond it too.
constexpr int kFilterTexels = 1;
// The smallest core of a reduced or mesh tile.
constexpr int kMinCore = 16;

constexpr std::size_t kBytesPerTexel = 4;

int reducedTexels(int size) { return size > 1 ? (size + 1) / kReduction : 0; }

// A distance in texels as an int, whatever the ratio did to it: never more than the picture holds.
int texelsOf(double distance, int limit) {
  if (!std::isfinite(distance) || distance > limit) return limit;
  return std::max(0, static_cast<int>(std::ceil(distance)));
}

int ceilDiv(int a, int b) { return (a + b - 1) / b; }

std::size_t bytesOf(std::size_t texels) { return texels * kBytesPerTexel; }

}  // namespace

Rect intersect(const Rect& a, const Rect& b) {
  Rect r{std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
  if (r.empty()) return Rect{};
  return r;
}

Rect grow(const Rect& r, int mx, int my, const Rect& bounds) {
  // Computed wide: a margin may be as large as the picture.
  auto clampTo = [](long long v, int lo, int hi) {
    return static_cast<int>(std::clamp<long long>(v, lo, hi));
  };
  return intersect(Rect{clampTo(static_cast<long long>(r.x0) - mx, bounds.x0, bounds.x1),
                        clampTo(static_cast<long long>(r.y0) - my, bounds.y0, bounds.y1),
                        clampTo(static_cast<long long>(r.x1) + mx, bounds.x0, bounds.x1),
                        clampTo(static_cast<long long>(r.y1) + my, bounds.y0, bounds.y1)},
                   bounds);
}

int maxTileSide(const GlLimits& limits) {
  int side = std::min(
      {limits.maxTextureSize, limits.maxViewportWidth, limits.maxViewportHeight, limits.maxRenderbufferSize});
  return std::max(0, side / kReduction * kReduction);
}

Rect TileGrid::tile(int i) const {
  const int column = i % columns;
  const int row = i / columns;
  const int x0 = area.x0 + column * tileWidth;
  const int y0 = area.y0 + row * tileHeight;
  return Rect{x0, y0, std::min(area.x1, x0 + tileWidth), std::min(area.y1, y0 + tileHeight)};
}

TileGrid makeGrid(const Rect& area, int maxWidth, int maxHeight, int align) {
  TileGrid grid;
  grid.area = area;
  if (area.empty()) return grid;
  maxWidth = std::max(align, maxWidth / align * align);
  maxHeight = std::max(align, maxHeight / align * align);
  grid.columns = ceilDiv(area.width(), maxWidth);
  grid.rows = ceilDiv(area.height(), maxHeight);
  // As even as the alignment allows, so that no tile is a sliver.
  grid.tileWidth = std::min(maxWidth, ceilDiv(ceilDiv(area.width(), grid.columns), align) * align);
  grid.tileHeight = std::min(maxHeight, ceilDiv(ceilDiv(area.height(), grid.rows), align) * align);
  grid.columns = ceilDiv(area.width(), grid.tileWidth);
  grid.rows = ceilDiv(area.height(), grid.tileHeight);
  return grid;
}

SmoothingGeometry smoothingGeometry(int width, int height, float ratio) {
  SmoothingGeometry g;
  g.width = width;
  g.height = height;
  g.ratio = ratio;
  g.reducedWidth = reducedTexels(width);
  g.reducedHeight = reducedTexels(height);
  if (!g.smooths()) return g;
  const double w = width;
  const double h = height;
  g.lastCentreX = g.reducedWidth - 0.5;
  g.lastCentreY = g.reducedHeight - 0.5;
  g.forwardBoundX = std::min(static_cast<double>(kForwardBound) * w, g.lastCentreX);
  g.forwardBoundY = std::min(static_cast<double>(kForwardBound) * h, g.lastCentreY);

  double tapDistance = 0.0;
  for (int k = 0; k < 4; ++k) {
    // As the vertex shader computes it at the quad's two ends, in single precision.
    const float step = kHorizontalTaps[k] * ratio;
    auto atVertex = [&](float coordinate) {
      const float value = coordinate + step;
      return k < 2 ? std::max(0.0f, value) : std::min(kHorizontalVertexBound, value);
    };
    const double low = atVertex(0.0f);
    const double high = atVertex(kQuarterExtent);
    // Between the ends the rasteriser interpolates: coordinate g of the reduced picture, whose
    // quad spans 0..w / 4.
    g.tapScale[k] = (high - low) / kQuarterExtent;
    g.tapOffset[k] = low * w;
    const double end = w * kQuarterExtent;
    tapDistance = std::max(
        {tapDistance, std::fabs(g.tapOffset[k]), std::fabs(g.tapScale[k] * end + g.tapOffset[k] - end)});
    g.verticalTap[k] = static_cast<double>(kVerticalTaps[k] * ratio) * h;
  }
  g.ringStepX = static_cast<double>(kRingStepX * ratio) * w;
  g.ringStepY = static_cast<double>(kRingStepY * ratio) * h;

  // The forward bound pulls a tap of the last texels back towards it, on both axes.
  const double pullX = g.lastCentreX - g.forwardBoundX;
  const double pullY = g.lastCentreY - g.forwardBoundY;
  double vertical = 0.0;
  for (double tap : g.verticalTap) vertical = std::max(vertical, std::fabs(tap));
  const int limitX = g.reducedWidth + 2;
  const int limitY = g.reducedHeight + 2;
  const Reach blur{texelsOf(std::max(tapDistance, pullX), limitX) + kFilterTexels,
                   texelsOf(pullY, limitY) + kFilterTexels};
  const Reach keepWeight{
      texelsOf(std::max(std::fabs(g.ringStepX), pullX), limitX) + kFilterTexels,
      texelsOf(std::max({vertical, std::fabs(g.ringStepY), pullY}), limitY) + kFilterTexels};
  g.chainReach = {std::min(limitX, 2 * blur.x + keepWeight.x), std::min(limitY, 2 * blur.y + keepWeight.y)};
  g.combineReach = {texelsOf(pullX, limitX) + 2 * kFilterTexels,
                    texelsOf(std::max(vertical, pullY), limitY) + 2 * kFilterTexels};
  return g;
}

SmoothingGeometry faceSmoothingGeometry(int width, int height, double tapTexels) {
  SmoothingGeometry g;
  g.width = width;
  g.height = height;
  g.reducedWidth = reducedTexels(width);
  g.reducedHeight = reducedTexels(height);
  if (!g.smooths()) return g;
  const double d = std::isfinite(tapTexels)
                       ? std::clamp(tapTexels, 0.0, static_cast<double>(std::max(width, height)))
                       : 0.0;
  g.ratio = static_cast<float>(d);
  g.lastCentreX = g.forwardBoundX = g.reducedWidth - 0.5;
  g.lastCentreY = g.forwardBoundY = g.reducedHeight - 0.5;
  const double taps[4] = {-d, -d / 2, d / 2, d};
  for (int k = 0; k < 4; ++k) {
    g.tapScale[k] = 1.0;
    g.tapOffset[k] = taps[k];
    g.verticalTap[k] = taps[k];
  }
  g.ringStepX = g.ringStepY = d;
  // Blur, keep-weight, blur, then the vertical blur of the weighted image in the reduced picture.
  const int limitX = g.reducedWidth + 2;
  const int limitY = g.reducedHeight + 2;
  const int tap = texelsOf(d, std::max(limitX, limitY)) + kFilterTexels;
  g.chainReach = {std::min(limitX, 3 * tap), std::min(limitY, 2 * kFilterTexels + 2 * tap)};
  g.combineReach = {2 * kFilterTexels, 2 * kFilterTexels};
  return g;
}

Rect reducedFootprint(const SmoothingGeometry& g, const Rect& full) {
  // Pixel x reads reduced coordinate (x + 0.5) / 4, between texels floor of it minus 0.5 and one more.
  auto first = [](int x) { return static_cast<int>(std::floor((x + 0.5) / kReduction - 0.5)); };
  Rect texels{first(full.x0), first(full.y0), first(full.x1 - 1) + 2, first(full.y1 - 1) + 2};
  return grow(texels, g.combineReach.x, g.combineReach.y, Rect{0, 0, g.reducedWidth, g.reducedHeight});
}

Rect fullFootprint(const SmoothingGeometry& g, const Rect& reduced) {
  // Reduced texel i is the mean of pixels 4i + 1 and 4i + 2.
  return intersect(Rect{reduced.x0 * kReduction, reduced.y0 * kReduction, reduced.x1 * kReduction,
                        reduced.y1 * kReduction},
                   Rect{0, 0, g.width, g.height});
}

void sanitizeMesh(float* positions, float* texCoords, int vertexCount) {
  for (int t = 0; t + 2 < vertexCount; t += 3) {
    bool finite = true;
    for (int k = 2 * t; k < 2 * (t + 3); ++k)
      finite = finite && std::isfinite(positions[k]) && std::isfinite(texCoords[k]);
    if (!finite) {
      std::fill(positions + 2 * t, positions + 2 * (t + 3), 0.0f);
      std::fill(texCoords + 2 * t, texCoords + 2 * (t + 3), 0.0f);
    }
  }
}

MeshGeometry meshGeometry(const float* positions, const float* texCoords, int vertexCount, int width,
                          int height) {
  MeshGeometry m;
  if (positions == nullptr || texCoords == nullptr) return m;
  double minX = std::numeric_limits<double>::infinity(), minY = minX;
  double maxX = -minX, maxY = -minX;
  double movesX = 0.0, movesY = 0.0;
  for (int t = 0; t + 2 < vertexCount; t += 3) {
    double x[3], y[3], u[3], v[3];
    bool finite = true;
    for (int k = 0; k < 3; ++k) {
      const int i = 2 * (t + k);
      x[k] = (positions[i] + 1.0) * 0.5 * width;
      y[k] = (positions[i + 1] + 1.0) * 0.5 * height;
      u[k] = texCoords[i] * static_cast<double>(width);
      v[k] = texCoords[i + 1] * static_cast<double>(height);
      finite =
          finite && std::isfinite(x[k]) && std::isfinite(y[k]) && std::isfinite(u[k]) && std::isfinite(v[k]);
    }
    const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
    if (!finite || area == 0.0) continue;
    for (int k = 0; k < 3; ++k) {
      minX = std::min(minX, x[k]);
      maxX = std::max(maxX, x[k]);
      minY = std::min(minY, y[k]);
      maxY = std::max(maxY, y[k]);
      // The map is affine inside a triangle, so its largest move is at a corner.
      movesX = std::max(movesX, std::fabs(x[k] - u[k]));
      movesY = std::max(movesY, std::fabs(y[k] - v[k]));
    }
  }
  if (!(minX <= maxX)) return m;
  const Rect picture{0, 0, width, height};
  auto edge = [](double value, int lo, int hi) {
    return static_cast<int>(std::clamp(value, static_cast<double>(lo), static_cast<double>(hi)));
  };
  // A pixel whose centre a triangle covers lies within one pixel of its corners.
  const int pad = 1 + kFilterTexels;
  m.region = intersect(Rect{edge(std::floor(minX) - pad, 0, width), edge(std::floor(minY) - pad, 0, height),
                            edge(std::ceil(maxX) + pad, 0, width), edge(std::ceil(maxY) + pad, 0, height)},
                       picture);
  m.draws = !m.region.empty();
  m.moves = {std::min(width, texelsOf(movesX, width) + pad),
             std::min(height, texelsOf(movesY, height) + pad)};
  return m;
}

int PhotoPlan::tileCount() const { return full.count() + reduced.count() + mesh.count(); }

Rect meshSource(const PlanInput& input, const PhotoPlan& plan, int tile) {
  return grow(plan.mesh.tile(tile), input.meshGeometry.moves.x, input.meshGeometry.moves.y,
              Rect{0, 0, input.width, input.height});
}

std::vector<SavedPart> partsToSave(const PlanInput& input, const PhotoPlan& plan, int tile) {
  std::vector<SavedPart> parts;
  const TileGrid& grid = plan.mesh;
  const Rect core = grid.tile(tile);
  // Only tiles within the moves of this one read it.
  const int reachColumns = input.meshGeometry.moves.x / std::max(1, grid.tileWidth) + 1;
  const int reachRows = input.meshGeometry.moves.y / std::max(1, grid.tileHeight) + 1;
  const int row = tile / grid.columns;
  const int column = tile % grid.columns;
  for (int r = row; r <= std::min(grid.rows - 1, row + reachRows); ++r) {
    for (int c = std::max(0, column - reachColumns); c <= std::min(grid.columns - 1, column + reachColumns);
         ++c) {
      const int reader = r * grid.columns + c;
      if (reader <= tile) continue;
      Rect part = intersect(core, meshSource(input, plan, reader));
      if (!part.empty()) parts.push_back({reader, part});
    }
  }
  return parts;
}

namespace {

// Grids of more tiles than this are bounded rather than followed part by part.
constexpr int kFollowedMeshTiles = 256;

// Texels of drawn cores that later mesh tiles still read, at their most at one time.
std::size_t savedPeak(const PlanInput& input, const PhotoPlan& plan) {
  const TileGrid& grid = plan.mesh;
  if (grid.count() > kFollowedMeshTiles) {
    // Raster order: only cores within the moves above an unread tile's row are held.
    const Reach moves = input.meshGeometry.moves;
    const std::size_t rows = static_cast<std::size_t>(2 * moves.y + 2 * grid.tileHeight);
    return std::min(grid.area.area(), rows * static_cast<std::size_t>(grid.area.width()));
  }
  std::size_t held = 0, peak = 0;
  std::vector<std::size_t> freedAt(grid.count(), 0);
  for (int t = 0; t < grid.count(); ++t) {
    for (const SavedPart& part : partsToSave(input, plan, t)) {
      held += part.rect.area();
      freedAt[part.reader] += part.rect.area();
    }
    peak = std::max(peak, held);
    held -= freedAt[t];
  }
  return peak;
}

}  // namespace

PhotoPlan planWithSide(const PlanInput& input, int tileSide) {
  PhotoPlan plan;
  plan.tileSide = tileSide;
  const Rect picture{0, 0, input.width, input.height};
  const SmoothingGeometry& s = input.smoothing;
  std::size_t widest = 0;
  // The largest full-size tile, its reduced result, and the largest mesh source and core.
  std::size_t fullTile = 0, reducedRead = 0, meshSource = 0, meshCore = 0, saved = 0;
  std::size_t reducedImages = 0, chainTextures = 0;

  if (input.beauty) {
    plan.full = makeGrid(picture, tileSide, tileSide, kReduction);
    for (int t = 0; t < plan.full.count(); ++t) {
      const Rect tile = plan.full.tile(t);
      widest = std::max(widest, static_cast<std::size_t>(tile.width()));
      fullTile = std::max(fullTile, tile.area());
      if (s.smooths()) reducedRead = std::max(reducedRead, reducedFootprint(s, tile).area());
    }
    if (s.smooths()) {
      reducedImages = static_cast<std::size_t>(s.reducedWidth) * s.reducedHeight;
      const Rect reducedPicture{0, 0, s.reducedWidth, s.reducedHeight};
      if (s.reducedWidth <= tileSide && s.reducedHeight <= tileSide) {
        plan.reduced = makeGrid(reducedPicture, s.reducedWidth, s.reducedHeight, 1);
      } else {
        plan.reduced = makeGrid(reducedPicture, std::max(kMinCore, tileSide - 2 * s.chainReach.x),
                                std::max(kMinCore, tileSide - 2 * s.chainReach.y), 1);
      }
      for (int t = 0; t < plan.reduced.count(); ++t) {
        const Rect r = grow(plan.reduced.tile(t), s.chainReach.x, s.chainReach.y, reducedPicture);
        widest = std::max(widest, static_cast<std::size_t>(r.width()));
        chainTextures = std::max(chainTextures, r.area());
      }
    }
  }

  if (input.mesh && input.meshGeometry.draws) {
    const Reach moves = input.meshGeometry.moves;
    plan.mesh = makeGrid(input.meshGeometry.region, std::max(kMinCore, tileSide - 2 * moves.x),
                         std::max(kMinCore, tileSide - 2 * moves.y), 1);
    for (int t = 0; t < plan.mesh.count(); ++t) {
      const Rect read = photo::meshSource(input, plan, t);
      widest = std::max(widest, static_cast<std::size_t>(read.width()));
      meshSource = std::max(meshSource, read.area());
      meshCore = std::max(meshCore, plan.mesh.tile(t).area());
    }
    saved = savedPeak(input, plan);
  }

  // The stages one after the other, each with what it holds: the reduction (the reduced picture,
  // a tile and its reduced image), the chain (both reduced images and its three textures), the
  // recombination (the reduced result, a tile, its part of the result, the target, which the
  // mesh's tiles share) and the mesh (its source, the target and the saved parts).
  const std::size_t target = std::max(fullTile, meshCore);
  std::size_t stage = 0;
  if (input.beauty) {
    stage = std::max(stage, reducedImages + fullTile + fullTile / (kReduction * kReduction) + 1);
    stage = std::max(stage, 2 * reducedImages + 3 * chainTextures);
    // The source and the target are made at their largest before the first write (see
    // render_photo), the mesh's sizes included.
    stage = std::max(stage, reducedImages + std::max(fullTile, meshSource) + reducedRead + target);
  }
  stage = std::max(stage, meshSource + target + saved);
  const std::size_t stageBytes = bytesOf(stage);
  plan.estimatedBytes = input.lookupBytes + kDriverBytes + bytesOf(widest * kTransferRows) + stageBytes +
                        stageBytes / kDriverShareDivisor;
  return plan;
}

PhotoPlan planWithinBudget(const PlanInput& input, std::size_t budgetBytes) {
  const int largest = input.maxSide;
  const int smallest = std::min(largest, kMinTileSide);
  PhotoPlan plan = planWithSide(input, largest);
  if (plan.estimatedBytes <= budgetBytes || largest <= smallest) return plan;
  // The estimate grows with the side: the largest side that fits, in steps of kReduction.
  int fits = smallest / kReduction;
  int fails = largest / kReduction;
  PhotoPlan best = planWithSide(input, smallest);
  if (best.estimatedBytes > budgetBytes) return best;
  while (fails - fits > 1) {
    const int middle = fits + (fails - fits) / 2;
    PhotoPlan candidate = planWithSide(input, middle * kReduction);
    if (candidate.estimatedBytes <= budgetBytes) {
      fits = middle;
      best = candidate;
    } else {
      fails = middle;
    }
  }
  return best;
}

}  // namespace velmora::photo
