#pragma once
// What the installer hands to the content build: the build context record, copied whole for
// every build pass, and the build options (a context and three bytes that say which weapons come
// from which source). Payloads taken from the asset store are shared by reference counting, so a
// copied context reads the same bytes without copying them.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace bs {

// The plain payload of one asset store entry, read-only and shared.
using AssetHandle = std::shared_ptr<const std::vector<std::uint8_t>>;

// One named payload of an asset set.
struct AssetItem {
  std::string name;
  AssetHandle payload;
};

// A list of named payloads (a whole store table in id order, or a part of one), read-only and
// shared.
using AssetSet = std::shared_ptr<const std::vector<AssetItem>>;

// A list of payloads without names (the knife's sheets D, N, S), read-only and shared.
using PayloadList = std::shared_ptr<const std::vector<AssetHandle>>;

// A suit slot (0-3, slots A-D) and the Double Agent outfit it wears (0 light, 1 dark, 2 swat,
// 3 shanghai, 4 cozumel, 5 spy03).
struct OutfitPair {
  std::uint8_t suit = 0;
  std::uint8_t outfit = 0;

  friend bool operator==(const OutfitPair&, const OutfitPair&) = default;
};

// The members stand in the record's fixed order. The defaults are the values that the installer
// leaves as they are; it sets the rest from the selection. Members that the content build of this
// program does not read are carried so that the record keeps its shape; their defaults are the
// values the installer passes.
struct BuildContext {
  std::vector<OutfitPair> outfits;

  std::optional<std::filesystem::path> sheet_folder;    // replacement sheet pictures "<sheet>.png"
  std::optional<std::filesystem::path> service_ordner;  // the user's service pistol and FiveSeven data
  std::optional<std::filesystem::path> da_ordner;       // the user's Double Agent folder

  std::optional<AssetHandle> pistol_asset;   // the high-detail pistol
  std::optional<AssetHandle> rifle_assets;   // the high-detail rifle in its chosen part combination
  std::optional<AssetHandle> knife_asset;    // the high-detail knife's model
  std::optional<PayloadList> knife_sheets;   // the knife's sheets D, N, S
  std::optional<AssetSet> prebuilt_stages;   // Sam and goggles, built in advance

  std::uint64_t rifle_sides = 24;       // sides of the rifle's muzzle rings
  std::uint64_t pistol_sides = 18;      // sides of the pistol's suppressor rings
  std::uint64_t bracket_segments = 48;  // segments of the sight bracket

  std::optional<AssetSet> fiveseven_files;  // the custom high-poly pistol's models and pictures
  // The spare members are inputs that the content build of this program does not read; the
  // installer passes them with the values given here.
  std::optional<AssetSet> spare_set_a;
  std::optional<AssetSet> spare_set_b;
  std::optional<AssetHandle> da_daten;            // the Double Agent object package (or a .lin holding it)
  std::optional<AssetHandle> da_texture_package;  // the Double Agent texture package
  std::optional<AssetHandle> da_texture_lin;      // the CommonTex.lin read for it, whole (goggle sheets)
  std::optional<AssetSet> da_buendel;             // parts, sheets and outfits taken from Double Agent
  std::optional<AssetSet> hud_pictures;
  std::optional<AssetSet> map_pictures;
  std::optional<AssetSet> loading_pictures;  // the same set as the map pictures when both are chosen

  std::uint64_t spare_count_a = 0;
  std::uint64_t spare_count_b = 2;
  std::uint32_t spare_word = 0x1E00AF;
  std::uint8_t fiveseven_grey_frame = 1;       // grey the FiveSeven's tan parts in its sheets
  std::uint8_t fiveseven_dark_suppressor = 1;  // darken the FiveSeven's suppressor in its sheets
  std::uint8_t scope_mk2_sight = 0;            // Double Agent rifle: the scope in the sight slot
  std::uint8_t short_magazine = 0;             // Double Agent rifle: the short magazine
  std::uint8_t suppressor = 0;                 // Double Agent rifle: the suppressor
  std::uint8_t da_goggles = 0;                 // Sam wears the Double Agent goggles
  std::uint8_t fiveseven_laser = 1;            // the FiveSeven carries its laser module
  std::uint8_t fiveseven_marking = 1;          // paint the frame marking into the FiveSeven's D sheet
  std::uint8_t fiveseven_fassung = 0;          // the FiveSeven geometry's mounting
  std::uint8_t fiveseven_sheet_size = 0;       // FiveSeven sheet edge 2048 * (1 + value)
  // Which weapons this pass builds from its variant source. The weapon builders know these three
  // as applies_to_rifle, applies_to_knife and applies_to_pistol.
  std::uint8_t for_rifle = 0;
  std::uint8_t for_knife = 0;
  std::uint8_t hud_soft = 0;    // HUD sheets wanted; rows with a soft variant take it
  std::uint8_t hud_modern = 0;  // HUD sheets take their modernized pictures where there are some
  std::uint8_t for_pistol = 0;
  std::uint8_t sam_high_detail = 0;
  std::uint8_t weapon_sheet_mode = 0;  // 0: only the sheets handed over are written
  std::uint8_t spare_switch = 2;
  std::uint8_t rifle_skin = 0;  // 0 standard, 1 camo, 2 arctic, 3 white
  // The weapon source of this pass (the weapon builders call it weapon_variant): 0 no weapon
  // change, 1 more sides only, 2 full rebuild, 3 service pistol, 4 FiveSeven, 5 Double Agent parts.
  std::uint8_t variant = 1;
  std::uint8_t rifle_finish = 0;   // 0-4
  std::uint8_t pistol_finish = 0;  // 0-4
  std::uint8_t knife_finish = 0;   // 0-2
};

struct BuildOptions {
  BuildContext context;
  std::uint8_t da_knife = 0;        // the knife comes from Double Agent
  std::uint8_t rifle_variant = 0;   // 5 Double Agent, else 0
  std::uint8_t pistol_variant = 0;  // 4 custom high poly, 5 Double Agent, else 0
};

}  // namespace bs
