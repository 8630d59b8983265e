#include "spindel/content_build.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "assets/selection_assets.h"
#include "einbau/game_running.h"
#include "enhanced/layout_copies.h"
#include "platform/platform.h"
#include "sha256/sha256.h"
#include "spindel/game_paths.h"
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

// Never recurses through a link: a link planted in the staging folder goes as a link.
void remove_staging(const fs::path& staging) { platform::remove_tree(staging); }

std::expected<Bytes, std::error_code> read_whole(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return std::unexpected(std::make_error_code(std::errc::is_a_directory));
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::unexpected(std::make_error_code(std::errc::no_such_file_or_directory));
  Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::unexpected(std::make_error_code(std::errc::io_error));
  return bytes;
}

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
                                     const std::function<std::expected<BuildOptions, std::string>()>& resolve_options) {
  // Without a staging folder the content build would change the game's container itself: the
  // program always builds into a staging folder and never takes that route.
  if (!game.staging) return std::unexpected(std::string("Kein Zwischenordner fuer die losen Dateien angegeben"));
  auto options = resolve_options();
  if (!options) return std::unexpected(options.error());
  return einbau_install(build_game_of(game), *options);
}

ContentBuildResult run_content_build(const GameFolder& game, const Selection& selection,
                                     const std::optional<fs::path>& double_agent_folder) {
  return run_content_build(game, [&] { return resolve_selection_assets(selection, double_agent_folder); });
}

std::string error_text_or_running(const BuildFailure& failure) {
  return failure.message.value_or(std::string(kGameRunningMessage));
}

std::string join_message_and_error(std::string_view text, std::string_view error) {
  return fmt::format("{}: {}", text, error);
}

std::expected<void, std::string> check_original_umd(const fs::path& container,
                                                    const std::optional<OriginalUmd>& original) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(container, ec);
  if (ec) return std::unexpected(describe_io_error("The game file could not be read:", container, ec));
  if (!original || (original->size && size != *original->size)) return std::unexpected(std::string(kNotOriginal));
  const auto digest = sha256_file(container);
  if (!digest) return std::unexpected(describe_io_error("The game file could not be read:", container, digest.error()));
  if (digest_text(*digest) != original->sha256) return std::unexpected(std::string(kNotOriginal));
  return {};
}

std::expected<std::size_t, std::string> copy_enhanced_layouts(const fs::path& root, const fs::path& staging,
                                                              std::vector<std::string>& loose,
                                                              const ContentBuildServices& services) {
  if (!services.enhanced_present(root)) return 0;
  std::vector<SheetSize> sheets;
  for (const std::string& entry : loose) {
    const std::string lower = ascii_lower(entry);
    if (!lower.starts_with("data\\magma\\datapc\\") || !lower.ends_with(".dds")) continue;
    auto path = services.join_entry_path(staging, entry);
    if (!path) return std::unexpected(path.error());
    auto bytes = read_whole(*path);
    if (!bytes) return std::unexpected(fmt::format("{}: {}", path_to_utf8(*path), bytes.error().message()));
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
    if (const std::error_code ec = check_no_link_below(root, *path)) {
      return std::unexpected(fmt::format("{}: {}", path_to_utf8(*path), ec.message()));
    }
    std::error_code ec;
    fs::create_directories(path->parent_path(), ec);
    if (ec) return std::unexpected(fmt::format("{}: {}", path_to_utf8(path->parent_path()), ec.message()));
    if (const std::error_code written = platform::write_file_no_follow(*path, copy.text)) {
      return std::unexpected(fmt::format("{}: {}", path_to_utf8(*path), written.message()));
    }
    auto back = read_whole(*path);
    if (!back) return std::unexpected(fmt::format("{}: {}", path_to_utf8(*path), back.error().message()));
    if (*back != copy.text) {
      return std::unexpected(fmt::format("{}: the layout copy did not read back as written", path_to_utf8(*path)));
    }
    loose.push_back(copy.target);
  }
  return copies->size();
}

