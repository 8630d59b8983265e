#include "auswahl/selection_file.h"

#include <fmt/format.h>

#include "auswahl/selection_rules.h"
#include "game/game_folder.h"
#include "ini/ini.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::string_view kSection = "content";

// Earlier versions stored Sam's goggles inside the Sam row, called the HUD "improved" and the
// custom pistol "five-seven".
bool is_old_sam_with_goggles(std::string_view value) {
  return iequals_ascii(value, "modernized-goggles") || iequals_ascii(value, "high-detail-goggles");
}

std::string_view current_value(std::size_t row, std::string_view value) {
  switch (row) {
    case kRowSam:
      if (iequals_ascii(value, "modernized") || is_old_sam_with_goggles(value)) return "high-detail";
      break;
    case kRowHud:
      if (iequals_ascii(value, "improved")) return "modernized";
      break;
    case kRowPistol:
      if (iequals_ascii(value, "five-seven")) return "custom-high-poly";
      break;
    default:
      break;
  }
  return value;
}

}  // namespace

std::filesystem::path game_launcher_ini_path(const std::filesystem::path& game_root) {
  return tool_folder(game_root) / "launcher.ini";
}

Selection load_selection(const std::filesystem::path& game_root) {
  const auto lines = read_ini_lines(game_launcher_ini_path(game_root));
  Selection selection{};
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    const SelectionRow& r = selection_rows()[row];
    const std::optional<std::string> value = ini_get(lines, kSection, r.id);
    if (!value) continue;
    if (row == kRowSam && is_old_sam_with_goggles(*value) && !ini_get(lines, kSection, "goggles")) {
      selection[kRowGoggles] = kWeaponDoubleAgent;
    }
    selection[row] = find_selection_choice(r, current_value(row, *value)).value_or(0);
  }
  return selection;
}

std::expected<void, std::string> save_selection(const std::filesystem::path& game_root, const Selection& selection) {
  const std::filesystem::path path = game_launcher_ini_path(game_root);
  auto lines = read_ini_lines(path);
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    const SelectionRow& r = selection_rows()[row];
    ini_set(lines, kSection, r.id, r.choices[chosen_index(selection, row)].id);
  }
  if (auto written = write_ini_lines(path, lines); !written) {
    return std::unexpected(
        fmt::format("The selection could not be saved to {}: {}.", path_to_utf8(path), written.error().message()));
  }
  return {};
}

}  // namespace bs
