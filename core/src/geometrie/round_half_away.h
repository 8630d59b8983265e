#pragma once
// Rounding a float to the nearest whole number, halves away from zero, with the same result on
// every platform: the packers of mesh fields, the weld keys and the picture filters use it where
// their results are compared byte for byte.

#include <cmath>

namespace bs {

// Not std::round: one C runtime of the Windows build adds 0.5 and floors, which turns the largest
// float below 0.5 into 1. The fraction beside the truncated value is exact. NaN and the
// infinities come back as they are.
inline float round_half_away(float value) {
  const float whole = std::trunc(value);
  const float fraction = value - whole;
  if (fraction >= 0.5f) return whole + 1.0f;
  if (fraction <= -0.5f) return whole - 1.0f;
  if (std::isinf(value)) return value;
  return whole;
}

}  // namespace bs
