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

int reducedTexels(int size) {
  return size > 1 ? static_cast<int>((static_cast<long long>(size) + 1) / kReduction) : 0;
}

// A distance in texels as an int, whatever the ratio did to it: never more than the picture holds.
int texelsOf(double distance, int limit) {
  if (!std::isfinite(distance) || distance > limit) return limit;
  return std::max(0, static_cast<int>(std::ceil(distance)));
}

long long ceilDiv(long long a, long long b) { return a / b + (a % b != 0 ? 1 : 0); }

int narrowed(long long v) {
  return static_cast<int>(
      std::clamp<long long>(v, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

// Sizes that cannot wrap: an absurd estimate is only ever compared against a budget.
std::size_t plus(std::size_t a, std::size_t b) {
  return a > std::numeric_limits<std::size_t>::max() - b ? std::numeric_limits<std::size_t>::max() : a + b;
}
std::size_t times(std::size_t a, std::size_t b) {
  return b != 0 && a > std::numeric_limits<std::size_t>::max() / b ? std::numeric_limits<std::size_t>::max()
                                                                   : a * b;
}
std::size_t bytesOf(std::size_t texels) { return times(texels, kBytesPerTexel); }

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
  side = std::min(side, kLargestTileSide);
  return std::max(0, side / kReduction * kReduction);
}

Rect TileGrid::tile(int i) const {
  const int column = i % columns;
  const int row = i / columns;
  const long long x0 = area.x0 + static_cast<long long>(column) * tileWidth;
  const long long y0 = area.y0 + static_cast<long long>(row) * tileHeight;
  return Rect{narrowed(x0), narrowed(y0), narrowed(std::min<long long>(area.x1, x0 + tileWidth)),
              narrowed(std::min<long long>(area.y1, y0 + tileHeight))};
}

TileGrid makeGrid(const Rect& area, int maxWidth, int maxHeight, int align) {
  TileGrid grid;
  grid.area = area;
  if (area.empty()) return grid;
  align = std::max(1, align);
  maxWidth = std::max(align, maxWidth / align * align);
  maxHeight = std::max(align, maxHeight / align * align);
  const long long width = area.width(), height = area.height();
  long long columns = ceilDiv(width, maxWidth);
  long long rows = ceilDiv(height, maxHeight);
  // As even as the alignment allows, so that no tile is a sliver.
  const long long tileWidth = std::min<long long>(maxWidth, ceilDiv(ceilDiv(width, columns), align) * align);
  const long long tileHeight = std::min<long long>(maxHeight, ceilDiv(ceilDiv(height, rows), align) * align);
  columns = ceilDiv(width, tileWidth);
  rows = ceilDiv(height, tileHeight);
  if (columns * rows > kMaxGridTiles) {
    grid.tooMany = true;
    return grid;
  }
  grid.tileWidth = static_cast<int>(tileWidth);
  grid.tileHeight = static_cast<int>(tileHeight);
  grid.columns = static_cast<int>(columns);
  grid.rows = static_cast<int>(rows);
  return grid;
}

Rect InPlaceTiles::source(int i) const { return grow(grid.tile(i), reach.x, reach.y, bounds); }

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
  g.chainReach = {narrowed(std::min<long long>(limitX, 2LL * blur.x + keepWeight.x)),
                  narrowed(std::min<long long>(limitY, 2LL * blur.y + keepWeight.y))};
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
  return boxGeometry(minX, minY, maxX, maxY, movesX, movesY, width, height);
}

MeshGeometry boxGeometry(double minX, double minY, double maxX, double maxY, double movesX, double movesY,
                         int width, int height) {
  MeshGeometry m;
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
  m.moves = {narrowed(std::min<long long>(width, texelsOf(movesX, width) + 1LL * pad)),
             narrowed(std::min<long long>(height, texelsOf(movesY, height) + 1LL * pad))};
  return m;
}

MeshGeometry unite(const MeshGeometry& a, const MeshGeometry& b) {
  if (!a.draws) return b;
  if (!b.draws) return a;
  MeshGeometry m;
  m.draws = true;
  m.region = Rect{std::min(a.region.x0, b.region.x0), std::min(a.region.y0, b.region.y0),
                  std::max(a.region.x1, b.region.x1), std::max(a.region.y1, b.region.y1)};
  m.moves = {std::max(a.moves.x, b.moves.x), std::max(a.moves.y, b.moves.y)};
  return m;
}

int PhotoPlan::tileCount() const { return full.count() + reduced.count() + mesh.count(); }

std::vector<SavedPart> partsToSave(const InPlaceTiles& tiles, int tile) {
  std::vector<SavedPart> parts;
  const TileGrid& grid = tiles.grid;
  const Rect core = grid.tile(tile);
  // Only tiles within the reach of this one read it.
  const int reachColumns = tiles.reach.x / std::max(1, grid.tileWidth) + 1;
  const int reachRows = tiles.reach.y / std::max(1, grid.tileHeight) + 1;
  const int row = tile / grid.columns;
  const int column = tile % grid.columns;
  const int lastRow = narrowed(std::min<long long>(grid.rows - 1, static_cast<long long>(row) + reachRows));
  const int firstColumn = std::max(0, column - reachColumns);
  const int lastColumn =
      narrowed(std::min<long long>(grid.columns - 1, static_cast<long long>(column) + reachColumns));
  for (int r = row; r <= lastRow; ++r) {
    for (int c = firstColumn; c <= lastColumn; ++c) {
      const int reader = r * grid.columns + c;
      if (reader <= tile) continue;
      Rect part = intersect(core, tiles.source(reader));
      if (!part.empty()) parts.push_back({reader, part});
    }
  }
  return parts;
}

namespace {

// Grids of more tiles than this are bounded rather than followed part by part.
constexpr int kFollowedTiles = 256;

// Texels of written cores that later tiles still read, at their most at one time.
std::size_t savedPeak(const InPlaceTiles& tiles) {
  const TileGrid& grid = tiles.grid;
  if (grid.count() > kFollowedTiles) {
    // Raster order: only cores within the reach above an unread tile's row are held.
    const std::size_t rows =
        2 * static_cast<std::size_t>(tiles.reach.y) + 2 * static_cast<std::size_t>(grid.tileHeight);
    return std::min(grid.area.area(), times(rows, static_cast<std::size_t>(grid.area.width())));
  }
  std::size_t held = 0, peak = 0;
  std::vector<std::size_t> freedAt(grid.count(), 0);
  for (int t = 0; t < grid.count(); ++t) {
    for (const SavedPart& part : partsToSave(tiles, t)) {
      held += part.rect.area();
      freedAt[part.reader] += part.rect.area();
    }
    peak = std::max(peak, held);
    held -= freedAt[t];
  }
  return peak;
}

// The largest of span(i) over i = 0..n-1 without visiting every tile: over the equal tiles
// 0..n-2, each grown by the same reach and held inside the same bounds, a span is a concave
// function of i (it rises while the bounds cut it, is flat, then falls); tile n-1 may be shorter.
template <typename Span>
long long largestSpan(int n, Span span) {
  if (n <= 0) return 0;
  long long best = span(n - 1);
  int lo = 0, hi = n - 2;
  while (hi - lo > 2) {
    const int a = lo + (hi - lo) / 3;
    const int b = hi - (hi - lo) / 3;
    if (span(a) < span(b)) {
      lo = a + 1;
    } else {
      hi = b;
    }
  }
  for (int i = lo; i <= hi; ++i) best = std::max<long long>(best, span(i));
  return best;
}

// Width and height of the largest region a grid's tiles read; `read` maps a tile to what it reads
// and treats the two axes apart.
struct Extent {
  long long width = 0;
  long long height = 0;
  std::size_t area() const {
    return times(static_cast<std::size_t>(width), static_cast<std::size_t>(height));
  }
};
template <typename Read>
Extent largestRead(const TileGrid& grid, Read read) {
  return {largestSpan(grid.columns, [&](int c) { return read(grid.tile(c)).width(); }),
          largestSpan(grid.rows, [&](int r) { return read(grid.tile(r * grid.columns)).height(); })};
}

// The core side of in-place tiles along one axis: what the tile side leaves beside the reach,
// never so small that a tile's reads span many others, the whole axis when every read would span
// it anyway, and never a read beyond the GL's limit. 0 when no core fits the limit.
int inPlaceCore(int length, int boundsLength, int reach, int tileSide, int limit) {
  const long long twice = 2LL * reach;
  long long core = std::max<long long>({kMinCore, tileSide - twice, reach / 2});
  if (core < length && core + twice >= boundsLength) core = length;
  if (std::min<long long>(core + twice, boundsLength) > limit) core = limit - twice;
  return core < 1 ? 0 : narrowed(std::min<long long>(core, length));
}

// Cuts `area` into in-place tiles for the plan; false when the tiles cannot be drawn.
bool cutInPlace(InPlaceTiles& tiles, const Rect& area, const Rect& bounds, Reach reach, int tileSide,
                int limit, PhotoPlan& plan) {
  tiles.reach = reach;
  tiles.bounds = bounds;
  const int coreWidth = inPlaceCore(area.width(), bounds.width(), reach.x, tileSide, limit);
  const int coreHeight = inPlaceCore(area.height(), bounds.height(), reach.y, tileSide, limit);
  if (coreWidth == 0 || coreHeight == 0) {
    plan.refusal = PlanRefusal::kBeyondGlLimits;
    return false;
  }
  tiles.grid = makeGrid(area, coreWidth, coreHeight, 1);
  if (tiles.grid.tooMany) {
    plan.refusal = PlanRefusal::kTooManyTiles;
    return false;
  }
  return true;
}

PhotoPlan refused(PhotoPlan plan) {
  const PlanRefusal refusal = plan.refusal;
  const int tileSide = plan.tileSide;
  plan = PhotoPlan{};
  plan.tileSide = tileSide;
  plan.refusal = refusal;
  plan.estimatedBytes = std::numeric_limits<std::size_t>::max();
  return plan;
}

}  // namespace

TileGrid faceChainGrid(const FaceChainArea& chain, const InPlaceTiles& reduced, int maxSide) {
  const auto core = [maxSide](int tile, int reach) {
    return narrowed(std::max<long long>(kMinCore, std::min<long long>(tile, maxSide - 2LL * reach)));
  };
  return makeGrid(chain.zone, core(reduced.grid.tileWidth, chain.reach.x),
                  core(reduced.grid.tileHeight, chain.reach.y), 1);
}

PhotoPlan planWithSide(const PlanInput& input, int tileSide) {
  PhotoPlan plan;
  const int limit = input.maxSide;
  plan.tileSide = std::clamp(tileSide / kReduction * kReduction, kReduction, std::max(kReduction, limit));
  if (limit < kReduction) {
    plan.refusal = PlanRefusal::kBeyondGlLimits;
    return refused(plan);
  }
  const int side = plan.tileSide;
  const Rect picture{0, 0, input.width, input.height};
  const SmoothingGeometry& s = input.smoothing;
  // The widest tile, the largest full-size tile, the reduced result it reads, the chain's
  // textures, the largest mesh source and core, and the pixels kept between in-place tiles.
  std::size_t widest = 0, fullTile = 0, reducedRead = 0, chainSource = 0, meshSource = 0, meshCore = 0;
  std::size_t savedChain = 0, savedMesh = 0, reducedImage = 0, faceCore = 0;

  if (input.beauty) {
    plan.full = makeGrid(picture, side, side, kReduction);
    if (plan.full.tooMany) {
      plan.refusal = PlanRefusal::kTooManyTiles;
      return refused(plan);
    }
    widest = static_cast<std::size_t>(plan.full.tileWidth);
    fullTile = static_cast<std::size_t>(plan.full.tileWidth) * static_cast<std::size_t>(plan.full.tileHeight);
    if (s.smooths()) {
      const Extent read = largestRead(plan.full, [&](const Rect& tile) { return reducedFootprint(s, tile); });
      if (read.width > limit || read.height > limit) {
        plan.refusal = PlanRefusal::kBeyondGlLimits;
        return refused(plan);
      }
      reducedRead = read.area();
      reducedImage = static_cast<std::size_t>(s.reducedWidth) * static_cast<std::size_t>(s.reducedHeight);
      const Rect reducedPicture{0, 0, s.reducedWidth, s.reducedHeight};
      if (!cutInPlace(plan.reduced, reducedPicture, reducedPicture, s.chainReach, side, limit, plan)) {
        return refused(plan);
      }
      const Extent source = largestRead(plan.reduced.grid, [&](const Rect& core) {
        return grow(core, s.chainReach.x, s.chainReach.y, reducedPicture);
      });
      widest = std::max(widest, static_cast<std::size_t>(source.width));
      chainSource = source.area();
      savedChain = savedPeak(plan.reduced);
      // Each face's chain reads its own reach round cores of the reduced chain's size, into the
      // same three textures, and its result is copied out a core at a time.
      for (const FaceChainArea& chain : input.faceChains) {
        const TileGrid grid = faceChainGrid(chain, plan.reduced, limit);
        if (grid.tooMany) {
          plan.refusal = PlanRefusal::kTooManyTiles;
          return refused(plan);
        }
        const Extent read = largestRead(
            grid, [&](const Rect& core) { return grow(core, chain.reach.x, chain.reach.y, reducedPicture); });
        if (read.width > limit || read.height > limit) {
          plan.refusal = PlanRefusal::kBeyondGlLimits;
          return refused(plan);
        }
        widest = std::max(widest, static_cast<std::size_t>(read.width));
        chainSource = std::max(chainSource, read.area());
        faceCore = std::max(faceCore, times(static_cast<std::size_t>(grid.tileWidth),
                                            static_cast<std::size_t>(grid.tileHeight)));
      }
    }
  }

  if (input.mesh && input.meshGeometry.draws) {
    const Reach moves = input.meshGeometry.moves;
    if (!cutInPlace(plan.mesh, input.meshGeometry.region, picture, moves, side, limit, plan)) {
      return refused(plan);
    }
    const Extent source =
        largestRead(plan.mesh.grid, [&](const Rect& core) { return grow(core, moves.x, moves.y, picture); });
    widest = std::max(widest, static_cast<std::size_t>(source.width));
    meshSource = source.area();
    meshCore = static_cast<std::size_t>(plan.mesh.grid.tileWidth) *
               static_cast<std::size_t>(plan.mesh.grid.tileHeight);
    savedMesh = savedPeak(plan.mesh);
  }

  // The stages one after the other, each with what it holds. The reduced picture is one image of
  // the call's own throughout: the reduction writes it, the chain writes its result in its place
  // (keeping what later chain tiles still read), the recombination reads it. Then the reduction
  // (a tile and its reduced image), the chain (its three textures; with faces, the zones' result
  // and each of its texels' shares, and a core copied out), the recombination (a tile, its part of
  // the result, the target, which the mesh's tiles share) and the mesh (its source, the target
  // and the saved parts).
  const std::size_t target = std::max(fullTile, meshCore);
  std::size_t stage = 0;
  if (input.beauty) {
    stage = std::max(stage, plus(reducedImage, fullTile + fullTile / (kReduction * kReduction) + 1));
    stage = std::max(stage, plus(reducedImage, plus(times(3, chainSource),
                                                    savedChain + 2 * input.faceZones.area() + faceCore)));
    // The source and the target are made at their largest before the first write (see
    // render_photo), the mesh's sizes included.
    stage = std::max(stage, plus(reducedImage, plus(std::max(fullTile, meshSource), reducedRead + target)));
  }
  stage = std::max(stage, plus(meshSource, plus(target, savedMesh)));
  const std::size_t stageBytes = bytesOf(stage);
  plan.estimatedBytes =
      plus(plus(input.lookupBytes, kDriverBytes),
           plus(bytesOf(times(widest, kTransferRows)), plus(stageBytes, stageBytes / kDriverShareDivisor)));
  return plan;
}

namespace {

// The largest side in [low, high] (in units of kReduction) whose plan fits `bytes`, given that
// `low` fits; the estimate grows with the side.
PhotoPlan largestFitting(const PlanInput& input, int low, int high, std::size_t bytes, PhotoPlan fitting) {
  while (high - low > 1) {
    const int middle = low + (high - low) / 2;
    PhotoPlan candidate = planWithSide(input, middle * kReduction);
    if (candidate.drawable() && candidate.estimatedBytes <= bytes) {
      low = middle;
      fitting = std::move(candidate);
    } else {
      high = middle;
    }
  }
  return fitting;
}

}  // namespace

PhotoPlan planWithinBudget(const PlanInput& input, std::size_t budgetBytes) {
  const int largest = std::max(kReduction, input.maxSide) / kReduction;
  PhotoPlan plan = planWithSide(input, largest * kReduction);
  if (plan.drawable() && plan.estimatedBytes <= budgetBytes) return plan;
  // Smaller tiles are more of them: the smallest side whose grids stay within kMaxGridTiles.
  int smallest = std::min(largest, kMinTileSide / kReduction);
  PhotoPlan small = planWithSide(input, smallest * kReduction);
  if (small.refusal == PlanRefusal::kTooManyTiles) {
    int tooMany = smallest, enough = largest;
    PhotoPlan fewer = plan;
    if (fewer.refusal == PlanRefusal::kTooManyTiles) return fewer;
    while (enough - tooMany > 1) {
      const int middle = tooMany + (enough - tooMany) / 2;
      PhotoPlan candidate = planWithSide(input, middle * kReduction);
      if (candidate.refusal == PlanRefusal::kTooManyTiles) {
        tooMany = middle;
      } else {
        enough = middle;
        fewer = std::move(candidate);
      }
    }
    smallest = enough;
    small = std::move(fewer);
  }
  if (!small.drawable()) return small;
  if (small.estimatedBytes <= budgetBytes)
    return largestFitting(input, smallest, largest, budgetBytes, small);
  return largestFitting(input, smallest, largest, plus(small.estimatedBytes, budgetBytes / 8), small);
}

}  // namespace velmora::photo
