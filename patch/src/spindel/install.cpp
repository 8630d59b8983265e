#include "spindel/install.h"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include <algorithm>
#include <array>
#include <span>
#include <system_error>
#include <type_traits>

#include "auswahl/selection_file.h"
#include "auswahl/selection_rules.h"
#include "loose/entry_path.h"
#include "bsini/plugin_settings.h"
#include "enhanced/enhanced_scct.h"
#include "fileio/checked_entry.h"
#include "game/game_folder.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/entry_removal.h"
#include "spindel/game_lock.h"
#include "spindel/game_paths.h"
#include "spindel/install_target.h"
#include "spindel/install_undo.h"
#include "spindel/install_words.h"
#include "spindel/link_words.h"
#include "spindel/manifest.h"
#include "spindel/owner.h"
#include "spindel/spindle_mark.h"
#include "spindel/path_room.h"
#include "spindel/program_name.h"
#include "spindel/tool_kinds.h"
#include "spindel/unlisted.h"
#include "text/spoken_list.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::string_view kLoaderManifestPath = "System\\dinput8.dll";
constexpr std::string_view kPluginManifestPath = "System\\plugins\\BriscaSpindle.asi";
constexpr std::uint64_t kMiB = 1'048'576;

bool lists(const std::optional<InstallManifest>& manifest, std::string_view path) {
  return manifest && find_file_entry(*manifest, path) != nullptr;
}

// One install of the spindle's files into a located game: the new manifest it builds, what it
// changed so far, and the roll-back of those changes.
class SpindleInstall {
 public:
  // `found` is what the tool's own folders hold that a manifest would list (taken in only where
  // there is no manifest).
  SpindleInstall(const GameFolder& game, std::optional<InstallManifest> old, std::span<const SpindleFile> files,
                 FileOps& ops, InstallManifest found)
      : root_(game.root), system_(game.system), old_(std::move(old)), files_(files), ops_(ops) {
    next_ = old_.value_or(std::move(found));
    next_.version = std::string(kToolVersion);
    spindle_digests_ = spindle_file_digests(files);
    if (old_) {
      claim_.owner = manifest_owner(root_, *old_);
      claim_.created_proven = created_entries_proven(*old_);
      if (claim_.owner != ManifestOwner::this_game) claim_.why = not_proven_because(root_, *old_, claim_.owner);
      // Told this game's, the manifest names this game folder from the first write on, and the
      // times of its files come back only when the install has written them all: a run cut
      // short in between leaves it to be told by the folder's path and identity.
      if (claim_.owner == ManifestOwner::this_game) (void)settle_owner(root_, next_);
    } else {
      // A manifest new to this run lists what this run finds and does in this game folder, and
      // every file it lists as created is one this run found nothing in the place of.
      stamp_manifest_owner(root_, next_);
      next_.created_proven = true;
    }
  }

  std::expected<InstallManifest, std::string> run();

  // What `run` would refuse before it changes anything, asked without changing anything: a link
  // in the way of a folder or target, a file at a folder's place, a target that cannot be read, a
  // backup the manifest does not account for.
  std::expected<void, std::string> check() const;

  // Undoes the files of this run, last first, puts the manifest back as it was before (unless
  // the undo of stale entries had begun, which leaves it as last written) and removes the
  // folders this run created when they are empty. A step of the undo that fails (the original
  // cannot go back, a file cannot be removed) keeps that file's entry of this run in the
  // manifest, so that what stands in the game is always what the manifest describes.
  void roll_back();

 private:
  struct Payload {
    std::string target_name;
    std::span<const std::uint8_t> bytes;
  };

  // What becomes of one payload's target, worked out before anything is touched.
  struct Placing {
    std::filesystem::path target;
    std::filesystem::path backup;
    std::string name;
    TargetPlan plan;
    std::vector<std::filesystem::path> to_make;  // the folders still to make, outermost first
  };

