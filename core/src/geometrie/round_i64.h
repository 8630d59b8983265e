#pragma once
// Rounding a double to a signed 64-bit integer for the keys that merge and weld mesh corners:
// one rule everywhere, so that two steps that quantise the same value always agree.

#include <cstdint>

namespace bs {

// The nearest integer to `value`, halves away from zero. A NaN gives 0 and a value beyond the
// 64-bit range the nearest end of the range; no input is undefined behaviour.
std::int64_t round_to_i64(double value);

}  // namespace bs
