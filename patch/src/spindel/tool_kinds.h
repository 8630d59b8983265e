#pragma once
// What a run of this tool writes into its own folders: the backups of the files the spindle
// replaced (by their file names); in the content folder, the files a build put there, known only by
// the record of their bytes (spindel/content_record.h), and the temporary files a build writes
// under an entry's name; the build's staging folder with everything in it; and, directly in the
// tool folder, the manifest, the settings, the spindle's logs and the tool's temporary and probe
// files. Anything else found there (Explorer's "d3d9 - Copy.dll", Thumbs.db, a readme, a texture
// pack or a package of the user's at an entry's path, a copy of Double Agent kept there) is the
// user's: it is never taken for an original, never taken in as content, never deleted or
// overwritten, and the removal and the views name it with what to do.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "spindel/content_record.h"
#include "spindel/file_ops.h"

namespace bs {

// The settings files directly in the tool folder.
inline constexpr std::array<std::string_view, 3> kToolSettings = {"BriscaSpindle.ini", "launcher.ini", "alsoft.ini"};

// Whether the tool folder of the game folder at `root` holds one of the settings files.
bool holds_tool_settings(const std::filesystem::path& root);

// The spindle's logs and traces directly in the tool folder, which every removal deletes.
inline constexpr std::array<std::string_view, 5> kSpindleLogs = {"core.log", "renderer.log", "dsoal.log", "openal.log",
                                                                 "exec.txt"};

// Whether a file of this name in the backup folder can be an original the install kept: the
// file name of a place where an install of either way writes one of the spindle's files.
bool is_backup_name(std::string_view name);

// Whether a file name is one of the tool's temporary names (it ends in ".bs-tmp", in any letter
// case): a half-written file of a run that was cut short, never an original and never the user's.
bool is_temp_name(std::string_view name);

// What a file in the content folder is, by its path below that folder.
enum class ContentKind : std::uint8_t {
  built,   // a name a build writes there
  users,   // a name no build writes: the user's
  untold,  // no name a build writes by pattern, while the game's container cannot be read to tell
};

// The names a content build writes into the content folder. The game's container is the only
// source of them: a build writes each changed entry at the entry's own path. Its directory is read
// once, the first time a name is asked about (never an entry's bytes), so a view that finds no
// file in the content folder reads nothing of it.
class ContentNames {
 public:
  explicit ContentNames(std::filesystem::path container);

  // `relative`: the file's path below the content folder, either separator.
  ContentKind of(std::string_view relative) const;

 private:
  struct Names {
    std::unordered_set<std::string> entries;  // `entry_key` of every entry
    std::unordered_set<std::string> stems;    // the same without the file name's extension
  };
  const Names* names() const;

  std::filesystem::path container_;
  mutable bool read_ = false;
  mutable std::optional<Names> names_;  // nothing when the container cannot be read
};

// The names a build writes into the content folder of the game at `root`.
ContentNames content_names(const std::filesystem::path& root);

// What the tool's folders hold that is not the tool's, as paths below the game folder, sorted.
// Links are not among them: the removal names those its own way.
struct ToolFolderStrays {
  std::vector<std::string> users;   // the user's files (see the top of this file)
  std::vector<std::string> untold;  // content the missing container leaves untold
  // Content files a build wrote (a digest of their path is recorded) and the user changed since:
  // the user's now.
  std::vector<std::string> changed{};
  // Content files no record names, at paths a build writes (or where the container cannot tell):
  // nothing says who wrote them. A build of the same bytes at their paths proves them the tool's.
  std::vector<std::string> unrecorded{};
  // The links met in the content folder (or in its place), in the order of the walk: the removal
  // takes them out as links, and names those the system cannot remove so.
  std::vector<std::filesystem::path> content_links{};
};

// The files in the tool folder that the tool never writes: directly in it, in a folder of the
// user's there, in the backup folder (what `is_backup_name` does not cover) and in the content
// folder (`users_content_files`), and a file that stands in the place of the backup or content
// folder. Folders are walked through the checked operations; what cannot be read is not reported.
ToolFolderStrays users_files_in_tool_folders(const std::filesystem::path& root, const ContentNames& built,
                                             const ContentRecord& record);
ToolFolderStrays users_files_in_tool_folders(const std::filesystem::path& root, const ContentRecord& record);

// The files in the content folder that are not the tool's: every one that `record` does not
// prove the tool's (`ContentRecord::judge`), whatever its name (changed since the build, named by
// no record at a path a build writes, or at a path none writes), but the temporary files a build
// writes there under an entry's name (`ContentNames`; untold where the container cannot tell).
// Links are not among them. Sorted paths below the game folder.
ToolFolderStrays users_content_files(const std::filesystem::path& root, const ContentNames& built,
                                     const ContentRecord& record);

// The note that names the user's files found in the tool's folders and the step for them, and the
// content kept because the container cannot tell it; nothing where there are none.
std::optional<std::string> users_files_note(const ToolFolderStrays& strays);

// The refusal of an install where a folder stands at `target`, the place of the spindle's file
// `name` in System: no file there to back up, and none of the tool's; nothing is changed.
std::string folder_at_target_refusal(const std::filesystem::path& target, std::string_view name);

// What the sweep of the content folder did: how many of the tool's files it removed, and the first
// thing of the tool's it could not remove.
struct ContentSweep {
  std::size_t removed = 0;
  std::optional<RemovalFailure> failure;
};

// Removes from the content folder every file `record` proves the tool's, every temporary file a
// build writes there (`ContentNames`), every link (as a link, through `remove_tree`) and every
// folder left empty, the content folder itself included; the user's files and what the container
// cannot tell stay, with the folders that hold them. A file in the content folder's place is the
// user's and stays. Goes on past a failure.
ContentSweep sweep_built_content(const std::filesystem::path& root, const ContentRecord& record, FileOps& ops);

}  // namespace bs
