#include "ui/preview_items.h"

#include <array>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "ui/item_tables.h"

namespace bs::ui {

namespace {

struct OutfitPictures {
  std::string_view front;
  std::string_view back;
};

// Outfit k is choice k + 1 of the catalogue's outfit rows; its name is outfit_names()[k].
constexpr std::array<OutfitPictures, kOutfitCount> kOutfitPictures = {{
    {"sam_taucher_v", "sam_taucher_h"},
    {"sam_taucher_dark_v", "sam_taucher_dark_h"},
    {"sam_swat_v", "sam_swat_h"},
    {"sam_shanghai_v", "sam_shanghai_h"},
    {"sam_cozumel_v", "sam_cozumel_h"},
    {"sam_spy03_v", "sam_spy03_h"},
}};

constexpr std::string_view kSuitLetters[kSuitCount] = {"A", "B", "C", "D"};
constexpr std::string_view kDash = " \u2014 ";

// The captions name what is shown in the window's own words: the outfit "OUTFIT COZUMEL", a
// choice by its group and label ("GOGGLES DOUBLE AGENT"), then the view.
std::string outfit_name(std::size_t outfit) { return fmt::format("OUTFIT {}", outfit_names()[outfit]); }

std::vector<PreviewEntry> outfit_entries(std::size_t outfit) {
  const OutfitPictures& pictures = kOutfitPictures[outfit];
  const std::string name = outfit_name(outfit);
  return {{std::string(pictures.front), fmt::format("{}{}front", name, kDash)},
          {std::string(pictures.back), fmt::format("{}{}back", name, kDash)}};
}

PreviewEntry choice_entry(const ItemChoice& choice) { return {std::string(choice.picture), std::string(choice.label)}; }

// The Double Agent rifle's picture shows its chosen sight and magazine.
PreviewEntry double_agent_rifle_entry(const Selection& selection) {
  const bool reflex = selection[kRowSight] == 0;
  const bool long_magazine = selection[kRowMagazine] == 0;
  const std::string_view picture = reflex ? (long_magazine ? "gewehr_da_reflex_lang" : "gewehr_da_reflex_kurz")
                                          : (long_magazine ? "gewehr_da_mk2_lang" : "gewehr_da_mk2_kurz");
  const OptionRow& sight = option_rows()[kOptionDoubleAgentSight];
  const OptionRow& magazine = option_rows()[kOptionDoubleAgentMagazine];
  const std::string caption = fmt::format("{} sight, {} magazine", sight.choices[reflex ? 0 : 1].label,
                                          magazine.choices[long_magazine ? 0 : 1].label);
  return {std::string(picture), caption};
}

// The picture set of Sam and his goggles. Sam in high detail always wears rebuilt goggles, so
// with ORIGINAL goggles he is shown as the original Sam, unless his own HIGH DETAIL choice is
// what is previewed.
std::string_view sam_picture_set(std::uint8_t sam, std::uint8_t goggles, bool previewing_sam_high_detail) {
  if (sam == kWeaponHighDetail) {
    if (goggles == kWeaponHighDetail) return "sam_mod_";
    if (goggles == kWeaponDoubleAgent) return "sam_modda_";
    return previewing_sam_high_detail ? "sam_mod_" : "sam_orig_";
  }
  if (goggles == kWeaponHighDetail) return "sam_brhd_";
  if (goggles == kWeaponDoubleAgent) return "sam_brda_";
  return "sam_orig_";
}

// The outfit (0..5) that each suit wears, if any: with one outfit for all missions the one of
// suit A for all four, otherwise each suit's own.
std::array<std::optional<std::size_t>, kSuitCount> worn_outfits(const Selection& selection) {
  std::array<std::optional<std::size_t>, kSuitCount> worn;
  const bool one_outfit = selection[kRowOneOutfit] == 1;
  for (std::size_t suit = 0; suit < kSuitCount; ++suit) {
    const std::uint8_t choice = selection[kRowOutfitA + (one_outfit ? 0 : suit)];
    if (choice != kOutfitOff && choice <= kOutfitCount) worn[suit] = choice - 1u;
  }
  return worn;
}

std::vector<PreviewEntry> sam_entries(const Selection& selection, ItemChoiceRef item) {
  const std::uint8_t sam = item.group == kGroupSam ? static_cast<std::uint8_t>(item.choice) : selection[kRowSam];
  const std::uint8_t goggles =
      item.group == kGroupGoggles ? static_cast<std::uint8_t>(item.choice) : selection[kRowGoggles];
  const bool previewing_sam_high_detail = item.group == kGroupSam && item.choice == kWeaponHighDetail;
  const std::string set(sam_picture_set(sam, goggles, previewing_sam_high_detail));
  const ItemGroup& group = item_groups()[item.group];
  const std::string shown = fmt::format("{} {}", group.title, group.choices[item.choice].label);
  const auto worn = worn_outfits(selection);
  std::vector<PreviewEntry> entries;
  for (std::size_t suit = 0; suit < kSuitCount; ++suit) {
    const std::string letter(kSuitLetters[suit]);
    std::string front = set + letter + "_v";
    std::string back = set + letter + "_h";
    std::string name = shown;
    if (worn[suit]) {
      front = kOutfitPictures[*worn[suit]].front;
      back = kOutfitPictures[*worn[suit]].back;
      name = outfit_name(*worn[suit]);
    }
    entries.push_back({std::move(front), fmt::format("{}{}suit {}, front", name, kDash, letter)});
    entries.push_back({std::move(back), fmt::format("{}{}suit {}, back", name, kDash, letter)});
  }
  return entries;
}

}  // namespace

std::vector<PreviewEntry> picture_names_for_item(const UiState& state) {
  const ActionId item = state.previewed_item != action::kNone ? state.previewed_item : state.selected_item;
  if (const auto option = as_option_choice(item)) {
    return {choice_entry(option_rows()[option->row].choices[option->choice])};
  }
  if (const auto outfit = as_outfit(item)) return outfit_entries(outfit->outfit);
  std::optional<ItemChoiceRef> choice = as_item_choice(item);
  if (!choice) choice = as_item_choice(state.selected_item);
  const ItemChoiceRef ref = choice.value_or(ItemChoiceRef{kGroupPistol, 0});
  if (ref.group == kGroupRifle && ref.choice == kWeaponDoubleAgent) return {double_agent_rifle_entry(state.selection)};
  if (ref.group == kGroupSam || ref.group == kGroupGoggles) return sam_entries(state.selection, ref);
  return {choice_entry(item_groups()[ref.group].choices[ref.choice])};
}

}  // namespace bs::ui