  std::vector<Payload> payloads(bool asi_way) const;
  std::expected<void, std::string> check_folders() const;
  std::expected<Placing, std::string> plan_place(const Payload& payload, const std::string& rel) const;
  std::expected<void, std::string> place(const Payload& payload, const std::string& rel);
  // The steps of `place`: the manifest learns of the target (its entry, its original's digest and
  // look, its folders) before anything is touched; then the target's file is written beside it and
  // renamed over it.
  void journal(const Placing& placing, const Payload& payload, const std::string& rel);
  std::expected<void, std::string> replace(const Placing& placing, const Payload& payload);
  std::expected<void, std::string> save();
  // Undoes the entries this install no longer writes; whether one of them stays listed.
  std::expected<bool, std::string> undo_stale(const std::vector<std::string>& targets);

  std::filesystem::path root_;
  std::filesystem::path system_;
  std::optional<InstallManifest> old_;
  std::span<const SpindleFile> files_;
  FileOps& ops_;
  InstallManifest next_;
  // Whose record the earlier manifest is: what it says of the backups counts for this game only
  // when it is this game's. A manifest new to this run is this game's.
  ManifestClaim claim_;
  std::vector<std::string> spindle_digests_;
  std::vector<std::string> created_;
  std::vector<WrittenFile> written_;
  bool manifest_written_ = false;
  bool undoing_stale_ = false;
};

std::vector<SpindleInstall::Payload> SpindleInstall::payloads(bool asi_way) const {
  std::vector<Payload> out;
  for (const SpindleFile& file : files_) {
    if (const auto target = spindle_target(file.name, asi_way)) out.push_back({std::string(*target), file.bytes});
  }
  return out;
}

// Writes the manifest as it stands, with every folder created so far.
std::expected<void, std::string> SpindleInstall::save() {
  for (const std::string& dir : created_) {
    if (std::ranges::find(next_.dirs, dir) == next_.dirs.end()) next_.dirs.push_back(dir);
  }
  manifest_written_ = true;
  return write_install_manifest(next_, root_, ops_);
}

std::expected<SpindleInstall::Placing, std::string> SpindleInstall::plan_place(const Payload& payload,
                                                                              const std::string& rel) const {
  Placing placing;
  placing.target = join_path(system_, payload.target_name);
  placing.name = path_to_utf8(placing.target.filename());
  // Never write through a link planted inside the game folder.
  if (const std::error_code ec = check_no_link_below(root_, placing.target)) {
    if (ec == platform::link_refused_error()) return std::unexpected(install_link_refusal(root_, placing.target));
    return std::unexpected(describe_io_error("The file could not be written:", placing.target, ec));
  }
  const ManifestFile* previous = old_ ? find_file_entry(*old_, rel) : nullptr;
  if (previous && previous->origin == FileOrigin::unknown) previous = nullptr;
  const std::filesystem::path backup_dir = backup_folder(root_);
  placing.backup = backup_dir / placing.target.filename();
  auto plan =
      plan_target(placing.target, backup_dir, placing.backup, placing.name, previous, spindle_digests_, ops_, claim_);
  if (!plan) return std::unexpected(plan.error());
  placing.plan = std::move(*plan);
  // The folders still to make: the target's (System\plugins on the ASI way) and the backup folder.
  auto to_make = missing_folder_levels(placing.target.parent_path());
  if (!to_make) return std::unexpected(to_make.error());
  placing.to_make = std::move(*to_make);
  if (placing.plan.make_backup) {
    auto backup_levels = missing_folder_levels(backup_dir);
    if (!backup_levels) return std::unexpected(backup_levels.error());
    placing.to_make.insert(placing.to_make.end(), backup_levels->begin(), backup_levels->end());
  }
  return placing;
}

std::expected<void, std::string> SpindleInstall::place(const Payload& payload, const std::string& rel) {
  auto placing = plan_place(payload, rel);
  if (!placing) return std::unexpected(placing.error());
  const TargetPlan& plan = placing->plan;

  // The manifest learns of the target and of its folders before anything is touched: a run cut
  // short from here on is finished or undone by the next install or the uninstall, which find
  // its backup and its folders listed.
  journal(*placing, payload, rel);
  if (auto saved = save(); !saved) return saved;
  if (auto made = create_folder_levels(root_, placing->to_make, created_, ops_); !made) return made;

  if (plan.make_backup) {
    if (auto copied = back_up(placing->target, placing->backup, placing->name, ops_); !copied) return copied;
  }
  written_.push_back({rel, placing->target, placing->backup, plan.make_backup, plan.backup_held,
                      platform::entry_exists(placing->target), {}});
  return replace(*placing, payload);
}

