#include "ui/replaced_files.h"

#include <algorithm>
#include <optional>

#include "game/game_folder.h"
#include "platform/platform.h"
#include "spindel/install.h"
#include "spindel/manifest.h"
#include "spindel/spindle_files.h"
#include "text/utf8.h"

namespace bs::ui {

std::vector<std::string> files_the_install_replaces(const std::filesystem::path& root) {
  if (!locate_game_folder(root)) return {};
  const std::optional<InstallManifest> manifest = read_install_manifest(root);
  // Beside an ASI loader the spindle goes in as a plugin and without its sound DLLs.
  const bool asi_way = is_asi_way(detect_loader_mode(root, manifest));
  const std::vector<std::string> own = spindle_file_digests();
  std::vector<std::string> replaced;
  for (const SpindleFile& file : spindle_files()) {
    const auto target = spindle_target(file.name, asi_way);
    if (!target) continue;
    const std::string rel = "System\\" + std::string(*target);
    const auto path = manifest_entry_path(root, rel);
    if (!path || !platform::is_file(*path)) continue;
    const auto digest = file_sha256_hex(*path);
    if (!digest || std::ranges::find(own, *digest) != own.end()) continue;
    // A file an earlier install wrote (an older version of the spindle) is renewed, not kept.
    const bool written_before = manifest && std::ranges::any_of(manifest->files, [&](const ManifestFile& entry) {
                                  return iequals_ascii(entry.path, rel) && entry.digest == *digest;
                                });
    if (!written_before) replaced.push_back(rel);
  }
  return replaced;
}

}  // namespace bs::ui
