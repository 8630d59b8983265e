#include "spindel/content_swap.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/content_record.h"
#include "spindel/file_ops.h"
#include "spindel/game_paths.h"
#include "spindel/path_room.h"
#include "spindel/install.h"
#include "text/utf8.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// Where a build sets the earlier content aside: inside the staging folder, which every build
// and every removal deletes whole.
constexpr std::string_view kHeldFolder = "previous-content";

// How many earlier content files wait in one folder of the holding folder. Under Wine every
// look for a name that is not there reads the whole folder (names are matched without regard to
// letter case), and each file set aside is such a look: in folders of a bounded size, setting
// aside tens of thousands of files takes time in proportion to their number.
constexpr std::size_t kHeldPerFolder = 100;

// The name of the earlier content file number `index` (from 0) of the manifest's held list:
// numbered, so that files of one name from different folders never meet, and named after the
// file, so that someone who looks can tell them apart.
fs::path held_name(std::size_t index, const fs::path& file) {
  fs::path name = std::to_string(index + 1) + "-";
  name += file.filename();
  return name;
}

// The folder of the holding folder where file number `index` waits: "1" for the first hundred,
// "2" for the next, and so on.
fs::path held_group(const fs::path& root, std::size_t index) {
  return staging_folder(root) / kHeldFolder / std::to_string(index / kHeldPerFolder + 1);
}

// Where the earlier content file number `index` waits while it is set aside.
fs::path held_path(const fs::path& root, std::size_t index, const fs::path& file) {
  return held_group(root, index) / held_name(index, file);
}

// Where a build cut short left the earlier content file number `index`: in its group's folder,
// or, set aside by an earlier version that kept them all in the holding folder itself, there.
fs::path held_file_left(const fs::path& root, std::size_t index, const fs::path& file) {
  const fs::path grouped = held_path(root, index, file);
  if (platform::entry_exists(grouped)) return grouped;
  const fs::path flat = staging_folder(root) / kHeldFolder / held_name(index, file);
  return platform::entry_exists(flat) ? flat : grouped;
}

// Manifest paths by their `entry_key`: a content list of tens of thousands of files is matched
// in one pass, not one comparison per pair.
class EntrySet {
 public:
  EntrySet() = default;
  explicit EntrySet(const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) add(entry);
  }
  // Whether the set holds a path that names the same file (see `same_entry`).
  bool holds(std::string_view entry) const { return keys_.contains(entry_key(entry)); }
  // Adds the path; false when the set held it already.
  bool add(std::string_view entry) { return keys_.insert(entry_key(entry)).second; }

 private:
  std::unordered_set<std::string> keys_;
};

// Drops the listed folders that are no longer there.
void forget_missing_dirs(const fs::path& root, std::vector<std::string>& dirs) {
  std::erase_if(dirs, [&](const std::string& dir) {
    const auto path = manifest_entry_path(root, dir);
    return path && !platform::entry_exists(*path);
  });
}

// Moves an earlier content file from the holding folder back to its place, making its folder
// again when the swap had already removed it as empty.
std::expected<void, std::string> put_back(const fs::path& root, const fs::path& held, const fs::path& path,
                                          FileOps& ops) {
  // Nothing is moved through a link: the file would land wherever it leads.
  if (const std::error_code ec = check_no_link_below(root, path)) {
    return std::unexpected(describe_io_error("The earlier content file could not be put back:", path, ec));
  }
  const fs::path folder = path.parent_path();
  if (!platform::is_folder(folder)) {
    if (const std::error_code ec = ops.create_folders(folder)) {
      return std::unexpected(describe_io_error("The folder could not be created:", folder, ec));
    }
  }
  if (const std::error_code ec = ops.rename_file(held, path)) {
    return std::unexpected(describe_io_error("The earlier content file could not be put back:", path, ec));
  }
  return {};
}

// The swap of `swap_content`, with what it has done so far for the way back.
class ContentSwap {
 public:
  ContentSwap(const fs::path& root, const InstallManifest& before, const SwapPlan& plan, FileOps& ops)
      : root_(root), before_(before), plan_(plan), ops_(ops) {}

