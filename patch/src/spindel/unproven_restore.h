#pragma once
// The removal of an entry whose manifest does not prove itself this game's (another game's, or
// nothing proves whose, or an earlier version's where the spindle's file is gone): no backup goes
// into the game with an ok and none is called the file that was there before; the step names both
// cases where either may be, and every step leads to the end.

#include <filesystem>
#include <string>
#include <vector>

#include "spindel/file_ops.h"
#include "spindel/manifest.h"
#include "spindel/entry_removal.h"

namespace bs {

// Where the spindle's file is not at its place (another file stands there, or nothing): nothing
// is put there, the backup stays, and the step names both files without calling either the
// game's original.
RestoreOutcome unproven_file_left(const std::filesystem::path& root, const ManifestFile& entry,
                                  const std::filesystem::path& file, const std::filesystem::path& backup,
                                  ManifestOwner owner, const InstallManifest* manifest, std::vector<std::string>& notes);

// The step for a backup that stays where the spindle's file stands and the manifest is another
// game's or nothing proves whose: both cases named, each with what to do.
std::string unproven_over_spindle_step(const std::filesystem::path& root, const ManifestFile& entry,
                                       const std::filesystem::path& file, const std::filesystem::path& backup,
                                       ManifestOwner owner, const InstallManifest* manifest);

// The step for an entry whose file another program replaced since the install, while the game's
// original waits in its backup, the only copy of it: either to get the original back (that
// program's file moved out of the game first) or to keep that program's file (the backup kept
// outside the game). Neither loses a file.
std::string replaced_by_another_program_step(const std::string& rel, const std::filesystem::path& file,
                                             const std::filesystem::path& backup);

}  // namespace bs
