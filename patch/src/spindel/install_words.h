#pragma once
// What an install says where it refuses a target of the spindle's because overwriting it, or
// taking the backup in its name as the game's original, could lose a file or put another game's
// file into this one. Each names the files and the step that keeps every one of them.

#include <filesystem>
#include <string>
#include <span>
#include <string_view>
#include <vector>

namespace bs {

// A file that is neither the spindle's nor the original the backup folder holds for it: another
// program's, with no copy anywhere. `why` (empty where the manifest is this game's) says why the
// backup is not proven to be this game's original; then both files are named as either may be.
std::string foreign_file_refusal(const std::filesystem::path& target, const std::filesystem::path& backup,
                                 std::string_view why);

// The spindle's file is gone while a backup waits in its name that nothing proves to be this
// game's original (`why`).
std::string unproven_backup_refusal(const std::filesystem::path& target, const std::filesystem::path& backup,
                                    std::string_view why);

// The spindle's file stands while a backup waits in its name that nothing proves to be this
// game's original (`why`): both cases, with the step for each.
std::string unproven_over_spindle_refusal(const std::filesystem::path& target, const std::filesystem::path& backup,
                                          std::string_view why);

// A backup waits in the name of a file that this version's install created where the game had
// none: no original of this game, and never taken as one (another game's tool folder copied over
// this one's brings that game's backups).
std::string created_backup_refusal(const std::filesystem::path& target, const std::filesystem::path& backup);

// Another program's file where the spindle had created its own (the game had none there): the
// install neither overwrites it nor takes it for an original of the game.
std::string taken_place_refusal(const std::filesystem::path& target);

// What an install into the game at `root` does where no install manifest is there: it takes the
// backups that wait in the backup folder as the game's originals (`found.backups`), and says what
// becomes of the content files no manifest lists (`unlisted_content_note`). Empty where neither is
// there.
std::vector<std::string> install_without_manifest_words(const std::filesystem::path& root,
                                                       std::span<const std::string> spindle_digests);

}  // namespace bs
