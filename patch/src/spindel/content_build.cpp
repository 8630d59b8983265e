/*
 * Turns a content request into installed loose files. build_content drives the run: it locates the
 * game, recovers what an interrupted run left, builds into a staging folder, plans the swap and
 * moves the files into place. Most steps that touch other parts of the program go through the
 * ContentBuildServices callbacks, while changes to the game folder go through a FileOps wrapped in
 * a GameOps for that root. The list of loose entry names ties the stages together: the build fills
 * it, the layout copies extend it, and the take-in and the swap plan read it. The order matters,
 * because the staging folder can hold either new files or the earlier content set aside.
 */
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
#include "spindel/content_swap.h"
#include "spindel/file_ops.h"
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

// 256 MiB (256 * 1024 * 1024 bytes), asked of the drive that holds the System folder before a
// build starts.
constexpr std::uint64_t kBuildFreeSpace = 268'435'456;

BuildFailure fail(std::string message) { return BuildFailure{std::move(message)}; }

std::string no_game_message(const fs::path& game_path) { return not_a_game_folder_message(game_path); }

// Reads four bytes as a little-endian number, whatever the byte order of the host: 00 02 00 00
// gives 512. There is no bounds check, so the caller must make sure that pos + 3 lies inside the
// buffer.
std::uint32_t u32_at(const Bytes& bytes, std::size_t pos) {
  return static_cast<std::uint32_t>(bytes[pos]) | static_cast<std::uint32_t>(bytes[pos + 1]) << 8 |
         static_cast<std::uint32_t>(bytes[pos + 2]) << 16 | static_cast<std::uint32_t>(bytes[pos + 3]) << 24;
}

}  // namespace

FileOps& ops_of(const ContentBuildServices& services) {
  return services.files != nullptr ? *services.files : platform_file_ops();
}

std::optional<OriginalUmd> configured_original_umd() {
  const std::string_view size_text = BS_ORIGINAL_UMD_SIZE;
  const std::string_view digest = BS_ORIGINAL_UMD_SHA256;
  if (digest.empty()) return std::nullopt;
  OriginalUmd original;
  // is_original_umd compares the digests as plain text, so a digest configured in upper case has
  // to be lowered here or it would never match.
  original.sha256 = ascii_lower(digest);
  if (size_text.empty()) return original;
  std::uint64_t size = 0;
  auto [end, ec] = std::from_chars(size_text.data(), size_text.data() + size_text.size(), size);
  // from_chars stops at the first character that is no digit and still reports success, so "12x"
  // would pass as 12. Comparing the end pointer makes the whole text count; a bad size drops the
  // digest too, and then no container passes as the original.
  if (ec != std::errc{} || end != size_text.data() + size_text.size()) return std::nullopt;
  original.size = size;
  return original;
}

// Leaves `files` unset; run_content_build fills it in with operations anchored at the game folder.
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
  // The root is captured by value, so the probe stays valid after the GameFolder it came from is
  // gone.
  out.game_running = [root = game.root] { return is_game_running(root); };
  return out;
}

ContentBuildResult run_content_build(const GameFolder& game,
                                     const std::function<std::expected<BuildOptions, std::string>()>& resolve_options,
                                     FileOps& files) {
  // Without a staging folder the content build would change the game's container itself: the
  // program always builds into a staging folder and never takes that route.
  if (!game.staging) return std::unexpected(std::string("No staging folder was given for the loose files"));
  // Options are resolved before any file operations are set up, so a selection that is refused
  // ends here with its own text and nothing written.
  auto options = resolve_options();
  if (!options) return std::unexpected(options.error());
  // The build writes into the staging folder through the operations anchored at the game folder,
  // so that no level of it may be a link.
  GameOps anchored(files, game.root);
  BuildGame build = build_game_of(game);
  // Points into `anchored`, a local: it has to outlive the einbau_install call, and `build` must
  // not be kept beyond this function.
  build.files = &anchored.get();
  return einbau_install(build, *options);
}

ContentBuildResult run_content_build(const GameFolder& game, const Selection& selection,
                                     const std::optional<fs::path>& double_agent_folder, FileOps& files) {
  // The lambda holds references to the parameters, which is enough because the other overload
  // calls it before returning.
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
  // The size is read even when no original is known, so an unreadable container is reported as a
  // read error and not as "not the original".
  const std::uintmax_t size = fs::file_size(container, ec);
  if (ec) return std::unexpected(describe_io_error("The game file could not be read:", container, ec));
  // A different size settles the answer without hashing the whole container. An original with no
  // size skips this comparison and goes on to the digest.
  if (!original || (original->size && size != *original->size)) return false;
  const auto digest = sha256_file(container);
  if (!digest) return std::unexpected(describe_io_error("The game file could not be read:", container, digest.error()));
  return digest_text(*digest) == original->sha256;
}

