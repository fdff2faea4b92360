#pragma once

#include <cstddef>
#include <vector>

namespace velmora::photo {

// The smoothing passes work on the picture reduced by this factor in each direction.
inline constexpr int kReduction = 4;

// A half-open pixel rectangle [x0, x1) x [y0, y1), rows counted as GL and the bitmap count them.
struct Rect {
  int x0 = 0;
  int y0 = 0;
  int x1 = 0;
  int y1 = 0;

  int width() const { return x1 - x0; }
  int height() const { return y1 - y0; }
  bool empty() const { return x1 <= x0 || y1 <= y0; }
  std::size_t area() const {
    return empty() ? 0 : static_cast<std::size_t>(width()) * static_cast<std::size_t>(height());
  }
  bool operator==(const Rect& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};

Rect intersect(const Rect& a, const Rect& b);
// Grown by mx and my on each side, then held inside bounds.
Rect grow(const Rect& r, int mx, int my, const Rect& bounds);

// Per-axis distances in pixels (or reduced texels).
struct Reach {
  int x = 0;
  int y = 0;
};

// What the GL implementation can render in one piece.
struct GlLimits {
  int maxTextureSize = 0;
  int maxViewportWidth = 0;
  int maxViewportHeight = 0;
  int maxRenderbufferSize = 0;
};

// No tile is made larger than this, whatever the GL reports: such a texture would take 16 GiB,
// and every area of a tile stays well inside 64 bits.
inline constexpr int kLargestTileSide = 1 << 16;

// The longest tile side every texture and viewport of the passes accepts, a multiple of
// kReduction (0 when the limits allow no tile at all).
int maxTileSide(const GlLimits& limits);

// A plan never holds more tiles than this in one grid; a photo that would need more is refused.
inline constexpr int kMaxGridTiles = 1 << 20;

// A rectangle cut into equal tiles (the last column and row take what is left).
struct TileGrid {
  Rect area;
  int tileWidth = 0;
  int tileHeight = 0;
  int columns = 0;
  int rows = 0;
  bool tooMany = false;  // the area needs more than kMaxGridTiles tiles of that size: none are made

  int count() const { return columns * rows; }
  // Tile i in raster order, first row first.
  Rect tile(int i) const;
};

// The fewest tiles of at most maxWidth x maxHeight whose origins, seen from area's origin, are
// multiples of `align`.
TileGrid makeGrid(const Rect& area, int maxWidth, int maxHeight, int align);

// Tiles drawn in raster order and written back in place, each reading `reach` around its core
// (held inside `bounds`): the reduced chain over the reduced picture, the mesh over the photo.
struct InPlaceTiles {
  TileGrid grid;
  Reach reach;
  Rect bounds;

  int count() const { return grid.count(); }
  Rect tile(int i) const { return grid.tile(i); }  // the core it writes
  Rect source(int i) const;                        // what it reads
};

// Parts of a tile's core that later tiles read before it is overwritten, by reader.
struct SavedPart {
  int reader = 0;
  Rect rect;
};
std::vector<SavedPart> partsToSave(const InPlaceTiles& tiles, int tile);

// The geometry of the reduced passes over the whole picture, in reduced texel coordinates
// (texel k spans [k, k + 1]). Every tap and bound the passes use is a function of these, so a
// tile computes exactly what the whole picture computes at the same place.
struct SmoothingGeometry {
  int width = 0;  // the picture
  int height = 0;
  int reducedWidth = 0;  // reduced texels drawn; 0 on either axis: no smoothing
  int reducedHeight = 0;
  float ratio = 0.0f;  // eyesDistanceRatio
  // Upper bounds of the taps: the last drawn texel centre, and the 0.245 bound of the taps that
  // reach forwards (whichever is lower). The lower bound is 0.
  double lastCentreX = 0.0;
  double lastCentreY = 0.0;
  double forwardBoundX = 0.0;
  double forwardBoundY = 0.0;
  // Horizontal taps k = 0..3 at coordinate g: scale[k] * g + offset[k]; their vertical coordinate
  // is the centre's. They are clamped per vertex of the whole quad and then interpolated.
  double tapScale[4] = {};
  double tapOffset[4] = {};
  // Vertical taps: centre + verticalTap[k]. Ring taps: centre + ringStep * the ring's pattern.
  double verticalTap[4] = {};
  double ringStepX = 0.0;
  double ringStepY = 0.0;
  // How far the blur - keep-weight - blur chain reads around a reduced texel it writes.
  Reach chainReach;
  // How far the recombination reads in the reduced result around the texel a pixel maps to.
  Reach combineReach;

