// The photo's tile planner over every size up to INT_MAX a side, any budget and any GL limits, with
// the reduced taps, the face region and its moves as the photo gives them: every plan cuts each
// stage's area into tiles that cover it once, no texture exceeds the GL's limit, grids stay
// bounded, later in-place tiles keep what they read, and a plan exceeds the budget only when the
// smallest tiles do too. A broken rule aborts with its description.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>

#include "fuzz_input.h"
#include "photo/tile_plan.h"
#include "tile_plan_checks.h"

namespace {

using namespace velmora::photo;

constexpr uint32_t kIntMax = static_cast<uint32_t>(std::numeric_limits<int>::max());

int side(uint32_t v) { return static_cast<int>(1 + v % kIntMax); }
int upTo(uint32_t v, int limit) { return static_cast<int>(v % (static_cast<uint32_t>(limit) + 1)); }

void fail(const char* rule, const std::string& broken, const PlanInput& input) {
  std::fprintf(stderr, "%s: %s (photo %dx%d, limit %d)\n", rule, broken.c_str(), input.width, input.height,
               input.maxSide);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  velmorafuzz::InputReader in(data, size);
  PlanInput input;
  input.width = side(in.u32());
  input.height = side(in.u32());
  const uint8_t flags = in.byte();
  input.beauty = (flags & 1) != 0;
  input.mesh = (flags & 2) != 0;
  input.smoothing = smoothingGeometry(input.width, input.height, in.rawFloat());
  if ((flags & 4) != 0) {
    Rect region{upTo(in.u32(), input.width), upTo(in.u32(), input.height), upTo(in.u32(), input.width),
                upTo(in.u32(), input.height)};
    input.meshGeometry.region = intersect(region, Rect{0, 0, input.width, input.height});
    input.meshGeometry.draws = !input.meshGeometry.region.empty();
    input.meshGeometry.moves = {upTo(in.u32(), input.width), upTo(in.u32(), input.height)};
  } else {
    constexpr int kVertices = 3 * velmorafuzz::kPlanTriangles;
    float positions[2 * kVertices], texCoords[2 * kVertices];
    for (int v = 0; v < kVertices; ++v) {
      positions[2 * v] = in.rawFloat();
      positions[2 * v + 1] = in.rawFloat();
      texCoords[2 * v] = in.rawFloat();
      texCoords[2 * v + 1] = in.rawFloat();
    }
    input.meshGeometry = meshGeometry(positions, texCoords, kVertices, input.width, input.height);
  }
  const std::size_t budget = static_cast<std::size_t>(in.u64());
  GlLimits limits;
  limits.maxTextureSize = static_cast<int>(in.u32() & kIntMax);
  limits.maxViewportWidth = static_cast<int>(in.u32() & kIntMax);
  limits.maxViewportHeight = static_cast<int>(in.u32() & kIntMax);
  limits.maxRenderbufferSize = static_cast<int>(in.u32() & kIntMax);
  input.maxSide = maxTileSide(limits);
  input.lookupBytes = in.u32();

  const PhotoPlan plan = planWithinBudget(input, budget);
  std::string broken = testsupport::brokenPlanRule(input, plan);
  if (!broken.empty()) fail("plan", broken, input);
  broken = testsupport::brokenBudgetRule(input, plan, budget);
  if (!broken.empty()) fail("budget", broken, input);
  return 0;
}
