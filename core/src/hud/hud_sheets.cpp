/*
 * Holds the constant tables that drive the HUD sheet installer: the replaceable sheets with the
 * size each new picture must have, and the layouts to patch afterwards. Two constexpr helpers
 * build the rows, one for sheets without a soft variant and one for the icons, which share one
 * size. Neither asks for a mip chain, so a rebuilt sheet gets a single level.
 */
#include "hud/hud_sheets.h"

namespace bs::hud {

namespace {
// The two flags are soft_variant and mip_chain, in the order of HudSheet's fields.
constexpr HudSheet sheet(std::string_view name, std::uint32_t width, std::uint32_t height) {
  return {name, width, height, false, false};
}
// The weapon and gadget icons have a soft variant.
constexpr HudSheet icon(std::string_view name) { return {name, 512, 256, true, false}; }
}  // namespace

// The installer walks this table from the top, so the row order is also the order of its
// replacements. Names are compared with the picture names exactly, including case. Each side must
// be a power of two, or the installer refuses the picture made to that size. The array size has to
// follow the rows: too many do not compile, while too few would leave rows with an empty name at
// the end.
const std::array<HudSheet, 66> VERBESSERT = {{
    sheet("QI_share_icon", 128, 128),
    sheet("QI_share_icon_red", 128, 128),
    sheet("alarm", 512, 512),
    sheet("reticule_mire", 256, 256),
    sheet("sniper_firstborder", 512, 512),
    sheet("sniper_mire", 256, 256),
    sheet("sound_squarehighlight", 128, 128),
    sheet("sound_squarelight", 128, 128),
    sheet("C_icon_email", 512, 512),
    sheet("C_icon_image", 512, 512),
    sheet("C_icon_news", 512, 512),
    sheet("C_icon_objective", 512, 512),
    sheet("C_icon_sound", 512, 512),
    sheet("LW_icon_designation", 512, 512),
    sheet("LW_icon_distancecontrol", 512, 512),
    sheet("LW_icon_hacking", 512, 512),
    sheet("LW_icon_remoteaccess", 512, 512),
    sheet("LW_mire", 512, 256),
    sheet("LW_point", 128, 128),
    sheet("SC_whiteborder", 128, 512),
    sheet("compass_ruler", 256, 128),
    sheet("hud_crochet_big", 128, 256),
    sheet("hud_icon_goals", 512, 512),
    sheet("hud_icon_notes", 512, 512),
    sheet("hud_icon_objective", 256, 256),
    sheet("hud_meter_ammo", 128, 128),
    sheet("hud_radar_border", 512, 512),
    sheet("hud_ratefire_auto", 256, 256),
    sheet("hud_ratefire_one", 128, 256),
    sheet("hud_reticule_foregrip", 512, 512),
    sheet("hud_select_interact", 128, 256),
    sheet("hud_stealthbar_scroll", 64, 128),
    sheet("icon_coopinteraction", 256, 256),
    sheet("icon_coopinteraction_border", 256, 256),
    sheet("icon_file_hacking", 256, 256),
    sheet("icon_hackinglocked", 256, 256),
    sheet("radar_dead", 128, 128),
    sheet("radar_player", 128, 128),
    sheet("reticule_57", 128, 128),
    sheet("reticule_57_stroke", 128, 128),
    sheet("reticule_57_stroke2", 128, 128),
    sheet("reticule_mire_border", 128, 128),
    sheet("reticule_mire_gr", 256, 256),
    sheet("reticule_motoenage", 512, 256),
    sheet("sniper_secondborder", 512, 512),
    icon("icon_flare"),
    icon("icon_flashgrenade"),
    icon("icon_fn2000"),
    icon("icon_fn2000_foregrip"),
    icon("icon_fn2000_launcher"),
    icon("icon_fn2000_scope"),
    icon("icon_fn2000_shotgun"),
    icon("icon_fn2000ammo"),
    icon("icon_fn7"),
    icon("icon_fn7ammo"),
    icon("icon_fraggrenade"),
    icon("icon_gazgrenade"),
    icon("icon_revivesyringe"),
    icon("icon_ringairfoilround"),
    icon("icon_scopeammo"),
    icon("icon_shotgunammo"),
    icon("icon_smokegrenade"),
    icon("icon_stickycamera"),
    icon("icon_stickyshocker"),
    icon("icon_stressemitter"),
    icon("icon_wallmine"),
}};

// Looked up in the container without regard to case; one that is absent is passed over. Error
// messages show the spelling listed here, while the patched file takes the container's own.
const std::array<std::string_view, 12> LAYOUTS = {
    "Data\\Magma\\DataPC\\briefing_PC.mgb",         "Data\\Magma\\DataPC\\computer_PC.mgb",
    "Data\\Magma\\DataPC\\hud_PC.mgb",              "Data\\Magma\\DataPC\\loadout_single_PC.mgb",
    "Data\\Magma\\DataPC\\main_PC.mgb",             "Data\\Magma\\DataPC\\mission_review_PC.mgb",
    "Data\\Magma\\DataPC\\online_PC.mgb",           "Data\\Magma\\DataPC\\opsat_PC.mgb",
    "Data\\Magma\\DataPC\\options_PC.mgb",          "Data\\Magma\\DataPC\\pause_PC.mgb",
    "Data\\Magma\\DataPC\\Save_Load_PC.mgb",        "Data\\Magma\\DataPC\\system_PC.mgb",
};

}  // namespace bs::hud
