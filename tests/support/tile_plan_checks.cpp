/*
 * Holds photo tile plans against their rules and returns the first broken one as text, or an empty
 * string when all hold. brokenPlanRule checks the values of the whole plan, then the full, reduced
 * and mesh tiles in turn. Each grid goes through brokenGrid, and the two stages drawn in place
 * also through brokenSavedParts. brokenBudgetRule is a separate check that plans again with the
 * smallest and largest sides to judge the choice made.
 */
#include "tile_plan_checks.h"

#include <algorithm>
#include <limits>
#include <sstream>
#include <vector>

namespace testsupport {

namespace {

using namespace velmora::photo;

std::string describe(const Rect& r) {
  std::ostringstream out;
  out << "[" << r.x0 << "," << r.y0 << " - " << r.x1 << "," << r.y1 << ")";
  return out.str();
}

// The first and last two of 0..n-1.
std::vector<int> endsOf(int n) {
  std::vector<int> ends;
  // Short ranges repeat or leave the range: n = 3 offers 0, 1, 1, 2 and keeps three, n = 1 keeps
  // only 0.
  for (int i : {0, 1, n - 2, n - 1}) {
    if (i >= 0 && i < n && std::find(ends.begin(), ends.end(), i) == ends.end()) ends.push_back(i);
  }
  return ends;
}

// The columns (along row 0) and rows (along column 0) run edge to edge over the area, each at
// most maxWidth x maxHeight with aligned origins; a tile is its column's span times its row's.
// `read` gives what a tile reads, on both axes apart; it must stay within `limit`.
template <typename Read>
std::string brokenGrid(const char* name, const TileGrid& grid, const Rect& area, long long maxWidth,
                       long long maxHeight, int align, int limit, Read read) {
  std::ostringstream out;
  out << name << ": ";
  if (area.empty()) {
    if (grid.count() != 0) return out.str() + "tiles over an empty area";
    return "";
  }
  if (!(grid.area == area))
    return out.str() + "cuts " + describe(grid.area) + " instead of " + describe(area);
  if (grid.columns < 1 || grid.rows < 1) return out.str() + "no tile";
  // Widened before multiplying, so a huge grid cannot overflow int and slip under the limit.
  if (static_cast<long long>(grid.columns) * grid.rows > kMaxGridTiles) return out.str() + "too many tiles";
  // x is where the next column has to start. Requiring each column to begin exactly there, and the
  // last to end at the area's edge, rules out gaps and overlaps at the cost of one row of tiles
  // rather than the whole grid.
  long long x = area.x0;
  for (int c = 0; c < grid.columns; ++c) {
    const Rect t = grid.tile(c);
    if (t.x0 != x || t.x1 <= t.x0 || t.width() > maxWidth || (t.x0 - area.x0) % align != 0) {
      out << "column " << c << " is " << describe(t) << " after x " << x;
      return out.str();
    }
    // Only the width is judged here; the height of what a tile reads is judged in the walk down
    // the rows.
    const Rect r = read(t);
    if (r.width() > limit) {
      out << "column " << c << " reads " << r.width() << " columns, over the limit " << limit;
      return out.str();
    }
    x = t.x1;
  }
  if (x != area.x1) return out.str() + "the columns end before the area does";
  long long y = area.y0;
  for (int row = 0; row < grid.rows; ++row) {
    const Rect t = grid.tile(row * grid.columns);
    if (t.y0 != y || t.y1 <= t.y0 || t.height() > maxHeight || (t.y0 - area.y0) % align != 0) {
      out << "row " << row << " is " << describe(t) << " after y " << y;
      return out.str();
    }
    const Rect r = read(t);
    if (r.height() > limit) {
      out << "row " << row << " reads " << r.height() << " rows, over the limit " << limit;
      return out.str();
    }
    y = t.y1;
  }
  if (y != area.y1) return out.str() + "the rows end before the area does";
  // The walks saw only row 0 and column 0. These tiles, 16 at most, sample whether the rest are
  // built from the same spans, including at the far edges.
  for (int row : endsOf(grid.rows)) {
    for (int c : endsOf(grid.columns)) {
      const Rect t = grid.tile(row * grid.columns + c);
      const Rect expected{grid.tile(c).x0, grid.tile(row * grid.columns).y0, grid.tile(c).x1,
                          grid.tile(row * grid.columns).y1};
      if (!(t == expected)) {
        out << "tile " << row << "," << c << " is " << describe(t) << ", not " << describe(expected);
        return out.str();
      }
    }
  }
  return "";
}

// Grids this small have their saved parts compared pair by pair.
constexpr int kComparedTiles = 256;

// Tiles are taken in index order. A tile that reads into an earlier one needs the content from
// before that one was drawn, so the earlier tile must have saved the overlap for it.
std::string brokenSavedParts(const char* name, const InPlaceTiles& tiles) {
  const int n = tiles.count();
  // The work grows with the square of the count: 256 tiles already make 32,640 pairs. Larger grids
  // pass without this check.
  if (n > kComparedTiles) return "";
  std::vector<std::vector<SavedPart>> parts(n);
  for (int t = 0; t < n; ++t) {
    parts[t] = partsToSave(tiles, t);
    for (const SavedPart& part : parts[t]) {
      if (part.reader <= t || part.reader >= n) return std::string(name) + ": a part saved for no later tile";
    }
  }
  for (int reader = 0; reader < n; ++reader) {
    // Later tiles are not looked at, because their area is still undrawn when the reader runs.
    for (int earlier = 0; earlier < reader; ++earlier) {
      const Rect overlap = intersect(tiles.source(reader), tiles.tile(earlier));
      if (overlap.empty()) continue;
      bool kept = false;
      // The saved rectangle must equal the overlap exactly; a larger one that contains it does not
      // count.
      for (const SavedPart& part : parts[earlier])
        kept = kept || (part.reader == reader && part.rect == overlap);
      if (!kept) {
        std::ostringstream out;
        out << name << ": tile " << reader << " reads " << describe(overlap) << " of tile " << earlier
            << ", which keeps nothing of it";
        return out.str();
      }
    }
  }
  return "";
}

std::string brokenInPlace(const char* name, const InPlaceTiles& tiles, const Rect& area, const Rect& bounds,
                          Reach reach, int limit) {
  if (area.empty()) return tiles.count() == 0 ? "" : std::string(name) + ": tiles over nothing";
  if (!(tiles.bounds == bounds) || tiles.reach.x != reach.x || tiles.reach.y != reach.y) {
    return std::string(name) + ": read with other bounds or reach than the stage's";
  }
  // In-place tiles have no size limit of their own, only one on what they read: the tile grown by
  // the reach.
  const long long any = std::numeric_limits<int>::max();
  std::string broken = brokenGrid(name, tiles.grid, area, any, any, 1, limit,
                                  [&](const Rect& core) { return grow(core, reach.x, reach.y, bounds); });
  // Saved parts are compared only once the grid itself is sound.
  return broken.empty() ? brokenSavedParts(name, tiles) : broken;
}

}  // namespace

std::string brokenPlanRule(const PlanInput& input, const PhotoPlan& plan) {
  if (!plan.drawable()) {
    if (plan.tileCount() != 0) return "a refused plan holds tiles";
    // The largest size_t stands for no estimate. A drawable plan must not carry it, which is
    // checked at the end.
    if (plan.estimatedBytes != std::numeric_limits<std::size_t>::max())
      return "a refused plan has an estimate";
    return "";
  }
  const int limit = input.maxSide;
  std::ostringstream out;
  // When the limit is below kMinTileSide, the limit itself becomes the least side allowed.
  if (plan.tileSide < std::min(limit, kMinTileSide) || plan.tileSide > limit ||
      plan.tileSide % kReduction != 0) {
    out << "tile side " << plan.tileSide << " with a limit of " << limit;
    return out.str();
  }
  const Rect picture{0, 0, input.width, input.height};
  const SmoothingGeometry& s = input.smoothing;
  const Rect reducedPicture{0, 0, s.reducedWidth, s.reducedHeight};
  std::string broken;
  if (input.beauty) {
    // A full tile also reads the reduced picture when smoothing runs, and that footprint has to
    // fit the limit; otherwise it is judged by its own size.
    broken = brokenGrid("full tiles", plan.full, picture, plan.tileSide, plan.tileSide, kReduction, limit,
                        [&](const Rect& tile) { return s.smooths() ? reducedFootprint(s, tile) : tile; });
    if (!broken.empty()) return broken;
    // The fewest tiles of the side: none smaller than it needs to be.
    const long long columns = (input.width + static_cast<long long>(plan.tileSide) - 1) / plan.tileSide;
    // Division rounded up, in long long so that adding the side cannot overflow. A height of 1000
    // with side 512 gives 1511 / 512 = 2 rows.
    const long long rows = (input.height + static_cast<long long>(plan.tileSide) - 1) / plan.tileSide;
    if (plan.full.columns != columns || plan.full.rows != rows) {
      out << plan.full.columns << " x " << plan.full.rows << " full tiles where " << columns << " x " << rows
          << " of side " << plan.tileSide << " cover the photo";
      return out.str();
    }
  } else if (plan.full.count() != 0) {
    return "full tiles without the beauty passes";
  }
  // A stage that does not run is given an empty area, which makes any tile in it a fault.
  broken = brokenInPlace("reduced tiles", plan.reduced, input.beauty && s.smooths() ? reducedPicture : Rect{},
                         reducedPicture, s.chainReach, limit);
  if (!broken.empty()) return broken;
  const bool mesh = input.mesh && input.meshGeometry.draws;
  broken = brokenInPlace("mesh tiles", plan.mesh, mesh ? input.meshGeometry.region : Rect{}, picture,
                         input.meshGeometry.moves, limit);
  if (!broken.empty()) return broken;
  if (plan.estimatedBytes == std::numeric_limits<std::size_t>::max())
    return "a drawable plan without an estimate";
  return "";
}

std::string brokenBudgetRule(const PlanInput& input, const PhotoPlan& plan, std::size_t budgetBytes) {
  // The smallest side the planner may use serves as the yardstick: if even that cannot meet the
  // budget, going over it is accepted.
  const PhotoPlan smallest = planWithSide(input, std::min(input.maxSide, kMinTileSide));
  if (!plan.drawable()) {
    // A refusal is right only when neither extreme of the tile side can be drawn.
    if (planWithSide(input, input.maxSide).drawable() || smallest.drawable()) {
      return "refused although the largest or the smallest tiles can be drawn";
    }
    return "";
  }
  // With a budget of 100, a plan needing 120 is a fault if the smallest tiles need 90, but not if
  // they need 110 or cannot be drawn.
  if (plan.estimatedBytes > budgetBytes && smallest.drawable() && smallest.estimatedBytes <= budgetBytes) {
    std::ostringstream out;
    out << "tiles of " << plan.tileSide << " need " << plan.estimatedBytes << " bytes, over the budget of "
        << budgetBytes << " that tiles of " << smallest.tileSide << " keep";
    return out.str();
  }
  return "";
}

}  // namespace testsupport
