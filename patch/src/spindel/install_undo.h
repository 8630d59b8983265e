#pragma once
// The roll-back of an install run: each file it wrote undone, last first, and the manifest as it
// was before, with the entries of what could not be undone kept listed, so that what stands in
// the game is always what the manifest describes.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "spindel/file_ops.h"
#include "spindel/manifest.h"

namespace bs {

// One target of this install: what the roll-back needs to undo it.
struct WrittenFile {
  std::string rel;  // the target in manifest form
  std::filesystem::path target;
  std::filesystem::path backup;
  bool backup_made = false;  // this run copied the original to the backup folder
  bool backup_held = false;  // the backup folder held the original's bytes before this run
  bool existed_before = false;
  std::optional<std::filesystem::path> temp;  // the temporary file this run made for the target
};

// Undoes one file of an install run whose manifest is `next` (`old` the one before it); false
// when the game is not as before at that target and the run's entry must stay listed.
bool undo_written_file(const WrittenFile& file, const InstallManifest& next, const std::optional<InstallManifest>& old,
                       FileOps& ops);

// The manifest after a roll-back: the one from before (`old`; nothing where there was none and
// nothing is kept), with the run's entries in `next` of the files that could not be undone
// (`kept`), and the folders the run made (`created`) that still hold them.
std::optional<InstallManifest> manifest_after_roll_back(const std::filesystem::path& root,
                                                       const std::optional<InstallManifest>& old,
                                                       const InstallManifest& next,
                                                       const std::vector<std::string>& created,
                                                       const std::vector<std::string>& kept);

}  // namespace bs
