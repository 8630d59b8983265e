#pragma once
// The file operations through the platform layer, so that their errors carry the operating
// system's own codes (Windows error numbers on Windows) and messages can name the reason
// (access denied, file in use, disk full), and so that a rename replaces its target in one
// step. The installer and the uninstall use these;
// tests hand in a failing `FileOps` instead.

#include <expected>
#include <filesystem>
#include <system_error>

#include "loose/file_ops.h"

namespace bs {

// The file operations on a game folder through the checked operations (fileio/checked_entry.h):
// the game folder and the entry's folder are held, and no level between may be a link, while an
// operation acts on it. An empty root checks and holds only each entry's own folder.
class GameFileOps final : public FileOps {
 public:
  explicit GameFileOps(std::filesystem::path root);

  std::error_code create_folders(const std::filesystem::path& folder) override;
  std::error_code create_directory(const std::filesystem::path& path) override;
  std::error_code write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) override;
  std::error_code remove_file(const std::filesystem::path& path) override;
  std::error_code remove_empty_folder(const std::filesystem::path& path) override;
  std::error_code rename_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::error_code write_at(const std::filesystem::path& path, std::uint64_t offset,
                           std::span<const std::uint8_t> bytes) override;
  std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const std::filesystem::path& path) override;
  std::error_code copy_file(const std::filesystem::path& from, const std::filesystem::path& to) override;
  std::optional<std::uint64_t> free_space(const std::filesystem::path& folder) override;
  std::expected<FileLook, std::error_code> file_look(const std::filesystem::path& path) override;
  std::error_code set_file_look(const std::filesystem::path& path, const FileLook& look) override;

 private:
  std::filesystem::path root_;
};

// The operations with no root: each entry's own folder is held and checked.
FileOps& platform_file_ops();

// `ops` for the game at `root`: the platform's own operations become the checked operations
// anchored at the game folder, so that the levels from it down are held and checked while an
// operation works; operations that a test handed in stay as they are.
class GameOps {
 public:
  GameOps(FileOps& ops, const std::filesystem::path& root);
  GameOps(const GameOps&) = delete;
  GameOps& operator=(const GameOps&) = delete;
  FileOps& get() { return ops_; }

 private:
  GameFileOps anchored_;
  FileOps& ops_;
};

// Removes the program's temporary files beside `target` that a run cut short left there (the
// names of `platform::create_temp_file`; a file of any other name is never touched), a link
// among them as a link. Errors are ignored.
void remove_leftover_temps(const std::filesystem::path& target, FileOps& ops = platform_file_ops());

// Something that could not be removed, and why.
struct RemovalFailure {
  std::filesystem::path path;
  std::error_code error;
};

// The one remover of the tool's own folders (the staging folder, the window's temporary folders):
// deletes a folder with everything in it, or a single file, through `ops`. A reparse point of any
// kind at the path or inside it (a link, a junction, a mount point, whatever its tag) is removed
// as itself and never entered, so the removal never reaches anything outside the folder; where the
// system cannot remove one without acting on its target (Wine with a Unix link), it stays and is
// the failure. Goes on past a failure and gives the first; nothing at the path is no failure.
// Gives how many files (links counted as files) it removed.
std::expected<std::size_t, RemovalFailure> remove_tree(const std::filesystem::path& path,
                                                FileOps& ops = platform_file_ops());

// Whether two files hold the same bytes; false when either cannot be read.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b, FileOps& ops);

}  // namespace bs
