#pragma once
// What the removal does with one manifest entry of a spindle file: the words and the one change
// it makes, decided by looking only (`plan_entry`), and that change carried out
// (`carry_out_entry`). The removal's plan holds the first for every entry, the UNINSTALL overlay
// paints it, and the removal carries out exactly that; the install undoes entries it no longer
// needs the same way (`restore_originals`).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "spindel/entry_fate.h"
#include "spindel/file_ops.h"
#include "spindel/manifest.h"

namespace bs {

// What undoing a manifest entry needs beyond the entry itself.
struct RestoreContext {
  // The manifest the entry comes from, for its journal of originals; may be null.
  const InstallManifest* manifest = nullptr;
  // The SHA-256 texts of the spindle's own images: a file whose entry has no digest counts as the
  // spindle's only when its bytes are one of them (or carry the spindle's mark).
  std::span<const std::string> spindle_digests;
  // Records the digest of an original in the manifest on disk before it is put back, so that a
  // run cut short after that finds it in place; may be empty. Its failure stops the undo.
  std::function<std::expected<void, std::string>(const std::string& path, const std::string& digest)> record_original;
  // Whose record the entry comes from; where not given, that of `manifest` (unproven without
  // one). A backup goes back only over the spindle's own file, or where nothing stands when the
  // manifest is this game's; it is called this game's original only then.
  std::optional<ManifestOwner> owner{};
};

// How the undo of one entry ended. `left` is empty when nothing of the tool's is left for the
// entry; otherwise something is (the spindle's file still in place, or an original still in the
// backup folder), the entry must stay in the manifest, and `left` says, beginning with the
// entry's path, what stands in the way and what the user can do before a later run finishes it.
struct RestoreOutcome {
  std::optional<std::string> left;
  // What is left was met only while acting (a write or a link the system refused), not foreseen
  // by the entry's plan.
  bool met = false;
};

// The one change the removal makes for an entry.
enum class EntryAct : std::uint8_t {
  none,               // nothing is changed
  drop_copy,          // the backup holds the very bytes that stand in the game: it goes
  put_original_back,  // the backup is renamed over the spindle's file
  read_through_link,  // the original the install kept is read through the link at its backup; the link goes
  take_out,           // the spindle's file goes
};

// What the removal does with one entry, decided before anything changes.
struct EntryPlan {
  ManifestFile entry;
  std::optional<EntryLook> look{};  // nothing for a damaged line or a path that leaves the game folder
  EntryAct act = EntryAct::none;
  std::vector<std::string> notes{};   // what the removal says of the entry once its change is made
  std::optional<std::string> left{};  // the step for what stays; the entry then stays listed
  bool clears_temps = false;        // temporary files of the tool's beside the file go too

  friend bool operator==(const EntryPlan&, const EntryPlan&) = default;
};

// Decides what the removal does with `entry` (see above); reads through `ops`, changes nothing.
EntryPlan plan_entry(const std::filesystem::path& root, const ManifestFile& entry, const EntryRecord& record,
                     FileOps& ops);

// The plan of a damaged line (`damage` says how): never acted on; what stands of the spindle's
// at its path, or an original of its name in the backup folder, keeps it listed with its step.
EntryPlan plan_damaged_entry(const std::filesystem::path& root, const ManifestFile& entry, const std::string& damage,
                             std::span<const std::string> spindle_digests);

// Makes the change `plan` decided and appends its notes to `notes`. A change that fails on the
// way (the spindle's file held open, the original that cannot be renamed back) stops with the
// message; a write or a link removal refused at that moment leaves the entry with a step (`met`).
std::expected<RestoreOutcome, std::string> carry_out_entry(const std::filesystem::path& root, const EntryPlan& plan,
                                                           std::vector<std::string>& notes, FileOps& ops,
                                                           const RestoreContext& context);

// Undoes one manifest entry (a spindle file), planned and carried out at once, and appends what
// it did to `notes`: a file that another program changed since the install stays; an original
// comes back from the backup folder, but only while its bytes are the original's recorded digest;
// a file the install created is removed, but only when it is the spindle's. An original already
// in place (a run that was cut short put it back, or never replaced it) is recognised by its
// recorded digest or by its backup holding the same bytes, and its backup goes.
std::expected<RestoreOutcome, std::string> restore_originals(const std::filesystem::path& root,
                                                             const ManifestFile& entry, std::vector<std::string>& notes,
                                                             FileOps& ops = platform_file_ops(),
                                                             const RestoreContext& context = {});

}  // namespace bs
