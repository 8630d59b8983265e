#pragma once
// Everything a removal of the spindle from one game folder will do, decided by looking only: the
// refusal before any change; a game where nothing was installed; the fate of every manifest
// entry (`plan_entry`: its notes, its change and the step for what it leaves) and of every listed
// content file; what of the spindle the manifest does not list; the links left in the tool
// folder; the user's files named; the settings (which go, which stay and why); whether the removal
// will finish. The removal carries out exactly this plan (`carry_out_removal`), and the window's
// UNINSTALL overlay paints it, so the two cannot tell different stories; only what can be met at
// the moment of acting (a file held open by another program, a link the system refuses to remove)
// adds to what is left.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "spindel/entry_removal.h"
#include "spindel/file_ops.h"
#include "spindel/install.h"
#include "spindel/content_record.h"
#include "spindel/manifest.h"
#include "spindel/removal_left.h"
#include "spindel/removal_options.h"
#include "spindel/settings_removal.h"

namespace bs {

// What the removal does with one content file the manifest lists.
enum class ContentFate : std::uint8_t {
  removed,      // it is deleted
  missing,      // it is not there: nothing to do
  link_left,    // a link stands on its way: nothing behind it is touched, and the removal stops short
  folder_left,  // a folder stands in its place: left alone
  damaged,      // the line leaves the content folder: left alone
  not_proven,   // its bytes are not the ones the build recorded: the user's, kept and named
};

struct ContentFilePlan {
  std::string rel{};
  std::filesystem::path path{};  // its place; for `link_left` the link met on the way
  ContentFate fate = ContentFate::missing;
  std::error_code link_error{};     // for `link_left`: what the check said
  std::optional<std::string> note{};  // what the removal notes of it (a link, a folder, a damaged line)

  friend bool operator==(const ContentFilePlan&, const ContentFilePlan&) = default;
};

struct RemovalPlan {
  std::filesystem::path root;    // the game folder (empty where the path is not one)
  std::filesystem::path system;  // its System folder
  // The removal stops with this before it changes anything; nothing (no text) is the running game.
  std::optional<InstallFailure> refusal;
  std::optional<InstallManifest> manifest;
  // What the manifest records of the content's bytes: every look of the run at a content file
  // (the plan's and the removal's) asks this one, so each file is read at most once.
  ContentRecord content_record{};
  ManifestOwner owner = ManifestOwner::earlier_version;
  // Without a manifest and with none of the spindle's files or originals: nothing was installed
  // by this tool here.
  bool nothing_installed = false;
  // Without a manifest in a folder that lacks the game's program or container, nothing is touched.
  bool touches_nothing = false;
  // Without a manifest in a folder the game was uninstalled from, where a removal cut short once
  // the manifest went left the tool's folder: what is left of the tool goes.
  bool finishes_cut_short = false;
  // The game's program or container is missing: what is missing and the store's repair.
  std::optional<std::string> missing_game_file;
  std::vector<ContentFilePlan> content;
  std::size_t content_removed = 0;
  std::vector<EntryPlan> entries;
  // Backups whose original stands unchanged in the game: copies that go.
  std::vector<std::string> copies;
  // Backups that hold the spindle's own bytes: no originals, they go.
  std::vector<std::string> spindle_copies;
  // The step for what of the spindle the manifest does not list.
  std::optional<std::string> unlisted;
  // The manifest is another game's record of which nothing stands in this game: it goes with the
  // tool folder, and this game's own files stay as they are.
  std::optional<std::string> foreign_record;
  // The links the removal leaves, each with its step: in the tool folder, in the content and
  // staging folders where the system cannot remove one as a link, and a per-user launcher.ini that
  // is one where the settings are to go.
  std::vector<Stuck> links;
  // The note naming the user's files in the tool's folders.
  std::optional<std::string> users_files;
  SettingsPlan settings;
  bool keep_settings = false;
  // Nothing is foreseen to stay: the removal answers ok, unless it meets something only acting
  // can meet.
  bool finishes = false;
};

// The plan of a removal with `options` from the game that `game_path` names (UTF-8, as the user
// gave it). Reads through `ops`, never writes.
RemovalPlan plan_removal(const std::string& game_path, const UninstallOptions& options,
                         FileOps& ops = platform_file_ops());

// Why a removal refuses the game before it changes anything: the game was moved to a longer path
// since the install, and entries of its manifest no longer fit in a path Windows can open
// (`entries_too_long_here`), so whether something of the tool's is left there cannot be told.
// The message names them, says that the manifest and the settings stay, and how long the game
// folder's path may be. Nothing when every entry fits.
std::optional<std::string> moved_game_refusal(const std::filesystem::path& root, const InstallManifest& manifest);

// The entries the plan leaves listed in the manifest, in its order.
std::vector<ManifestFile> entries_left(const RemovalPlan& plan);

// What the plan foresees the removal to leave, each beginning with what it is and ending with the
// step the removal names: the entries left, the content links, what the manifest does not list,
// the links left in the tool folder. Empty when the removal finishes.
std::vector<std::string> left_words(const RemovalPlan& plan);

// What the plan foresees to stay in the game without stopping the removal: another program's files
// at the spindle's places, and the user's files in the tool's folders, each as the removal says it.
std::vector<std::string> stays_words(const RemovalPlan& plan);

// The note of a removal that finishes what one cut short once the manifest went left of the tool's
// folder in a folder the game was uninstalled from (`finishes_cut_short`).
std::string cut_short_removal_note(const std::filesystem::path& root);

// What the plan foresees of the originals whose backup no longer holds them: lost before this run
// (the backup gone, or a copy of the spindle's own file), or changed by the player (the player's
// file goes to its place), each as the removal says it.
std::vector<std::string> lost_words(const RemovalPlan& plan);

// The note of a backup removed as a copy of the original that stands in the game (`name` below
// the backup folder).
std::string copy_removed_note(const std::filesystem::path& root, const std::string& name);

// The note of a backup removed as a copy of the spindle's own file (`name` below the backup folder).
std::string spindle_copy_removed_note(const std::filesystem::path& root, const std::string& name);

// What the plan takes out beyond the manifest's entries and its content, each with what it is:
// the backups that hold the spindle's own bytes.
std::vector<std::string> goes_words(const RemovalPlan& plan);

// Whether settings are there that a removal keeping them keeps, so that it says "settings kept".
bool kept_settings_there(const RemovalPlan& plan);

// The notes the plan foresees, in the order the removal gives them, where nothing is met on the way
// (the removal's count of content it sweeps that no manifest listed is its own).
std::vector<std::string> foreseen_notes(const RemovalPlan& plan);

}  // namespace bs
