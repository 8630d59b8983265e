#pragma once
// One id space for every user action, whether it comes from a click on a painted region, a key
// or a line of a snapshot script. The id says what the action chooses:
//
//   100-899    item choice: 100 + 100 * group + choice
//   900-940    commands (below)
//   950-954    tab 0..4
//   1000-1099  option choice: 1000 + 10 * option row + choice
//   1100-1123  outfit per suit: 1100 + 4 * outfit + suit (outfit 0..5, suit A..D as 0..3)
//   1200-1205  RENDERER page 0..5
//   1300-1410  spindle setting: 1300 + 3 * setting + operation (0 the row, 1 down, 2 up)
//
// 0 is "no action" and also "nothing under the mouse".

#include <cstddef>
#include <cstdint>
#include <optional>

namespace bs::ui {

using ActionId = std::uint64_t;

namespace action {
inline constexpr ActionId kNone = 0;
inline constexpr ActionId kInstall = 900;  // INSTALL or APPLY
inline constexpr ActionId kUninstall = 901;
inline constexpr ActionId kPlay = 902;
inline constexpr ActionId kWebsite = 903;
inline constexpr ActionId kGetTrestle = 904;
inline constexpr ActionId kBrowseGame = 906;
inline constexpr ActionId kLinkDoubleAgent = 907;
inline constexpr ActionId kModelGallery = 910;
inline constexpr ActionId kGalleryClose = 911;
inline constexpr ActionId kGalleryNext = 912;
inline constexpr ActionId kGalleryPrevious = 913;
inline constexpr ActionId kPreviewNext = 914;
inline constexpr ActionId kPreviewPrevious = 915;
inline constexpr ActionId kShowOriginals = 916;
inline constexpr ActionId kAllFourSuits = 917;
inline constexpr ActionId kViewToggle = 918;
inline constexpr ActionId kInstallContinue = 930;
inline constexpr ActionId kInstallCancel = 931;
inline constexpr ActionId kRemoveKeepSettings = 932;
inline constexpr ActionId kRemoveEverything = 933;
inline constexpr ActionId kRemoveCancel = 934;
// The message view: the last result whole, opened from the status line.
inline constexpr ActionId kShowMessage = 935;
inline constexpr ActionId kMessageClose = 936;
inline constexpr ActionId kMessageUp = 937;
inline constexpr ActionId kMessageDown = 938;
// The install and remove overlays scroll where their lines do not fit.
inline constexpr ActionId kOverlayUp = 939;
inline constexpr ActionId kOverlayDown = 940;
}  // namespace action

constexpr ActionId item_choice_id(std::size_t group, std::size_t choice) { return 100 + 100 * group + choice; }
constexpr ActionId tab_id(std::size_t tab) { return 950 + tab; }
constexpr ActionId option_choice_id(std::size_t row, std::size_t choice) { return 1000 + 10 * row + choice; }
constexpr ActionId outfit_id(std::size_t outfit, std::size_t suit) { return 1100 + 4 * outfit + suit; }
constexpr ActionId page_id(std::size_t page) { return 1200 + page; }

enum class SettingOp : std::uint8_t { row = 0, down = 1, up = 2 };
constexpr ActionId setting_id(std::size_t setting, SettingOp op) {
  return 1300 + 3 * setting + static_cast<std::size_t>(op);
}

// What an id chooses; each is given only for a valid id (a choice within its list).
struct ItemChoiceRef {
  std::size_t group;
  std::size_t choice;
};
struct OptionChoiceRef {
  std::size_t row;
  std::size_t choice;
};
struct OutfitRef {
  std::size_t outfit;  // 0 light .. 5 spy03, the catalogue's choice outfit + 1
  std::size_t suit;    // 0..3 for A..D
};
struct SettingRef {
  std::size_t setting;
  SettingOp op;
};

std::optional<ItemChoiceRef> as_item_choice(ActionId id);
std::optional<OptionChoiceRef> as_option_choice(ActionId id);
std::optional<OutfitRef> as_outfit(ActionId id);
std::optional<std::size_t> as_tab(ActionId id);
std::optional<std::size_t> as_page(ActionId id);
std::optional<SettingRef> as_setting(ActionId id);

// The ids that have a preview picture: valid item choices, option choices and outfits.
bool is_item_id(ActionId id);

}  // namespace bs::ui
