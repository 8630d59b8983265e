/*
 * Checks how numeric action ids split into ranges, and that the item tables match the selection
 * catalogue. The decoders give a value inside their range and nullopt outside it, so most ids here
 * sit at an edge or just past one. The table test matters because choice numbers are written
 * straight into a selection, which needs choice lists of equal length on both sides.
 */
#include "ui/action_id.h"

#include <gtest/gtest.h>

#include "auswahl/catalogue.h"
#include "ui/item_tables.h"

namespace bs::ui {
namespace {

// Commands, tabs, pages and settings are not items, so 900, 950, 1200 and 1300 give false. Gaps
// inside a range count too: 1043 is past the last choice of option row 4.
TEST(ActionId, ItemIdsAreTheValidChoicesOnly) {
  const std::pair<ActionId, bool> cases[] = {
      {0, false},    {99, false},   {100, true},   {103, true},   {104, false},  {199, false},
      {202, true},   {203, false},  {801, true},   {802, false},  {899, false},  {900, false},
      {950, false},  {1000, true},  {1001, true},  {1002, false}, {1042, true},  {1043, false},
      {1092, true},  {1093, false}, {1099, false}, {1100, true},  {1123, true},  {1124, false},
      {1200, false}, {1300, false},
  };
  for (const auto& [id, item] : cases) EXPECT_EQ(is_item_id(id), item) << id;
}

TEST(ActionId, DecodesEachRangeAtItsEnds) {
  // An outfit id is 1100 + outfit * 4 + suit, so 1123 = 1100 + 5 * 4 + 3.
  EXPECT_EQ(as_outfit(1100).value().outfit, 0u);
  EXPECT_EQ(as_outfit(1123).value().outfit, 5u);
  EXPECT_EQ(as_outfit(1123).value().suit, 3u);
  EXPECT_EQ(as_outfit(1105).value().suit, 1u);
  EXPECT_EQ(as_tab(954), std::optional<std::size_t>(4));
  EXPECT_EQ(as_tab(955), std::nullopt);
  EXPECT_EQ(as_page(1205), std::optional<std::size_t>(5));
  EXPECT_EQ(as_page(1206), std::nullopt);
  EXPECT_EQ(as_setting(1299), std::nullopt);
  EXPECT_EQ(as_setting(1300).value().setting, 0u);
  // Each setting takes three ids, so 1410 = 1300 + 36 * 3 + 2.
  EXPECT_EQ(as_setting(1410).value().setting, 36u);
  EXPECT_EQ(as_setting(1410).value().op, SettingOp::up);
  EXPECT_EQ(as_setting(1411), std::nullopt);
  EXPECT_EQ(as_item_choice(801).value().group, 7u);
  EXPECT_EQ(as_item_choice(801).value().choice, 1u);
  EXPECT_EQ(as_option_choice(1084).value().row, 8u);
  EXPECT_EQ(setting_id(36, SettingOp::up), 1410u);
  EXPECT_EQ(outfit_id(5, 3), 1123u);
}

TEST(ItemTables, StayInStepWithTheSelectionCatalogue) {
  const auto rows = selection_rows();
  for (const ItemGroup& group : item_groups()) {
    EXPECT_EQ(group.choices.size(), rows[group.selection_row].choices.size()) << group.title;
  }
  for (const OptionRow& option : option_rows()) {
    EXPECT_EQ(option.choices.size(), rows[option.selection_row].choices.size()) << option.title;
  }
  // The outfits are the choices 1..6 of each suit's row.
  for (std::size_t suit = 0; suit < kSuitCount; ++suit) {
    // The extra choice is 0, no outfit; the suits' rows must follow kRowOutfitA without a gap.
    EXPECT_EQ(rows[kRowOutfitA + suit].choices.size(), kOutfitCount + 1);
  }
  EXPECT_EQ(tab_defs()[kTabSam].groups.front(), kGroupSam);
}

}  // namespace
}  // namespace bs::ui
