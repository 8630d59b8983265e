#pragma once
// What the removal does with one manifest entry of a spindle file, decided by looking only, and
// the step it names for whatever of the tool's it then leaves. The removal acts on this decision
// and the forecast shown before a removal reads the same one, so the two cannot tell different
// stories.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "spindel/file_ops.h"
#include "spindel/manifest.h"
#include "spindel/owner.h"

namespace bs {

enum class EntryFate : std::uint8_t {
  link_on_path,       // a link or junction stands on the file's path: left alone
  folder_in_place,    // a folder stands in the file's place: left alone
  original_in_place,  // the original stands already (a run cut short); a backup of the same bytes goes
  other_unproven,     // a file that is not the spindle's stands, and nothing proves the record (or the backup) this game's
  changed_since,      // another program's file stands (changed since the install): left in place
  backup_linked,      // a link stands at the backup or on its way: read through only for the original kept
  backup_hidden,      // something the program cannot see stands at the backup
  spindle_unproven,   // the spindle's file stands, and nothing proves the manifest this game's
  nothing_to_restore, // neither the file nor its backup is there
  backup_missing,     // the backup is gone: the spindle's file goes, and the original was lost before the run
  gone_unproven,      // the spindle's file is gone, and nothing proves the backup this game's
  backup_spindles,    // the backup holds the spindle's own bytes: no original, which was lost before the run
  backup_changed,     // the backup is not the original the install kept: the player's, it goes to its place
  backup_unreadable,  // the backup cannot be read, so nothing tells whether it is the original kept
  original_back,      // the backup is renamed over the spindle's file
  taken_out,          // a file the install created: it goes
  nothing_there,      // a file the install created, gone already
};

// One entry as the removal finds it.
struct EntryLook {
  EntryFate fate{};
  std::filesystem::path file;    // the entry's place in the game
  std::filesystem::path backup;  // where its original waits
  std::error_code on_path{};     // for `link_on_path`: what the path check said
  bool backup_is_copy = false;   // for `original_in_place`: the backup holds the very bytes in place

  friend bool operator==(const EntryLook&, const EntryLook&) = default;
};

// Whose record `manifest` is and what it says, as one removal sees it for each entry.
struct EntryRecord {
  const InstallManifest* manifest = nullptr;  // nothing for an entry judged without its manifest
  ManifestOwner owner = ManifestOwner::earlier_version;
  std::span<const std::string> spindle_digests;  // the SHA-256 texts of the spindle's own images
};

// Looks at `entry` on the game at `root` and decides its fate; reads through `ops`, changes
// nothing. An entry whose path leaves the game folder fails with the words for it.
std::expected<EntryLook, std::string> look_at_entry(const std::filesystem::path& root, const ManifestFile& entry,
                                                    const EntryRecord& record, FileOps& ops);

// The step the removal names for what it leaves of `entry` with that look, beginning with the
// entry's path; nothing where it leaves nothing. For a linked backup it reads what the link
// leads to, as the removal does.
std::optional<std::string> entry_left_step(const std::filesystem::path& root, const ManifestFile& entry,
                                           const EntryLook& look, const EntryRecord& record);

// The bytes a link at `backup` leads to, where they are the original the install kept (its
// `recorded` digest); nothing otherwise. Only such an original is read through a link.
std::optional<std::vector<std::uint8_t>> original_behind_link(const std::filesystem::path& backup,
                                                              const std::string* recorded);

// The words for a link in the backup folder's place (or on its way).
std::string linked_backup_folder_words(const std::filesystem::path& link);

// What is left of a damaged entry (`damage` says how), which the removal never acts on: the
// spindle's file at its path, or an original of its name in the backup folder, with the step to
// correct its line. Nothing when neither stands.
std::optional<std::string> damaged_entry_left(const std::filesystem::path& root, const ManifestFile& entry,
                                              const std::string& damage, std::span<const std::string> spindle_digests);

}  // namespace bs
