#include "geometrie/round_i64.h"

#include <cmath>
#include <limits>

namespace bs {

std::int64_t round_to_i64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; every double below it in magnitude rounds to a value that fits.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(std::round(value));
}

}  // namespace bs