void SpindleInstall::journal(const Placing& placing, const Payload& payload, const std::string& rel) {
  const TargetPlan& plan = placing.plan;
  std::erase_if(next_.files, [&](const ManifestFile& f) { return same_entry(f.path, rel); });
  next_.files.push_back({rel, plan.origin, sha256_hex(payload.bytes)});
  forget_written_time(next_, rel);
  if (plan.original_digest) {
    set_original_digest(next_, rel, *plan.original_digest);
  } else if (plan.origin == FileOrigin::replaced && !original_digest(next_, rel)) {
    // A manifest of an earlier build kept no digest of its originals: the backup's bytes, as
    // they are now, are what the uninstall will check it against.
    if (const auto kept = file_sha256_hex(placing.backup)) set_original_digest(next_, rel, *kept);
  }
  // The original's look goes with its digest: a run cut short after the read-only flag was cleared
  // for the change leaves the original without it, and the next run gives it back from here.
  if (plan.make_backup) {
    if (auto look = ops_.file_look(placing.target)) set_original_look(next_, rel, *look);
  }
  // The program the original came from, where it names one: what brings it back should its backup
  // be lost (taken by a virus scanner, say) before the removal puts it back.
  if (plan.origin == FileOrigin::replaced && (plan.make_backup || !original_program(next_, rel))) {
    const std::filesystem::path& original = plan.make_backup ? placing.target : placing.backup;
    if (auto name = platform::is_file(original) ? program_name_of(original) : std::nullopt) {
      set_original_program(next_, rel, std::move(*name));
    } else if (plan.make_backup) {
      std::erase_if(next_.original_programs, [&](const OriginalProgram& o) { return same_entry(o.path, rel); });
    }
  }
  for (const std::filesystem::path& level : placing.to_make) {
    const std::string dir = manifest_relative_path(root_, level);
    if (std::ranges::find(next_.dirs, dir) == next_.dirs.end()) next_.dirs.push_back(dir);
  }
}

std::expected<void, std::string> SpindleInstall::replace(const Placing& placing, const Payload& payload) {
  const std::filesystem::path& target = placing.target;
  // Temporary files of ours that a run cut short left beside the target go; the new one is made
  // under a name of its own, so nothing else standing beside the target is ever touched.
  remove_leftover_temps(target, ops_);
  const auto tmp = platform::create_temp_file(
      target, [&](const std::filesystem::path& path) { return ops_.write_new_file(path, payload.bytes); });
  if (!tmp) return std::unexpected(describe_io_error("The file could not be written:", tmp.error().path, tmp.error().error));
  written_.back().temp = *tmp;
  // A read-only file is not replaced while it keeps the flag: the flag goes first, as a change of
  // its own, and comes back where the replacement then fails. The original's look is recorded (and
  // its backup holds it), so a run cut short in between is mended by the next.
  std::optional<FileLook> cleared;
  if (const auto there = ops_.file_look(target); there && there->read_only()) {
    FileLook writable = *there;
    writable.attributes &= ~kAttributeReadOnly;
    // Where the flag stays, the rename says why in its own words.
    if (!ops_.set_file_look(target, writable)) cleared = *there;
  }
  // A rename that replaces the target in one step: a failure leaves the earlier file in place.
  if (const std::error_code ec = ops_.rename_file(*tmp, target)) {
    if (cleared) (void)ops_.set_file_look(target, *cleared);
    return std::unexpected(describe_io_error("The file could not be put in place:", target, ec));
  }
  written_.back().temp.reset();
  return {};
}

std::expected<void, std::string> SpindleInstall::check_folders() const {
  // The backups and the manifest go into these folders: a link planted at either would send
  // them (and, in the elevated run, the rights to write them) somewhere else.
  for (const std::filesystem::path& folder : {tool_folder(root_), backup_folder(root_)}) {
    if (const std::error_code ec = check_no_link_below(root_, folder)) {
      if (ec == platform::link_refused_error()) return std::unexpected(install_link_refusal(root_, folder));
      return std::unexpected(describe_io_error("The folder could not be created:", folder, ec));
    }
  }
  return {};
}

