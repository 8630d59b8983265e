#include "spindel/install.h"

#include <fmt/format.h>

#include <algorithm>
#include <system_error>

#include "enhanced/enhanced_scct.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/game_paths.h"
#include "spindel/uninstall.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::string_view kPluginTarget = "plugins\\BriscaSpindle.asi";
constexpr std::string_view kLoaderManifestPath = "System\\dinput8.dll";
constexpr std::string_view kPluginManifestPath = "System\\plugins\\BriscaSpindle.asi";
constexpr std::uint64_t kMiB = 1'048'576;

bool lists(const std::optional<InstallManifest>& manifest, std::string_view path) {
  return manifest && std::ranges::any_of(manifest->files, [&](const ManifestFile& f) { return iequals_ascii(f.path, path); });
}

// One target of this install: what the roll-back needs to undo it.
struct WrittenFile {
  std::filesystem::path target;
  std::filesystem::path backup;
  bool backup_made = false;
  bool existed_before = false;
};

// Undoes the files of this run, last first, and removes the folders it created when empty.
void roll_back(const std::filesystem::path& root, const std::vector<WrittenFile>& written,
               const std::vector<std::string>& created, FileOps& ops) {
  for (auto it = written.rbegin(); it != written.rend(); ++it) {
    (void)ops.remove_file(platform::replacing_temp_path(it->target));
    if (it->backup_made) {
      // One rename puts the original back over the spindle's file; the target is never missing.
      (void)ops.rename_file(it->backup, it->target);
    } else if (!it->existed_before) {
      (void)ops.remove_file(it->target);
    }
  }
  remove_empty_dirs(root, created);
}

// Copies an original to the backup folder and checks the copy byte for byte.
std::expected<void, std::string> back_up(const std::filesystem::path& target, const std::filesystem::path& backup_dir,
                                         const std::filesystem::path& backup, const std::string& name, FileOps& ops) {
  if (platform::entry_exists(backup)) {
    return std::unexpected(fmt::format(
        "{} already holds a backup of {} that is not in the install manifest. Nothing was changed; move that "
        "backup away first.",
        path_to_utf8(backup_dir), name));
  }
  if (const std::error_code ec = ops.copy_file(target, backup)) {
    // Nothing stood at the backup path before, so whatever a failed copy left there is ours.
    (void)ops.remove_file(backup);
    return std::unexpected(describe_io_error("The existing file could not be backed up:", target, ec));
  }
  const auto copy = ops.read_file(backup);
  const auto original = ops.read_file(target);
  if (!copy || !original || *copy != *original) {
    (void)ops.remove_file(backup);
    return std::unexpected(fmt::format("The backup of {} does not match the file. Nothing was changed.", name));
  }
  return {};
}

}  // namespace

std::string_view loader_mode_text(LoaderMode mode) {
  switch (mode) {
    case LoaderMode::beside:
      return "beside";
    case LoaderMode::displaced:
      return "displaced";
    case LoaderMode::overwritten:
      return "overwritten";
    case LoaderMode::removed:
      return "removed";
    case LoaderMode::none:
      break;
  }
  return "none";
}

bool is_asi_way(LoaderMode mode) {
  return mode == LoaderMode::beside || mode == LoaderMode::displaced || mode == LoaderMode::overwritten;
}

LoaderMode detect_loader_mode(const std::filesystem::path& root, const std::optional<InstallManifest>& manifest) {
  const bool loader_listed = lists(manifest, kLoaderManifestPath);
  const auto enhanced = detect_enhanced_scct(root);
  if (enhanced && enhanced->loader_is_ultimate_asi) return loader_listed ? LoaderMode::overwritten : LoaderMode::beside;
  if (enhanced) {
    const auto kept_loader = backup_folder(root) / "dinput8.dll";
    return loader_listed && is_ultimate_asi_loader(kept_loader) ? LoaderMode::displaced : LoaderMode::none;
  }
  return lists(manifest, kPluginManifestPath) && !loader_listed ? LoaderMode::removed : LoaderMode::none;
}

std::expected<void, std::string> check_free_space(const std::filesystem::path& folder, std::uint64_t needed,
                                                  std::string_view purpose, FileOps& ops) {
  const auto available = ops.free_space(folder);
  if (!available || *available >= needed) return {};
  return std::unexpected(fmt::format("Not enough free disk space {}: {} MB are needed, {} MB are free on that drive.",
                                     purpose, (needed + kMiB - 1) / kMiB, *available / kMiB));
}

std::expected<void, std::string> create_dir_chain(const std::filesystem::path& root, const std::filesystem::path& folder,
                                                  std::vector<std::string>& created, FileOps& ops) {
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = folder;;) {
    std::error_code ec;
    (void)std::filesystem::symlink_status(at, ec);
    if (!ec && platform::entry_exists(at)) break;
    missing.push_back(at);
    if (!at.has_parent_path() || at.parent_path() == at) break;
    at = at.parent_path();
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (const std::error_code ec = ops.create_directory(*it)) {
      return std::unexpected(describe_io_error("The folder could not be created:", *it, ec));
    }
    const std::string rel = manifest_relative_path(root, *it);
    if (std::ranges::find(created, rel) == created.end()) created.push_back(rel);
  }
  return {};
}

void remove_empty_dirs(const std::filesystem::path& root, const std::vector<std::string>& dirs) {
  std::vector<std::string> ordered = dirs;
  std::ranges::stable_sort(ordered, std::greater<>(),
                           [](const std::string& d) { return std::ranges::count(d, '\\'); });
  for (const std::string& rel : ordered) {
    const auto entry = manifest_entry_path(root, rel);
    if (!entry || check_no_link_below(root, *entry)) continue;
    remove_if_empty_folder(*entry);
  }
}

