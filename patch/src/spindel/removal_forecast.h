#pragma once
// What a removal will do on a game folder, told before it starts and changing nothing: whether
// it refuses before its first change (and with which message), and which entries of the
// manifest it will leave, each with the step the removal then names. It asks the same questions
// the removal asks, in the same order: the tool folder reached through a link, the manifest that
// cannot be read, the game moved to a path too long for its entries, the spindle's files or
// originals without a manifest; then, per entry, whose record the manifest is, whether the file
// in place is the spindle's, and whether a backup waits.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "spindel/manifest.h"
#include "spindel/uninstall.h"

namespace bs {

// What will become of one manifest entry of a spindle file.
enum class EntryFate : std::uint8_t {
  nothing_there,       // neither the file nor anything of the tool's for it: nothing to do
  taken_out,           // the spindle's file goes (an entry the install created)
  original_back,       // the original comes back from the backup folder (or stands already)
  left_in_the_way,     // a link or a folder stands on its path while its original waits
  left_not_spindles,   // another program's file stands there; the original waits in the backup
  left_unproven,       // nothing proves the backup this game's: it stays, and the step names both cases
  left_backup_missing, // the spindle's file stays: its backup is gone
  left_backup_changed, // the backup is not the original the install kept
  left_backup_link,    // a link (or something the program cannot see) stands at the backup
};

// Whether the removal leaves something of the tool's for an entry with that fate.
bool fate_leaves(EntryFate fate);

// The fate of `entry` of `manifest` on `root`, told by looking only; `owner` is the manifest's
// owner as the removal tells it once, `spindle_digests` the spindle's own images.
EntryFate entry_fate(const std::filesystem::path& root, const InstallManifest& manifest, const ManifestFile& entry,
                     ManifestOwner owner, std::span<const std::string> spindle_digests);

struct RemovalForecast {
  // The message the removal stops with before it changes anything.
  std::optional<std::string> refusal;
  // For each entry the removal leaves: beginning with its path, what stands in the way and the
  // step the removal names.
  std::vector<std::string> left;
};

// What a removal with `options` will do on the game at `root` (see above). Reads, never writes.
RemovalForecast forecast_removal(const std::filesystem::path& root, const UninstallOptions& options);

}  // namespace bs
