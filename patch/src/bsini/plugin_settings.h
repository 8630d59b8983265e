#pragma once
// The spindle's settings file System\BriscaSpindle\BriscaSpindle.ini: loaded into SettingValues
// through the settings table, and written back key by key so that comments, unknown keys and
// other sections stay as they are.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "bsini/settings_table.h"

namespace bs {

// <game>\System\BriscaSpindle\BriscaSpindle.ini
std::filesystem::path plugin_settings_path(const std::filesystem::path& game_root);

// The values of the file; missing or bad values take their defaults. Never fails. The screen
// size bounds the Width and Height settings.
SettingValues load_plugin_settings(const std::filesystem::path& game_root, std::int32_t screen_width,
                                   std::int32_t screen_height);

// Writes every value (at most 37) into its section and key, creating the file and its folder
// when missing. On failure the message names the file and the system's reason.
std::expected<void, std::string> save_plugin_settings(const SettingValues& values,
                                                      const std::filesystem::path& game_root);

}  // namespace bs
