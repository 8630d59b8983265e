#include "auswahl/selection_file.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <array>

#include "auswahl/selection_rules.h"
#include "game/game_folder.h"
#include "ini/ini.h"
#include "spindel/file_ops.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::string_view kContentSection = "content";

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

namespace {

SelectionFileReading selection_from_lines(const IniLines& lines, const std::filesystem::path& path) {
  const std::string file = path_to_utf8(path);
  SelectionFileReading reading;
  Selection& selection = reading.selection;
  std::array<bool, kSelectionRowCount> seen{};
  bool goggles_given = false;
  bool old_sam_with_goggles = false;
  // The first line of a row counts, as everywhere in these files.
  for (const IniEntry& entry : ini_section_entries(lines, kContentSection)) {
    const auto row = find_selection_row(entry.key);
    if (!row) {
      reading.ignored.push_back(fmt::format("Ignored {}={} in {}: there is no content row called {} (--status lists "
                                            "the rows under selection).",
                                            entry.key, entry.value, file, entry.key));
      continue;
    }
    const SelectionRow& r = selection_rows()[*row];
    if (seen[*row]) {
      reading.ignored.push_back(fmt::format("Ignored {}={} in {}: {} is set earlier in the file, and that line counts.",
                                            entry.key, entry.value, file, r.id));
      continue;
    }
    const auto choice = find_selection_choice(r, current_value(*row, entry.value));
    // A line that names no choice of its row is ignored and does not count: a later line of the
    // row still can.
    if (choice) seen[*row] = true;
    if (*row == kRowGoggles && choice) goggles_given = true;
    if (*row == kRowSam && is_old_sam_with_goggles(entry.value)) old_sam_with_goggles = true;
    if (!choice) {
      std::vector<std::string_view> ids;
      for (const SelectionChoice& c : r.choices) ids.push_back(c.id);
      const std::string what = entry.value.empty() ? fmt::format("{} is given no choice", r.id)
                                                   : fmt::format("{} has no choice {}", r.id, entry.value);
      reading.ignored.push_back(
          fmt::format("Ignored {}={} in {}: {}; its choices are {}.", entry.key, entry.value, file, what,
                      fmt::join(ids, ", ")));
    }
    if (choice) selection[*row] = *choice;
  }
  // Earlier versions kept the Double Agent goggles in the Sam row.
  if (old_sam_with_goggles && !goggles_given) selection[kRowGoggles] = kWeaponDoubleAgent;
  return reading;
}

}  // namespace

Selection load_selection(const std::filesystem::path& game_root) {
  const std::filesystem::path path = game_launcher_ini_path(game_root);
  return selection_from_lines(read_ini_lines(path), path).selection;
}

std::expected<SelectionFileReading, std::string> read_selection_file(const std::filesystem::path& game_root) {
  return read_selection_file_at(game_launcher_ini_path(game_root));
}

std::expected<SelectionFileReading, std::string> read_selection_file_at(const std::filesystem::path& path) {
  const auto lines = read_ini_file(path);
  if (!lines) return std::unexpected(ini_read_error_message(path, lines.error()));
  return selection_from_lines(*lines, path);
}

std::expected<void, std::string> save_selection(const std::filesystem::path& game_root, const Selection& selection) {
  const std::filesystem::path path = game_launcher_ini_path(game_root);
  // The file's other lines are kept: one that cannot be read is not written over.
  auto read = read_ini_file(path);
  if (!read) return std::unexpected(ini_read_error_message(path, read.error()));
  IniLines& lines = *read;
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    const SelectionRow& r = selection_rows()[row];
    ini_set(lines, kContentSection, r.id, r.choices[chosen_index(selection, row)].id);
  }
  // Written through the operations anchored at the game folder: no level below it may be a link.
  GameFileOps ops(game_root);
  if (auto written = write_ini_lines(path, lines, ops); !written) {
    return std::unexpected(
        fmt::format("The selection could not be saved to {}: {}.", path_to_utf8(path), written.error().message()));
  }
  return {};
}

}  // namespace bs
