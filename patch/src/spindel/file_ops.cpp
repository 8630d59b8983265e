/*
 * Runs the file operations of the installer and uninstall by passing them, with a stored root, to
 * the checked layer, which decides what an entry may be. An empty root, as in the shared platform
 * instance, leaves out the anchoring at a game folder. GameOps swaps that shared instance for one
 * anchored at a given game and lets other implementations through. The free functions at the end
 * take a FileOps, so a test can make their removals and reads fail, but they handle links through
 * the platform layer directly.
 */
#include "spindel/file_ops.h"

#include "fileio/checked_entry.h"
#include "platform/platform.h"
#include "spindel/game_paths.h"

namespace bs {

GameFileOps::GameFileOps(std::filesystem::path root) : root_(std::move(root)) {}

std::error_code GameFileOps::create_folders(const std::filesystem::path& folder) {
  // Level by level through the checked operations, so no level is created through a link.
  std::filesystem::path at;
  for (const std::filesystem::path& level : folder) {
    at /= level;
    // Skips the drive and root directory, and with a root also the levels down to and including
    // it. For root C:\Game and folder C:\Game\System\x, the first level looked at is
    // C:\Game\System. The root itself is therefore never created here, and asking for it succeeds
    // without doing anything.
    if (!at.has_relative_path() || (!root_.empty() && !lies_below(root_, at))) continue;
    // Without a root the levels that are there are taken as they are (the game folder itself may
    // be reached through a link); below a root a link is refused.
    const auto kind = checked::kind_of(root_, at);
    if (kind && (*kind == checked::EntryKind::folder || (*kind == checked::EntryKind::link && root_.empty()))) continue;
    if (kind) {
      return *kind == checked::EntryKind::link ? checked::link_refused_error()
                                               : std::make_error_code(std::errc::not_a_directory);
    }
    // Only a level known to be missing is created; another error ends the walk, and levels already
    // made stay.
    if (kind.error() != std::errc::no_such_file_or_directory) return kind.error();
    if (const std::error_code ec = checked::create_folder(root_, at)) return ec;
  }
  return {};
}

std::error_code GameFileOps::create_directory(const std::filesystem::path& path) {
  return checked::create_folder(root_, path);
}

std::error_code GameFileOps::write_new_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  return checked::write_new_file(root_, path, bytes);
}

std::error_code GameFileOps::remove_file(const std::filesystem::path& path) {
  return checked::remove(root_, path, checked::Removal::file);
}

std::error_code GameFileOps::remove_empty_folder(const std::filesystem::path& path) {
  return checked::remove(root_, path, checked::Removal::empty_folder);
}

std::error_code GameFileOps::rename_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return checked::rename(root_, from, to, true);
}

std::error_code GameFileOps::write_at(const std::filesystem::path& path, std::uint64_t offset,
                                      std::span<const std::uint8_t> bytes) {
  return checked::write_at(root_, path, offset, bytes);
}

std::expected<std::vector<std::uint8_t>, std::error_code> GameFileOps::read_file(const std::filesystem::path& path) {
  return checked::read_file(root_, path);
}

std::error_code GameFileOps::copy_file(const std::filesystem::path& from, const std::filesystem::path& to) {
  return checked::copy_file(root_, from, to);
}

std::optional<std::uint64_t> GameFileOps::free_space(const std::filesystem::path& folder) {
  return real_file_ops().free_space(folder);
}

std::expected<FileLook, std::error_code> GameFileOps::file_look(const std::filesystem::path& path) {
  return checked::look_of(root_, path);
}

std::error_code GameFileOps::set_file_look(const std::filesystem::path& path, const FileLook& look) {
  return checked::set_look(root_, path, look);
}

FileOps& platform_file_ops() {
  // One instance for the whole process: GameOps recognises it by its address, so this must keep
  // returning the same object.
  static GameFileOps ops{std::filesystem::path()};
  return ops;
}

// The reference may point into this very object, which is why copying is deleted; otherwise the
// caller's operations must outlive it.
GameOps::GameOps(FileOps& ops, const std::filesystem::path& root)
    : anchored_(root), ops_(&ops == &platform_file_ops() ? static_cast<FileOps&>(anchored_) : ops) {}

void remove_leftover_temps(const std::filesystem::path& target, FileOps& ops) {
  for (const std::filesystem::path& temp : platform::leftover_temp_files(target)) {
    if (platform::is_link(temp)) {
      (void)platform::remove_link(temp);
    } else {
      (void)ops.remove_file(temp);
    }
  }
}

std::expected<std::size_t, RemovalFailure> remove_tree(const std::filesystem::path& path, FileOps& ops) {
  const auto failed = [&](std::error_code error) { return std::unexpected(RemovalFailure{path, error}); };
  // Must come before the folder test, or a link to a folder could be listed and its target
  // emptied.
  if (platform::is_link(path)) {
    if (const std::error_code ec = platform::remove_link(path)) return failed(ec);
    return 1;
  }
  if (!platform::is_folder(path)) {
    if (!platform::entry_exists(path)) return 0;
    if (const std::error_code ec = ops.remove_file(path)) return failed(ec);
    return 1;
  }
  std::expected<std::size_t, RemovalFailure> result = 0;
  for (const std::filesystem::path& entry : platform::list_folder(path)) {
    auto removed = remove_tree(entry, ops);
    if (!removed) {
      // Only the first failure is kept, and counts after it are dropped. Without one, a folder
      // holding d.txt and b\c.txt gives 1 + 1 = 2, as folders add nothing.
      if (result) result = std::unexpected(std::move(removed.error()));
    } else if (result) {
      *result += *removed;
    }
  }
  // Tried even after a failure inside, but its error is then ignored: an entry that stayed keeps
  // the folder from being empty, and that entry is the real reason.
  if (const std::error_code ec = ops.remove_empty_folder(path); ec && result) return failed(ec);
  return result;
}

// Both files are held in memory whole, and two empty files count as the same.
bool same_bytes(const std::filesystem::path& a, const std::filesystem::path& b, FileOps& ops) {
  const auto first = ops.read_file(a);
  if (!first) return false;
  const auto second = ops.read_file(b);
  return second && *first == *second;
}

}  // namespace bs
