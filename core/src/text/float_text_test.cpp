/*
 * Pins the plain decimal spelling of floats, from whole numbers and fractions to negative zero,
 * NaN and infinity.
 */
#include "text/float_text.h"

#include <gtest/gtest.h>
#include <limits>

namespace bs {
namespace {

TEST(PlainFloatText, ShortestRoundTripDigitsWithoutExponent) {
  struct Case {
    float value;
    const char* text;
  };
  const Case cases[] = {
      {5.0f, "5"},
      {1.0001f, "1.0001"},
      {0.0009f, "0.0009"},
      {0.045f, "0.045"},
      {-0.25f, "-0.25"},
      {0.00001f, "0.00001"},
      {1e20f, "100000000000000000000"},
      {123456.7f, "123456.7"},
      {0.0f, "0"},
      {-0.0f, "-0"},
      {std::numeric_limits<float>::quiet_NaN(), "NaN"},
      {-std::numeric_limits<float>::infinity(), "-inf"},
  };
  for (const Case& c : cases) EXPECT_EQ(plain_float_text(c.value), c.text);
  // The smallest denormal has the shortest form 1e-45, so 44 zeros follow the point before the 1.
  const std::string smallest = plain_float_text(std::numeric_limits<float>::denorm_min());
  EXPECT_TRUE(smallest.starts_with("0.000000000000000000000000000000000000000000001")) << smallest;
}

}  // namespace
}  // namespace bs
