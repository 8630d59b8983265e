/*
 * Holds the fixed tables from which the item pages are built: the choices of each item, the option
 * rows that refine a weapon, the tabs and the outfit names. The data is layered: choice arrays are
 * referenced by the group and option row tables, and tabs and weapons then refer to those tables
 * by index, so the order of entries matters as much as their content. The accessors at the end
 * hand out views of these constants without copying or building anything. Just one of them,
 * option_rows_of_group, looks at the user's current selection, to tell the two rifles' option rows
 * apart.
 */
#include "ui/item_tables.h"

#include "auswahl/catalogue.h"

namespace bs::ui {

namespace {

// The pistol, rifle and knife tables share the order of their first three choices: STANDARD, HIGH
// DETAIL, DOUBLE AGENT. Keep it when adding a choice, and append new ones at the end as CUSTOM
// HIGH POLY is here, because option_rows_of_group compares the chosen rifle with
// kWeaponHighDetail. The array takes its length from its entries, so a new choice needs no count
// changed here.
constexpr ItemChoice kPistol[] = {
    {"STANDARD", "pistole_original",
     "The pistol as the game shipped it. Nothing is touched."},
    {"HIGH DETAIL", "pistole_neu",
     "The game's own pistol, modelled anew from its measurements: round barrel and suppressor, a real slide over barrel and chamber, sights, serrations and a sharp texture."},
    {"DOUBLE AGENT", "pistole_da",
     "The pistol from Splinter Cell: Double Agent, with its own textures. Its red lamp sits at the back - that is how Double Agent built it."},
    {"CUSTOM HIGH POLY", "pistole_fiveseven",
     "A pistol modelled by hand in far more detail, with a laser module and a small red lamp on the side. Sharper textures come with it."},
};
constexpr ItemChoice kRifle[] = {
    {"STANDARD", "gewehr_original",
     "The rifle as the game shipped it. Nothing is touched."},
    {"HIGH DETAIL", "gewehr_hd",
     "The Double Agent rifle, refined: round where it should be round, open muzzles, sharper textures, with every attachment and with its own sights, magazines, muzzle and finishes."},
    {"DOUBLE AGENT", "gewehr_da",
     "The rifle from Splinter Cell: Double Agent, with all of its attachments and its own textures."},
};
constexpr ItemChoice kKnife[] = {
    {"STANDARD", "messer_original",
     "The knife as the game shipped it."},
    {"HIGH DETAIL", "messer_neu",
     "The game's own dagger, modelled anew from its measurements: ground bevels, a real edge, guard, grooved grip and a sharp texture. It sits in Sam's hand exactly where the old one did."},
    {"DOUBLE AGENT", "messer_da",
     "The knife from Double Agent, with its own texture."},
};
constexpr ItemChoice kSam[] = {
    {"ORIGINAL", "sam_orig_A_v",
     "Sam as the game shipped him. Nothing is touched."},
    {"HIGH DETAIL", "sam_mod_A_v",
     "Sam rebuilt from the game's own models with much rounder shapes and finer detail - head and body, on all four of his suits. His goggles come rebuilt with him; the GOGGLES row below can give him the Double Agent ones instead."},
};
// The first choice carries the same second string, sam_orig_A_v, as the first choice of kSam, so
// that string alone does not tell which table a choice came from. Which Sam a choice goes with is
// stated in the description only; no field of the entry expresses it.
constexpr ItemChoice kGoggles[] = {
    {"ORIGINAL", "sam_orig_A_v",
     "The goggles as the game shipped them. Only with the original Sam: Sam in HIGH DETAIL is rebuilt together with his goggles. Outfits keep the goggles they come with."},
    {"HIGH DETAIL", "sam_brhd_A_v",
     "The game's own goggles rebuilt: rounder housing, round tubes and lenses, straps that sit on the head. On the original Sam or on Sam in HIGH DETAIL, on all four of his suits. Outfits keep the goggles they come with."},
    {"DOUBLE AGENT", "sam_brda_A_v",
     "The goggles from Double Agent with their own texture, on all four of Sam's suits. Outfits keep the goggles they come with; Spy 03 has his built into the hood."},
};
constexpr ItemChoice kHud[] = {
    {"ORIGINAL", "hud_original",
     "The interface as the game shipped it: every icon a handful of pixels, drawn for 2005."},
    {"MODERNIZED", "hud_modern",
     "The same shapes, drawn as instrument displays: a thinner bright core in a soft glow, ends eased instead of cut square, and the fine marks that were too small to read before."},
};
constexpr ItemChoice kMapImages[] = {
    {"ORIGINAL", "maps_original",
     "The mission pictures as the game shipped them. Nothing is touched."},
    {"IMPROVED", "maps_verbessert",
     "The pictures beside each mission in the selection and save menus, shot again and much sharper. Most missions have a new picture; the rest keep theirs."},
};
constexpr ItemChoice kLoadingScreens[] = {
    {"ORIGINAL", "genload_original",
     "The screen you see while a mission loads, as the game shipped it - including the advert baked into it."},
    {"IMPROVED", "genload_verbessert",
     "The same screen, sharper: the frame lines redrawn crisp instead of blurred, the picture behind them smoothed - and the advert taken out."},
};
// Rows 0 to 3 are the options of the DOUBLE AGENT rifle; rows 4 to 7 repeat the same four subjects
// for the rifle in HIGH DETAIL with choices of their own.
constexpr ItemChoice kOptionRow0[] = {
    {"REFLEX", "sicht_reflex",
     "Keeps the reflex sight in that slot."},
    {"SCOPE MK2", "sicht_mk2",
     "Puts the scope where the reflex sight would be. Which attachment you actually carry is still your choice in the mission - this only changes how that one looks."},
};
constexpr ItemChoice kOptionRow1[] = {
    {"STANDARD", "mag_lang",
     "The long magazine."},
    {"SHORT", "mag_kurz",
     "The short magazine."},
};
constexpr ItemChoice kOptionRow2[] = {
    {"NONE", "daempfer_ohne",
     "The bare muzzle, exactly as Double Agent ships it."},
    {"SUPPRESSOR", "daempfer_mit",
     "A suppressor on the muzzle, built to the measurements of the one Chaos Theory carries on its own rifle. Nothing else about the rifle changes."},
};
constexpr ItemChoice kOptionRow3[] = {
    {"STANDARD", "blatt_standard",
     "The dark factory finish, as Double Agent ships it."},
    {"CAMO", "blatt_camo",
     "Double Agent's woodland camo paint. Same rifle, different coat - sights and attachments keep their look."},
    {"ARCTIC", "blatt_arctic",
     "Double Agent's snow camo paint. Same rifle, different coat - sights and attachments keep their look."},
    {"WHITE", "blatt_white",
     "Double Agent's plain bright finish. Same rifle, different coat - sights and attachments keep their look."},
};
constexpr ItemChoice kOptionRow4[] = {
    {"REFLEX", "gh_sicht_reflex",
     "The reflex sight in its slot, refined."},
    {"SCOPE", "gh_sicht_scope",
     "Puts the scope MK2 where the reflex sight would be. Which attachment you actually carry is still your choice in the mission."},
    {"NONE", "gh_sicht_leer",
     "A flat cover on the rail instead of a sight: the iron sights stay free."},
};
// STANDARD has the second string gewehr_hd, the same one as HIGH DETAIL in kRifle and SUPPRESSOR
// in the row below. Changing it in one place means looking at all three.
constexpr ItemChoice kOptionRow5[] = {
    {"STANDARD", "gewehr_hd",
     "The long magazine, refined."},
    {"SHORT", "gh_mag_kurz",
     "The short magazine, refined."},
};
// The order is the reverse of kOptionRow2: there the bare muzzle comes first, here the suppressor
// does. A position in one of these rows therefore cannot be carried over to the other.
constexpr ItemChoice kOptionRow6[] = {
    {"SUPPRESSOR", "gewehr_hd",
     "A long, round suppressor over the muzzle, as the game's own rifle carries one."},
    {"FLASH HIDER", "gh_ohne_daempfer",
     "No suppressor: the barrel ends in the flash hider, with an open bore."},
};
constexpr ItemChoice kOptionRow7[] = {
    {"STANDARD", "gh_lack_standard",
     "The dark factory finish of the rifle."},
    {"GREY", "gh_lack_grey",
     "The rifle in dark grey, a step lighter than the factory finish. Metal, rubber and glass keep their look."},
    {"SAND", "gh_lack_sand",
     "The rifle in sand. Metal, rubber and glass keep their look."},
    {"ARCTIC", "gh_lack_arctic",
     "The rifle in snow camo. The patches run on across every part."},
    {"WOODLAND", "gh_lack_woodland",
     "The rifle in woodland camo. The patches run on across every part."},
};
// Same five labels in the same order as the rifle finishes in kOptionRow7, but with second strings
// starting with pn_ instead of gh_.
constexpr ItemChoice kOptionRow8[] = {
    {"STANDARD", "pn_lack_standard",
     "The dark factory finish of the pistol."},
    {"GREY", "pn_lack_grey",
     "The pistol in dark grey, a step lighter than the factory finish. Metal, rubber and glass keep their look."},
    {"SAND", "pn_lack_sand",
     "The pistol in sand. Metal, rubber and glass keep their look."},
    {"ARCTIC", "pn_lack_arctic",
     "The pistol in snow camo. The patches run on across every part."},
    {"WOODLAND", "pn_lack_woodland",
     "The pistol in woodland camo. The patches run on across every part."},
};
constexpr ItemChoice kOptionRow9[] = {
    {"ORIGINAL", "mn_original",
     "Bright steel with the dark ricasso, the look of the game's own knife."},
    {"STONEWASH", "mn_stonewash",
     "Stonewashed steel, bright and cloudy over the whole blade."},
    {"BLACK", "mn_black",
     "A black coated blade; only the cutting edge is bright."},
};

// Shared by all eight rifle rows, so the wording has to fit both rifles.
constexpr std::string_view kRifleNote =
    "These options belong to the rifle in HIGH DETAIL and to the DOUBLE AGENT rifle - each has its own. Pick one "
    "of the two in the RIFLE row first.";
constexpr std::string_view kPistolNote =
    "The finishes belong to the pistol in HIGH DETAIL. Pick HIGH DETAIL in the PISTOL row first.";
constexpr std::string_view kKnifeNote =
    "The finishes belong to the knife in HIGH DETAIL. Pick HIGH DETAIL in the KNIFE row first.";

// The kGroup constants used in the tab lists below refer to entries by position, so this order has
// to agree with them. The second field is the group's row in the Selection, which is a separate
// numbering: option_rows_of_group switches on the group but reads selection[kRowRifle].
constexpr std::array<ItemGroup, kItemGroupCount> kGroups = {{
    {"PISTOL", kRowPistol, kPistol},
    {"RIFLE", kRowRifle, kRifle},
    {"KNIFE", kRowKnife, kKnife},
    {"SAM", kRowSam, kSam},
    {"GOGGLES", kRowGoggles, kGoggles},
    {"HUD", kRowHud, kHud},
    {"MAP IMAGES", kRowMapImages, kMapImages},
    {"LOADING SCREENS", kRowLoadingScreens, kLoadingScreens},
}};

// Titles repeat (SIGHT SLOT, MAGAZINE and SILENCER twice, FINISH three times), so a row is told
// apart by its position or its kRow constant, not by its title. The two rifles use different kRow
// constants for the same subject, which keeps a magazine picked for one from being the magazine of
// the other.
constexpr std::array<OptionRow, kOptionRowCount> kOptionRows = {{
    {"SIGHT SLOT", kRifleNote, kOptionRow0, kRowSight, 2},
    {"MAGAZINE", kRifleNote, kOptionRow1, kRowMagazine, 2},
    {"SILENCER", kRifleNote, kOptionRow2, kRowSilencer, 2},
    {"RIFLE SKIN", kRifleNote, kOptionRow3, kRowRifleSkin, 2},
    {"SIGHT SLOT", kRifleNote, kOptionRow4, kRowRifleHdSight, 3},
    {"MAGAZINE", kRifleNote, kOptionRow5, kRowRifleHdMagazine, 2},
    {"SILENCER", kRifleNote, kOptionRow6, kRowRifleHdMuzzle, 2},
    {"FINISH", kRifleNote, kOptionRow7, kRowRifleFinish, 3},
    {"FINISH", kPistolNote, kOptionRow8, kRowPistolFinish, 3},
    {"FINISH", kKnifeNote, kOptionRow9, kRowKnifeFinish, 2},
}};

constexpr std::size_t kPistolOptions[] = {kOptionRowPistolFinish};
// Positions in kOptionRows. Inserting a row there before the end shifts them: a new first row
// would make 0 to 3 take in that row and lose RIFLE SKIN.
constexpr std::size_t kDoubleAgentRifleOptions[] = {0, 1, 2, 3};
constexpr std::size_t kHighDetailRifleOptions[] = {4, 5, 6, 7};
constexpr std::size_t kKnifeOptions[] = {kOptionRowKnifeFinish};

// Between them these three lists name each of the eight groups once. A new group also has to be
// entered in one of them to belong to a tab.
constexpr std::size_t kWeaponGroups[] = {kGroupPistol, kGroupRifle, kGroupKnife};
constexpr std::size_t kSamGroups[] = {kGroupSam, kGroupGoggles};
constexpr std::size_t kTextureGroups[] = {kGroupHud, kGroupMapImages, kGroupLoadingScreens};

// START and RENDERER have no item groups, hence the empty lists; their page kind sets them apart
// from the three option_groups tabs.
constexpr std::array<TabDef, kTabCount> kTabs = {{
    {"START", {}, PageKind::start},
    {"RENDERER", {}, PageKind::settings},
    {"WEAPONS & GEAR", kWeaponGroups, PageKind::option_groups},
    {"SAM", kSamGroups, PageKind::option_groups},
    {"TEXTURES", kTextureGroups, PageKind::option_groups},
}};

// The array's size comes from kOutfitCount, not from the names: one name too many does not
// compile, but one too few leaves an empty name at the end.
constexpr std::array<std::string_view, kOutfitCount> kOutfitNames = {"LIGHT", "DARK", "SWAT", "SHANGHAI", "COZUMEL",
                                                                     "SPY 03"};

}  // namespace

// The spans returned here and below point at constants with static storage, so callers may keep
// them for the whole run of the program.
std::span<const TabDef, kTabCount> tab_defs() { return kTabs; }
std::span<const ItemGroup, kItemGroupCount> item_groups() { return kGroups; }
std::span<const OptionRow, kOptionRowCount> option_rows() { return kOptionRows; }
// Gives positions in option_rows(), not the rows themselves. Only the rifle depends on the
// selection: HIGH DETAIL gives 4 to 7, and any other rifle, STANDARD included, gives 0 to 3, where
// kRifleNote says which rifle to pick first. Pistol and knife give their finish row whatever is
// selected. Groups without options, such as kGroupSam, and unknown numbers give an empty span.
std::span<const std::size_t> option_rows_of_group(std::size_t group, const Selection& selection) {
  switch (group) {
    case kGroupPistol:
      return kPistolOptions;
    case kGroupRifle:
      if (selection[kRowRifle] == kWeaponHighDetail) return kHighDetailRifleOptions;
      return kDoubleAgentRifleOptions;
    case kGroupKnife:
      return kKnifeOptions;
    default:
      return {};
  }
}

std::span<const std::string_view, kOutfitCount> outfit_names() { return kOutfitNames; }

}  // namespace bs::ui