std::expected<ReportLines, BuildFailure> build_content(const fs::path& game_path, const ContentRequest& request,
                                                       const ContentBuildServices& services) {
  const auto game = locate_game_folder(game_path);
  if (!game) return std::unexpected(fail(no_game_message(game_path)));
  const fs::path& root = game->root;
  const bool enhanced = services.enhanced_present(root);
  if (is_game_running(root)) return std::unexpected(BuildFailure{});
  auto loaded = load_install_manifest(root);
  if (!loaded) return std::unexpected(fail(loaded.error()));
  std::optional<InstallManifest> manifest = std::move(*loaded);
  if (!manifest) return std::unexpected(fail("Install the spindle first; the content needs it to be loaded by the game."));

  const fs::path staging = staging_folder(root);
  remove_staging(staging);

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
      remove_staging(staging);
      return std::unexpected(fail(report.error()));
    }
    notes = std::move(report->report);
    loose = std::move(report->loose_files);

    auto copied = copy_enhanced_layouts(root, staging, loose, services);
    if (!copied) {
      remove_staging(staging);
      return std::unexpected(fail(fmt::format("The layouts of Enhanced SCCT could not be prepared: {}", copied.error())));
    }
    if (*copied > 0) notes.push_back(fmt::format("{} layout(s) of Enhanced SCCT copied with the new sheet sizes", *copied));
  }

  // The previous build's files. The manifest is a file anyone can edit: an entry outside the
  // content folder, one behind a link and one that names a folder are left alone with a note.
  for (const std::string& entry : manifest->content) {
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
    if (const std::error_code ec = platform::remove_file(*path)) {
      return std::unexpected(fail(describe_io_error("The old content file could not be removed:", *path, ec)));
    }
  }
  services.remove_empty_dirs(root, manifest->content_dirs);
  manifest->content.clear();
  manifest->content_dirs.clear();

  const fs::path content = content_folder(root);
  for (const std::string& entry : loose) {
    auto source = services.join_entry_path(staging, entry);
    if (!source) return std::unexpected(fail(source.error()));
    auto target = services.join_entry_path(content, entry);
    if (!target) return std::unexpected(fail(target.error()));
    // Checked before a folder is made for it: no link leads the file out of the game folder,
    // and a path Windows cannot open leaves no empty folders behind.
    if (const std::error_code ec = check_no_link_below(root, *target)) {
      return std::unexpected(fail(describe_io_error("The content file could not be put in place:", *target, ec)));
    }
    if (exceeds_path_limit(*target)) {
      return std::unexpected(fail(fmt::format(
          "The content file could not be put in place: {}: the path is longer than Windows allows.",
          path_to_utf8(*target))));
    }
    if (auto made = services.create_dir_chain(root, target->parent_path(), manifest->content_dirs); !made) {
      return std::unexpected(fail(made.error()));
    }
    if (platform::entry_exists(*target)) {
      return std::unexpected(fail(fmt::format(
          "{} already exists and was not created by this tool. Move it away and try again.", path_to_utf8(*target))));
    }
    if (const std::error_code ec = platform::rename_replace(*source, *target)) {
      return std::unexpected(fail(describe_io_error("The content file could not be put in place:", *target, ec)));
    }
    manifest->content.push_back(manifest_relative_path(root, *target));
    // Written after every move, so that the manifest always lists every file already moved.
    if (auto written = write_install_manifest(*manifest, root); !written) return std::unexpected(fail(written.error()));
  }

  remove_staging(staging);
  if (auto written = write_install_manifest(*manifest, root); !written) return std::unexpected(fail(written.error()));
  if (enhanced && request.hud_modernized) {
    notes.push_back(
        "HUD skin: drawn in Enhanced SCCT's widescreen HUD and menus. Apply again after an Enhanced SCCT update.");
  }
  notes.push_back(fmt::format("{} loose content file(s) installed", manifest->content.size()));
  return notes;
}

}  // namespace bs
