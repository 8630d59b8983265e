/*
 * Checks that debug forms nest: a tuple's form becomes a list item, and that list's form the
 * content of an optional.
 */
#include "text/debug_text.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace bs {
namespace {

TEST(DebugTextTest, ComposedForms) {
  const std::vector<std::string> names{"Body", "Sam \"A\""};
  EXPECT_EQ(debug_text_list(names), R"(["Body", "Sam \"A\""])");
  EXPECT_EQ(debug_text_list({}), "[]");

  // Bytes on purpose: printed as characters, 40 would come out as an opening parenthesis.
  const std::uint8_t bones[] = {12, 12, 40};
  EXPECT_EQ(debug_number_list(std::span<const std::uint8_t>(bones)), "[12, 12, 40]");

  const std::vector<std::string> pair{"12", "200"};
  const std::vector<std::string> items{debug_tuple(pair)};
  EXPECT_EQ(debug_list(items), "[(12, 200)]");
  EXPECT_EQ(debug_optional(debug_list(items)), "Some([(12, 200)])");
  EXPECT_EQ(debug_optional(std::nullopt), "None");
}

}  // namespace
}  // namespace bs
