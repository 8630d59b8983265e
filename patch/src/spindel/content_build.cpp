#include "spindel/content_build.h"

#include <algorithm>
#include <charconv>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "assets/selection_assets.h"
#include "einbau/game_running.h"
#include "enhanced/layout_copies.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/game_paths.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "text/utf8.h"

#ifndef BS_ORIGINAL_UMD_SIZE
#define BS_ORIGINAL_UMD_SIZE ""
#endif
#ifndef BS_ORIGINAL_UMD_SHA256
#define BS_ORIGINAL_UMD_SHA256 ""
#endif

namespace bs {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::uint64_t kBuildFreeSpace = 268'435'456;

constexpr std::string_view kNotOriginal =
    "System\\dynamic-pc.umd is not the known original of game version 1.05 (another version, or changed by another "
    "tool). Weapons, outfits and textures are built from the original only; verify the game files in Steam and try "
    "again. The renderer does not depend on this.";

BuildFailure fail(std::string message) { return BuildFailure{std::move(message)}; }

std::string no_game_message(const fs::path& game_path) { return not_a_game_folder_message(path_to_utf8(game_path)); }

// Where a build sets the earlier content aside: inside the staging folder, which every build
// and every removal deletes whole.
constexpr std::string_view kHeldFolder = "previous-content";

FileOps& ops_of(const ContentBuildServices& services) {
  return services.files != nullptr ? *services.files : platform_file_ops();
}

// Deletes a folder with everything in it through `ops`; errors are ignored. Never recurses
// through a link: a link planted in the staging folder goes as a link.
void remove_tree(const fs::path& path, FileOps& ops) {
  if (platform::is_link(path)) {
    (void)platform::remove_link(path);
    return;
  }
  if (!platform::is_folder(path)) {
    if (platform::entry_exists(path)) (void)ops.remove_file(path);
    return;
  }
  for (const fs::path& entry : platform::list_folder(path)) remove_tree(entry, ops);
  (void)ops.remove_empty_folder(path);
}

// Where the earlier content file number `index` (from 0) of the manifest's held list waits:
// numbered, so that files of one name from different folders never meet, and named after the
// file, so that someone who looks can tell them apart.
fs::path held_path(const fs::path& root, std::size_t index, const fs::path& file) {
  fs::path name = std::to_string(index + 1) + "-";
  name += file.filename();
  return staging_folder(root) / kHeldFolder / name;
}

bool lists(const std::vector<std::string>& entries, std::string_view entry) {
  return std::ranges::any_of(entries, [&](const std::string& e) { return same_entry(e, entry); });
}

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
  const fs::path folder = path.parent_path();
  if (!platform::is_folder(folder) && !check_no_link_below(root, folder)) {
    if (const std::error_code ec = ops.create_folders(folder)) {
      return std::unexpected(describe_io_error("The folder could not be created:", folder, ec));
    }
  }
  if (const std::error_code ec = ops.rename_file(held, path)) {
    return std::unexpected(describe_io_error("The earlier content file could not be put back:", path, ec));
  }
  return {};
}

// A build cut short while it swapped the content leaves the earlier files listed as held. They
// go back to their places, and the files of that build, which the manifest lists too, go: the
// game has the content it had before that build, listed as it is.
std::expected<void, std::string> put_back_held_content(const fs::path& root, InstallManifest& manifest,
                                                       FileOps& ops) {
  for (const std::string& entry : manifest.content) {
    if (lists(*manifest.content_held, entry)) continue;
    const auto path = content_entry_path(root, entry);
    if (!path || check_no_link_below(root, *path) || !platform::is_file(*path)) continue;
    if (const std::error_code ec = ops.remove_file(*path)) {
      return std::unexpected(describe_io_error("The content file could not be removed:", *path, ec));
    }
  }
  std::vector<std::string> back;
  for (std::size_t i = 0; i < manifest.content_held->size(); ++i) {
    const std::string& entry = (*manifest.content_held)[i];
    const auto path = content_entry_path(root, entry);
    if (!path || check_no_link_below(root, *path)) continue;
    const fs::path held = held_path(root, i, *path);
    if (!check_no_link_below(root, held) && platform::is_file(held)) {
      // What stands in its place is the cut-short build's file of the same name.
      if (platform::is_file(*path)) {
        if (const std::error_code ec = ops.remove_file(*path)) {
          return std::unexpected(describe_io_error("The content file could not be removed:", *path, ec));
        }
      }
      if (auto put = put_back(root, held, *path, ops); !put) return put;
    }
    if (platform::is_file(*path)) back.push_back(entry);
  }
  manifest.content = std::move(back);
  manifest.content_held.reset();
  remove_empty_dirs(root, manifest.content_dirs, ops);
  forget_missing_dirs(root, manifest.content_dirs);
  return write_install_manifest(manifest, root, ops);
}