std::string not_original_note(std::optional<std::string_view> store) {
  constexpr std::string_view kWhat =
      "System\\dynamic-pc.umd is not the known original of game version 1.05 (the Steam release), so no content is "
      "built on it: this version builds the Double Agent pistol, rifle, knife and goggles only from that file. The "
      "spindle does not depend on it.";
  if (!store) {
    return fmt::format(
        "{} On the Steam release, verify the game files in Steam (this puts the original back), then install again. "
        "On another release this version builds no content.",
        kWhat);
  }
  // Store names are matched exactly, in lower case. A name other than "steam", "gog" or "ubisoft"
  // gets the disc wording below.
  if (*store == "steam") {
    return fmt::format("{} Verify the game files in Steam (this puts the original back), then install again.", kWhat);
  }
  const std::string_view name = *store == "gog" ? "GOG" : *store == "ubisoft" ? "Ubisoft" : "disc (retail)";
  return fmt::format(
      "{} This is the {} release, from which this version builds no content; the spindle and its settings are "
      "installed all the same. Only if another tool changed that file: repair the game with its installer or its "
      "store, then install again.",
      kWhat, name);
}

std::expected<void, std::string> check_original_umd(const fs::path& container, const std::optional<OriginalUmd>& original,
                                                    const std::function<std::optional<std::string>()>& store) {
  // Three outcomes are kept apart: a failed read passes its own message on, a container that
  // differs gets the note for its store, and the original gives success.
  const auto is_original = is_original_umd(container, original);
  if (!is_original) return std::unexpected(is_original.error());
  if (!*is_original) return std::unexpected(not_original_note(store ? store() : std::nullopt));
  return {};
}

std::optional<std::string> build_refusal(const GameFolder& game, const ContentBuildServices& services) {
  // The copy's store is asked only where the container is not the original: the game search
  // looks at every drive.
  const auto store = [&]() -> std::optional<std::string> {
    return services.game_store ? services.game_store(game.root) : std::nullopt;
  };
  // The container is checked before the free space, so where both would refuse, the user reads
  // about the container.
  if (auto original = check_original_umd(game.container, services.original_umd, store); !original) {
    return std::move(original.error());
  }
  if (auto space = services.check_free_space(game.system, kBuildFreeSpace, "to build the content"); !space) {
    return space.error();
  }
  return std::nullopt;
}

std::expected<std::size_t, std::string> copy_enhanced_layouts(const fs::path& root, const fs::path& staging,
                                                              std::vector<std::string>& loose,
                                                              const ContentBuildServices& services) {
  // Without the plugin there is nothing to copy: zero is a success, and `loose` stays as it was.
  if (!services.enhanced_present(root)) return 0;
  GameOps game_ops(ops_of(services), root);
  FileOps& ops = game_ops.get();
  const auto failed = [&](const fs::path& path, std::error_code ec) {
    return std::unexpected(fmt::format("{}: {}", path_to_utf8(path), file_error_reason(ops, ec)));
  };
  // All sheets are gathered before any copy is planned. `loose` grows only in the second loop,
  // which walks the planned copies, so no iteration over it is disturbed.
  std::vector<SheetSize> sheets;
  for (const std::string& entry : loose) {
    const std::string lower = ascii_lower(entry);
    // Only the lowered name is compared, so the case of an entry does not matter; `entry` itself
    // keeps its spelling for the path and the plan. The prefix needs backslashes: an entry written
    // with forward slashes is passed over.
    if (!lower.starts_with("data\\magma\\datapc\\") || !lower.ends_with(".dds")) continue;
    auto path = services.join_entry_path(staging, entry);
    if (!path) return std::unexpected(path.error());
    auto bytes = ops.read_file(*path);
    if (!bytes) return failed(*path, bytes.error());
    // 20 bytes are the least that the two reads below need: the width starts at byte 16 and ends
    // at byte 19. The size test comes first, so the comparison of the four magic bytes cannot run
    // past a short file.
    if (bytes->size() < 20 || !std::equal(bytes->begin(), bytes->begin() + 4, "DDS ")) {
      return std::unexpected(fmt::format("{}: not a DDS sheet", path_to_utf8(*path)));
    }
    // A DDS header stores the height at byte 12, before the width at byte 16, while the sheet
    // takes the width first. With 00 01 00 00 at 12 and 00 02 00 00 at 16 the sheet is 512 wide
    // and 256 high.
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
    // The copy is compared with the planned text, so a write that reported success but left other
    // bytes stops the build before the swap.
    auto back = ops.read_file(*path);
    if (!back) return failed(*path, back.error());
    if (*back != copy.text) {
      return std::unexpected(fmt::format("{}: the layout copy did not read back as written", path_to_utf8(*path)));
    }
    // Listing the copy makes the swap treat it like a file of the build; unlisted, it would not be
    // moved into the content folder.
    loose.push_back(copy.target);
  }
  return copies->size();
}