  bool smooths() const { return reducedWidth > 0 && reducedHeight > 0; }
};

SmoothingGeometry smoothingGeometry(int width, int height, float ratio);
// The face-aware model's geometry: taps at -d, -d / 2, d / 2 and d reduced texels on both axes,
// the ring d away, bounded by the last texel centre only; the chain ends with the vertical blur of
// the weighted image, so the recombination reads its result without taps of its own.
SmoothingGeometry faceSmoothingGeometry(int width, int height, double tapTexels);

// The reduced texels that the full-size pixels of `full` read in the reduced result (held inside
// the reduced picture).
Rect reducedFootprint(const SmoothingGeometry& geometry, const Rect& full);

// Where the face mesh draws and how far it moves what it draws.
struct MeshGeometry {
  bool draws = false;
  Rect region;  // the pixels its triangles may cover
  Reach moves;  // the most a pixel drawn is moved on each axis, plus the filter's texel
};

// positions in clip space, texture coordinates 0..1, vertexCount / 3 triangles. Triangles with a
// coordinate that is not finite are left out (see sanitizeMesh).
MeshGeometry meshGeometry(const float* positions, const float* texCoords, int vertexCount, int width,
                          int height);
// What triangles within the box [minX, maxX] x [minY, maxY] (pixels) that move a pixel by at most
// movesX, movesY draw, held inside the picture.
MeshGeometry boxGeometry(double minX, double minY, double maxX, double maxY, double movesX, double movesY,
                         int width, int height);
// Where either draws, moving as far as either moves.
MeshGeometry unite(const MeshGeometry& a, const MeshGeometry& b);
// Replaces every triangle with a non-finite coordinate by an empty one at the origin.
void sanitizeMesh(float* positions, float* texCoords, int vertexCount);

// One face-aware chain: the reduced texels its zone covers and how far its chain reads around a
// texel it writes (the chainReach of its own geometry).
struct FaceChainArea {
  Rect zone;
  Reach reach;
};
// The tiles of a face's chain over its zone: cores as large as the reduced chain's, and reads
// within the GL's limit where the zone allows.
TileGrid faceChainGrid(const FaceChainArea& chain, const InPlaceTiles& reduced, int maxSide);

// What the plan needs to know about one photo.
struct PlanInput {
  int width = 0;
  int height = 0;
  bool beauty = false;  // kFrameBeauty
  bool mesh = false;    // kFrameReshape with a mesh
  SmoothingGeometry smoothing;
  MeshGeometry meshGeometry;
  std::size_t lookupBytes = 0;
  int maxSide = 0;  // maxTileSide of the GL limits
  // The face-aware chains' zones, in reduced texels: their result is made beside the reduced
  // picture (empty without faces).
  Rect faceZones;
  // The face-aware chains, whose tiles read as far as each face's distances take them.
  std::vector<FaceChainArea> faceChains;
};

// Why a plan cannot be drawn.
enum class PlanRefusal {
  kNone,
  kTooManyTiles,    // a grid would need more than kMaxGridTiles tiles
  kBeyondGlLimits,  // a stage would read more around a tile than the GL's largest texture holds
};

// Every tile of every stage of one photo.
struct PhotoPlan {
  int tileSide = 0;                          // the longest side of a full-size tile
  TileGrid full;                             // reduction and recombination: origins multiples of kReduction
  InPlaceTiles reduced;                      // the reduced chain, in reduced texels
  InPlaceTiles mesh;                         // the face region
  std::size_t estimatedBytes = 0;            // GL textures and the call's own buffers at their peak
  PlanRefusal refusal = PlanRefusal::kNone;  // when set, no grid holds a tile

  bool drawable() const { return refusal == PlanRefusal::kNone; }
  int tileCount() const;
};

// The plan with full-size tiles of at most tileSide (a multiple of kReduction, at most maxSide).
PhotoPlan planWithSide(const PlanInput& input, int tileSide);
// The plan with the largest tiles whose estimate fits the budget. When even the smallest tiles do
// not fit (what no tile can shrink, the reduced picture, is over it), the largest tiles that need
// at most an eighth of the budget more than the smallest would: tiny tiles would only be slower.
PhotoPlan planWithinBudget(const PlanInput& input, std::size_t budgetBytes);

// The smallest side a full-size tile is made with.
inline constexpr int kMinTileSide = 64;

// What the GL driver itself takes for one call (its context and the compiled programs), counted
// in every estimate: about 16 MiB on Mesa's llvmpipe, taken twice. Beside the textures it
// draws with it holds up to a tenth more of their size (measured on llvmpipe): an eighth is added.
inline constexpr std::size_t kDriverBytes = std::size_t{32} << 20;
inline constexpr std::size_t kDriverShareDivisor = 8;

// Pixels of the call's upload and read-back buffer: this many rows of the widest tile.
inline constexpr int kTransferRows = 32;

}  // namespace velmora::photo
