#pragma once

#include <cmath>
#include <cstddef>

namespace velmora::landmarks {

// True when all `count` values at `xy` are finite (no NaN, no infinity).
inline bool allFinite(const float* xy, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    if (!std::isfinite(xy[i])) return false;
  }
  return true;
}

}  // namespace velmora::landmarks
