#pragma once

#include <cstddef>
#include <string>

#include "photo/tile_plan.h"

namespace testsupport {

// What every plan of a photo must hold, shared by the planner's tests and its fuzz target: each
// grid cuts its area into disjoint tiles that cover it, no texture a stage draws or reads exceeds
// the GL's limit, grids stay within kMaxGridTiles and full-size tiles are as large as the side
// allows; in-place tiles keep every pixel a later tile reads of an earlier core. A refused plan
// holds no tile. Returns the first broken rule, or an empty string.
std::string brokenPlanRule(const velmora::photo::PlanInput& input, const velmora::photo::PhotoPlan& plan);

// The rule of the search: a plan over the budget only when the smallest tiles are over it too.
std::string brokenBudgetRule(const velmora::photo::PlanInput& input, const velmora::photo::PhotoPlan& plan,
                             std::size_t budgetBytes);

}  // namespace testsupport
