#pragma once
// Which settings a removal deletes, in which order, and what it says of them. The settings go
// last, once everything else of the tool's has gone. The per-user launcher.ini serves every copy
// of the game, also one the game search does not find: it goes only with the spindle of a game
// that had it (its manifest, or the game's own settings still waiting for a removal that stopped
// short), and while no other copy found has the spindle. It goes first, so that while it cannot
// go the game's own settings stay and tell the next removal that this one is not done.

#include <filesystem>
#include <string>
#include <vector>

#include "spindel/uninstall.h"

namespace bs {

struct SettingsRemoval {
  std::vector<std::filesystem::path> user;  // the per-user launcher.ini, deleted first (then its folder when empty)
  std::vector<std::filesystem::path> game;  // the game's settings files in the tool folder
  bool spindle_was_here = false;            // a manifest, or the game's own settings, was found
  bool any = false;                         // whether any of the files is there: the notes say so only then
  bool other_copy = false;                  // another copy found has the spindle
};

// The settings of the game at `root`. `listed`: a manifest was found; `removing`: the settings are
// to go now (the game search is asked only then).
SettingsRemoval plan_settings_removal(const std::filesystem::path& root, bool listed, bool removing,
                                      const UninstallOptions& options);

// The note that the per-user launcher.ini stays while another copy has the spindle.
std::string user_settings_stay_note(const std::filesystem::path& user_data_dir);

}  // namespace bs
