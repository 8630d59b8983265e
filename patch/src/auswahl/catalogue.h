#pragma once
// The selection catalogue: the 23 content rows a user can choose, each with its choices, and the
// Selection that holds one choice per row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace bs {

struct SelectionChoice {
  std::string_view id;
  std::string_view label_en;
  std::string_view label_de;
  // Built from files of the user's own copy of Splinter Cell: Double Agent.
  bool needs_double_agent = false;
};

struct SelectionRow {
  std::string_view id;
  std::string_view label_en;
  std::string_view label_de;
  std::span<const SelectionChoice> choices;
};

inline constexpr std::size_t kSelectionRowCount = 23;

// Row numbers, in catalogue order (the Selection's byte order and the order of the file's keys).
enum SelectionRowIndex : std::size_t {
  kRowPistol = 0,
  kRowRifle = 1,
  kRowSight = 2,
  kRowMagazine = 3,
  kRowSilencer = 4,
  kRowRifleSkin = 5,
  kRowKnife = 6,
  kRowSam = 7,
  kRowOutfitA = 8,
  kRowOutfitB = 9,
  kRowOutfitC = 10,
  kRowOutfitD = 11,
  kRowHud = 12,
  kRowMapImages = 13,
  kRowLoadingScreens = 14,
  kRowOneOutfit = 15,
  kRowRifleHdSight = 16,
  kRowRifleHdMagazine = 17,
  kRowRifleHdMuzzle = 18,
  kRowRifleFinish = 19,
  kRowPistolFinish = 20,
  kRowKnifeFinish = 21,
  kRowGoggles = 22,
};

// Choice numbers that the rules refer to.
inline constexpr std::uint8_t kWeaponStandard = 0;    // pistol, rifle, knife
inline constexpr std::uint8_t kWeaponHighDetail = 1;  // pistol, rifle, knife, sam, goggles
inline constexpr std::uint8_t kWeaponDoubleAgent = 2; // pistol, rifle, knife, goggles
inline constexpr std::uint8_t kPistolCustomHighPoly = 3;
inline constexpr std::uint8_t kHudModernized = 1;
inline constexpr std::uint8_t kOutfitOff = 0;
inline constexpr std::uint8_t kOutfitSpy03 = 6;
inline constexpr std::uint8_t kGogglesOriginal = 0;

// One choice index per row; all zero is the default selection.
using Selection = std::array<std::uint8_t, kSelectionRowCount>;

// The choices that this build cannot make because the data they are built from is not part of
// it. They are shown as coming soon, never selected, and dropped from a stored selection. Which
// ones they are depends on the asset store the program carries, so the set is worked out at
// start (assets/choice_assets.h) rather than written into the catalogue.
class ComingSoon {
 public:
  void mark(std::size_t row, std::size_t choice);
  // Whether choice `choice` of row `row` is marked; rows have at most eight choices.
  bool contains(std::size_t row, std::size_t choice) const;
  bool empty() const;

 private:
  std::array<std::uint8_t, kSelectionRowCount> marks_{};  // bit c of byte r: choice c of row r
};

// The 23 rows in catalogue order.
std::span<const SelectionRow, kSelectionRowCount> selection_rows();

// The index of the row whose id equals the text (ASCII case ignored), if any.
std::optional<std::size_t> find_selection_row(std::string_view id);

// The index of the row's choice whose id equals the text (ASCII case ignored), if any.
std::optional<std::uint8_t> find_selection_choice(const SelectionRow& row, std::string_view id);

// The chosen choice of a row; an index beyond the row's choices counts as choice 0.
const SelectionChoice& chosen_choice(const Selection& selection, std::size_t row);

}  // namespace bs