std::expected<void, std::string> SpindleInstall::check() const {
  if (auto folders = check_folders(); !folders) return folders;
  if (auto levels = missing_folder_levels(tool_folder(root_)); !levels) return std::unexpected(levels.error());
  for (const Payload& payload : payloads(is_asi_way(detect_loader_mode(root_, old_)))) {
    const std::string rel = manifest_relative_path(root_, join_path(system_, payload.target_name));
    if (auto placing = plan_place(payload, rel); !placing) return std::unexpected(placing.error());
  }
  return {};
}

// Entries of the other way (ASI or normal) that this install no longer writes (`targets` are those
// it writes) are undone as a removal undoes them. Damaged ones (a kind the format does not know, a
// path listed twice) stay listed and untouched.
std::expected<bool, std::string> SpindleInstall::undo_stale(const std::vector<std::string>& targets) {
  std::vector<ManifestFile> stale;
  for (const ManifestFile& f : next_.files) {
    if (std::ranges::none_of(targets, [&](const std::string& t) { return same_entry(t, f.path); }) &&
        !damaged_file_entry(next_, f)) {
      stale.push_back(f);
    }
  }
  undoing_stale_ = true;
  RestoreContext context{&next_, spindle_digests_, [this](const std::string& path, const std::string& digest) {
                           set_original_digest(next_, path, digest);
                           return save();
                         }};
  context.owner = claim_.owner;
  bool stale_left = false;
  for (const ManifestFile& entry : stale) {
    std::vector<std::string> dropped_notes;
    auto undone = restore_originals(root_, entry, dropped_notes, ops_, context);
    if (!undone) return std::unexpected(std::move(undone.error()));
    // An entry something is left for (an original still in the backup folder) stays listed,
    // so that the uninstall still finds it.
    if (undone->left) {
      stale_left = true;
      continue;
    }
    const auto it = std::ranges::find(next_.files, entry);
    if (it != next_.files.end()) next_.files.erase(it);
    if (auto saved = save(); !saved) return std::unexpected(std::move(saved.error()));
  }
  return stale_left;
}

std::expected<InstallManifest, std::string> SpindleInstall::run() {
  const std::filesystem::path tool = tool_folder(root_);
  // Every target is looked at before the first change: a refusal at a later one never follows a
  // manifest already written for an earlier one.
  if (auto checked = check(); !checked) return std::unexpected(checked.error());
  if (auto made = create_dir_chain(root_, tool, created_, ops_); !made) return std::unexpected(made.error());
  remove_leftover_temps(manifest_path(root_), ops_);

  std::vector<std::string> targets;
  for (const Payload& payload : payloads(is_asi_way(detect_loader_mode(root_, old_)))) {
    targets.push_back(manifest_relative_path(root_, join_path(system_, payload.target_name)));
    if (auto placed = place(payload, targets.back()); !placed) return std::unexpected(placed.error());
  }
  if (auto saved = save(); !saved) return std::unexpected(saved.error());

  const auto stale_left = undo_stale(targets);
  if (!stale_left) return std::unexpected(stale_left.error());

  // Done: the digests of originals stay for as long as their backups do.
  std::erase_if(next_.originals, [&](const OriginalDigest& original) {
    const ManifestFile* entry = find_file_entry(next_, original.path);
    if (!entry || entry->origin != FileOrigin::replaced) return true;
    const auto file = manifest_entry_path(root_, entry->path);
    return !file || !platform::is_file(backup_folder(root_) / file->filename());
  });
  std::erase_if(next_.original_looks, [&](const OriginalLook& original) { return !original_digest(next_, original.path); });
  // The program an original came from stays while its entry does: where the backup is lost, it is
  // what the removal names to bring the original back.
  std::erase_if(next_.original_programs, [&](const OriginalProgram& original) {
    const ManifestFile* entry = find_file_entry(next_, original.path);
    return !entry || entry->origin != FileOrigin::replaced;
  });
  // The manifest is this game's record from now on, unless an entry of an unproven one stays
  // listed whose backup nothing proves to be this game's: that one keeps its word.
  if (claim_.owner == ManifestOwner::this_game || !*stale_left) stamp_manifest_owner(root_, next_);
  // Every entry this install wrote it decided itself, and those it no longer writes are gone: what
  // it lists as created had nothing in its place. An entry of an earlier build that stays listed
  // keeps the manifest unproven.
  if (!*stale_left) next_.created_proven = true;
  if (auto saved = save(); !saved) return std::unexpected(saved.error());
  remove_if_empty_folder(backup_folder(root_), ops_);
  return next_;
}

