/*
 * Checks the table and its readers against small in-memory environments, so the process's real
 * environment plays no part. The cases cover defaults, accepted and refused number forms,
 * switches, broken UTF-8 and number lists of the wrong length.
 */
#include "dasam/fit_env.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

namespace bs {
namespace {

// The map is moved into the returned lookup, which therefore owns its values and can be passed on
// as a temporary.
EnvLookup lookup_of(std::map<std::string, std::string> values) {
  return [values = std::move(values)](std::string_view name) -> std::optional<std::string> {
    const auto it = values.find(std::string(name));
    if (it == values.end()) return std::nullopt;
    return it->second;
  };
}

TEST(FitEnvTest, TableHoldsEveryVariableOnceWithItsDefault) {
  std::set<std::string_view> names;
  for (const FitVarInfo& info : fit_var_table()) {
    // insert reports false for a name already in the set, so a duplicate fails here and is
    // printed.
    EXPECT_TRUE(names.insert(info.name).second) << info.name;
    // Comparing addresses shows that the enum value leads back to this very row, which fails as
    // soon as two rows are swapped.
    EXPECT_EQ(&fit_var_info(info.var), &info);
  }
  EXPECT_EQ(names.size(), 25u);

  const EnvLookup none = lookup_of({});
  EXPECT_EQ(fit_var_count(none, FitVar::stufen), 24u);
  EXPECT_EQ(fit_var_count(none, FitVar::saum), 1u);
  EXPECT_EQ(fit_var_count(none, FitVar::rund_stufen), 2u);
  // The defaults are the floats nearest to their decimal forms.
  EXPECT_EQ(fit_var_number(none, FitVar::kragen), 0.05f);
  EXPECT_EQ(fit_var_number(none, FitVar::rund_pfeil), 0.035f);
  EXPECT_EQ(fit_var_number(none, FitVar::rund_kurz), 0.9f);
  EXPECT_EQ(fit_var_number(none, FitVar::rund_gelenk), 0.04f);
  EXPECT_EQ(fit_var_number(none, FitVar::rund_knick_kopf), 44.0f);
  EXPECT_FALSE(fit_var_flag(none, FitVar::mager));
  EXPECT_EQ(fit_var_point(none, FitVar::geraet), std::nullopt);
  // No lookup at all is the same as an empty environment.
  EXPECT_EQ(fit_var_count(EnvLookup{}, FitVar::stufen), 24u);
}

TEST(FitEnvTest, CountsTakeAPlusAndNothingElse) {
  struct Case {
    std::string value;
    std::uint64_t levels;
  };
  // The default is 2, so an expected 2 means the text was refused: sign, spaces, emptiness or a
  // fraction. "0" yields 0, which shows that zero is a real setting and not taken for unset.
  const Case cases[] = {{"+3", 3}, {"3", 3}, {"0", 0}, {"-3", 2}, {" 3", 2}, {"3 ", 2}, {"", 2}, {"3.0", 2}};
  for (const Case& c : cases) {
    EXPECT_EQ(fit_var_count(lookup_of({{"RUND_STUFEN", c.value}}), FitVar::rund_stufen), c.levels) << c.value;
  }
}

TEST(FitEnvTest, SwitchesAndInvalidText) {
  // An empty value switches on; a value that is not valid text counts as unset everywhere.
  EXPECT_TRUE(fit_var_flag(lookup_of({{"MAGER", ""}}), FitVar::mager));
  // 0xC3 opens a two-byte sequence that never ends, so the switch stays off although the variable
  // exists.
  EXPECT_FALSE(fit_var_flag(lookup_of({{"MAGER", "\xC3"}}), FitVar::mager));
  // The leading 5 is not salvaged: one broken byte discards the whole value and the default 24
  // returns.
  EXPECT_EQ(fit_var_count(lookup_of({{"STUFEN", "5\xFF"}}), FitVar::stufen), 24u);
  EXPECT_EQ(fit_var_text(lookup_of({{"STEIL", "max\x80"}}), FitVar::steil), std::nullopt);
  EXPECT_EQ(fit_var_text(lookup_of({{"STEIL", "max"}}), FitVar::steil), std::optional<std::string>("max"));
  EXPECT_EQ(fit_var_number(lookup_of({{"KRAGEN", "0.2"}}), FitVar::kragen), 0.2f);
  EXPECT_EQ(fit_var_number(lookup_of({{"KRAGEN", "viel"}}), FitVar::kragen), 0.05f);
}

TEST(FitEnvTest, PointAndBoxNeedExactlyTheirNumbers) {
  using Point = std::optional<std::array<float, 3>>;
  EXPECT_EQ(fit_var_point(lookup_of({{"GERAET", "1, 2, 3"}}), FitVar::geraet), (Point{{1, 2, 3}}));
  // The part that is no number is dropped before counting, so three remain and the point is
  // accepted.
  EXPECT_EQ(fit_var_point(lookup_of({{"GERAET", "1,x,2,3"}}), FitVar::geraet), (Point{{1, 2, 3}}));
  EXPECT_EQ(fit_var_point(lookup_of({{"GERAET", "1,2"}}), FitVar::geraet), std::nullopt);
  EXPECT_EQ(fit_var_point(lookup_of({{"GERAET", "1,2,3,4"}}), FitVar::geraet), std::nullopt);

  using Box = std::optional<std::array<float, 6>>;
  // Signs, a space after a comma and exponent notation all parse; 6e0 is 6.
  EXPECT_EQ(fit_var_box(lookup_of({{"KETTE_KASTEN", "-1,-2,-3, 4,5,6e0"}}), FitVar::kette_kasten),
            (Box{{-1, -2, -3, 4, 5, 6}}));
  EXPECT_EQ(fit_var_box(lookup_of({{"KETTE_KASTEN", "1,2,3"}}), FitVar::kette_kasten), std::nullopt);
}

}  // namespace
}  // namespace bs
