/*
 * Defines which asset names exist and which id each one has. A table is an ordered list of names
 * plus a first id, and an asset's id is that first id plus its position, so order is part of the
 * store format. Inserting, removing or moving a name shifts the ids behind it, and
 * AssetStore::open then refuses a store packed with the former ids. Some lists are written out and
 * others are built by nested loops, whose nesting decides the order.
 */
#include "assets/asset_tables.h"

namespace bs {

namespace {

std::vector<std::string> five_seven_names() {
  std::vector<std::string> names;
  const char* kinds[] = {"AO.png", "albedo.png", "metallic.png", "normal.png", "roughness.png"};
  for (const char* group : {"FiveSeven_", "beamshot_", "bullets_", "suppressor_"}) {
    // The models come between the bullets and suppressor sheets: three groups of five fill
    // positions 0 to 14, model_0.obj to model_3.obj take 15 to 18, and suppressor_AO.png gets 19,
    // which is id 2019.
    if (std::string(group) == "suppressor_") {
      for (int model = 0; model < 4; ++model) names.push_back("model_" + std::to_string(model) + ".obj");
    }
    for (const char* kind : kinds) names.push_back(std::string(group) + kind);
  }
  return names;
}

std::vector<std::string> double_agent_names() {
  // The prefixes form blocks: teil/ starts at id 3000, blatt/ at 3016, brille/ at 3045, haut/ at
  // 3048 and hautblatt/ at 3053. The sets are not uniform, for example the SamDiving sheets have
  // _d and _s but no _n, so the list cannot be built by a plain loop over kinds.
  return {"teil/FN2000_SAM_FCS", "teil/FN2000_SAM_Frame", "teil/FN2000_SAM_Grip", "teil/FN2000_SAM_Launcher",
          "teil/FN2000_SAM_Mag", "teil/FN2000_SAM_ReflexSight", "teil/FN2000_SAM_Scope_MK2",
          "teil/FN2000_SAM_Shotgun", "teil/FN2000_SAM_Sniper", "teil/FN2000_SAM_Stock", "teil/FN57_SAM_Frame",
          "teil/FN57_SAM_Glow", "teil/FN57_SAM_Mag", "teil/FN57_SAM_Slide", "teil/Knife_SAM_01", "teil/google_SC4",
          "blatt/FN2000_SAM_FCS_D.png", "blatt/FN2000_SAM_FCS_N.png", "blatt/FN2000_SAM_FCS_S.png",
          "blatt/FN2000_SAM_Frame_D.arctic.png", "blatt/FN2000_SAM_Frame_D.camo.png", "blatt/FN2000_SAM_Frame_D.png",
          "blatt/FN2000_SAM_Frame_D.white.png", "blatt/FN2000_SAM_Frame_N.png", "blatt/FN2000_SAM_Frame_S.png",
          "blatt/FN2000_SAM_Launcher_D.arctic.png", "blatt/FN2000_SAM_Launcher_D.camo.png",
          "blatt/FN2000_SAM_Launcher_D.png", "blatt/FN2000_SAM_Launcher_D.white.png",
          "blatt/FN2000_SAM_Launcher_N.png", "blatt/FN2000_SAM_Launcher_S.png", "blatt/FN2000_SAM_Reflex_D.png",
          "blatt/FN2000_SAM_Reflex_N.png", "blatt/FN2000_SAM_Scope_MK2_D.png", "blatt/FN2000_SAM_Scope_MK2_N.png",
          "blatt/FN2000_SAM_Scope_MK2_S.png", "blatt/FN2000_SAM_Sniper_D.png", "blatt/FN2000_SAM_Sniper_N.png",
          "blatt/FN2000_SAM_Sniper_S.png", "blatt/FN57_SAM_D.png", "blatt/FN57_SAM_N.png", "blatt/FN57_SAM_S.png",
          "blatt/Knife_SAM_D.png", "blatt/Knife_SAM_N.png", "blatt/Knife_SAM_S.png", "brille/gogo_d.png",
          "brille/gogo_n.png", "brille/gogo_s.png", "haut/SamCuzumel", "haut/SamDiving_B", "haut/SamShanghai",
          "haut/SamSpy03", "haut/SamSwat", "hautblatt/SamCuzumel_d.png", "hautblatt/SamCuzumel_n.png",
          "hautblatt/SamCuzumel_s.png", "hautblatt/SamDiving_A_d.png", "hautblatt/SamDiving_A_s.png",
          "hautblatt/SamDiving_B_d.png", "hautblatt/SamDiving_B_s.png", "hautblatt/SamShanghai_d.png",
          "hautblatt/SamShanghai_n.png", "hautblatt/SamShanghai_s.png", "hautblatt/SamSpy03_d.png",
          "hautblatt/SamSpy03_n.png", "hautblatt/SamSpy03_s.png", "hautblatt/SamSwat_d.png",
          "hautblatt/SamSwat_n.png", "hautblatt/SamSwat_s.png", "hautblatt/gemeinsam_n.png"};
}

// HUD sheets come in pairs: a ".modern" variant before the plain sheet, or a ".weich" variant
// after it, in runs as listed here.
std::vector<std::string> hud_names() {
  struct Run {
    bool modern;
    std::vector<const char*> sheets;
  };
  // Each sheet yields two names, so the runs take 60, 24, 2, 18 and 28 positions, 132 in all.
  // icon_hackinglocked needs a run of its own because its variant differs from its neighbours'; it
  // holds ids 4084 and 4085. Merging or sorting runs would renumber the sheets.
  const Run runs[] = {
      {true,
       {"C_icon_email", "C_icon_image", "C_icon_news", "C_icon_objective", "C_icon_sound", "LW_icon_designation",
        "LW_icon_distancecontrol", "LW_icon_hacking", "LW_icon_remoteaccess", "LW_mire", "LW_point",
        "QI_share_icon", "QI_share_icon_red", "SC_whiteborder", "alarm", "compass_ruler", "hud_crochet_big",
        "hud_icon_goals", "hud_icon_notes", "hud_icon_objective", "hud_meter_ammo", "hud_radar_border",
        "hud_ratefire_auto", "hud_ratefire_one", "hud_reticule_foregrip", "hud_select_interact",
        "hud_stealthbar_scroll", "icon_coopinteraction", "icon_coopinteraction_border", "icon_file_hacking"}},
      {false,
       {"icon_flare", "icon_flashgrenade", "icon_fn2000", "icon_fn2000_foregrip", "icon_fn2000_launcher",
        "icon_fn2000_scope", "icon_fn2000_shotgun", "icon_fn2000ammo", "icon_fn7", "icon_fn7ammo",
        "icon_fraggrenade", "icon_gazgrenade"}},
      {true, {"icon_hackinglocked"}},
      {false,
       {"icon_revivesyringe", "icon_ringairfoilround", "icon_scopeammo", "icon_shotgunammo", "icon_smokegrenade",
        "icon_stickycamera", "icon_stickyshocker", "icon_stressemitter", "icon_wallmine"}},
      {true,
       {"radar_dead", "radar_player", "reticule_57", "reticule_57_stroke", "reticule_57_stroke2", "reticule_mire",
        "reticule_mire_border", "reticule_mire_gr", "reticule_motoenage", "sniper_firstborder", "sniper_mire",
        "sniper_secondborder", "sound_squarehighlight", "sound_squarelight"}},
  };
  std::vector<std::string> names;
  for (const Run& run : runs) {
    for (const char* sheet : run.sheets) {
      const std::string plain = std::string("hud/") + sheet + ".png";
      if (run.modern) names.push_back(std::string("hud/") + sheet + ".modern.png");
      names.push_back(plain);
      if (!run.modern) names.push_back(std::string("hud/") + sheet + ".weich.png");
    }
  }
  return names;
}

std::vector<std::string> map_names() {
  std::vector<std::string> names;
  for (const char* mission : {"00_training_COOP", "01_Lighthouse", "01_Panama", "02_CargoShip", "02_seoulthree",
                              "03_ChemBunker", "03_bank", "04_gcs", "04_penthouse", "05_NuclearPlant",
                              "05_displace01", "06_hokkaido", "07_UNhq", "07_battery", "08_SeoulOne", "09_SeoulTwo",
                              "10_Bathhouse", "11_KokuboSosho"}) {
    // Mission m, counted from 0, takes positions 2m and 2m + 1: 03_bank is number 6, so its
    // pictures are ids 4512 and 4513.
    names.push_back(std::string("maps/") + mission + "_loading_1.png");
    names.push_back(std::string("maps/") + mission + "_loading_2.png");
  }
  // These follow the 36 mission pictures, with all eleven levels of one kind before the next kind.
  // loadings_map_cargo.png is at 36 + 11 + 3 = 50, id 4550.
  for (const char* kind : {"load_map_", "loadings_map_", "map_"}) {
    for (const char* level : {"bank", "bathhouse", "battery", "cargo", "displace", "hokkaido", "kokubososho",
                              "lighthouse", "penthouse", "seoul1", "seoul2"}) {
      names.push_back(std::string("maps/") + kind + level + ".png");
    }
  }
  return names;
}

std::vector<std::string> rifle_names() {
  // Not in numeric order: the six names starting with 1 come before the six starting with 0, so
  // gewehr_neu/000 is id 5106. Sorting the list would change every id in it.
  return {"gewehr_neu/100", "gewehr_neu/101", "gewehr_neu/110", "gewehr_neu/111", "gewehr_neu/120", "gewehr_neu/121",
          "gewehr_neu/000", "gewehr_neu/001", "gewehr_neu/010", "gewehr_neu/011", "gewehr_neu/020", "gewehr_neu/021"};
}

std::vector<std::string> knife_names() {
  std::vector<std::string> names = {"messer_neu"};
  for (const char* finish : {"original", "stonewash", "schwarz"}) {
    // The model holds position 0, so kind k of finish f is at 1 + 3f + k: stonewash/N is 1 + 3 + 1
    // = 5, id 5205.
    for (const char* kind : {"D", "N", "S"}) names.push_back(std::string("messer_neu/blatt/") + finish + "/" + kind);
  }
  return names;
}

}  // namespace

// The gaps between first ids are each table's room to grow. Ranges must not overlap, or one id
// would fit two tables: Pistol, for example, can hold at most 100 names before it reaches Rifle at
// 5100.
std::uint32_t asset_table_first_id(AssetTable table) {
  switch (table) {
    case AssetTable::FiveSeven: return 2000;
    case AssetTable::DoubleAgent: return 3000;
    case AssetTable::Hud: return 4000;
    case AssetTable::Maps: return 4500;
    case AssetTable::Pistol: return 5000;
    case AssetTable::Rifle: return 5100;
    case AssetTable::Knife: return 5200;
    case AssetTable::Sam: return 6000;
  }
  // Reached only by a value that is none of the enumerators.
  return 0;
}

const std::vector<std::string>& asset_table_names(AssetTable table) {
  // Built once, on the first call, and kept, so the returned reference stays valid after the call
  // and repeated lookups do not rebuild the lists.
  static const std::vector<std::string> kTables[] = {
      five_seven_names(), double_agent_names(), hud_names(), map_names(), {"pistole_neu"}, rifle_names(),
      knife_names(),      {"sam-high-detail", "goggles-high-detail", "goggles-double-agent", "sam-high-detail-da-goggles"},
  };
  // The enumerator's numeric value is the index, so the lists above must stand in the order of the
  // enum, and a new table needs its entry at the matching place.
  return kTables[static_cast<std::size_t>(table)];
}

}  // namespace bs