  std::expected<InstallManifest, std::string> run() {
    std::vector<std::string> fresh;
    EntrySet fresh_listed;
    for (const NewFile& file : plan_.fresh) {
      if (fresh_listed.add(file.entry)) fresh.push_back(file.entry);
    }
    InstallManifest record = before_;
    EntrySet listed(record.content);
    for (const std::string& entry : fresh) {
      if (listed.add(entry)) record.content.push_back(entry);
    }
    std::unordered_set<std::string> dirs_listed(record.content_dirs.begin(), record.content_dirs.end());
    for (const fs::path& level : plan_.levels) {
      std::string dir = manifest_relative_path(root_, level);
      if (dirs_listed.insert(dir).second) record.content_dirs.push_back(std::move(dir));
    }
    record.content_held.emplace();
    for (const OldFile& file : plan_.old) record.content_held->push_back(file.entry);
    // The new files' bytes are recorded before the first of them is moved: one put in place by a
    // build cut short is then still known as the tool's.
    std::vector<ContentDigest> digests;
    for (const NewFile& file : plan_.fresh) digests.push_back({file.entry, file.digest, file.stamp});
    record.content_digests.insert(record.content_digests.end(), digests.begin(), digests.end());
    if (!plan_.old.empty() || !plan_.fresh.empty()) {
      // A full disk stops the build here, before anything is moved.
      if (auto written = write_install_manifest(record, root_, ops_); !written) return undo(written.error());
      recorded_ = true;
    }

    if (!plan_.old.empty()) {
      const fs::path held = staging_folder(root_) / kHeldFolder;
      if (const std::error_code ec = ops_.create_folders(held)) {
        return undo(describe_io_error("The folder could not be created:", held, ec));
      }
    }
    for (const OldFile& file : plan_.old) {
      if (held_ % kHeldPerFolder == 0) {
        const fs::path group = held_group(root_, held_);
        if (const std::error_code ec = ops_.create_directory(group)) {
          return undo(describe_io_error("The folder could not be created:", group, ec));
        }
      }
      if (const std::error_code ec = ops_.rename_file(file.path, held_path(root_, held_, file.path))) {
        return undo(describe_io_error("The old content file could not be removed:", file.path, ec));
      }
      ++held_;
    }

    // The levels are in the manifest already; the list of those made is not needed again.
    std::vector<std::string> made;
    levels_tried_ = true;
    if (auto created = create_folder_levels(root_, plan_.levels, made, ops_); !created) return undo(created.error());
    for (const NewFile& file : plan_.fresh) {
      // Nothing stood there when the build began; something that came since is not this tool's.
      if (platform::entry_exists(file.target)) {
        return undo(fmt::format("{} already exists and was not created by this tool. Move it away and try again.",
                                path_to_utf8(file.target)));
      }
      if (const std::error_code ec = ops_.rename_file(file.source, file.target)) {
        return undo(describe_io_error("The content file could not be put in place:", file.target, ec));
      }
      ++moved_;
    }

    // The folders that only the earlier content needed are empty now; they go before the new
    // content is recorded (the way back makes them again).
    remove_empty_dirs(root_, record.content_dirs, ops_);
    InstallManifest done = before_;
    done.content = std::move(fresh);
    done.content_dirs = record.content_dirs;
    forget_missing_dirs(root_, done.content_dirs);
    done.content_held.reset();
    done.content_digests = std::move(digests);
    if (auto written = write_install_manifest(done, root_, ops_); !written) return undo(written.error());

    // The new content is the installed one: the earlier files go with the staging folder (what
    // stays there is the next build's or the removal's to clear, and they say so).
    (void)remove_tree(staging_folder(root_), ops_);
    return done;
  }