// One file of the earlier content, and one new loose file with its places.
struct OldFile {
  std::string entry;  // as the manifest lists it
  fs::path path;
};
struct NewFile {
  std::string entry;  // in manifest form
  fs::path source;    // in the staging folder
  fs::path target;    // in the content folder
};

// What a swap of the content does, worked out before anything changes.
struct SwapPlan {
  std::vector<OldFile> old;     // the earlier content files that are there
  std::vector<NewFile> fresh;   // the new loose files, in build order
  std::vector<fs::path> levels; // the folders they need, outermost first
};

std::expected<SwapPlan, std::string> plan_swap(const fs::path& root, const InstallManifest& manifest,
                                               const std::vector<std::string>& loose,
                                               const ContentBuildServices& services, ReportLines& notes) {
  SwapPlan plan;
  // The earlier build's files. The manifest is a file anyone can edit: an entry outside the
  // content folder, one behind a link and one that names a folder are left alone with a note.
  for (const std::string& entry : manifest.content) {
    auto path = content_entry_path(root, entry);
    if (!path) {
      notes.push_back(path.error());
      continue;
    }
    if (const std::error_code ec = check_no_link_below(root, *path)) {
      notes.push_back(fmt::format("{}: {}", entry, ec.message()));
      continue;
    }
    if (!platform::entry_exists(*path)) continue;
    if (platform::is_folder(*path)) {
      notes.push_back(fmt::format("{}: a folder, not a content file, left alone", entry));
      continue;
    }
    if (std::ranges::any_of(plan.old, [&](const OldFile& o) { return same_entry(o.entry, entry); })) continue;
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
  for (const std::string& name : loose) {
    auto source = services.join_entry_path(staging, name);
    if (!source) return std::unexpected(source.error());
    auto target = services.join_entry_path(content, name);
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
    const bool earlier = std::ranges::any_of(plan.old, [&](const OldFile& o) { return same_entry(o.entry, entry); });
    if (!earlier && platform::entry_exists(*target)) {
      return std::unexpected(fmt::format(
          "{} already exists and was not created by this tool. Move it away and try again.", path_to_utf8(*target)));
    }
    auto levels = missing_folder_levels(target->parent_path());
    if (!levels) return std::unexpected(levels.error());
    for (fs::path& level : *levels) {
      if (std::ranges::find(plan.levels, level) == plan.levels.end()) plan.levels.push_back(std::move(level));
    }
    plan.fresh.push_back({std::move(entry), std::move(*source), std::move(*target)});
  }
  return plan;
}

// Puts the new loose files in place of the earlier content. The manifest first lists everything
// the swap may leave in the content folder and which earlier files it sets aside; then the
// earlier files move into the holding folder, the new ones into the content folder, and one
// write of the manifest makes the new content the installed one. Any failure before that write
// puts the earlier content back and lists it as before. The new manifest, or the failure's
// message.
class ContentSwap {
 public:
  ContentSwap(const fs::path& root, const InstallManifest& before, const SwapPlan& plan, FileOps& ops)
      : root_(root), before_(before), plan_(plan), ops_(ops) {}

  std::expected<InstallManifest, std::string> run() {
    InstallManifest record = before_;
    for (const NewFile& file : plan_.fresh) {
      if (!lists(record.content, file.entry)) record.content.push_back(file.entry);
    }
    for (const fs::path& level : plan_.levels) {
      const std::string dir = manifest_relative_path(root_, level);
      if (std::ranges::find(record.content_dirs, dir) == record.content_dirs.end()) record.content_dirs.push_back(dir);
    }
    record.content_held.emplace();
    for (const OldFile& file : plan_.old) record.content_held->push_back(file.entry);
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
      if (const std::error_code ec = ops_.rename_file(file.path, held_path(root_, held_, file.path))) {
        return undo(describe_io_error("The old content file could not be removed:", file.path, ec));
      }
      ++held_;
    }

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
    done.content.clear();
    for (const NewFile& file : plan_.fresh) {
      if (!lists(done.content, file.entry)) done.content.push_back(file.entry);
    }
    done.content_dirs = record.content_dirs;
    forget_missing_dirs(root_, done.content_dirs);
    done.content_held.reset();
    if (auto written = write_install_manifest(done, root_, ops_); !written) return undo(written.error());

    // The new content is the installed one: the earlier files go with the staging folder.
    remove_tree(staging_folder(root_), ops_);
    return done;
  }

 private:
  // Takes the new files out again and puts the earlier ones back, and the manifest as it was.
  // What cannot be undone stays listed (the earlier files as held), for the next build to
  // finish; the message then says so.
  std::unexpected<std::string> undo(std::string failure) {
    if (!recorded_) {
      remove_tree(staging_folder(root_), ops_);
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
      remove_tree(staging_folder(root_), ops_);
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

std::uint32_t u32_at(const Bytes& bytes, std::size_t pos) {
  return static_cast<std::uint32_t>(bytes[pos]) | static_cast<std::uint32_t>(bytes[pos + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[pos + 2]) << 16 | static_cast<std::uint32_t>(bytes[pos + 3]) << 24;
}

}  // namespace

std::optional<OriginalUmd> configured_original_umd() {
  const std::string_view size_text = BS_ORIGINAL_UMD_SIZE;
  const std::string_view digest = BS_ORIGINAL_UMD_SHA256;
  if (digest.empty()) return std::nullopt;
  OriginalUmd original;
  original.sha256 = ascii_lower(digest);
  if (size_text.empty()) return original;
  std::uint64_t size = 0;
  auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
  if (ec != std::errc{} || end != size_text.data() + size_text.size()) return std::nullopt;
  original.size = size;
  return original;
}

BuildGame build_game_of(const GameFolder& game) {
  BuildGame out;
  out.root = game.root;
  out.container = game.container;
  out.system = game.system;
  out.static_meshes = game.static_meshes;
  out.ingredients_obj = game.ingredients_obj;
  out.staging = game.staging;
  out.env = [](std::string_view name) { return platform::get_env_text(name); };
  out.diagnostics = platform::write_diagnostic_line;
  out.game_running = [root = game.root] { return is_game_running(root); };
  return out;
}

ContentBuildResult run_content_build(const GameFolder& game,
                                     const std::function<std::expected<BuildOptions, std::string>()>& resolve_options,
                                     FileOps& files) {
  // Without a staging folder the content build would change the game's container itself: the
  // program always builds into a staging folder and never takes that route.
  if (!game.staging) return std::unexpected(std::string("Kein Zwischenordner fuer die losen Dateien angegeben"));
  auto options = resolve_options();
  if (!options) return std::unexpected(options.error());
  BuildGame build = build_game_of(game);
  build.files = &files;
  return einbau_install(build, *options);
}

ContentBuildResult run_content_build(const GameFolder& game, const Selection& selection,
                                     const std::optional<fs::path>& double_agent_folder, FileOps& files) {
  return run_content_build(game, [&] { return resolve_selection_assets(selection, double_agent_folder); }, files);
}

std::string error_text_or_running(const BuildFailure& failure) {
  return failure.message.value_or(std::string(kGameRunningMessage));
}

std::string join_message_and_error(std::string_view text, std::string_view error) {
  return fmt::format("{}: {}", text, error);
}

std::expected<bool, std::string> is_original_umd(const fs::path& container, const std::optional<OriginalUmd>& original) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(container, ec);
  if (ec) return std::unexpected(describe_io_error("The game file could not be read:", container, ec));
  if (!original || (original->size && size != *original->size)) return false;
  const auto digest = sha256_file(container);
  if (!digest) return std::unexpected(describe_io_error("The game file could not be read:", container, digest.error()));
  return digest_text(*digest) == original->sha256;
}

std::expected<void, std::string> check_original_umd(const fs::path& container,
                                                    const std::optional<OriginalUmd>& original) {
  const auto is_original = is_original_umd(container, original);
  if (!is_original) return std::unexpected(is_original.error());
  if (!*is_original) return std::unexpected(std::string(kNotOriginal));
  return {};
}

std::expected<std::size_t, std::string> copy_enhanced_layouts(const fs::path& root, const fs::path& staging,
                                                              std::vector<std::string>& loose,
                                                              const ContentBuildServices& services) {
  if (!services.enhanced_present(root)) return 0;
  FileOps& ops = ops_of(services);
  const auto failed = [&](const fs::path& path, std::error_code ec) {
    return std::unexpected(fmt::format("{}: {}", path_to_utf8(path), file_error_reason(ops, ec)));
  };
  std::vector<SheetSize> sheets;
  for (const std::string& entry : loose) {
    const std::string lower = ascii_lower(entry);
    if (!lower.starts_with("data\\magma\\datapc\\") || !lower.ends_with(".dds")) continue;
    auto path = services.join_entry_path(staging, entry);
    if (!path) return std::unexpected(path.error());
    auto bytes = ops.read_file(*path);
    if (!bytes) return failed(*path, bytes.error());
    if (bytes->size() < 20 || !std::equal(bytes->begin(), bytes->begin() + 4, "DDS ")) {
      return std::unexpected(fmt::format("{}: not a DDS sheet", path_to_utf8(*path)));
    }
    sheets.push_back({entry, u32_at(*bytes, 16), u32_at(*bytes, 12)});
  }
  auto copies = plan_enhanced_layout_copies(root, sheets);
  if (!copies) return std::unexpected(copies.error());
  for (const LayoutCopy& copy : *copies) {
    auto path = services.join_entry_path(staging, copy.target);
    if (!path) return std::unexpected(path.error());
    // The staging folder lies in the game folder: nothing is written through a link there.
    if (const std::error_code ec = check_no_link_below(root, *path)) return failed(*path, ec);
    if (const std::error_code ec = ops.create_folders(path->parent_path())) return failed(path->parent_path(), ec);
    // A file of the same name goes first; the copy is always made new, never written through
    // anything standing at its place.
    if (platform::is_file(*path)) (void)ops.remove_file(*path);
    if (const std::error_code ec = ops.write_new_file(*path, copy.text)) return failed(*path, ec);
    auto back = ops.read_file(*path);
    if (!back) return failed(*path, back.error());
    if (*back != copy.text) {
      return std::unexpected(fmt::format("{}: the layout copy did not read back as written", path_to_utf8(*path)));
    }
    loose.push_back(copy.target);
  }
  return copies->size();
}

std::expected<ReportLines, BuildFailure> build_content(const fs::path& game_path, const ContentRequest& request,
                                                       const ContentBuildServices& services) {
  FileOps& ops = ops_of(services);
  const auto game = locate_game_folder(game_path);
  if (!game) return std::unexpected(fail(no_game_message(game_path)));
  const fs::path& root = game->root;
  const bool enhanced = services.enhanced_present(root);
  if (is_game_running(root)) return std::unexpected(BuildFailure{});
  auto loaded = load_install_manifest(root, ops);
  if (!loaded) return std::unexpected(fail(loaded.error()));
  std::optional<InstallManifest> manifest = std::move(*loaded);
  if (!manifest) return std::unexpected(fail("Install the spindle first; the content needs it to be loaded by the game."));

  // The earlier content waits in the staging folder when a build was cut short: back first.
  if (manifest->content_held) {
    if (auto back = put_back_held_content(root, *manifest, ops); !back) return std::unexpected(fail(back.error()));
  }
  const fs::path staging = staging_folder(root);
  remove_tree(staging, ops);

  ReportLines notes;
  std::vector<std::string> loose;
  if (request.anything_to_build) {
    const std::vector<std::string> leftovers = services.list_leftovers(game->system);
    if (!leftovers.empty()) {
      return std::unexpected(fail(fmt::format(
          "An older SCCT Lanthorn install is still in this game ({}). Restore the original first.",
          fmt::join(leftovers, ", "))));
    }
    if (auto checked = check_original_umd(game->container, services.original_umd); !checked) {
      return std::unexpected(fail(checked.error()));
    }
    if (auto space = services.check_free_space(game->system, kBuildFreeSpace, "to build the content"); !space) {
      return std::unexpected(fail(space.error()));
    }
    GameFolder build_game = *game;
    build_game.staging = staging;
    auto report = services.run_content_build(build_game);
    if (!report) {
      remove_tree(staging, ops);
      return std::unexpected(fail(report.error()));
    }
    notes = std::move(report->report);
    loose = std::move(report->loose_files);

    auto copied = copy_enhanced_layouts(root, staging, loose, services);
    if (!copied) {
      remove_tree(staging, ops);
      return std::unexpected(fail(fmt::format("The layouts of Enhanced SCCT could not be prepared: {}", copied.error())));
    }
    if (*copied > 0) notes.push_back(fmt::format("{} layout(s) of Enhanced SCCT copied with the new sheet sizes", *copied));
  }

  auto plan = plan_swap(root, *manifest, loose, services, notes);
  if (!plan) {
    remove_tree(staging, ops);
    return std::unexpected(fail(plan.error()));
  }
  auto swapped = ContentSwap(root, *manifest, *plan, ops).run();
  if (!swapped) return std::unexpected(fail(swapped.error()));

  if (enhanced && request.hud_modernized) {
    notes.push_back(
        "HUD skin: drawn in Enhanced SCCT's widescreen HUD and menus. Apply again after an Enhanced SCCT update.");
  }
  notes.push_back(fmt::format("{} loose content file(s) installed", swapped->content.size()));
  return notes;
}

}  // namespace bs
