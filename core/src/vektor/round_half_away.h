#pragma once
// Rounding a float or double to the nearest whole number, halves away from zero, with the same result on
// every platform: the packers of mesh fields, the weld keys and the picture filters use it where
// their results are compared byte for byte.

#include <cmath>

namespace bs {

// Not std::round: one C runtime of the Windows build adds 0.5 and floors, which turns the largest
// value below 0.5 into 1. The fraction beside the truncated value is exact. NaN and the
// infinities come back as they are. For float and double alike.
template <typename Real>
inline Real round_half_away(Real value) {
  const Real whole = std::trunc(value);
  const Real fraction = value - whole;
  if (fraction >= Real(0.5)) return whole + Real(1);
  if (fraction <= Real(-0.5)) return whole - Real(1);
  if (std::isinf(value)) return value;
  return whole;
}

}  // namespace bs
