#pragma once
// The content build's single entry: it takes the game and the options resolved from the user's
// selection and writes every changed container entry as a loose file under the staging folder.
// This build holds no build steps yet: every request that asks for content is refused with a
// German error naming the missing step, never answered with a success that wrote nothing.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "einbau/build_context.h"

namespace bs {

// The paths of a validated game folder that the content build reads and writes.
struct BuildGame {
  std::filesystem::path root;
  std::filesystem::path container;        // <system>\dynamic-pc.umd
  std::filesystem::path system;           // <root>\System
  std::filesystem::path static_meshes;    // <root>\Data\StaticMeshes
  std::filesystem::path ingredients_obj;  // <root>\Data\StaticMeshes\Ingredients_Obj.usx
  std::optional<std::filesystem::path> staging;  // where the loose files go

  friend bool operator==(const BuildGame&, const BuildGame&) = default;
};

// The game with its staging folder replaced by `staging`.
BuildGame with_staging_folder(BuildGame game, std::filesystem::path staging);

// Whether the options ask for no content at all.
bool nothing_chosen(const BuildOptions& options);

// The report lines in build order (with a "LOSE: a|b" line naming the loose files when a staging
// folder is given), or one error text: "Nichts ausgewaehlt" when nothing is chosen.
std::expected<std::vector<std::string>, std::string> einbau_install(const BuildGame& game, const BuildOptions& options);

}  // namespace bs
