/*
 * Fills two tables of callbacks with the real detections, checks and file work, so that the code
 * running them depends on the tables alone. The status table needs nothing from its caller. The
 * content build table is tied to a selection and to the caller's file operations, which its build,
 * free space check and undo callbacks share through one pointer. The undo callbacks first narrow
 * those operations to the game folder, then turn the original they are given into the container
 * the undo must arrive at.
 */
#include "spindel/default_services.h"

#include <variant>

#include "enhanced/enhanced_scct.h"
#include "lanthorn/leftovers.h"
#include "lanthorn/undo.h"
#include "loose/entry_path.h"
#include "loose/loose_check.h"
#include "search/game_search.h"
#include "spindel/file_ops.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindle_files.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

// Nothing detected gives nullopt. Otherwise the status text is always set, while the version stays
// empty unless the detected variant holds EnhancedOther, the one alternative read for a version
// here.
std::optional<EnhancedVersionFact> enhanced_version_fact(const fs::path& root) {
  const auto version = detect_enhanced_with_version(root);
  if (!version) return std::nullopt;
  EnhancedVersionFact fact{std::string(enhanced_version_status_text(*version)), {}};
  if (const auto* other = std::get_if<EnhancedOther>(&*version)) fact.version = other->version;
  return fact;
}

// The files the spindle's own manifest lists with the digest of what it wrote: the undo of the
// older tool leaves those in place. A manifest that cannot be read stops the undo, since it
// cannot tell them apart.
std::expected<std::vector<InstalledFileDigest>, std::string> installed_files(const fs::path& root, FileOps& files) {
  // Two layers come back: the outer one fails when the manifest can't be loaded, the inner one is
  // empty when there is none. No manifest is therefore no error and gives an empty list.
  auto manifest = load_install_manifest(root, files);
  if (!manifest) return std::unexpected(manifest.error());
  std::vector<InstalledFileDigest> installed;
  if (*manifest) {
    for (const ManifestFile& file : (*manifest)->files) {
      // An entry without a digest gives nothing to compare a file's bytes with, so it is left out
      // and the undo gets no word of it.
      if (!file.digest.empty()) installed.push_back({file.path, file.digest});
    }
  }
  return installed;
}

// The container the older tool's undo must give back.
ExpectedContainer expected_container(const std::optional<OriginalUmd>& original) {
  // Without a known original the expectation stays default-constructed, so callers need no case of
  // their own for it.
  if (!original) return {};
  return {original->sha256, original->size};
}

}  // namespace

StatusServices default_status_services() {
  StatusServices services;
  services.detect_enhanced = [](const fs::path& root) -> std::optional<EnhancedFacts> {
    const auto install = detect_enhanced_scct(root);
    if (!install) return std::nullopt;
    return EnhancedFacts{install->loose_sam_files};
  };
  services.detect_enhanced_version = enhanced_version_fact;
  services.list_leftovers = [](const fs::path& system) { return list_container_leftovers(system); };
  services.detect_loader_mode = [](const fs::path& root, const std::optional<InstallManifest>& manifest) {
    return static_cast<std::uint8_t>(detect_loader_mode(root, manifest));
  };
  services.check_loose_files = [](const fs::path& folder, std::span<const std::string> names,
                                  std::span<const LooseFile> files) {
    return check_loose_file_totals(folder, names, files, platform_file_ops());
  };
  services.spindle_digests = spindle_file_digests();
  return services;
}

ContentBuildServices default_content_build_services(const Selection& selection,
                                                    const std::optional<fs::path>& double_agent_folder,
                                                    FileOps& files, const UmdOutputOpeners& output) {
  ContentBuildServices services;
  // Read once, when the table is built; the undo callbacks below work with the original passed to
  // them, not with this field.
  services.original_umd = configured_original_umd();
  services.enhanced_present = [](const fs::path& root) { return detect_enhanced_scct(root).has_value(); };
  services.list_leftovers = [](const fs::path& system) { return list_container_leftovers(system); };
  services.has_container_backups = [](const fs::path& system) { return has_container_backups(system); };
  // The table and its callbacks keep this pointer, not a copy, so the object behind `files` must
  // outlive the returned services.
  FileOps* ops = &files;
  services.files = ops;
  services.check_free_space = [ops](const fs::path& folder, std::uint64_t bytes, std::string_view purpose) {
    return check_free_space(folder, bytes, purpose, *ops);
  };
  // The selection and the folder are captured by value, since the caller's references may be gone
  // by the time the build runs.
  services.run_content_build = [selection, double_agent_folder, ops](const GameFolder& game) {
    return run_content_build(game, selection, double_agent_folder, *ops);
  };
  services.join_entry_path = [](const fs::path& base, std::string_view name) { return join_entry_path(base, name); };
  // Every step of the undo acts through the operations anchored at the game folder: a link at
  // any level below it (System, Data, Data\StaticMeshes, a backup) is refused, never followed.
  services.undo_container_rebuild = [ops, output](const GameFolder& game, const std::optional<OriginalUmd>& original) {
    // Made anew in each call, because the root is known only once a game is passed in; it lives
    // until the undo has returned.
    GameOps anchored(*ops, game.root);
    return undo_container_rebuild_checked(build_game_of(game), expected_container(original), anchored.get(), output);
  };
  services.undo_fast_path_patch = [ops](const GameFolder& game, const std::optional<OriginalUmd>& original) {
    GameOps anchored(*ops, game.root);
    return undo_fast_path_patch_checked(build_game_of(game), expected_container(original), anchored.get());
  };
  services.restore_delivery_state = [ops](const GameFolder& game, const std::optional<OriginalUmd>& original)
      -> std::expected<ReportLines, UndoFailure> {
    GameOps anchored(*ops, game.root);
    // The manifest is read through the anchored operations too, and before anything is restored:
    // if that fails, the error is returned as an UndoFailure and the restore is never called.
    const auto installed = installed_files(game.root, anchored.get());
    if (!installed) return std::unexpected(UndoFailure(installed.error()));
    return restore_delivery_state_checked(build_game_of(game), *installed, expected_container(original),
                                          anchored.get());
  };
  services.undo_outcome = [ops](const GameFolder& game, const std::optional<OriginalUmd>& original) {
    GameOps anchored(*ops, game.root);
    return undo_gives_expected_container(build_game_of(game), expected_container(original), anchored.get());
  };
  services.game_store = [](const fs::path& root) -> std::optional<std::string> {
    // Each call searches for the games again. A folder that matches no candidate gives nullopt,
    // and the store's name is returned as a string of its own.
    if (auto found = find_candidate_for_folder(find_games(), root)) return std::string(found->store);
    return std::nullopt;
  };
  return services;
}

}  // namespace bs