 private:
  // Takes the new files out again and puts the earlier ones back, and the manifest as it was.
  // What cannot be undone stays listed (the earlier files as held), for the next build to
  // finish; the message then says so.
  std::unexpected<std::string> undo(std::string failure) {
    if (!recorded_) {
      (void)remove_tree(staging_folder(root_), ops_);
      return std::unexpected(std::move(failure));
    }
    std::optional<std::string> problem;
    for (std::size_t i = moved_; i-- > 0;) {
      const NewFile& file = plan_.fresh[i];
      if (const std::error_code ec = ops_.remove_file(file.target)) {
        if (!problem) problem = describe_io_error("The new content file could not be removed:", file.target, ec);
      }
    }
    for (std::size_t i = held_; i-- > 0;) {
      const OldFile& file = plan_.old[i];
      if (auto back = put_back(root_, held_path(root_, i, file.path), file.path, ops_); !back && !problem) {
        problem = back.error();
      }
    }
    if (levels_tried_) {
      std::vector<std::string> dirs;
      for (const fs::path& level : plan_.levels) dirs.push_back(manifest_relative_path(root_, level));
      remove_empty_dirs(root_, dirs, ops_);
    }
    if (!problem) {
      // Nothing waits in the staging folder any more; it goes first, which on a full disk makes
      // room for the manifest.
      (void)remove_tree(staging_folder(root_), ops_);
      if (auto written = write_install_manifest(before_, root_, ops_); !written) problem = written.error();
    }
    if (problem) {
      return std::unexpected(fmt::format(
          "{} The content installed before could not be put back in full: {} Install again to put it back, or "
          "uninstall.",
          failure, *problem));
    }
    return std::unexpected(std::move(failure));
  }

  const fs::path& root_;
  const InstallManifest& before_;
  const SwapPlan& plan_;
  FileOps& ops_;
  bool recorded_ = false;
  bool levels_tried_ = false;
  std::size_t held_ = 0;
  std::size_t moved_ = 0;
};

}  // namespace

std::optional<std::string> earlier_content_out_of_reach(const fs::path& root, const InstallManifest& manifest) {
  for (const std::string& entry : manifest.content) {
    if (!entry_too_long_here(root, entry)) continue;
    const fs::path joined = join_path(root, entry);
    return fmt::format(
        "The earlier content file {} cannot be set aside or removed: the game folder's path is now too long for it "
        "({} characters with the game folder's, more than the {} Windows allows), since the game was moved to a "
        "longer path after the install. It stays listed in {}. Move the game to a folder whose path has at most {} "
        "characters (this one has {}), then install again.",
        entry, path_length(joined), kMaxPathLength, path_to_utf8(manifest_path(root)),
        path_room(root, spindle_files(), &manifest).all, path_length(root));
  }
  return std::nullopt;
}