void SpindleInstall::roll_back() {
  std::vector<std::string> kept;
  for (auto it = written_.rbegin(); it != written_.rend(); ++it) {
    if (!undo_written_file(*it, next_, old_, ops_)) kept.push_back(it->rel);
  }
  if (manifest_written_ && !undoing_stale_) {
    if (const auto manifest = manifest_after_roll_back(root_, old_, next_, created_, kept)) {
      (void)write_install_manifest(*manifest, root_, ops_);
    } else {
      (void)ops_.remove_file(manifest_path(root_));
    }
  }
  remove_empty_dirs(root_, created_, ops_);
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

std::expected<std::vector<std::filesystem::path>, std::string> missing_folder_levels(
    const std::filesystem::path& folder) {
  if (exceeds_path_limit(folder)) {
    return std::unexpected(fmt::format("The folder could not be created: {}: the path is longer than Windows allows.",
                                       path_to_utf8(folder)));
  }
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path at = folder;;) {
    if (platform::entry_exists(at)) {
      if (!platform::is_folder(at) && !platform::is_link(at)) {
        return std::unexpected(fmt::format(
            "The folder could not be created: {}: a file of that name is in the way. The tool never makes a file "
            "there: move it out of the game folder (look at it first, it may be yours), then run --install again.",
            path_to_utf8(at)));
      }
      break;
    }
    missing.push_back(at);
    if (!at.has_parent_path() || at.parent_path() == at) break;
    at = at.parent_path();
  }
  std::ranges::reverse(missing);
  return missing;
}

std::expected<void, std::string> create_folder_levels(const std::filesystem::path& root,
                                                      const std::vector<std::filesystem::path>& levels,
                                                      std::vector<std::string>& created, FileOps& ops) {
  for (std::size_t i = 0; i < levels.size(); ++i) {
    if (const std::error_code ec = ops.create_directory(levels[i])) {
      // The levels made so far are empty and of no use: they go again, and the list is as it was.
      for (std::size_t made = i; made-- > 0;) (void)ops.remove_empty_folder(levels[made]);
      return std::unexpected(describe_io_error("The folder could not be created:", levels[i], ec));
    }
  }
  for (const std::filesystem::path& level : levels) {
    const std::string rel = manifest_relative_path(root, level);
    if (std::ranges::find(created, rel) == created.end()) created.push_back(rel);
  }
  return {};
}

std::expected<void, std::string> create_dir_chain(const std::filesystem::path& root, const std::filesystem::path& folder,
                                                  std::vector<std::string>& created, FileOps& ops) {
  const auto levels = missing_folder_levels(folder);
  if (!levels) return std::unexpected(levels.error());
  return create_folder_levels(root, *levels, created, ops);
}

void remove_empty_dirs(const std::filesystem::path& root, const std::vector<std::string>& dirs, FileOps& ops) {
  std::vector<std::string> ordered = dirs;
  std::ranges::stable_sort(ordered, std::greater<>(),
                           [](const std::string& d) { return std::ranges::count(d, '\\'); });
  for (const std::string& rel : ordered) {
    const auto entry = manifest_entry_path(root, rel);
    if (!entry || check_no_link_below(root, *entry)) continue;
    remove_if_empty_folder(*entry, ops);
  }
}

void remove_if_empty_folder(const std::filesystem::path& path, FileOps& ops) {
  // The removal itself refuses a folder with something in it.
  if (platform::is_folder(path)) (void)ops.remove_empty_folder(path);
}

