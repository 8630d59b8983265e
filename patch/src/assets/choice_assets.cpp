#include "assets/choice_assets.h"

#include <array>
#include <string_view>

namespace bs {

namespace {

// The skin block each outfit (choices 1-6 of an outfit row) is fitted from; the light and the
// dark diving suit share one.
constexpr std::array<std::string_view, 6> kOutfitSkins = {"haut/SamDiving_B", "haut/SamDiving_B", "haut/SamSwat",
                                                          "haut/SamShanghai", "haut/SamCuzumel", "haut/SamSpy03"};

// Marks every choice but the default of a row.
void mark_row(ComingSoon& marks, std::size_t row) {
  for (std::size_t c = 1; c < selection_rows()[row].choices.size(); ++c) marks.mark(row, c);
}

}  // namespace

ComingSoon coming_soon_choices(const AssetStore& store) {
  ComingSoon marks;
  // The high-detail pistol and its finishes.
  if (!store.holds_any(AssetTable::Pistol)) {
    marks.mark(kRowPistol, kWeaponHighDetail);
    mark_row(marks, kRowPistolFinish);
  }
  if (!store.holds_any(AssetTable::FiveSeven)) marks.mark(kRowPistol, kPistolCustomHighPoly);
  // Every combination of the high-detail rifle is stored against its base one.
  if (!store.holds(AssetTable::Rifle, "gewehr_neu/100")) {
    marks.mark(kRowRifle, kWeaponHighDetail);
    for (const std::size_t row : {kRowRifleHdSight, kRowRifleHdMagazine, kRowRifleHdMuzzle, kRowRifleFinish}) {
      mark_row(marks, row);
    }
  }
  if (!store.holds(AssetTable::Knife, "messer_neu")) {
    marks.mark(kRowKnife, kWeaponHighDetail);
    mark_row(marks, kRowKnifeFinish);
  }
  // Sam in high detail comes with his goggles; the high-detail goggles alone are a stage of
  // their own.
  if (!store.holds(AssetTable::Sam, "sam-high-detail") && !store.holds(AssetTable::Sam, "sam-high-detail-da-goggles")) {
    marks.mark(kRowSam, kWeaponHighDetail);
  }
  if (!store.holds(AssetTable::Sam, "goggles-high-detail") && !store.holds(AssetTable::Sam, "sam-high-detail")) {
    marks.mark(kRowGoggles, kWeaponHighDetail);
  }
  bool any_outfit = false;
  for (std::size_t outfit = 0; outfit < kOutfitSkins.size(); ++outfit) {
    if (store.holds(AssetTable::DoubleAgent, kOutfitSkins[outfit])) {
      any_outfit = true;
      continue;
    }
    for (const std::size_t row : {kRowOutfitA, kRowOutfitB, kRowOutfitC, kRowOutfitD}) marks.mark(row, outfit + 1);
  }
  // One outfit for all missions gives every suit slot A's outfit: nothing to give while every
  // outfit is coming soon.
  if (!any_outfit) marks.mark(kRowOneOutfit, 1);
  if (!store.holds_any(AssetTable::Hud)) mark_row(marks, kRowHud);
  if (!store.holds_any(AssetTable::Maps)) {
    mark_row(marks, kRowMapImages);
    mark_row(marks, kRowLoadingScreens);
  }
  return marks;
}

ComingSoon built_in_coming_soon() {
  const auto store = AssetStore::built_in();
  return coming_soon_choices(store ? *store : AssetStore{});
}

}  // namespace bs
