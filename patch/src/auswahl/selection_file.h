#pragma once
// The game's selection, stored in <game>\System\BriscaSpindle\launcher.ini, section "content":
// one key per catalogue row, the row id, with the chosen choice's id as its value.

#include <expected>
#include <filesystem>
#include <string>

#include "auswahl/catalogue.h"

namespace bs {

// <game>\System\BriscaSpindle\launcher.ini
std::filesystem::path game_launcher_ini_path(const std::filesystem::path& game_root);

// The stored selection; values of older versions are read as their successors, and a missing
// file, a missing key or a value that names no choice give choice 0. Never fails.
Selection load_selection(const std::filesystem::path& game_root);

// Writes every row's choice, keeping the file's other lines.
std::expected<void, std::string> save_selection(const std::filesystem::path& game_root, const Selection& selection);

}  // namespace bs
