#include "spindel/default_services.h"

#include <variant>

#include "enhanced/enhanced_scct.h"
#include "lanthorn/leftovers.h"
#include "loose/entry_path.h"
#include "loose/loose_check.h"
#include "spindel/file_ops.h"
#include "spindel/install.h"

namespace bs {
namespace {

namespace fs = std::filesystem;

std::optional<EnhancedVersionFact> enhanced_version_fact(const fs::path& root) {
  const auto version = detect_enhanced_with_version(root);
  if (!version) return std::nullopt;
  EnhancedVersionFact fact{std::string(enhanced_version_status_text(*version)), {}};
  if (const auto* other = std::get_if<EnhancedOther>(&*version)) fact.version = other->version;
  return fact;
}

// The older tool rebuilt the container and patched the game in ways whose undo is part of the
// content build; a game with its leftovers is refused until that exists, never passed as clean.
std::expected<ReportLines, std::string> undo_not_built(const GameFolder&) {
  return std::unexpected(
      std::string("undoing the older tool's changes to the game is not part of this build; restore the game's "
                  "original files (for example with the store's file check) and try again"));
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
    return check_loose_files(folder, names, files, platform_file_ops());
  };
  return services;
}

ContentBuildServices default_content_build_services(const Selection& selection) {
  ContentBuildServices services;
  services.original_umd = configured_original_umd();
  services.enhanced_present = [](const fs::path& root) { return detect_enhanced_scct(root).has_value(); };
  services.list_leftovers = [](const fs::path& system) { return list_container_leftovers(system); };
  services.has_container_backups = [](const fs::path& system) { return has_container_backups(system); };
  services.check_free_space = [](const fs::path& folder, std::uint64_t bytes, std::string_view purpose) {
    return check_free_space(folder, bytes, purpose, platform_file_ops());
  };
  services.run_content_build = [selection](const GameFolder& game) { return run_content_build(game, selection); };
  services.join_entry_path = [](const fs::path& base, std::string_view name) { return join_entry_path(base, name); };
  services.create_dir_chain = [](const fs::path& root, const fs::path& dir, std::vector<std::string>& created) {
    return create_dir_chain(root, dir, created, platform_file_ops());
  };
  services.remove_empty_dirs = [](const fs::path& root, const std::vector<std::string>& dirs) {
    remove_empty_dirs(root, dirs);
  };
  services.undo_container_rebuild = undo_not_built;
  services.undo_fast_path_patch = undo_not_built;
  services.restore_delivery_state = undo_not_built;
  return services;
}

}  // namespace bs
