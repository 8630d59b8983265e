#pragma once
// The fixed tables that the window's ids index: the five tabs, the eight item groups with their
// choices, the ten option rows, and the six outfits. Each group and option row stands for one
// row of the selection catalogue; its choices are that row's choices in the same order.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "auswahl/catalogue.h"

namespace bs::ui {

struct ItemChoice {
  std::string_view label;
  std::string_view picture;      // the preview picture's name
  std::string_view description;  // what the help box says about it
};

struct ItemGroup {
  std::string_view title;
  std::size_t selection_row;  // the catalogue row it chooses
  std::span<const ItemChoice> choices;
};

struct OptionRow {
  std::string_view title;
  std::string_view note;  // shown when the row does not apply to the chosen weapon
  std::span<const ItemChoice> choices;
  std::size_t selection_row;
  std::size_t cells_per_line;
};

enum class PageKind : std::uint8_t { start, settings, option_groups };

struct TabDef {
  std::string_view name;
  std::span<const std::size_t> groups;  // item groups of an option-group page, in page order
  PageKind kind;
};

inline constexpr std::size_t kTabCount = 5;
inline constexpr std::size_t kItemGroupCount = 8;
inline constexpr std::size_t kOptionRowCount = 10;
inline constexpr std::size_t kOutfitCount = 6;
inline constexpr std::size_t kSuitCount = 4;
inline constexpr std::size_t kSettingsPageCount = 6;
inline constexpr std::size_t kGalleryCount = 52;

// Tab indices.
inline constexpr std::size_t kTabStart = 0;
inline constexpr std::size_t kTabRenderer = 1;
inline constexpr std::size_t kTabWeapons = 2;
inline constexpr std::size_t kTabSam = 3;
inline constexpr std::size_t kTabTextures = 4;

// Item group indices that the rules name.
inline constexpr std::size_t kGroupPistol = 0;
inline constexpr std::size_t kGroupRifle = 1;
inline constexpr std::size_t kGroupKnife = 2;
inline constexpr std::size_t kGroupSam = 3;
inline constexpr std::size_t kGroupGoggles = 4;
inline constexpr std::size_t kGroupHud = 5;
inline constexpr std::size_t kGroupMapImages = 6;
inline constexpr std::size_t kGroupLoadingScreens = 7;

// Option row indices that the rules name.
inline constexpr std::size_t kOptionDoubleAgentSight = 0;
inline constexpr std::size_t kOptionDoubleAgentMagazine = 1;
inline constexpr std::size_t kOptionRowPistolFinish = 8;
inline constexpr std::size_t kOptionRowKnifeFinish = 9;

std::span<const TabDef, kTabCount> tab_defs();
std::span<const ItemGroup, kItemGroupCount> item_groups();
std::span<const OptionRow, kOptionRowCount> option_rows();

// The option rows shown under a group, in order: the pistol's and the knife's finish, and the
// rifle's four parts of the high-detail rifle when that is chosen in `selection`, otherwise those
// of the Double Agent rifle. Other groups have none.
std::span<const std::size_t> option_rows_of_group(std::size_t group, const Selection& selection);

// "LIGHT" .. "SPY 03": outfit o is choice o + 1 of the catalogue's outfit rows.
std::span<const std::string_view, kOutfitCount> outfit_names();

}  // namespace bs::ui