std::optional<std::string> install_path_refusal(const std::filesystem::path& root, std::span<const SpindleFile> files) {
  const std::vector<std::filesystem::path> paths = install_paths(root, files);
  const auto longest = std::ranges::max_element(
      paths, {}, [](const std::filesystem::path& path) { return path_length(path); });
  const std::optional<InstallManifest> manifest = read_install_manifest(root);
  // The length named is the one at which every next step finishes: the content and the removal too.
  const PathRoom room = path_room(root, files, manifest ? &*manifest : nullptr);
  if (longest != paths.end() && exceeds_path_limit(*longest)) {
    return fmt::format(
        "The path of the game folder {} is too long for the spindle: the install would write {}, which has {} "
        "characters, and Windows allows no more than {} for a path. Nothing was changed. Move the game to a folder "
        "whose path has at most {} characters (this one has {}), then install again.",
        path_to_utf8(root), path_to_utf8(*longest), path_length(*longest), kMaxPathLength, room.all,
        path_length(root));
  }
  // A game moved to a longer path since the install: what the manifest lists is out of reach, so
  // the build that would renew the content and the removal would stop at it.
  if (!manifest) return std::nullopt;
  const EntriesTooLong too_long = entries_too_long_here(root, *manifest);
  if (too_long.entries.empty()) return std::nullopt;
  return fmt::format(
      "The path of the game folder {} is too long for {} of the files and folders the install before wrote (such as "
      "{}), which Windows cannot open there; the game was moved to a longer path since the install. Nothing was "
      "changed. Move the game to a folder whose path has at most {} characters (this one has {}), then install again.",
      path_to_utf8(root), too_long.entries.size(), too_long.entries.front(), room.all, path_length(root));
}

namespace {

// The container entries a row's choice is built into; none for the rows of this version's
// COMING SOON pictures and for "one outfit for all missions", which only says where outfits go.
std::span<const std::string_view> entries_of_row(std::size_t row) {
  switch (row) {
    case kRowHud:
    case kRowMapImages:
    case kRowLoadingScreens:
    case kRowOneOutfit:
      return {};
    case kRowSam:
    case kRowOutfitA:
    case kRowOutfitB:
    case kRowOutfitC:
    case kRowOutfitD:
    case kRowGoggles:
      return kSamPackages;
    default:
      return kWeaponPackages;
  }
}

}  // namespace

std::optional<std::string> content_path_refusal(const std::filesystem::path& root, const Selection& selection) {
  std::vector<std::string> names;
  std::optional<std::filesystem::path> longest;
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    const std::uint8_t choice = chosen_index(selection, row);
    if (choice == 0) continue;
    if (const auto hint = selection_row_hint(selection, row); hint && hint->kind == HintKind::DoesNotApply) continue;
    bool fits = true;
    for (const std::string_view entry : entries_of_row(row)) {
      const std::filesystem::path path = longest_content_path(root, entry);
      if (!exceeds_path_limit(path)) continue;
      fits = false;
      if (!longest || path_length(path) > path_length(*longest)) longest = path;
    }
    if (!fits) names.push_back(choice_name(row, choice));
  }
  if (!longest) return std::nullopt;
  // One length that lets every next step finish; choosing the game's own is offered only where
  // the rest (the spindle's files, what the manifest lists) fits this game folder's path.
  const PathRoom room = path_room(root);
  const std::string_view game_own =
      room.without_content >= path_length(root) ? ", or choose the game's own for that content" : "";
  return fmt::format(
      "The path of the game folder {} is too long for the content you chose: {} would be written as {}, which has "
      "{} characters, and Windows allows no more than {} for a path. Nothing was changed. Move the game to a folder "
      "whose path has at most {} characters (this one has {}){}, then install again.",
      path_to_utf8(root), spoken_list(names), path_to_utf8(*longest), path_length(*longest), kMaxPathLength,
      room.all, path_length(root), game_own);
}

std::optional<std::string> content_users_refusal(const std::filesystem::path& root, const Selection& selection) {
  std::vector<std::string_view> entries;
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    if (chosen_index(selection, row) == 0) continue;
    if (const auto hint = selection_row_hint(selection, row); hint && hint->kind == HintKind::DoesNotApply) continue;
    for (const std::string_view entry : entries_of_row(row)) entries.push_back(entry);
  }
  if (entries.empty()) return std::nullopt;
  const std::optional<InstallManifest> manifest = read_install_manifest(root);
  const ContentRecord record(manifest ? &*manifest : nullptr);
  // Only the tool's files the user changed since the build are known to be the user's before
  // anything is built: one no record names is compared with what the build writes at its place
  // (the same bytes are the tool's, other bytes stop the build there).
  const std::vector<std::string> changed = users_content_files(root, content_names(root), record).changed;
  const std::vector<std::string> in_the_way = users_files_in_the_way(root, changed, entries);
  if (in_the_way.empty()) return std::nullopt;
  return users_content_refusal(in_the_way);
}

