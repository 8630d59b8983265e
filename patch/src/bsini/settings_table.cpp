/*
 * Builds the settings table at compile time and answers three questions about it: its rows, its
 * default values, and whether Enhanced SCCT already offers a given row. Four small builders, one
 * for each kind of setting, fill in the fields their kind uses and leave the rest at the defaults
 * of SettingRow. A row's position is its identity: the default values come out in the same order,
 * and a caller asks about a setting by its row number. Everything here is constant, so no call
 * depends on an earlier one and no state changes.
 */
#include "bsini/settings_table.h"

#include <array>
#include <cassert>
#include <utility>

namespace bs {

namespace {

// The range and choice fields stay zero and empty for a toggle. `def` is an integer rather than a
// bool because all kinds share one default column; the rows pass 0 for off and 1 for on.
constexpr SettingRow toggle(std::string_view section, std::string_view key, std::int32_t def, std::uint32_t page,
                            std::string_view label, std::string_view help) {
  // Designated initialisers must follow the order in which SettingRow declares its members, so
  // moving a member there means reordering these builders too.
  return {.kind = SettingKind::Toggle, .section = section, .key = key, .label = label, .help = help,
          .default_value = def, .page = page};
}

// Nothing here checks the numbers, so each row has to keep its default inside the limits and on a
// step counted from the minimum. MouseScale, for example, runs from 25 to 300 in steps of 5, and
// its default 100 is 15 steps above 25. The unit carries its own leading space, as in " %", or is
// empty for a plain number.
constexpr SettingRow range(std::string_view section, std::string_view key, std::int32_t min, std::int32_t max,
                           std::int32_t step, std::string_view unit, std::int32_t def, std::uint32_t page,
                           std::string_view label, std::string_view help) {
  return {.kind = SettingKind::Range, .minimum = min, .maximum = max, .step = step, .unit = unit,
          .section = section, .key = key, .label = label, .help = help, .default_value = def, .page = page};
}

// The row keeps only a view of `choices`, so the list must live as long as the table; the constant
// arrays below do. `def` is the value of a choice, not its position in the list.
constexpr SettingRow choice(std::string_view section, std::string_view key, std::span<const SettingChoice> choices,
                            std::int32_t def, std::uint32_t page, std::string_view label, std::string_view help) {
  return {.kind = SettingKind::Choice, .choices = choices, .section = section, .key = key, .label = label,
          .help = help, .default_value = def, .page = page};
}

// A window dimension has no limits or step in the table: minimum and maximum stay 0 and are not
// bounds. The default is fixed at 0, which stands for the monitor's resolution.
constexpr SettingRow screen(std::string_view section, std::string_view key, std::uint32_t page,
                            std::string_view label, std::string_view help) {
  return {.kind = SettingKind::ScreenSize, .section = section, .key = key, .label = label, .help = help,
          .default_value = 0, .page = page};
}

constexpr SettingChoice kModes[] = {{"Borderless", 0}, {"Window", 1}};
// Values and positions differ in this list: the default 16 means the entry "16x", which is at
// position 4. Code that picks an entry has to compare values instead of using the number as an
// index.
constexpr SettingChoice kAnisotropy[] = {{"Game setting", 0}, {"2x", 2}, {"4x", 4}, {"8x", 8}, {"16x", 16}};
// The unchanged size is 1 here, not 0, because the value is a multiplier.
constexpr SettingChoice kShadowScale[] = {{"Original", 1}, {"2x", 2}, {"4x", 4}, {"6x", 6}, {"8x", 8}};
constexpr SettingChoice kSpatial[] = {{"Speakers", 0}, {"Headphones", 1}, {"Headphones HQ", 2}};
constexpr SettingChoice kHeadshotMark[] = {{"Off", 0}, {"Ticks", 1}, {"Arcs", 2}, {"Cross", 3}, {"Ring", 4}};
// The entries are out of numeric step with nothing: values run 0 to 6 in list order, and the
// default 6 selects "Hit marker".
constexpr SettingChoice kHeadshotSound[] = {{"Off", 0},  {"Thwack", 1},   {"Thwack with crack", 2}, {"Tick", 3},
                                            {"Ping", 4}, {"Own file", 5}, {"Hit marker", 6}};
constexpr SettingChoice kHeadshotShake[] = {{"Off", 0}, {"Light", 1}, {"Strong", 2}};
constexpr SettingChoice kWeaponShake[] = {{"Off", 0}, {"Light", 1}, {"Medium", 2}, {"Strong", 3}};

// Order matters, because the header names rows 1, 2 and 8 by number: Width, Height and FpsLimit. A
// row inserted above one of them shifts it, and its constant must move along. One row more than
// kSettingCount does not compile, but one row fewer does: the array then ends in a blank toggle
// with an empty key. So change the count together with the rows.
constexpr std::array<SettingRow, kSettingCount> kRows = {
    choice("Display", "Mode", kModes, 0, 0, "Mode", "Borderless fills the monitor without a mode switch."),
    screen("Display", "Width", 0, "Width", "Pixels. 0 = the monitor's resolution. Any size works, also 21:9 and 32:9."),
    screen("Display", "Height", 0, "Height", "Pixels. 0 = the monitor's resolution."),
    range("Display", "RenderScale", 50, 200, 10, " %", 100, 0, "Render scale",
          "The game renders at this share of the window size. Above 100 = sharper and slower."),
    toggle("Display", "HorPlus", 1, 0, "Hor+ field of view",
           "Recommended. Wider images show more to the sides instead of cutting off top and bottom."),
    toggle("Display", "Canvas43", 1, 0, "Menus and HUD keep their shape",
           "Recommended. Menus, text and HUD stay 4:3 in the middle instead of being stretched."),
    toggle("Display", "HudEdges", 1, 0, "HUD at the edges",
           "Recommended. Health, weapon box and messages move out to the real edges."),
    toggle("Display", "VSync", 1, 0, "V-Sync", "No tearing."),
    range("Display", "FpsLimit", 0, 240, 10, " fps", 60, 0, "Frame limit",
          "Default 60. Above 60 the game's AI and physics can misbehave. 0 = no limit."),
    toggle("Display", "Smaa", 1, 1, "Anti-aliasing (SMAA)",
           "Recommended. Smooths jagged edges on the finished image; HUD and text stay crisp."),
    choice("Display", "Anisotropy", kAnisotropy, 16, 1, "Texture filtering",
           "Anisotropic filtering keeps floors and walls sharp at flat angles. Default 16x."),
    choice("Display", "ShadowScale", kShadowScale, 2, 1, "Shadow resolution",
           "Sharper shadows: the shadow maps at 2 to 8 times their size. Default 2x."),
    range("Display", "ShadowSoftness", 0, 100, 5, " %", 25, 1, "Shadow softness",
          "100 = the game's own heavy blur, 0 = hard shadows. Default 25."),
    toggle("Effects", "AmbientOcclusion", 1, 2, "Ambient occlusion",
           "Soft shading in corners and where objects meet the floor. Darkens only."),
    range("Effects", "AmbientOcclusionStrength", 0, 100, 5, "", 50, 2, "Ambient occlusion strength", "Default 50."),
    toggle("Effects", "Bloom", 1, 2, "Bloom", "A glow around lamps and bright highlights. Dark areas stay dark."),
    range("Effects", "BloomStrength", 0, 100, 5, "", 45, 2, "Bloom strength", "Default 45."),
    toggle("Effects", "DepthOfField", 0, 2, "Depth of field",
           "The far background gets soft; the focus follows the middle of the image."),
    range("Effects", "DepthOfFieldStrength", 0, 100, 5, "", 55, 2, "Depth of field strength", "Default 55."),
    toggle("Input", "RawMouse", 1, 3, "Raw mouse input",
           "Recommended. Movement straight from the mouse, without the pointer acceleration of Windows."),
    range("Input", "MouseScale", 25, 300, 5, " %", 100, 3, "Mouse speed",
          "Scales the raw mouse movement. Default 100. Needs raw mouse input."),
    toggle("Input", "InvertY", 0, 3, "Invert Y axis", "Mouse forward looks down. Needs raw mouse input."),
    toggle("Input", "LinearAim", 1, 3, "Linear aiming", "Recommended. No smoothing of the aiming camera."),
    toggle("Audio", "DSOAL", 1, 4, "EAX and 3D sound (DSOAL)",
           "Recommended. Brings back room reverb and muffled sound behind walls."),
    choice("Audio", "Spatial", kSpatial, 0, 4, "Spatial sound", "Headphones use HRTF. Needs EAX and 3D sound."),
    toggle("Game", "SkipIntro", 1, 5, "Skip intro videos", "Straight to the menu."),
    toggle("Game", "SkipPressKey", 1, 5, "Skip \"press any key\"", "No key prompt in front of the main menu."),
    toggle("Game", "SkipShaderCaching", 1, 5, "Skip the shader caching pause",
           "No \"Caching SM 3.0 shaders\" wait after a mission has loaded."),
    toggle("Game", "SafeMode", 0, 5, "Reset settings after a crash",
           "Off is recommended: the game otherwise resets itself to 1024 x 768 after it did not exit cleanly."),
    choice("Feedback", "HeadshotMark", kHeadshotMark, 1, 5, "Headshot mark",
           "A short mark at the crosshair when your shot hits a head. Single player only."),
    choice("Feedback", "HeadshotSound", kHeadshotSound, 6, 5, "Headshot sound",
           "Plays when your shot hits a head. Own file: System\\BriscaSpindle\\headshot.wav."),
    range("Feedback", "HeadshotVolume", 0, 100, 5, " %", 40, 5, "Headshot sound volume",
          "Every sound has the same level. Default 40."),
    choice("Feedback", "HeadshotShake", kHeadshotShake, 0, 5, "Headshot camera shake",
           "The picture jolts briefly when your shot hits a head. Your aim does not move."),
    choice("Feedback", "WeaponShake", kWeaponShake, 0, 5, "Weapon recoil shake",
           "The picture kicks briefly with every shot you fire, the rifle harder than the pistol. "
           "Your aim does not move."),
    toggle("Feedback", "Wounds", 1, 5, "Bullet wounds",
           "Your bullets leave wounds on enemies. They stay on the body. Single player only."),
    toggle("Feedback", "Blood", 1, 5, "Blood",
           "Stains on floors and walls, a pool under those you shoot dead. Single player only."),
    toggle("Game", "CompareKey", 0, 5, "Compare with the original (F4)",
           "Saved for a key, F4, that switches between your settings and the game's own look. This version has "
           "no such key yet."),
};

// The settings that Enhanced SCCT offers in its own menu.
constexpr std::pair<std::string_view, std::string_view> kEnhancedSettings[] = {
    {"Display", "Mode"},      {"Display", "Width"},    {"Display", "Height"},   {"Display", "RenderScale"},
    {"Display", "HorPlus"},   {"Display", "Canvas43"}, {"Display", "HudEdges"}, {"Display", "VSync"},
    {"Display", "FpsLimit"},  {"Display", "Smaa"},     {"Display", "ShadowScale"},
    {"Input", "RawMouse"},    {"Input", "MouseScale"}, {"Input", "InvertY"},    {"Input", "LinearAim"},
    {"Audio", "DSOAL"},       {"Audio", "Spatial"},    {"Game", "SkipIntro"},   {"Game", "SafeMode"},
};

}  // namespace

// The view points into the constant table and stays valid for the whole run. Its length is part of
// the type, so a mismatch with the array size is a compile error.
std::span<const SettingRow, kSettingCount> setting_rows() { return kRows; }

// Each call builds a new vector that the caller may change freely. Element i belongs to row i, so
// the element at kSettingWidth is 0 and the one at kSettingFpsLimit is 60.
SettingValues default_setting_values() {
  SettingValues values;
  values.reserve(kSettingCount);
  for (const SettingRow& row : kRows) values.push_back(row.default_value);
  return values;
}

// Looks the row up by section and key together, so the list of pairs does not depend on row order.
// Row 0 matches the first pair, Display and Mode, and gives true; row 10, Anisotropy, matches none
// and gives false. Renaming a key in the table means renaming it in the pairs as well, since a
// pair without a row is not reported.
bool is_enhanced_setting(std::size_t row) {
  // The caller must pass a valid row number. Builds with NDEBUG drop this check, and the array
  // access below has none of its own.
  assert(row < kSettingCount);
  for (const auto& [section, key] : kEnhancedSettings) {
    if (kRows[row].section == section && kRows[row].key == key) return true;
  }
  return false;
}

}  // namespace bs
