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
// file, a missing key or a value that names no choice give choice 0. Never fails: a file that
// cannot be read gives choice 0 everywhere too. For showing it; the install reads it through
// `read_selection_file`.
Selection load_selection(const std::filesystem::path& game_root);

// The stored selection with a note for every line of section "content" that it ignores: a key
// that names no row, a value that names none of its row's choices, a row set a second time. A
// file that is there but cannot be read whole is an error (`ini_read_error_message`), never an
// empty selection.
struct SelectionFileReading {
  Selection selection{};
  std::vector<std::string> ignored;
};
std::expected<SelectionFileReading, std::string> read_selection_file(const std::filesystem::path& game_root);
// The same from a launcher.ini at another place (the one --take-settings brings along).
std::expected<SelectionFileReading, std::string> read_selection_file_at(const std::filesystem::path& path);

// Writes every row's choice, keeping the file's other lines; a file that cannot be read is not
// written over.
std::expected<void, std::string> save_selection(const std::filesystem::path& game_root, const Selection& selection);

}  // namespace bs
