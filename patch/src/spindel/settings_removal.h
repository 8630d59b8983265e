#pragma once
// Which settings a removal deletes, in which order, and what it says of them. The settings go
// last, once everything else of the tool's has gone: the game's own settings first, then the
// per-user launcher.ini, and that one only once the game's are gone, so that a removal stopped by
// a settings file held open keeps the per-user file (the window's settings, the link to Double
// Agent) for the run that finishes. The per-user launcher.ini serves every copy of the game, also
// one the game search does not find: it goes with the removal from the game it names, also one
// that holds only the settings an earlier removal kept, and with the removal from any game where
// the one it names is gone or holds neither the spindle nor kept settings, so that no removal
// leaves it for good. It stays while the game it names (another one) holds either, while another
// copy found has the spindle, and where it names no game, for a game without an install. The
// reply says which stays and why.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "spindel/removal_left.h"
#include "spindel/removal_options.h"

namespace bs {

// What becomes of the per-user launcher.ini when the settings go.
enum class UserSettingsFate : std::uint8_t {
  none,              // there is none, or the per-user folder is not known
  goes,              // it goes after the game's settings, then its folder when empty
  other_copy,        // it stays: another copy of the game found on this PC has the spindle
  names_other_game,  // it stays: it names another game folder, which holds the spindle or kept settings
  no_install_here,   // it stays: it names no game, and this game has no install manifest
};

struct SettingsPlan {
  std::vector<std::filesystem::path> game;  // the game's settings files in the tool folder, deleted first
  bool game_there = false;                  // any of them is there
  std::optional<std::filesystem::path> user;  // the per-user launcher.ini, where it is there
  UserSettingsFate user_fate = UserSettingsFate::none;
  std::string named_game;      // for `names_other_game`: the game folder it names
  bool user_links_double_agent = false;  // the per-user file holds a link to the user's Double Agent
  // The per-user launcher.ini is itself a link (to a settings file kept elsewhere, a synced one):
  // the removal never removes it, nor what it leads to, and asks for the link to go.
  bool user_is_link = false;
  bool result_goes = false;    // the setup-result file of a failed command goes too

  friend bool operator==(const SettingsPlan&, const SettingsPlan&) = default;
};

// The settings of the game at `root`. `listed`: a manifest was found; `removing`: the settings
// are to go now (the game search is asked only then).
SettingsPlan plan_settings_removal(const std::filesystem::path& root, bool listed, bool removing,
                                   const UninstallOptions& options);

// Where the settings are to go with the per-user launcher.ini and that is a link: what the removal
// then leaves, with the step (the link removed by hand, or the settings kept). Nothing otherwise.
std::optional<Stuck> user_settings_link_left(const SettingsPlan& plan);

// Whether the settings' removal deletes any file, so that the reply says "settings removed".
bool settings_to_remove(const SettingsPlan& plan);

// The note on the per-user launcher.ini that stays, with why; it follows "settings removed".
// Nothing where it goes or is not there.
std::optional<std::string> user_settings_stay_note(const SettingsPlan& plan);

}  // namespace bs
