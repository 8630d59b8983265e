/*
 * Checks which pictures and captions picture_names_for_item gives for a UiState. The first test
 * sets up one state per case and compares picture names only; the second compares whole entries
 * with their captions. The last one runs all item ids through many selections and asks only for a
 * valid count and for names that the PNG table holds. Nothing is decoded or drawn, since the
 * result depends on the state and the static tables alone.
 */
#include "ui/preview_items.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "auswahl/catalogue.h"
#include "ui/action_id.h"
#include "ui/item_tables.h"
#include "ui/picture_tables.h"

namespace bs::ui {
namespace {

// Keeps the order of the entries, so a comparison also fails when front and back or two suits are
// swapped.
std::vector<std::string> names_of(const std::vector<PreviewEntry>& entries) {
  std::vector<std::string> names;
  for (const PreviewEntry& entry : entries) names.push_back(entry.picture);
  return names;
}

// The eight names of a picture set, suits A to D from the front and the back.
std::vector<std::string> sam_set(const std::string& prefix) {
  // The order matches sam_entries: for each suit the front (_v) and then the back (_h), so suit
  // number s has its pictures at 2s and 2s + 1.
  std::vector<std::string> names;
  for (const char* suit : {"A", "B", "C", "D"}) {
    names.push_back(prefix + suit + "_v");
    names.push_back(prefix + suit + "_h");
  }
  return names;
}

// The set_up function changes a default UiState, so a case states only what differs from the
// defaults.
struct ItemCase {
  const char* what;
  std::function<void(UiState&)> set_up;
  std::vector<std::string> expected;
};

TEST(PictureNamesForItem, PicksThePicturesOfThePreviewedItem) {
  const ItemCase cases[] = {
      {"nothing previewed: the selected item", [](UiState& s) { s.selected_item = item_choice_id(kGroupPistol, 1); },
       {"pistole_neu"}},
      {"the previewed item before the selected one",
       [](UiState& s) {
         // Both ids are valid here, so the result shows which one wins.
         s.selected_item = item_choice_id(kGroupPistol, 1);
         s.previewed_item = item_choice_id(kGroupKnife, 2);
       },
       {"messer_da"}},
      {"an option choice", [](UiState& s) { s.previewed_item = option_choice_id(7, 3); }, {"gh_lack_arctic"}},
      {"an option choice beyond its row falls back to the selected item",
       [](UiState& s) {
         // Choice 5 does not exist in option row 0, so the id is read neither as an option nor as
         // an item choice, and the selected item decides.
         s.previewed_item = option_choice_id(0, 5);
         s.selected_item = item_choice_id(kGroupHud, 1);
       },
       {"hud_modern"}},
      {"an outfit for a suit: that outfit's front and back, whichever suit",
       [](UiState& s) { s.previewed_item = outfit_id(4, 2); }, {"sam_cozumel_v", "sam_cozumel_h"}},
      {"no valid item at all: the pistol's first choice",
       [](UiState& s) {
         // Neither id can be read as a choice, which leads to the built-in default of group
         // pistol, choice 0. This is what keeps the result from ever being empty.
         s.previewed_item = 999;
         s.selected_item = 950;
       },
       {"pistole_original"}},
      {"Double Agent rifle, reflex sight and long magazine",
       [](UiState& s) { s.previewed_item = item_choice_id(kGroupRifle, 2); }, {"gewehr_da_reflex_lang"}},
      {"Double Agent rifle, scope and short magazine",
       [](UiState& s) {
         // Value 1 in these rows means the scope and the short magazine. The case before this one
         // leaves both at 0 and gets reflex and long.
         s.previewed_item = item_choice_id(kGroupRifle, 2);
         s.selection[kRowSight] = 1;
         s.selection[kRowMagazine] = 1;
       },
       {"gewehr_da_mk2_kurz"}},
      {"the high-detail rifle ignores the Double Agent rifle's parts",
       [](UiState& s) {
         // Only choice 2 of the rifle group reads the sight and magazine rows; choice 1 takes its
         // picture straight from the item table.
         s.previewed_item = item_choice_id(kGroupRifle, 1);
         s.selection[kRowSight] = 1;
       },
       {"gewehr_hd"}},
      {"original Sam", [](UiState& s) { s.previewed_item = item_choice_id(kGroupSam, 0); }, sam_set("sam_orig_")},
      {"Sam in high detail previewed while the goggles are original",
       [](UiState& s) { s.previewed_item = item_choice_id(kGroupSam, 1); }, sam_set("sam_mod_")},
      {"original goggles previewed while Sam is in high detail",
       [](UiState& s) {
         // The previewed item overrides its own row and the other row comes from the selection:
         // goggles 0 from the item, Sam 1 from the row. Since Sam's high detail is not itself
         // previewed, the original set is shown.
         s.previewed_item = item_choice_id(kGroupGoggles, 0);
         s.selection[kRowSam] = 1;
       },
       sam_set("sam_orig_")},
      {"high-detail goggles on the original Sam",
       [](UiState& s) { s.previewed_item = item_choice_id(kGroupGoggles, 1); }, sam_set("sam_brhd_")},
      {"Double Agent goggles from the selection, original Sam previewed",
       [](UiState& s) {
         // The goggles come from the selection here because the previewed item sets only Sam.
         s.previewed_item = item_choice_id(kGroupSam, 0);
         s.selection[kRowGoggles] = 2;
       },
       sam_set("sam_brda_")},
      {"Sam in high detail with high-detail goggles",
       [](UiState& s) {
         s.previewed_item = item_choice_id(kGroupGoggles, 1);
         s.selection[kRowSam] = 1;
       },
       sam_set("sam_mod_")},
      {"Sam in high detail with Double Agent goggles",
       [](UiState& s) {
         s.previewed_item = item_choice_id(kGroupSam, 1);
         s.selection[kRowGoggles] = 2;
       },
       sam_set("sam_modda_")},
      {"suits B and D wear outfits of their own",
       [](UiState& s) {
         // Outfit rows count from 1, with 0 for no outfit: 1 is the first outfit (taucher) and 6
         // the last (spy03). Suits A and C stay at 0 and keep the previewed set.
         s.previewed_item = item_choice_id(kGroupSam, 0);
         s.selection[kRowOutfitB] = 1;
         s.selection[kRowOutfitD] = 6;
       },
       {"sam_orig_A_v", "sam_orig_A_h", "sam_taucher_v", "sam_taucher_h", "sam_orig_C_v", "sam_orig_C_h",
        "sam_spy03_v", "sam_spy03_h"}},
      {"one outfit for all takes suit A's for all four, whatever the others say",
       [](UiState& s) {
         // With one outfit for all, each suit reads suit A's row: 5 is the fifth outfit, cozumel.
         // The 2 in suit C's row is not looked at.
         s.previewed_item = item_choice_id(kGroupGoggles, 1);
         s.selection[kRowOneOutfit] = 1;
         s.selection[kRowOutfitA] = 5;
         s.selection[kRowOutfitC] = 2;
       },
       {"sam_cozumel_v", "sam_cozumel_h", "sam_cozumel_v", "sam_cozumel_h", "sam_cozumel_v", "sam_cozumel_h",
        "sam_cozumel_v", "sam_cozumel_h"}},
      {"one outfit for all without suit A's outfit leaves every suit its own picture",
       [](UiState& s) {
         // Suit A's row is still 0 and is the one read for all four suits, so the 3 in suit B's
         // row has no effect.
         s.previewed_item = item_choice_id(kGroupSam, 0);
         s.selection[kRowOneOutfit] = 1;
         s.selection[kRowOutfitB] = 3;
       },
       sam_set("sam_orig_")},
  };
  for (const ItemCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh state for each case keeps settings of an earlier case from leaking in.
    UiState state;
    c.set_up(state);
    EXPECT_EQ(names_of(picture_names_for_item(state)), c.expected);
  }
}

TEST(PictureNamesForItem, CaptionsNameTheSuitOrOutfitAndTheView) {
  UiState state;
  state.previewed_item = item_choice_id(kGroupSam, 0);
  state.selection[kRowOneOutfit] = 1;
  state.selection[kRowOutfitA] = 5;
  const auto sam = picture_names_for_item(state);
  ASSERT_EQ(sam.size(), 8u);
  // The captions use the window's own words: the outfit a suit wears, or the previewed choice.
  EXPECT_EQ(sam[0], (PreviewEntry{"sam_cozumel_v", "OUTFIT COZUMEL \u2014 suit A, front"}));
  // Entry 7 is 2 * 3 + 1, the back of the fourth suit.
  EXPECT_EQ(sam[7], (PreviewEntry{"sam_cozumel_h", "OUTFIT COZUMEL \u2014 suit D, back"}));
  // Suit A's row still holds 5 but now counts for suit A alone. So entry 1 keeps the outfit's name
  // while entry 3, suit B's back, is named after the previewed goggles.
  state.selection[kRowOneOutfit] = 0;
  state.selection[kRowGoggles] = 2;
  state.previewed_item = item_choice_id(kGroupGoggles, 2);
  EXPECT_EQ(picture_names_for_item(state)[3], (PreviewEntry{"sam_brda_B_h", "GOGGLES DOUBLE AGENT \u2014 suit B, back"}));
  EXPECT_EQ(picture_names_for_item(state)[1], (PreviewEntry{"sam_cozumel_h", "OUTFIT COZUMEL \u2014 suit A, back"}));

  // An outfit previewed by itself has no suit letter in its captions, although its id carries a
  // suit.
  state.previewed_item = outfit_id(5, 0);
  EXPECT_EQ(picture_names_for_item(state),
            (std::vector<PreviewEntry>{{"sam_spy03_v", "OUTFIT SPY 03 \u2014 front"},
                                       {"sam_spy03_h", "OUTFIT SPY 03 \u2014 back"}}));

  state.previewed_item = item_choice_id(kGroupRifle, 2);
  // The magazine row is still 0, so the picture and the caption pair the scope with the standard
  // magazine.
  state.selection[kRowSight] = 1;
  EXPECT_EQ(picture_names_for_item(state),
            (std::vector<PreviewEntry>{{"gewehr_da_mk2_lang", "SCOPE MK2 sight, STANDARD magazine"}}));

  // A single picture is captioned with the bare label of its choice, without group title or view.
  state.previewed_item = option_choice_id(9, 1);
  EXPECT_EQ(picture_names_for_item(state), (std::vector<PreviewEntry>{{"mn_stonewash", "STONEWASH"}}));
}

// Every item id with a preview, under selections that bring in every picture set and outfit,
// gives one, two or eight pictures of the PNG previews.
TEST(PictureNamesForItem, EveryItemGivesPicturesOfTheTables) {
  // Gathers the ids by asking is_item_id over a range instead of listing them. The count of 75
  // guards the loops below: if ids moved out of the range, fewer would be tested without notice.
  std::vector<ActionId> items;
  for (ActionId id = 100; id < 1124; ++id) {
    if (is_item_id(id)) items.push_back(id);
  }
  ASSERT_EQ(items.size(), 21u + 30u + 24u);
  // These loops give 7 * 2 * 3 = 42 selections, each tried with all 75 ids. Varying suit C alone
  // is enough to reach each outfit, since every suit looks its outfit up in the same way.
  for (std::uint8_t outfit = 0; outfit <= 6; ++outfit) {
    for (std::uint8_t sam = 0; sam < 2; ++sam) {
      for (std::uint8_t goggles = 0; goggles < 3; ++goggles) {
        UiState state;
        state.selection[kRowSam] = sam;
        state.selection[kRowGoggles] = goggles;
        state.selection[kRowOutfitC] = outfit;
        for (ActionId id : items) {
          state.previewed_item = id;
          const auto entries = picture_names_for_item(state);
          const std::size_t n = entries.size();
          EXPECT_TRUE(n == 1 || n == 2 || n == 8) << id;
          for (const PreviewEntry& entry : entries) EXPECT_TRUE(is_png_preview(entry.picture)) << entry.picture;
        }
      }
    }
  }
}

}  // namespace
}  // namespace bs::ui
