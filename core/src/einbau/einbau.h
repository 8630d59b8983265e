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

// What one build is asked to do. Asset members hold the names of the chosen assets.
struct BuildContext {
  std::uint8_t variant = 0;
  bool for_rifle = false;
  bool for_pistol = false;
  bool for_knife = false;
  std::optional<std::string> pistol_asset;
  std::vector<std::string> rifle_assets;
  std::optional<std::string> knife_asset;
  std::vector<std::string> prebuilt_stages;
  std::uint8_t weapon_sheet_mode = 0;
  std::uint8_t sam_high_detail = 0;
  std::uint8_t da_goggles = 0;
  std::vector<std::pair<std::string, std::string>> outfits;
  std::vector<std::string> hud_pictures;
  std::vector<std::string> map_pictures;
  std::vector<std::string> loading_pictures;
};

struct BuildOptions {
  BuildContext context;
  std::uint8_t da_knife = 0;
  std::uint8_t rifle_variant = 0;
  std::uint8_t pistol_variant = 0;
};

// Whether the options ask for no content at all.
bool nothing_chosen(const BuildOptions& options);

// The report lines in build order (with a "LOSE: a|b" line naming the loose files when a staging
// folder is given), or one error text: "Nichts ausgewaehlt" when nothing is chosen.
std::expected<std::vector<std::string>, std::string> einbau_install(const BuildGame& game, const BuildOptions& options);

}  // namespace bs
