#pragma once
// The checks that keep every file operation of the installer inside the game folder, for paths
// as the manifest names them ("System\plugins\BriscaSpindle.asi").

#include <filesystem>
#include <string_view>
#include <system_error>

namespace bs {

// Whether a relative path stays inside the folder it is joined to: not empty, no root, no drive
// letter, no ".." level.
bool relative_path_stays_inside(std::string_view relative);

// The error of a path refused because it leaves the game folder.
std::error_code outside_game_folder_error();

// Before the installer touches `<root>\<relative>`: refuses a path that leaves the game folder
// by its text, or that passes through a symbolic link or junction at any level below the root
// (which could lead anywhere on the machine). Empty when the path may be used.
std::error_code check_game_path(const std::filesystem::path& root, std::string_view relative);

}  // namespace bs
