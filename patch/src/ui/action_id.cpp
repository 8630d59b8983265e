/*
 * Turns an action id back into what it chooses, the reverse of the id builders in the header. Each
 * function checks its range before subtracting the base, since ids are unsigned and a smaller one
 * would wrap to a huge number.
 */
#include "ui/action_id.h"

#include "bsini/settings_table.h"
#include "ui/item_tables.h"

namespace bs::ui {

// 312 gives group 2, choice 12, if that group has at least 13 choices.
std::optional<ItemChoiceRef> as_item_choice(ActionId id) {
  if (id < 100 || id > 899) return std::nullopt;
  const std::size_t group = (id - 100) / 100;
  const std::size_t choice = (id - 100) % 100;
  if (choice >= item_groups()[group].choices.size()) return std::nullopt;
  return ItemChoiceRef{group, choice};
}

// 1047 gives row 4, choice 7, or nothing when that row has fewer than 8 choices.
std::optional<OptionChoiceRef> as_option_choice(ActionId id) {
  if (id < 1000 || id > 1099) return std::nullopt;
  const std::size_t row = (id - 1000) / 10;
  const std::size_t choice = (id - 1000) % 10;
  if (choice >= option_rows()[row].choices.size()) return std::nullopt;
  return OptionChoiceRef{row, choice};
}

std::optional<OutfitRef> as_outfit(ActionId id) {
  if (id < 1100 || id > 1123) return std::nullopt;
  return OutfitRef{(id - 1100) / kSuitCount, (id - 1100) % kSuitCount};
}

std::optional<std::size_t> as_tab(ActionId id) {
  if (id < 950 || id >= 950 + kTabCount) return std::nullopt;
  return id - 950;
}

std::optional<std::size_t> as_page(ActionId id) {
  if (id < 1200 || id >= 1200 + kSettingsPageCount) return std::nullopt;
  return id - 1200;
}

// 1304 is 4 past the base, so setting 1 with operation 1, down.
std::optional<SettingRef> as_setting(ActionId id) {
  if (id < 1300 || id >= 1300 + 3 * kSettingCount) return std::nullopt;
  return SettingRef{(id - 1300) / 3, static_cast<SettingOp>((id - 1300) % 3)};
}

bool is_item_id(ActionId id) {
  return as_item_choice(id).has_value() || as_option_choice(id).has_value() || as_outfit(id).has_value();
}

}  // namespace bs::ui
