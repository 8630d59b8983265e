/*
 * Holds the selectable content as constant tables and turns ids into the small numbers a Selection
 * stores. A text id goes through find_selection_row and then, with that row, through
 * find_selection_choice; the index found is what the row's byte in a Selection means, and
 * chosen_choice leads from that byte back to the table entry. Position in a table is therefore the
 * stored meaning, while the labels play no part in lookup. ComingSoon uses the same row and choice
 * numbers to keep a separate set of marks and never consults the tables.
 */
#include "auswahl/catalogue.h"

#include <cassert>

#include "text/utf8.h"

namespace bs {

namespace {

constexpr bool kDa = true;  // the choice needs the user's Double Agent

// The order must agree with kWeaponStandard, kWeaponHighDetail, kWeaponDoubleAgent and
// kPistolCustomHighPoly (0 to 3). An entry without a fourth value keeps needs_double_agent false.
constexpr SelectionChoice kPistol[] = {
    {"standard", "Standard", "Standard"},
    {"high-detail", "High detail", "Hochdetailliert"},
    {"double-agent", "Double Agent", "Double Agent", kDa},
    {"custom-high-poly", "Custom high poly", "Eigenes High-Poly-Modell"},
};
// Unlike the pistol and the knife, high detail needs the Double Agent files here as well, so only
// choice 0 does without them.
constexpr SelectionChoice kRifle[] = {
    {"standard", "Standard", "Standard"},
    {"high-detail", "High detail", "Hochdetailliert", kDa},
    {"double-agent", "Double Agent", "Double Agent", kDa},
};
constexpr SelectionChoice kSight[] = {
    {"reflex", "Reflex", "Reflex"},
    {"scope-mk2", "Scope MK2", "Scope MK2", kDa},
};
constexpr SelectionChoice kMagazine[] = {
    {"standard", "Standard", "Standard"},
    {"short", "Short", "Kurz", kDa},
};
constexpr SelectionChoice kSilencer[] = {
    {"none", "None", "Keiner"},
    {"suppressor", "Suppressor", "Schalldaempfer", kDa},
};
constexpr SelectionChoice kRifleSkin[] = {
    {"standard", "Standard", "Standard"},
    {"camo", "Camo", "Tarn", kDa},
    {"arctic", "Arctic", "Arktis", kDa},
    {"white", "White", "Weiss", kDa},
};
constexpr SelectionChoice kKnife[] = {
    {"standard", "Standard", "Standard"},
    {"high-detail", "High detail", "Hochdetailliert"},
    {"double-agent", "Double Agent", "Double Agent", kDa},
};
constexpr SelectionChoice kSam[] = {
    {"original", "Original", "Original"},
    {"high-detail", "High detail", "Hochdetailliert"},
};
// Shared by the four outfit slots, so an edit here changes them all. "off" must stay at 0 and
// "spy03" at 6 to match kOutfitOff and kOutfitSpy03. With seven entries, one more still fits the
// eight bits ComingSoon has per row.
constexpr SelectionChoice kOutfit[] = {
    {"off", "Off", "Aus"},
    {"light", "Diving suit, light", "Taucheranzug hell", kDa},
    {"dark", "Diving suit, dark", "Taucheranzug dunkel", kDa},
    {"swat", "SWAT", "SWAT", kDa},
    {"shanghai", "Shanghai", "Shanghai", kDa},
    {"cozumel", "Cozumel", "Cozumel", kDa},
    {"spy03", "Spy 03", "Spy 03", kDa},
};
constexpr SelectionChoice kHud[] = {
    {"original", "Original", "Original"},
    {"modernized", "Modernized", "Modernisiert"},
};
constexpr SelectionChoice kPictures[] = {
    {"original", "Original", "Original"},
    {"improved", "Improved", "Verbessert"},
};
// The ids are digits equal to their own index, so the text "1" finds choice 1.
constexpr SelectionChoice kOneOutfit[] = {
    {"0", "Off", "Aus"},
    {"1", "On", "An"},
};
// The scope's id is "scope" here but "scope-mk2" in kSight, so ids can't be carried over between
// the two rows.
constexpr SelectionChoice kRifleHdSight[] = {
    {"reflex", "Reflex", "Reflex"},
    {"scope", "Scope MK2", "Scope MK2"},
    {"none", "None", "Keines"},
};
constexpr SelectionChoice kRifleHdMagazine[] = {
    {"standard", "Standard", "Standard"},
    {"short", "Short", "Kurz"},
};
constexpr SelectionChoice kRifleHdMuzzle[] = {
    {"suppressor", "Suppressor", "Schalldaempfer"},
    {"flash-hider", "Flash hider", "Muendungsfeuerdaempfer"},
};
constexpr SelectionChoice kFinish[] = {
    {"standard", "Standard", "Standard"},
    {"grey", "Grey", "Grau"},
    {"sand", "Sand", "Sand"},
    {"arctic", "Arctic", "Arktis"},
    {"woodland", "Woodland", "Waldtarn"},
};
constexpr SelectionChoice kKnifeFinish[] = {
    {"original", "Original", "Original"},
    {"stonewash", "Stonewash", "Stonewash"},
    {"black", "Black", "Schwarz"},
};
constexpr SelectionChoice kGoggles[] = {
    {"original", "Original", "Original"},
    {"high-detail", "High detail", "Hochdetailliert"},
    {"double-agent", "Double Agent", "Double Agent", kDa},
};

// Entries must stand in SelectionRowIndex order, for example "goggles" at kRowGoggles, 22. Too
// many entries fail to compile, but too few would leave empty rows at the end, without the choice
// 0 that chosen_choice falls back on.
constexpr std::array<SelectionRow, kSelectionRowCount> kRows = {{
    {"pistol", "Pistol", "Pistole", kPistol},
    {"rifle", "Rifle", "Gewehr", kRifle},
    {"sight", "Rifle sight slot", "Gewehr: Visierplatz", kSight},
    {"magazine", "Rifle magazine", "Gewehr: Magazin", kMagazine},
    {"silencer", "Rifle silencer", "Gewehr: Schalldaempfer", kSilencer},
    {"rifle-skin", "Rifle skin", "Gewehr: Lackierung", kRifleSkin},
    {"knife", "Knife", "Messer", kKnife},
    {"sam", "Sam", "Sam", kSam},
    {"outfit-a", "Outfit, slot A", "Outfit, Platz A", kOutfit},
    {"outfit-b", "Outfit, slot B", "Outfit, Platz B", kOutfit},
    {"outfit-c", "Outfit, slot C", "Outfit, Platz C", kOutfit},
    {"outfit-d", "Outfit, slot D", "Outfit, Platz D", kOutfit},
    {"hud", "HUD", "HUD", kHud},
    {"map-images", "Map images", "Missionsbilder", kPictures},
    {"loading-screens", "Loading screens", "Ladebilder", kPictures},
    {"one-outfit", "One outfit for all missions", "Ein Outfit fuer alle Missionen", kOneOutfit},
    {"rifle-hd-sight", "High-detail rifle sight", "Hochdetailliertes Gewehr: Visier", kRifleHdSight},
    {"rifle-hd-magazine", "High-detail rifle magazine", "Hochdetailliertes Gewehr: Magazin", kRifleHdMagazine},
    {"rifle-hd-muzzle", "High-detail rifle muzzle", "Hochdetailliertes Gewehr: Muendung", kRifleHdMuzzle},
    {"rifle-finish", "Rifle finish", "Gewehr: Lackierung (hochdetailliert)", kFinish},
    {"pistol-finish", "Pistol finish", "Pistole: Lackierung (hochdetailliert)", kFinish},
    {"knife-finish", "Knife finish", "Messer: Ausfuehrung (hochdetailliert)", kKnifeFinish},
    {"goggles", "Goggles", "Brille", kGoggles},
}};

}  // namespace

std::span<const SelectionRow, kSelectionRowCount> selection_rows() { return kRows; }

std::optional<std::size_t> find_selection_row(std::string_view id) {
  for (std::size_t i = 0; i < kRows.size(); ++i) {
    // The first match wins, so row ids must differ by more than case. "HUD" finds "hud" and gives
    // 12.
    if (iequals_ascii(kRows[i].id, id)) return i;
  }
  return std::nullopt;
}

std::optional<std::uint8_t> find_selection_choice(const SelectionRow& row, std::string_view id) {
  for (std::size_t i = 0; i < row.choices.size(); ++i) {
    // The cast loses nothing, as the longest table has seven entries. "cozumel" in an outfit row
    // gives 5.
    if (iequals_ascii(row.choices[i].id, id)) return static_cast<std::uint8_t>(i);
  }
  return std::nullopt;
}

void ComingSoon::mark(std::size_t row, std::size_t choice) {
  // Each row has a single byte of marks, so the caller must keep the choice below 8.
  assert(row < kSelectionRowCount && choice < 8);
  // The shift binds before the OR: a byte of 0x02 with choice 6 marked becomes 0x42. Marking the
  // same choice again changes nothing.
  marks_[row] = static_cast<std::uint8_t>(marks_[row] | 1u << choice);
}

bool ComingSoon::contains(std::size_t row, std::size_t choice) const {
  // The range tests come first, so numbers out of range answer false without touching the array.
  // For 0x42 and choice 6, the shift leaves 1.
  return row < kSelectionRowCount && choice < 8 && (marks_[row] >> choice & 1u) != 0;
}

bool ComingSoon::empty() const {
  for (const std::uint8_t byte : marks_) {
    if (byte != 0) return false;
  }
  return true;
}

const SelectionChoice& chosen_choice(const Selection& selection, std::size_t row) {
  assert(row < kSelectionRowCount);
  const SelectionRow& r = kRows[row];
  // A byte of 9 in the sight row, which has two choices, yields "reflex"; the Selection itself is
  // not corrected. The reference points into a constant table, so it stays valid after the
  // Selection is gone.
  return selection[row] < r.choices.size() ? r.choices[selection[row]] : r.choices[0];
}

}  // namespace bs
