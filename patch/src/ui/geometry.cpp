/*
 * Turns a double into an i32, settling NaN and both range ends first so that the final cast sees
 * only representable values.
 */
#include "ui/geometry.h"

#include <cmath>
#include <limits>

namespace bs::ui {

std::int32_t saturate_to_i32(double value) {
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  if (std::isnan(value)) return 0;
  if (value <= static_cast<double>(kMin)) return kMin;
  if (value >= static_cast<double>(kMax)) return kMax;
  return static_cast<std::int32_t>(value);
}

}  // namespace bs::ui