std::expected<SwapPlan, std::string> plan_swap(const fs::path& root, const InstallManifest& manifest,
                                               const std::vector<std::string>& loose,
                                               const JoinEntryPath& join_entry_path, std::vector<std::string>& notes) {
  SwapPlan plan;
  EntrySet set_aside;
  const ContentRecord record(manifest);
  // The earlier build's files. The manifest is a file anyone can edit: an entry outside the
  // content folder and one that names a folder are left alone with a note. One that is a link,
  // or lies behind one, stops the build: it can be neither set aside nor forgotten (it stands in
  // the tool's own folder, and a manifest that no longer listed it would let an uninstall pass it
  // by), so it stays listed until the user removes the link.
  if (auto moved = earlier_content_out_of_reach(root, manifest)) return std::unexpected(std::move(*moved));
  for (const std::string& entry : manifest.content) {
    auto path = content_entry_path(root, entry);
    if (!path) {
      notes.push_back(path.error());
      continue;
    }
    if (const std::error_code ec = check_no_link_below(root, *path)) {
      const fs::path link = first_link_level(root, *path).value_or(*path);
      return std::unexpected(fmt::format(
          "The earlier content file {} could not be set aside: {} is a symbolic link or junction, which the tool "
          "neither follows nor removes here. Remove the link itself (not what it leads to), then install again.",
          entry, path_to_utf8(link)));
    }
    if (!platform::entry_exists(*path)) continue;
    if (platform::is_folder(*path)) {
      notes.push_back(fmt::format("{}: a folder, not a content file, left alone", entry));
      continue;
    }
    // Bytes other than the ones the build recorded: changed or put there since, so the user's. It
    // stays where it is and is no longer listed.
    if (!record.proves(entry, *path)) {
      notes.push_back(fmt::format("{}: not the bytes the build put there, so it is yours: kept, no longer listed", entry));
      continue;
    }
    if (!set_aside.add(entry)) continue;
    plan.old.push_back({entry, *path});
  }
  if (!plan.old.empty()) {
    const fs::path held = staging_folder(root) / kHeldFolder;
    if (const std::error_code ec = check_no_link_below(root, held)) {
      return std::unexpected(describe_io_error("The folder could not be created:", held, ec));
    }
  }

  const fs::path staging = staging_folder(root);
  const fs::path content = content_folder(root);
  std::set<fs::path> levels_planned;
  for (const std::string& name : loose) {
    auto source = join_entry_path(staging, name);
    if (!source) return std::unexpected(source.error());
    auto target = join_entry_path(content, name);
    if (!target) return std::unexpected(target.error());
    // No link leads the file out of the game folder, and a path Windows cannot open fails
    // before anything is changed.
    if (const std::error_code ec = check_no_link_below(root, *target)) {
      return std::unexpected(describe_io_error("The content file could not be put in place:", *target, ec));
    }
    if (exceeds_path_limit(*target)) {
      return std::unexpected(fmt::format(
          "The content file could not be put in place: {}: the path is longer than Windows allows.",
          path_to_utf8(*target)));
    }
    std::string entry = manifest_relative_path(root, *target);
    // A file the manifest lists is this tool's, also when a build that was cut short put it
    // there; anything else is the user's.
    const bool earlier = set_aside.holds(entry);
    if (!earlier && platform::entry_exists(*target)) {
      // Not the bytes this build writes there (`take_in_rebuilt_content` took those in), and no
      // record says who wrote it: it stays as it is.
      return std::unexpected(fmt::format(
          "{} stands where this build puts its file, with other bytes than this version builds there, and no record "
          "says who wrote it: it counts as yours and stays as it is. Move it out of System\\BriscaSpindle\\content "
          "(keep it if you need it), then run --install again.",
          path_to_utf8(*target)));
    }
    auto levels = missing_folder_levels(target->parent_path());
    if (!levels) return std::unexpected(levels.error());
    // The move into the content folder keeps the file's size and time: recorded with its digest,
    // they spare the views and the removal a read of it.
    const std::optional<FileStamp> stamp = checked::stamp_of(*source);
    auto digest = file_sha256_hex(*source);
    if (!digest) return std::unexpected(describe_io_error("The content file could not be read:", *source, digest.error()));
    const bool unchanged = stamp && checked::stamp_of(*source) == stamp;
    for (fs::path& level : *levels) {
      if (levels_planned.insert(level).second) plan.levels.push_back(std::move(level));
    }
    plan.fresh.push_back({std::move(entry), std::move(*source), std::move(*target), std::move(*digest),
                          unchanged ? stamp : std::nullopt});
  }
  return plan;
}

std::size_t take_in_rebuilt_content(const fs::path& root, InstallManifest& manifest,
                                    const std::vector<std::string>& loose, const JoinEntryPath& join_entry_path) {
  const ContentRecord record(manifest);
  EntrySet listed(manifest.content);
  std::size_t taken = 0;
  for (const std::string& name : loose) {
    const auto source = join_entry_path(staging_folder(root), name);
    const auto target = join_entry_path(content_folder(root), name);
    if (!source || !target || check_no_link_below(root, *target)) continue;
    const auto kind = checked::kind_of(root, *target);
    if (!kind || *kind != checked::EntryKind::file) continue;
    const std::string entry = manifest_relative_path(root, *target);
    if (record.judge(entry, *target) == ContentVerdict::tools) continue;
    const auto built = file_sha256_hex(*source);
    auto there = content_digest_of(entry, *target);
    if (!built || !there || there->digest != *built) continue;
    if (listed.add(entry)) manifest.content.push_back(entry);
    manifest.content_digests.push_back(std::move(*there));
    ++taken;
  }
  return taken;
}

