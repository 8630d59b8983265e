#include "assets/choice_assets.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_pack.h"
#include "ui/availability.h"

namespace bs {
namespace {

// A store entry under its table's id for that name.
PackedAsset entry(AssetTable table, std::string_view name) {
  const auto& names = asset_table_names(table);
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == name) return {asset_table_first_id(table) + static_cast<std::uint32_t>(i), names[i], {1, 2, 3}};
  }
  ADD_FAILURE() << name << " is in no table";
  return {};
}

// Each choice's reason as one letter per choice, row by row: A available, D needs Double Agent,
// S coming soon (Sam on his original, so the goggles refuse nothing for his sake).
std::vector<std::string> reasons(const ComingSoon& soon, bool linked) {
  std::vector<std::string> rows;
  for (std::size_t r = 0; r < kSelectionRowCount; ++r) {
    std::string letters;
    for (std::size_t c = 0; c < selection_rows()[r].choices.size(); ++c) {
      switch (ui::item_availability(soon, linked, 0, r, c)) {
        case ui::UnavailableReason::available:
          letters += 'A';
          break;
        case ui::UnavailableReason::needs_double_agent:
          letters += 'D';
          break;
        case ui::UnavailableReason::coming_soon:
          letters += 'S';
          break;
        case ui::UnavailableReason::sam_needs_goggles:
          letters += '4';
          break;
        case ui::UnavailableReason::double_agent_file_missing:
          letters += 'F';
          break;
      }
    }
    rows.push_back(std::string(selection_rows()[r].id) + " " + letters);
  }
  return rows;
}

// The whole catalogue as the store and the Double Agent link decide: with a store that holds
// nothing (this build's), everything the store would give is coming soon, and only the choices
// the user's own Double Agent gives wait for the link; the outfits stay coming soon even with a
// link, since their skin blocks come only from the store, and so does one outfit for all missions
// while there is no outfit to give every suit. A store with data makes its choices
// available again, entry by entry.
TEST(ChoiceAssets, EveryChoiceIsAvailableNeedsDoubleAgentOrIsComingSoon) {
  const std::vector<std::string> empty_unlinked = {
      "pistol ASDS",        "rifle ASD",           "sight AD",           "magazine AD",
      "silencer AD",        "rifle-skin ADDD",     "knife ASD",          "sam AS",
      "outfit-a ASSSSSS",   "outfit-b ASSSSSS",    "outfit-c ASSSSSS",   "outfit-d ASSSSSS",
      "hud AS",             "map-images AS",       "loading-screens AS", "one-outfit AS",
      "rifle-hd-sight ASS", "rifle-hd-magazine AS", "rifle-hd-muzzle AS", "rifle-finish ASSSS",
      "pistol-finish ASSSS", "knife-finish ASS",   "goggles ASD"};
  std::vector<std::string> empty_linked = empty_unlinked;
  for (std::string& row : empty_linked) {
    for (char& letter : row) {
      if (letter == 'D') letter = 'A';
    }
  }
  const auto empty = AssetStore::open(pack_asset_store({}));
  ASSERT_TRUE(empty);
  const ComingSoon nothing = coming_soon_choices(*empty);
  EXPECT_EQ(reasons(nothing, false), empty_unlinked);
  EXPECT_EQ(reasons(nothing, true), empty_linked);
  // The program's own store holds no payloads: it decides the same.
  EXPECT_EQ(reasons(built_in_coming_soon(), false), empty_unlinked);

  const std::vector<std::uint8_t> bytes = pack_asset_store(
      {entry(AssetTable::FiveSeven, "model_0.obj"), entry(AssetTable::DoubleAgent, "haut/SamSwat"),
       entry(AssetTable::Hud, "hud/alarm.png"), entry(AssetTable::Maps, "maps/map_bank.png"),
       entry(AssetTable::Pistol, "pistole_neu"), entry(AssetTable::Rifle, "gewehr_neu/100"),
       entry(AssetTable::Knife, "messer_neu"), entry(AssetTable::Sam, "sam-high-detail")});
  const auto some = AssetStore::open(bytes);
  ASSERT_TRUE(some) << some.error();
  EXPECT_EQ(reasons(coming_soon_choices(*some), false),
            (std::vector<std::string>{
                "pistol AADA",        "rifle ADD",           "sight AD",           "magazine AD",
                "silencer AD",        "rifle-skin ADDD",     "knife AAD",          "sam AA",
                "outfit-a ASSDSSS",   "outfit-b ASSDSSS",    "outfit-c ASSDSSS",   "outfit-d ASSDSSS",
                "hud AA",             "map-images AA",       "loading-screens AA", "one-outfit AA",
                "rifle-hd-sight AAA", "rifle-hd-magazine AA", "rifle-hd-muzzle AA", "rifle-finish AAAAA",
                "pistol-finish AAAAA", "knife-finish AAA",   "goggles AAD"}));
}

}  // namespace
}  // namespace bs
