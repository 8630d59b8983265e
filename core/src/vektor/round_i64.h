#pragma once
// Rounding a double to a signed 64-bit integer for the keys that merge and weld mesh corners:
// one rule everywhere, so that two steps that quantise the same value always agree.

#include <cmath>
#include <cstdint>
#include <limits>

#include "vektor/round_half_away.h"

namespace bs {

// The nearest integer to `value`, halves away from zero. A NaN gives 0 and a value beyond the
// 64-bit range the nearest end of the range; no input is undefined behaviour. Inline: the
// corner merge calls it eight times per corner.
inline std::int64_t round_to_i64(double value) {
  if (std::isnan(value)) return 0;
  // 2^63 is exact as a double; every double below it in magnitude rounds to a value that fits.
  constexpr double kLimit = 9223372036854775808.0;
  if (value >= kLimit) return std::numeric_limits<std::int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(round_half_away(value));
}

}  // namespace bs