std::expected<ReportLines, BuildFailure> build_content(const fs::path& game_path, const ContentRequest& request,
                                                       const ContentBuildServices& services) {
  const auto game = locate_game_folder(game_path);
  if (!game) return std::unexpected(fail(no_game_message(game_path)));
  const fs::path& root = game->root;
  GameOps game_ops(ops_of(services), root);
  FileOps& ops = game_ops.get();
  const bool enhanced = services.enhanced_present(root);
  // The empty failure stands for a running game; error_text_or_running supplies the words.
  if (is_game_running(root)) return std::unexpected(BuildFailure{});
  auto loaded = load_install_manifest(root, ops);
  if (!loaded) return std::unexpected(fail(loaded.error()));
  std::optional<InstallManifest> manifest = std::move(*loaded);
  // Checked before the staging folder is cleared, so a game without an install record keeps
  // whatever lies there.
  if (!manifest) return std::unexpected(fail("Install the spindle first; the content needs it to be loaded by the game."));

  // The earlier content waits in the staging folder when a build was cut short: back first.
  if (manifest->content_held) {
    // This must come before clear_staging: the held files lie inside the staging folder, and
    // clearing it first would delete the only copy of the earlier content.
    if (auto back = put_back_held_content(root, *manifest, ops); !back) return std::unexpected(fail(back.error()));
  }
  // The build writes into a staging folder that is new: nothing planted there (a link above all)
  // may stay to take its files.
  if (auto cleared = clear_staging(root, ops); !cleared) return std::unexpected(fail(cleared.error()));
  // Earlier content out of reach on a game moved since the install stops the build before it
  // builds anything.
  if (auto moved = earlier_content_out_of_reach(root, *manifest)) return std::unexpected(fail(std::move(*moved)));
  const fs::path staging = staging_folder(root);

  ReportLines notes;
  std::vector<std::string> loose;
  // With nothing to build, `loose` stays empty and the leftover, container and space checks are
  // skipped. The swap below then only takes the earlier content out, which therefore works on a
  // changed container too.
  if (request.anything_to_build) {
    const std::vector<std::string> leftovers = services.list_leftovers(game->system);
    if (!leftovers.empty()) {
      return std::unexpected(fail(fmt::format(
          "An older SCCT Lanthorn install is still in this game ({}). Restore the original first.",
          fmt::join(leftovers, ", "))));
    }
    if (auto refused = build_refusal(*game, services)) return std::unexpected(fail(std::move(*refused)));
    // The located game is const and has no staging folder set; the copy gets one, which
    // run_content_build insists on.
    GameFolder build_game = *game;
    build_game.staging = staging;
    auto report = services.run_content_build(build_game);
    if (!report) {
      (void)remove_tree(staging, ops);
      // The staging folder holds only unfinished new files at this point, so it is removed whole;
      // the installed content has not been touched yet.
      return std::unexpected(fail(report.error()));
    }
    notes = std::move(report->report);
    loose = std::move(report->loose_files);

    auto copied = copy_enhanced_layouts(root, staging, loose, services);
    if (!copied) {
      (void)remove_tree(staging, ops);
      return std::unexpected(fail(fmt::format("The layouts of Enhanced SCCT could not be prepared: {}", copied.error())));
    }
    if (*copied > 0) notes.push_back(fmt::format("{} layout(s) of Enhanced SCCT copied with the new sheet sizes", *copied));
  }

  // Files no record names that hold what this build wrote at their places are the tool's: taken
  // into the record before anything is moved, so that they stay the tool's whatever comes next.
  std::optional<std::string> taken_note;
  // Runs after the layout copies are listed, so they can be taken in as well. The manifest is
  // written here only if something was added to it.
  if (const std::size_t taken = take_in_rebuilt_content(root, *manifest, loose, services.join_entry_path); taken > 0) {
    if (auto written = write_install_manifest(*manifest, root, ops); !written) {
      (void)remove_tree(staging, ops);
      return std::unexpected(fail(written.error()));
    }
    taken_note = fmt::format(
        "{} content file(s) that no record named hold the bytes this build writes at their paths: taken in as the "
        "tool's",
        taken);
    notes.push_back(*taken_note);
  }
  // `notes` is handed over so that the plan can add lines, such as one for an old entry it leaves
  // alone. Nothing has been moved yet, so a failure here may still drop the staging folder.
  auto plan = plan_swap(root, *manifest, loose, services.join_entry_path, notes);
  if (!plan) {
    (void)remove_tree(staging, ops);
    // What was taken in stays the tool's, recorded: the failure says so too.
    if (taken_note) return std::unexpected(fail(fmt::format("{} ({}.)", plan.error(), *taken_note)));
    return std::unexpected(fail(plan.error()));
  }
  auto swapped = swap_content(root, *manifest, *plan, ops);
  // Unlike the failures above, this one leaves the staging folder alone: if the way back failed
  // too, earlier files still wait there for the next build to put back.
  if (!swapped) return std::unexpected(fail(swapped.error()));

  if (enhanced && request.hud_modernized) {
    notes.push_back(
        "HUD skin: drawn in Enhanced SCCT's widescreen HUD and menus. Apply again after an Enhanced SCCT update.");
  }
  // The last note counts what is installed now, in words where that is nothing.
  notes.push_back(swapped->content.empty()
                      ? std::string(kNoContentNote)
                      : fmt::format("{} loose content file(s) installed", swapped->content.size()));
  return notes;
}

}  // namespace bs
