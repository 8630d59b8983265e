#pragma once
// Two read-only views of a game folder: the status snapshot (what is installed, which spindle
// DLLs are there, how the spindle stands beside Enhanced SCCT, leftovers of the older tool) and
// the verification of everything the install manifest lists against the disk.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "loose/loose_check.h"
#include "loose/loose_files.h"
#include "spindel/displaced_fixes.h"
#include "spindel/manifest.h"

namespace bs {

// The classification of an installed Enhanced SCCT plugin, as the status shows it.
struct EnhancedVersionFact {
  std::string kind;     // "supported", "other" or "unknown"
  std::string version;  // the plugin's version text, for "other" only

  friend bool operator==(const EnhancedVersionFact&, const EnhancedVersionFact&) = default;
};

// What the views need of Enhanced SCCT's detection.
struct EnhancedFacts {
  bool loose_sam_files = false;  // Data\Animations\ESam.ukx or Data\Textures\ESam_tex.utx
};

// The detections and checks the views ask of other parts of the program.
struct StatusServices {
  // Nothing when Enhanced SCCT is not installed.
  std::function<std::optional<EnhancedFacts>(const std::filesystem::path& root)> detect_enhanced;
  std::function<std::optional<EnhancedVersionFact>(const std::filesystem::path& root)> detect_enhanced_version;
  // The older tool's leftover files in the game's System folder, in their fixed order.
  std::function<std::vector<std::string>(const std::filesystem::path& system)> list_leftovers;
  // The loader mode byte (0 none, 1 beside, 2 displaced, 3 overwritten, 4 removed).
  std::function<std::uint8_t(const std::filesystem::path& root, const std::optional<InstallManifest>& manifest)>
      detect_loader_mode;
  // The SHA-256 texts of the spindle's own images, by which its files are known in a game whose
  // manifest is gone.
  std::vector<std::string> spindle_digests;
  // Checks the loose content files read from the content folder against themselves on disk and
  // as packages and DDS files; gives what it found, or the first file's failure.
  std::function<std::expected<LooseCheckTotals, std::string>(const std::filesystem::path& content_folder,
                                                             std::span<const std::string> names,
                                                             std::span<const LooseFile> files)>
      check_loose_files;
};

// What stands at the game's install manifest: nothing, one written in this game folder (or one
// whose folder cannot be told), one written in another game folder, or one a run would refuse.
enum class ManifestState : std::uint8_t { none, this_game, other_game, refused };

struct InstallStatus {
  std::filesystem::path root;
  std::vector<std::pair<std::string, bool>> dlls;  // d3d9, dinput8, dsound, dsoal-aldrv
  // The spindle's own files really in the game (known by their bytes), as manifest paths, in
  // install order: a file of the same name may be another program's.
  std::vector<std::string> spindle_files;
  // The spindle's files the install manifest lists (its `files` entries that a run reads), in its
  // order: the spindle whole. Empty without a manifest.
  std::vector<std::string> listed_files;
  // Those of them whose place holds a file that is not the spindle's, nor the original the
  // install replaced there: another program put its own there since the install.
  std::vector<std::string> listed_taken;
  // Those of them whose place holds the game's own file again, the original the install replaced
  // (the store's file check, or the player, copied it back over the spindle's), and among them
  // those whose backup is a copy of it, which a removal deletes, leaving the file in its place.
  std::vector<std::string> listed_original_back;
  std::vector<std::string> original_back_copies;
  // Those of them whose place holds the spindle's file while the original the install replaced is
  // no longer in the backup folder (gone, or a copy of the spindle's own file there): the removal
  // takes the spindle's file out, and what stood there before stays lost.
  std::vector<std::string> listed_backup_lost;
  // Those of them whose backup holds another file than the original the install kept (changed by
  // the player since): the removal puts that file at its place, as the player's.
  std::vector<std::string> listed_backup_changed;
  // For each of those, the program the file names in its version resource (empty where it names
  // none): the file back may be the player's fix (DSOAL) rather than the game's own.
  std::vector<std::string> original_back_programs;
  // Those of them whose place holds a folder or a link: no install writes there until it goes.
  std::vector<std::string> listed_blocked;
  // Those of them whose place holds another of this version's spindle files than the one the
  // install wrote there.
  std::vector<std::string> listed_mixed_up;
  // The content files the manifest lists that stand in the game.
  std::vector<std::string> content;
  // The content files the manifest lists that the game folder's path leaves no room for (the game
  // was moved to a longer path since the install): whether they stand cannot be read.
  std::vector<std::string> content_out_of_reach;
  // For those, the length the game folder's path may have for every step to work again (the one
  // --verify and --uninstall name).
  std::size_t room_for_content = 0;
  std::vector<std::string> legacy;
  std::optional<std::string> installed_version;
  std::optional<EnhancedVersionFact> enhanced_version;
  bool running = false;
  bool tool_folder = false;  // System\BriscaSpindle is there (where the backups wait)
  // The manifest lists only part of what an install writes (d3d9.dll, and dinput8.dll with the two
  // sound DLLs or the plugin plugins\BriscaSpindle.asi): a removal stopped short, took the rest out
  // and kept the record of what it left.
  bool partly_removed = false;
  // The game was uninstalled from the folder (its program and container are gone) and left the
  // tool's files, under a manifest written in this very folder: only a removal works here.
  bool game_uninstalled = false;
  bool umd_extracted = false;
  bool hud_layouts_stale = false;
  std::uint8_t loader_mode = 0;
  ManifestState manifest = ManifestState::none;
  // The player's fixes the spindle stands in place of while it is installed: the game runs
  // without them until a removal puts them back.
  std::vector<DisplacedFix> displaced_fixes;
  // What the user should know beyond the fields: the spindle's files or backups in a game
  // without a manifest, with what to do.
  std::vector<std::string> notes;
};

struct Verification {
  bool ok = false;
  bool installed = true;  // false: there is no install manifest, and nothing was checked
  std::vector<std::string> lines;
};

// "System\dsound.dll (calls itself "DSOAL"): the file the install replaced is back at its place": the place, the
// program its version resource names (where it names one), and what stands there.
std::string original_back_words(std::string_view path, std::string_view program);

// The verification's line for a replaced file whose place holds the file the install replaced
// again (the original it kept), with what the removal then does: where the backup is a copy of it,
// it deletes the copy; the file stays either way.
std::string original_back_line(std::string_view path, std::string_view program, bool backup_is_copy);

// What the status says of the content files the game folder's path leaves out of reach
// (`content_out_of_reach`, not empty): how many, the first, and the length the path may have.
std::string content_out_of_reach_note(const InstallStatus& status);

// The message for a path that is not a game folder is the error. A folder the game was uninstalled
// from, with the tool's files under a manifest written there, is reported (`game_uninstalled`).
std::expected<InstallStatus, std::string> gather_install_status(const std::filesystem::path& game_path,
                                                                const StatusServices& services);
// One line per manifest entry (an entry it refuses to read, such as one the game folder's path
// leaves too little room for, in the refusal's own words), the content counted as the manifest
// lists it, a reader's failure in English, and after the entries of a game moved to a longer path
// the line that says how short its path must be.
std::expected<Verification, std::string> verify_installation(const std::filesystem::path& game_path,
                                                             const StatusServices& services);

}  // namespace bs
