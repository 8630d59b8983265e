/*
 * Moves the settings between the ini file and a SettingValues list indexed by row of the settings
 * table. Loading looks up each row's key, turns its text into a value and then checks width and
 * height as a pair. Saving reads the file again, sets the rows' keys among its lines and writes
 * all the lines back. A value is tied to its key by position alone, so a list must stay in table
 * order.
 */
#include "bsini/plugin_settings.h"

#include <fmt/format.h>

#include <algorithm>

#include "bsini/setting_values.h"
#include "game/game_folder.h"
#include "ini/ini.h"
#include "spindel/file_ops.h"
#include "text/utf8.h"

namespace bs {

std::filesystem::path plugin_settings_path(const std::filesystem::path& game_root) {
  return tool_folder(game_root) / "BriscaSpindle.ini";
}

SettingValues load_plugin_settings(const std::filesystem::path& game_root, std::int32_t screen_width,
                                   std::int32_t screen_height) {
  const auto lines = read_ini_lines(plugin_settings_path(game_root));
  SettingValues values;
  values.reserve(kSettingCount);
  for (std::size_t row = 0; row < kSettingCount; ++row) {
    const SettingRow& r = setting_rows()[row];
    const std::optional<std::string> text = ini_get(lines, r.section, r.key);
    values.push_back(parse_setting_value(row, text ? std::optional<std::string_view>(*text) : std::nullopt,
                                         screen_width, screen_height));
  }
  // Needs both sizes parsed, so it follows the loop: Width=1600 without a Height leaves 1600 and 0
  // there, which becomes 0 and 0 here.
  pair_screen_size(values);
  return values;
}

std::expected<void, std::string> save_plugin_settings(const SettingValues& values,
                                                      const std::filesystem::path& game_root) {
  const std::filesystem::path path = plugin_settings_path(game_root);
  // The file's other lines are kept: one that cannot be read is not written over.
  auto read = read_ini_file(path);
  if (!read) return std::unexpected(ini_read_error_message(path, read.error()));
  IniLines& lines = *read;
  // A shorter list writes just its leading rows, and values beyond the table are ignored, so
  // neither index in the loop runs past its end.
  const std::size_t count = std::min(values.size(), kSettingCount);
  for (std::size_t row = 0; row < count; ++row) {
    const SettingRow& r = setting_rows()[row];
    ini_set(lines, r.section, r.key, fmt::format("{}", values[row]));
  }
  // Written through the operations anchored at the game folder: no level below it may be a link.
  GameFileOps ops(game_root);
  if (auto written = write_ini_lines(path, lines, ops); !written) {
    return std::unexpected(
        fmt::format("The settings could not be saved to {}: {}.", path_to_utf8(path), written.error().message()));
  }
  return {};
}

}  // namespace bs
