#pragma once
// The files an install will back up and replace: what stands at the spindle's places in a game
// and is neither the spindle's own file nor one an earlier install wrote there, told by looking
// only, so that the install overlay can name them before the click.

#include <filesystem>
#include <string>
#include <vector>

namespace bs::ui {

// The game-relative paths ("System\d3d9.dll") of the files at the spindle's places in the game at
// `root` that the install keeps in the backup folder before it writes its own there, in the
// order it installs them; empty when `root` is not a game folder.
std::vector<std::string> files_the_install_replaces(const std::filesystem::path& root);

}  // namespace bs::ui