std::optional<std::string> users_content_note(const std::filesystem::path& root) {
  const std::optional<InstallManifest> manifest = read_install_manifest(root);
  const ContentRecord record(manifest ? &*manifest : nullptr);
  const ToolFolderStrays strays = users_content_files(root, content_names(root), record);
  std::vector<std::string> sentences;
  if (!strays.changed.empty()) {
    sentences.push_back(fmt::format(
        "{} file(s) in System\\BriscaSpindle\\content were written by the tool's content build and changed since "
        "(their bytes are not those it recorded), so they count as yours, and the install kept them as they are: {}. "
        "--uninstall keeps them too; move them out if you want the content built again there.",
        strays.changed.size(), fmt::join(strays.changed, ", ")));
  }
  std::vector<std::string> others = strays.unrecorded;
  others.insert(others.end(), strays.users.begin(), strays.users.end());
  std::ranges::sort(others);
  if (!others.empty()) {
    sentences.push_back(fmt::format(
        "{} file(s) in System\\BriscaSpindle\\content are not the tool's as far as any record tells (no record "
        "says who wrote them, and this install built no such bytes at their paths), so the install kept them as "
        "they are: {}. --uninstall keeps them too. Move out those you do not want there.",
        others.size(), fmt::join(others, ", ")));
  }
  if (sentences.empty()) return std::nullopt;
  return fmt::format("{}", fmt::join(sentences, " "));
}

std::string adopted_content_note(std::size_t links) {
  return fmt::format(
      "{} link(s) in System\\BriscaSpindle\\content that no install manifest listed are taken into this install's "
      "record: its content step and --uninstall remove them as links, never what they lead to.",
      links);
}

namespace {

// Locates the game, anchors the operations at it, makes the refusals an install makes before it
// looks at its targets (the running game, a path too long, too little space, a manifest that
// cannot be read) and hands the install ready to go to `act`.
template <typename Result, typename Act>
std::expected<Result, InstallFailure> with_install(const std::string& game_path, std::span<const SpindleFile> files,
                                                   FileOps& given_ops, Act&& act) {
  const std::filesystem::path given = path_from_utf8(game_path);
  const auto game = locate_game_folder(given);
  if (!game) return std::unexpected(not_a_game_folder_message(given));
  GameOps game_ops(given_ops, game->root);
  FileOps& ops = game_ops.get();
  if (is_game_running(game->root)) return std::unexpected(std::nullopt);
  if (auto refused = install_path_refusal(game->root, files)) return std::unexpected(std::move(*refused));
  if (auto space = check_free_space(game->system, kSpindleSpaceNeeded, "for the spindle", ops); !space) {
    return std::unexpected(space.error());
  }
  auto old = load_install_manifest(game->root, ops);
  if (!old) return std::unexpected(old.error());
  // Only a game without a manifest has its content folder walked for what to take in.
  InstallManifest found = *old ? InstallManifest{} : unlisted_content(game->root);
  SpindleInstall install(*game, std::move(*old), files, ops, std::move(found));
  auto done = act(install);
  if (!done) return std::unexpected(std::move(done.error()));
  if constexpr (std::is_void_v<Result>) {
    return {};
  } else {
    return std::move(*done);
  }
}

}  // namespace

std::expected<void, InstallFailure> check_spindle_install(const std::string& game_path,
                                                          std::span<const SpindleFile> files, FileOps& given_ops) {
  return with_install<void>(game_path, files, given_ops, [](const SpindleInstall& install) { return install.check(); });
}

std::expected<InstallManifest, InstallFailure> install_spindle_files(const std::string& game_path,
                                                                     std::span<const SpindleFile> files,
                                                                     FileOps& given_ops) {
  return with_install<InstallManifest>(game_path, files, given_ops, [](SpindleInstall& install) {
    try {
      auto manifest = install.run();
      if (!manifest) install.roll_back();
      return manifest;
    } catch (...) {
      // Out of memory or any other surprise: the game goes back to how it was, then the caller
      // learns of it.
      install.roll_back();
      throw;
    }
  });
}

}  // namespace bs
