#pragma once
// What of the spindle stands in a game whose install manifest is gone: the spindle's own DLLs
// (known by their bytes) and the originals waiting in the backup folder. Without the manifest
// nothing is removed or put back; the user is told what is there and how to finish.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "spindel/manifest.h"
#include "spindel/tool_kinds.h"

namespace bs {

struct UnlistedSpindle {
  std::vector<std::string> files;    // the spindle's DLLs in the game, as manifest paths
  std::vector<std::string> backups;  // originals waiting in System\BriscaSpindle\backup (file names)
  // Files in the backup folder whose original still stands unchanged in the game (the same bytes
  // where an install would put the spindle's file of that name): copies of no further use, which
  // nobody needs to put back.
  std::vector<std::string> copies;
  // Files in the backup folder whose name's place in the game holds another file, neither the
  // spindle's nor the backup's bytes (a backup folder copied from another copy of the game): an
  // install takes the file in place as the original and refuses such a backup, so it must be
  // moved away first; nothing says it is this game's original.
  std::vector<std::string> in_the_way{};
  // Files in the backup folder named as a file the manifest says the install created, where the
  // game had none: no original of this game waits under such a name (a tool folder copied over
  // this one's from another game's install brings that game's backups).
  std::vector<std::string> not_originals{};
  // Files in the backup folder whose bytes are one of the spindle's own images: no original of any
  // game (an original is what stood in the game before the spindle), whatever stands in the game.
  // The removal takes them out as such.
  std::vector<std::string> spindle_copies{};
};

// The words for a file in the backup folder (`name`) that holds the spindle's own bytes.
std::string spindle_copy_words(const std::filesystem::path& root, const std::string& name);

// The spindle's DLLs where an install of either way puts them (System and System\plugins), known
// by their bytes being one of `spindle_digests`, as manifest paths: which of the spindle's files
// are really in the game, whatever a manifest says.
std::vector<std::string> spindle_files_in_game(const std::filesystem::path& root,
                                               std::span<const std::string> spindle_digests);

// Looks for the spindle's DLLs where an install puts them (System and System\plugins) whose
// bytes are one of `spindle_digests`, and for the files in the backup folder, which are originals
// waiting unless their original still stands in the game (then copies) or another file that is
// not the spindle's stands there (then in the way); temporary files of the tool there
// (".bs-tmp") are none of these. Never fails: what cannot be read is not reported.
UnlistedSpindle find_unlisted_spindle(const std::filesystem::path& root, std::span<const std::string> spindle_digests);

// The message for a game without a manifest where the spindle's files or backups were found,
// naming them and what to do; nothing when nothing was found.
std::optional<std::string> unlisted_spindle_message(const std::filesystem::path& root, const UnlistedSpindle& found);

// What a game without a manifest tells of originals that are gone: the spindle's files found
// (`found.files`) while the tool folder is not there at all (deleted by hand, say). Where the game
// had files of its own at their places, they were lost with its backups, and only the store's
// repair of the game files brings them back. Nothing where the tool folder stands.
std::optional<std::string> lost_originals_note(const std::filesystem::path& root, const UnlistedSpindle& found);

// The content folders and links in the tool's content folder, as a manifest lists them, for an
// install without a manifest (its manifest lost): it takes them into its new one, so that the
// folders go when empty and the links are named until they are gone. No file is taken in here:
// none is named with its bytes by a record of the tool's; the content build takes in those whose
// bytes are what it builds at their paths (`take_in_rebuilt_content`).
InstallManifest unlisted_content(const std::filesystem::path& root);

// The note for a game without a manifest whose content folder holds files (`content`, as manifest
// paths): how many, the first of them by name, that no record says who wrote them, and what the
// install and the removal do with them. Nothing when there are none.
std::optional<std::string> unlisted_content_note(const std::vector<std::string>& content);

// What of `found` a manifest does not account for: the spindle's files at paths none of `listed`
// names, and the backups and copies of file names none of them has (manifest paths, compared as
// `same_entry` does).
UnlistedSpindle beyond_listed(const UnlistedSpindle& found, std::span<const std::string> listed);

// Sets apart the backups of `found` named as a file that `manifest` lists as created by the
// install, where its created entries are proven (`created_entries_proven`; earlier builds listed
// some replaced files as created): they go from `backups` to `not_originals`.
void set_apart_not_originals(UnlistedSpindle& found, const InstallManifest& manifest);

// The step for a removal that met the spindle's files or originals that its manifest did not list
// (a manifest cut short, or written by an install that was cut short while it took stock): what
// they are and the install that records them; nothing when nothing was found.
std::optional<std::string> unlisted_left_message(const std::filesystem::path& root, const UnlistedSpindle& found);

}  // namespace bs
