/*
 * Computes hypot, max and min in the JVM's own steps. javaHypot orders its operands, scales
 * extreme ones so that their squares neither overflow nor vanish, takes the root from split
 * operands and scales back. The order of operations is part of the result: an algebraically equal
 * rewrite can change the last bit.
 */
#include "landmarks/java_math.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace velmora::landmarks {
namespace {

// Bit patterns of the high 32 bits of a double, as the algorithm reasons in them.
constexpr std::int32_t kRatioBeyond2To60 = 0x3c00000;
// 600 shifted left by 20: added to a high word, it raises the exponent by 600, like multiplying by
// 2 to the 600th.
constexpr std::int32_t kScaleBy600 = 0x25800000;
constexpr std::int32_t kOneExponentStep = 0x00100000;
constexpr int kExponentShift = 20;

std::int32_t highWord(double v) {
  std::uint64_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  return static_cast<std::int32_t>(bits >> 32);
}

// A double whose high word is `high` and whose low word is zero.
double fromHighWord(std::int32_t high) {
  const std::uint64_t bits = static_cast<std::uint64_t>(static_cast<std::uint32_t>(high)) << 32;
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

}  // namespace

double javaHypot(double x, double y) {
  double a = std::fabs(x);
  double b = std::fabs(y);
  if (!std::isfinite(a) || !std::isfinite(b)) {
    // Infinity wins even over NaN; otherwise the sum below passes the NaN on.
    if (std::isinf(a) || std::isinf(b)) return std::numeric_limits<double>::infinity();
    return a + b;
  }
  if (b > a) {
    const double t = a;
    a = b;
    b = t;
  }
  std::int32_t ha = highWord(a);
  std::int32_t hb = highWord(b);
  // The smaller operand is too small here for its square to matter.
  if (ha - hb > kRatioBeyond2To60) return a + b;
  int k = 0;
  if (a > 0x1.00000fffffffffp500) {
    ha -= kScaleBy600;
    hb -= kScaleBy600;
    a = a * 0x1.0p-600;
    b = b * 0x1.0p-600;
    k += 600;
  }
  if (b < 0x1.0p-500) {
    if (b < std::numeric_limits<double>::min()) {
      if (b == 0.0) return a;
      // The high words are deliberately left as they were, as the JVM's code leaves them.
      b *= 0x1.0p1022;
      a *= 0x1.0p1022;
      k -= 1022;
    } else {
      ha += kScaleBy600;
      hb += kScaleBy600;
      a = a * 0x1.0p600;
      b = b * 0x1.0p600;
      k -= 600;
    }
  }
  double w = a - b;
  if (w > b) {
    // Here a > 2b. With a = t1 + t2, a * a is t1 * t1 + t2 * (a + t1), and t1 is short enough for
    // its square to be exact.
    const double t1 = fromHighWord(ha);
    const double t2 = a - t1;
    w = std::sqrt(t1 * t1 - (b * (-b) - t2 * (a + t1)));
  } else {
    // Here a is at most 2b, and the sum of squares is taken as (a - b) squared plus 2ab, with 2a
    // and b each split in two.
    a = a + a;
    const double y1 = fromHighWord(hb);
    const double y2 = b - y1;
    const double t1 = fromHighWord(ha + kOneExponentStep);
    const double t2 = a - t1;
    w = std::sqrt(t1 * y1 - (w * (-w) - (t1 * y2 + t2 * b)));
  }
  // Builds 2 to the k by adding k to the exponent of 1.0. It multiplies because k can be negative,
  // as after scaling up by 600.
  if (k != 0) return fromHighWord(highWord(1.0) + k * (1 << kExponentShift)) * w;
  return w;
}

double javaMax(double a, double b) {
  if (std::isnan(a)) return a;
  if (std::isnan(b)) return b;
  // Comparison treats the two zeros as equal, so the sign bit decides: of -0 and +0 this returns
  // +0, and javaMin returns -0.
  if (a == 0.0 && b == 0.0) return std::signbit(a) ? b : a;
  return a >= b ? a : b;
}

double javaMin(double a, double b) {
  if (std::isnan(a)) return a;
  if (std::isnan(b)) return b;
  if (a == 0.0 && b == 0.0) return std::signbit(a) ? a : b;
  return a <= b ? a : b;
}

}  // namespace velmora::landmarks