std::expected<void, std::string> put_back_held_content(const fs::path& root, InstallManifest& manifest,
                                                       FileOps& ops) {
  // What cannot be reached here (behind a link, or too long for a game folder moved since) is
  // still there as far as anyone can tell: it stays listed.
  const auto reachable = [&](const std::string& entry) -> std::optional<fs::path> {
    const auto path = content_entry_path(root, entry);
    if (!path || check_no_link_below(root, *path)) return std::nullopt;
    return *path;
  };
  // An entry out of reach stays listed where its file may still be there; one that names no
  // content file at all is forgotten.
  const auto stays_listed = [&](const std::string& entry) {
    return entry_too_long_here(root, entry) || content_entry_path(root, entry).has_value();
  };
  const EntrySet held(*manifest.content_held);
  const ContentRecord record(manifest);
  std::vector<std::string> back;
  for (const std::string& entry : manifest.content) {
    if (held.holds(entry)) continue;
    const auto path = reachable(entry);
    if (!path) {
      if (stays_listed(entry)) back.push_back(entry);
      continue;
    }
    // A file of other bytes than that build recorded is the user's: it stays, no longer listed.
    if (!platform::is_file(*path) || !record.proves(entry, *path)) continue;
    if (const std::error_code ec = ops.remove_file(*path)) {
      return std::unexpected(describe_io_error("The content file could not be removed:", *path, ec));
    }
  }
  for (std::size_t i = 0; i < manifest.content_held->size(); ++i) {
    const std::string& entry = (*manifest.content_held)[i];
    const auto path = reachable(entry);
    if (!path) {
      if (stays_listed(entry)) back.push_back(entry);
      continue;
    }
    const fs::path held_file = held_file_left(root, i, *path);
    if (!check_no_link_below(root, held_file) && platform::is_file(held_file)) {
      // What stands in its place is the cut-short build's file of the same name; a file the record
      // does not prove the tool's is never taken away for it.
      if (platform::is_file(*path) && !record.proves(entry, *path)) {
        return std::unexpected(fmt::format(
            "{} stands where the earlier content file it set aside goes back, and no record of the tool's names it "
            "with its bytes: it is yours (or another program's), and the tool never overwrites it. Move it out of "
            "System\\BriscaSpindle\\content, then run --install again.",
            path_to_utf8(*path)));
      }
      if (platform::is_file(*path)) {
        if (const std::error_code ec = ops.remove_file(*path)) {
          return std::unexpected(describe_io_error("The content file could not be removed:", *path, ec));
        }
      }
      if (auto put = put_back(root, held_file, *path, ops); !put) return put;
    }
    if (platform::is_file(*path)) back.push_back(entry);
  }
  manifest.content = std::move(back);
  manifest.content_held.reset();
  // The digests that stay are those of the files now in place (the earlier build's, put back):
  // the cut-short build's digests of the same paths go with its files.
  std::unordered_map<std::string, std::optional<std::string>> in_place;
  std::unordered_set<std::string> kept_digests;
  std::vector<ContentDigest> digests;
  for (ContentDigest& content : digests_of(manifest.content_digests, manifest.content)) {
    const std::string key = entry_key(content.path);
    auto [at, fresh] = in_place.try_emplace(key);
    if (fresh) {
      const auto path = reachable(content.path);
      if (path && platform::is_file(*path)) {
        const auto digest = file_sha256_hex(*path);
        at->second = digest ? *digest : std::string();
      }
    }
    if (at->second && *at->second != ascii_lower(content.digest)) continue;
    if (!kept_digests.insert(key + "=" + ascii_lower(content.digest)).second) continue;
    digests.push_back(std::move(content));
  }
  manifest.content_digests = std::move(digests);
  remove_empty_dirs(root, manifest.content_dirs, ops);
  forget_missing_dirs(root, manifest.content_dirs);
  return write_install_manifest(manifest, root, ops);
}

std::expected<InstallManifest, std::string> swap_content(const fs::path& root, const InstallManifest& before,
                                                         const SwapPlan& plan, FileOps& ops) {
  return ContentSwap(root, before, plan, ops).run();
}

std::expected<void, std::string> clear_staging(const fs::path& root, FileOps& ops) {
  const auto removed = remove_tree(staging_folder(root), ops);
  if (removed) return {};
  const std::string what =
      describe_io_error("The staging folder could not be cleared:", removed.error().path, removed.error().error);
  // The reason of something the program cannot see says already what to do.
  if (removed.error().error == checked::hidden_entry_error()) return std::unexpected(what);
  return std::unexpected(fmt::format("{} Remove it, then try again.", what));
}

}  // namespace bs
