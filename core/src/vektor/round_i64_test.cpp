#include "vektor/round_i64.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace bs {
namespace {

TEST(RoundToI64, HalvesAwayFromZeroAndSaturatesWithoutUndefinedBehaviour) {
  constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
  const struct {
    double value;
    std::int64_t expected;
  } cases[] = {
      {0.5, 1},
      {-0.5, -1},
      {2.5, 3},  // not to even
      {-2.5, -3},
      {0.49999999999999994, 0},  // the largest double below 0.5
      {-0.49999999999999994, 0},
      {4503599627370495.5, 4503599627370496},  // 2^52 - 0.5: the last halves
      {-1.4, -1},
      {-0.0, 0},
      {std::nan(""), 0},
      {-std::nan(""), 0},
      {std::numeric_limits<double>::infinity(), kMax},
      {-std::numeric_limits<double>::infinity(), kMin},
      {1e300, kMax},
      {-1e300, kMin},
      {9223372036854775808.0, kMax},   // 2^63: one past the largest i64
      {-9223372036854775808.0, kMin},  // -2^63 itself fits
      {9223372036854774784.0, 9223372036854774784},  // the largest double below 2^63
  };
  for (const auto& c : cases) EXPECT_EQ(round_to_i64(c.value), c.expected) << c.value;
}

}  // namespace
}  // namespace bs
