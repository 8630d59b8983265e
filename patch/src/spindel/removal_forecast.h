#pragma once
// What a removal will do on a game folder, told before it starts and changing nothing: whether
// it refuses before its first change (and with which message), which entries of the manifest it
// will leave, each with the step the removal then names, and what of the spindle it finds that
// the manifest does not list. It asks the removal's own questions in the removal's order: the
// tool folder reached through a link, the manifest that cannot be read, the game moved to a path
// too long for its entries, the spindle's files or originals without a manifest; then each entry
// goes through the removal's own decision (`look_at_entry`).

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "spindel/uninstall.h"

namespace bs {

struct RemovalForecast {
  // The message the removal stops with before it changes anything.
  std::optional<std::string> refusal;
  // For each entry the removal leaves: beginning with its path, what stands in the way and the
  // step the removal names.
  std::vector<std::string> left;
  // The spindle's files and originals the manifest does not list, which the removal leaves and
  // names with their step.
  std::optional<std::string> unlisted;
  // The game has no install manifest and none of the spindle's files or originals: the removal
  // answers that nothing was installed by this tool.
  bool nothing_installed = false;
};

// What a removal with `options` will do on the game at `root` (see above). Reads, never writes.
RemovalForecast forecast_removal(const std::filesystem::path& root, const UninstallOptions& options);

}  // namespace bs
