#pragma once
// What of the spindle stands in a game whose install manifest is gone: the spindle's own DLLs
// (known by their bytes) and the originals waiting in the backup folder. Without the manifest
// nothing is removed or put back; the user is told what is there and how to finish.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bs {

struct UnlistedSpindle {
  std::vector<std::string> files;    // the spindle's DLLs in the game, as manifest paths
  std::vector<std::string> backups;  // originals waiting in System\BriscaSpindle\backup (file names)
  // Files in the backup folder whose original still stands unchanged in the game (the same bytes
  // where an install would put the spindle's file of that name): copies of no further use, which
  // nobody needs to put back.
  std::vector<std::string> copies;
};

// Looks for the spindle's DLLs where an install puts them (System and System\plugins) whose
// bytes are one of `spindle_digests`, and for the files in the backup folder, which are originals
// waiting unless their original still stands in the game (then copies); temporary files of the
// tool there (".bs-tmp") are neither. Never fails: what cannot be read is not reported.
UnlistedSpindle find_unlisted_spindle(const std::filesystem::path& root, std::span<const std::string> spindle_digests);

// The message for a game without a manifest where the spindle's files or backups were found,
// naming them and what to do; nothing when nothing was found.
std::optional<std::string> unlisted_spindle_message(const std::filesystem::path& root, const UnlistedSpindle& found);

}  // namespace bs
