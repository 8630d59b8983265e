#pragma once
// The game's selection, stored in <game>\System\BriscaSpindle\launcher.ini, section "content":
// one key per catalogue row, the row id, with the chosen choice's id as its value.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "auswahl/catalogue.h"

namespace bs {

// <game>\System\BriscaSpindle\launcher.ini
std::filesystem::path game_launcher_ini_path(const std::filesystem::path& game_root);

// The stored selection; values of older versions are read as their successors, and a missing
// file, a missing key or a value that names no choice give choice 0. Never fails.
Selection load_selection(const std::filesystem::path& game_root);

// The stored selection with a note for every line of section "content" that it ignores: a key
// that names no row, a value that names none of its row's choices, a row set a second time.
struct SelectionFileReading {
  Selection selection{};
  std::vector<std::string> ignored;
};
SelectionFileReading read_selection_file(const std::filesystem::path& game_root);

// Writes every row's choice, keeping the file's other lines.
std::expected<void, std::string> save_selection(const std::filesystem::path& game_root, const Selection& selection);

}  // namespace bs
