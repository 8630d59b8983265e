#pragma once
// The one verdict on what of the spindle is in a game, from its status: START's lamp, the window's
// bottom bar, RENDERER, `--status` and `--find-games` all take it from here, so that none of them
// tells a state that another one contradicts. A manifest alone does not make the spindle installed
// (a tool folder copied from another game brings one), a lost manifest does not make it absent
// while its files are there, and the spindle is installed only while every file its manifest lists
// stands in the game as the spindle's.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "spindel/status.h"

namespace bs {

enum class SpindlePresence : std::uint8_t {
  not_installed,   // no manifest and none of the spindle's files
  installed,       // a manifest of this game (or of another game with the spindle's files here), whole
  incomplete,      // such a manifest, but some file it lists is missing or another program's
  without_record,  // no manifest, but the spindle's files are in the game
  copied_record,   // a manifest written in another game folder, and none of the spindle's files here
  refused_record,  // a manifest that no run reads (a link in its place, unreadable, cut short)
};

// How the verdict names the steps it gives: the window's buttons, or the command line's switches.
struct VerdictWords {
  std::string_view install;    // where nothing of the spindle is recorded in the game
  std::string_view apply;      // where it is: the window's button then says APPLY
  std::string_view uninstall;
  std::string_view notes_say;  // where the whole text of a state's notes is read, with its verb
};

inline constexpr VerdictWords kWindowWords{"INSTALL", "APPLY", "UNINSTALL", "the WHOLE MESSAGE below says"};
inline constexpr VerdictWords kCommandLineWords{"run --install", "run --install", "run --uninstall", "the notes say"};

struct SpindleVerdict {
  SpindlePresence presence = SpindlePresence::not_installed;
  std::optional<std::string> version;  // the installed version, for `installed` only
  std::string line;                    // START's lamp: "Spindle v2.01 installed"
  std::string badge;                   // the bottom bar: "SPINDLE v2.01 INSTALLED"
  // What to do, in a sentence or two, where the state asks for a step (the status notes say it
  // whole).
  std::optional<std::string> step;
  bool attention = false;  // the state asks for a step, or for APPLY
  // The step that installs: APPLY where the spindle is recorded in the game (installed or
  // incomplete), else INSTALL; in the command line's words both are --install.
  std::string_view install;
  // For `incomplete`: the files the manifest lists whose place holds another program's file (or a
  // folder or a link, which `blocked` names again), and those that are not there at all (manifest
  // paths, in its order).
  std::vector<std::string> taken;
  std::vector<std::string> blocked;
  // Places that hold the game's own file again, the original the install kept (neither taken nor
  // missing), and among them those whose backup is a copy of it.
  std::vector<std::string> original_back;
  std::vector<std::string> original_back_copies;
  // Places that hold the spindle's file while the original it replaced is lost from the backup
  // folder, and those whose backup holds the player's file instead of the original kept: the
  // removal takes the spindle's file out either way (and puts the player's file at its place).
  std::vector<std::string> backup_lost;
  std::vector<std::string> backup_changed;
  std::vector<std::string> original_back_programs;  // for each of `original_back`, as the status names it
  // Places that hold another of the spindle's files than their own (`taken` names them too).
  std::vector<std::string> mixed_up;
  std::vector<std::string> missing;
  // For `incomplete`: the manifest lists only part of the spindle's files, all of them standing (a
  // removal stopped short: it took the rest out and kept the record of what it left).
  bool partly_removed = false;
  // For `installed`: nothing proves the manifest this game's record (a copy of another game folder,
  // or the spindle copied in alone), so a removal asks about every file the install replaced.
  bool record_not_proven = false;
};

SpindleVerdict spindle_verdict(const InstallStatus& status, const VerdictWords& words = kWindowWords);

// The verdict's name in `--status`: "not_installed", "installed", "incomplete", "without_record",
// "copied_record" or "refused_record".
std::string_view spindle_presence_text(SpindlePresence presence);

// Whether the game has a record of the spindle of its own that the window's APPLY renews:
// installed, or incomplete.
bool spindle_recorded(SpindlePresence presence);

}  // namespace bs
