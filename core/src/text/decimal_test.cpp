/*
 * Runs each of the scalar parsers over a table of texts and compares the whole optional, so a
 * refused text has to give nothing rather than zero. The failing text is streamed into the
 * message, and EXPECT_EQ lets the loop go on to the remaining rows. The list parser is compared by
 * whole vectors, which also fixes the order of the values.
 */
#include "text/decimal.h"

#include <gtest/gtest.h>

namespace bs {
namespace {

TEST(Decimal, ParsesOnlyPlainSignedIntegersInRange) {
  struct Case {
    std::string_view text;
    std::optional<std::int32_t> value;
  };
  // Both ends of the range are tried with their outer neighbours: 2147483647 passes and 2147483648
  // gives nothing. The long row of nines exceeds 64 bits too, so it must not wrap back into range.
  const Case cases[] = {
      {"0", 0},
      {"150", 150},
      {"+150", 150},
      {"-7", -7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", INT32_MIN},
      {"2147483648", std::nullopt},
      {"-2147483649", std::nullopt},
      {"99999999999999999999999", std::nullopt},
      {"", std::nullopt},
      {"+", std::nullopt},
      {"-", std::nullopt},
      {"1.5", std::nullopt},
      {"1e2", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"+-1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_decimal_i32(c.text), c.value) << c.text;
}

}  // namespace
}  // namespace bs

namespace bs {
namespace {

TEST(Decimal, UnsignedTakesAPlusButNoMinusOrBlanks) {
  struct Case {
    std::string_view text;
    std::optional<std::uint64_t> value;
  };
  // 18446744073709551615 is 2^64 − 1; one more must give nothing, not wrap to 0.
  const Case cases[] = {
      {"3", 3},
      {"+3", 3},
      {"0", 0},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", std::nullopt},
      {"-3", std::nullopt},
      {" 3", std::nullopt},
      {"3 ", std::nullopt},
      {"+", std::nullopt},
      {"", std::nullopt},
      {"++3", std::nullopt},
      {"3.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_decimal_u64(c.text), c.value) << '"' << c.text << '"';
}

TEST(Decimal, FloatsInDecimalAndExponentFormOnly) {
  struct Case {
    std::string_view text;
    std::optional<float> value;
  };
  // 1e39 lies above the largest float, about 3.4e38, and must give nothing, not infinity.
  const Case cases[] = {
      {"0.05", 0.05f},   {"+1.5", 1.5f},    {"-2", -2.0f},     {"1.", 1.0f},         {".5", 0.5f},
      {"3.5e-2", 0.035f}, {"1E+2", 100.0f}, {"44", 44.0f},     {"", std::nullopt},   {".", std::nullopt},
      {"-", std::nullopt}, {"1e", std::nullopt}, {"e5", std::nullopt}, {" 1", std::nullopt}, {"1 ", std::nullopt},
      {"inf", std::nullopt}, {"NaN", std::nullopt}, {"0x10", std::nullopt}, {"1,5", std::nullopt},
      {"1e39", std::nullopt}, {"--1", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_decimal_f32(c.text), c.value) << '"' << c.text << '"';
}

TEST(Decimal, FloatListsSkipPiecesThatAreNoNumber) {
  EXPECT_EQ(parse_f32_list("1, 2, 3"), (std::vector<float>{1, 2, 3}));
  EXPECT_EQ(parse_f32_list("1,x,2,3"), (std::vector<float>{1, 2, 3}));
  // The empty pieces between the two commas and after the last one are skipped.
  EXPECT_EQ(parse_f32_list("\t-1.5 ,,+2e1,"), (std::vector<float>{-1.5f, 20}));
  EXPECT_TRUE(parse_f32_list("").empty());
}

}  // namespace
}  // namespace bs
