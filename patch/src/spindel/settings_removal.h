#pragma once
// Which settings a removal deletes, in which order, and what it says of them. The settings go
// last, once everything else of the tool's has gone: the game's own settings first, then the
// per-user launcher.ini, and that one only once the game's are gone, so that a removal stopped by
// a settings file held open keeps the per-user file (the window's settings, the link to Double
// Agent) for the run that finishes. The per-user launcher.ini serves every copy of the game: the
// one it names (the window writes a game folder the player picked), and the copies the game search
// finds (where it names none, the window took the first one found). It goes with the last removal
// of a game that uses it: a removal that takes the spindle or the settings an earlier removal kept
// from the game it names, from a game found, or from any game where the one it names is gone or
// holds neither any more. It stays while another game holds the spindle or kept settings (the game
// it names, or a copy found), while the game it names cannot be reached (its drive is not plugged
// in: a game out of reach is not a game that is gone), and for a removal that took nothing of the
// tool's. Folders compare as Windows compares them. The reply says which stays and why.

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
  other_copy_kept,   // it stays: another copy found holds the settings a removal kept
  names_other_game,  // it stays: it names another game folder, which holds the spindle or kept settings
  named_out_of_reach,  // it stays: it names another game folder, on a drive that is not there now
  no_install_here,   // it stays: it names no game, and this game, which the search does not find, has no install manifest
  nothing_taken,     // it stays: this removal takes nothing of the tool's (no manifest, no settings)
};

struct SettingsPlan {
  std::vector<std::filesystem::path> game;  // the game's settings files in the tool folder, deleted first
  bool game_there = false;                  // any of them is there
  std::optional<std::filesystem::path> user;  // the per-user launcher.ini, where it is there
  UserSettingsFate user_fate = UserSettingsFate::none;
  std::string named_game;      // for `names_other_game`, `named_out_of_reach`: the game folder it names
  std::filesystem::path other_copy;  // for `other_copy_kept`: the copy that holds the kept settings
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