void remove_if_empty_folder(const std::filesystem::path& path) {
  std::error_code ec;
  if (platform::is_folder(path) && std::filesystem::is_empty(path, ec) && !ec) std::filesystem::remove(path, ec);
}

std::expected<InstallManifest, InstallFailure> install_spindle_files(const std::string& game_path,
                                                                     std::span<const SpindleFile> files,
                                                                     FileOps& ops) {
  const auto game = locate_game_folder(path_from_utf8(game_path));
  if (!game) return std::unexpected(not_a_game_folder_message(game_path));
  const std::filesystem::path& root = game->root;
  if (is_game_running(root)) return std::unexpected(std::nullopt);
  if (auto space = check_free_space(game->system, kSpindleSpaceNeeded, "for the spindle", ops); !space) {
    return std::unexpected(space.error());
  }

  const std::optional<InstallManifest> old = read_install_manifest(root);
  InstallManifest next = old.value_or(InstallManifest{});
  next.version = std::string(kToolVersion);
  const bool asi_way = is_asi_way(detect_loader_mode(root, old));

  struct Payload {
    std::string target_name;
    std::span<const std::uint8_t> bytes;
  };
  std::vector<Payload> payloads;
  for (const SpindleFile& file : files) {
    if (asi_way && iequals_ascii(file.name, "dinput8.dll")) {
      payloads.push_back({std::string(kPluginTarget), file.bytes});
    } else if (!(asi_way && (iequals_ascii(file.name, "dsound.dll") || iequals_ascii(file.name, "dsoal-aldrv.dll")))) {
      payloads.push_back({std::string(file.name), file.bytes});
    }
  }

  std::vector<std::string> created;
  std::vector<WrittenFile> written;
  const auto fail = [&](std::string message) -> std::unexpected<InstallFailure> {
    roll_back(root, written, created, ops);
    return std::unexpected(InstallFailure(std::move(message)));
  };

  const std::filesystem::path tool = tool_folder(root);
  const std::filesystem::path backup_dir = backup_folder(root);
  // The backups and the manifest go into these folders: a link planted at either would send
  // them (and, in the elevated run, the rights to write them) somewhere else.
  for (const std::filesystem::path& folder : {tool, backup_dir}) {
    if (const std::error_code ec = check_no_link_below(root, folder)) {
      return fail(describe_io_error("The folder could not be created:", folder, ec));
    }
  }
  if (auto made = create_dir_chain(root, tool, created, ops); !made) return fail(made.error());

  std::vector<std::string> targets;
  for (const Payload& payload : payloads) {
    const std::filesystem::path target = join_path(game->system, payload.target_name);
    const std::string name = path_to_utf8(target.filename());
    const std::string rel = manifest_relative_path(root, target);
    targets.push_back(rel);
    // Never write through a link planted inside the game folder.
    if (const std::error_code ec = check_no_link_below(root, target)) {
      return fail(describe_io_error("The file could not be written:", platform::replacing_temp_path(target), ec));
    }
    if (!platform::is_folder(target.parent_path())) {
      if (auto made = create_dir_chain(root, target.parent_path(), created, ops); !made) return fail(made.error());
    }

    const ManifestFile* previous = nullptr;
    if (old) {
      for (const ManifestFile& f : old->files) {
        if (iequals_ascii(f.path, rel)) {
          previous = &f;
          break;
        }
      }
    }
    WrittenFile record{target, backup_dir / target.filename(), false, platform::entry_exists(target)};
    FileOrigin origin = previous ? previous->origin : FileOrigin::created;
    if (record.existed_before && !previous) {
      if (auto made = create_dir_chain(root, backup_dir, created, ops); !made) return fail(made.error());
      if (auto copied = back_up(target, backup_dir, record.backup, name, ops); !copied) return fail(copied.error());
      record.backup_made = true;
      origin = FileOrigin::replaced;
    }
    written.push_back(record);

    const std::filesystem::path tmp = platform::replacing_temp_path(target);
    if (const std::error_code ec = ops.write_file(tmp, payload.bytes)) {
      return fail(describe_io_error("The file could not be written:", tmp, ec));
    }
    // A rename that replaces the target in one step: a failure leaves the earlier file in place.
    if (const std::error_code ec = ops.rename_file(tmp, target)) {
      return fail(describe_io_error("The file could not be put in place:", target, ec));
    }
    std::erase_if(next.files, [&](const ManifestFile& f) { return iequals_ascii(f.path, rel); });
    next.files.push_back({rel, origin, sha256_hex(payload.bytes)});
  }

  for (const std::string& dir : created) {
    if (std::ranges::find(next.dirs, dir) == next.dirs.end()) next.dirs.push_back(dir);
  }
  if (auto saved = write_install_manifest(next, root); !saved) return fail(saved.error());

  // Entries of the other way (ASI or normal) that this install no longer writes.
  std::vector<ManifestFile> stale;
  for (const ManifestFile& f : next.files) {
    if (std::ranges::none_of(targets, [&](const std::string& t) { return iequals_ascii(t, f.path); })) stale.push_back(f);
  }
  for (const ManifestFile& entry : stale) {
    std::vector<std::string> dropped_notes;
    if (auto undone = restore_originals(root, entry, dropped_notes, ops); !undone) return fail(undone.error());
    const auto it = std::ranges::find_if(next.files, [&](const ManifestFile& f) {
      return f.path == entry.path && f.origin == entry.origin && f.digest == entry.digest;
    });
    if (it != next.files.end()) next.files.erase(it);
    if (auto saved = write_install_manifest(next, root); !saved) return fail(saved.error());
  }

  remove_if_empty_folder(backup_dir);
  return next;
}

}  // namespace bs
