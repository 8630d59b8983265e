#include "assets/selection_assets.h"

#include <fmt/format.h>

#include <array>
#include <optional>
#include <string_view>

#include "auswahl/selection_rules.h"
#include "stages/prebuilt_delta.h"

namespace bs {

namespace {

constexpr std::uint8_t kGogglesHighDetail = 1;
constexpr std::uint8_t kGogglesDoubleAgent = 2;
constexpr std::uint8_t kPicturesImproved = 1;
constexpr std::uint8_t kOneOutfitOn = 1;
constexpr std::uint8_t kRowChoice1 = 1;  // scope-mk2, short, suppressor on the Double Agent rifle's rows
constexpr std::uint8_t kRifleHdMuzzleSuppressor = 0;
constexpr std::uint8_t kRifleHdMuzzleFlashHider = 1;
constexpr std::uint8_t kRifleSkinCount = 4;

constexpr std::string_view kRifleBase = "gewehr_neu/100";
constexpr std::string_view kKnifeModel = "messer_neu";

// The rows as the build sees them: a row that does not apply to the chosen weapon counts as its
// default, whatever it holds.
Selection effective_choices(const Selection& selection) {
  Selection effective = selection;
  for (std::size_t row = 0; row < kSelectionRowCount; ++row) {
    const auto hint = selection_row_hint(selection, row);
    if (hint && hint->kind == HintKind::DoesNotApply) effective[row] = 0;
  }
  return effective;
}

// The name of the Sam and goggles entry that the Sam and goggles rows ask for, nothing when they
// keep the game's own, or the message that ends the build.
std::expected<std::optional<std::string_view>, std::string> sam_and_goggles_entry(const Selection& choices) {
  const std::uint8_t goggles = choices[kRowGoggles];
  const bool sam_high_detail = choices[kRowSam] == kWeaponHighDetail;
  if (goggles > kGogglesDoubleAgent) {
    return std::unexpected(fmt::format("Goggles option {} is unknown. Nothing was built.", unsigned{goggles}));
  }
  if (sam_high_detail) {
    if (goggles == kGogglesOriginal) {
      return std::unexpected(std::string(
          "Sam in high detail cannot keep the game's own goggles: the rebuilt model has none. Nothing was built."));
    }
    return goggles == kGogglesHighDetail ? "sam-high-detail" : "sam-high-detail-da-goggles";
  }
  if (goggles == kGogglesOriginal) return std::nullopt;
  return goggles == kGogglesHighDetail ? "goggles-high-detail" : "goggles-double-agent";
}

// The high-detail rifle in the combination of muzzle, sight and magazine that the rows ask for.
// Every combination but the base one is stored as a delta against the base.
std::expected<AssetHandle, std::string> high_detail_rifle(const Selection& choices, const AssetStore& store) {
  const std::uint8_t muzzle = choices[kRowRifleHdMuzzle];
  // The name's first digit says whether the suppressor is on; an index beyond the row's two
  // choices keeps its own number and so names no entry.
  const unsigned muzzle_digit = muzzle == kRifleHdMuzzleSuppressor   ? 1u
                                : muzzle == kRifleHdMuzzleFlashHider ? 0u
                                                                     : unsigned{muzzle};
  const std::string name = fmt::format("gewehr_neu/{}{}{}", muzzle_digit, unsigned{choices[kRowRifleHdSight]},
                                       unsigned{choices[kRowRifleHdMagazine]});
  const std::string not_here("The rifle in high detail is not part of this build of the launcher. Nothing was built.");
  const auto chosen = store.find_asset(AssetTable::Rifle, name);
  if (!chosen) return std::unexpected(not_here);
  if (name == kRifleBase) return *chosen;
  const auto base = store.find_asset(AssetTable::Rifle, kRifleBase);
  if (!base) return std::unexpected(not_here);
  auto rifle = apply_prebuilt_delta(**base, **chosen);
  if (!rifle) return std::unexpected(fmt::format("The rifle in high detail could not be read: {}", rifle.error()));
  return std::make_shared<const std::vector<std::uint8_t>>(std::move(*rifle));
}

// The knife's sheets D, N, S in the chosen finish; a sheet that the finish lacks is taken from
// the original finish, and one that neither has is left out.
PayloadList knife_sheets(std::uint8_t finish, const AssetStore& store) {
  constexpr std::array<std::string_view, 3> kFolders = {"original", "stonewash", "schwarz"};
  const std::string_view folder = kFolders[finish < kFolders.size() ? finish : kFolders.size() - 1];
  auto sheets = std::make_shared<std::vector<AssetHandle>>();
  for (const std::string_view kind : {"D", "N", "S"}) {
    auto sheet = store.find_asset(AssetTable::Knife, fmt::format("messer_neu/blatt/{}/{}", folder, kind));
    if (!sheet) sheet = store.find_asset(AssetTable::Knife, fmt::format("messer_neu/blatt/original/{}", kind));
    if (sheet) sheets->push_back(std::move(*sheet));
  }
  return sheets;
}

// One entry of a table as a set of that entry, empty when this build lacks its payload.
AssetSet single_entry_set(const AssetStore& store, AssetTable table, std::string_view name) {
  auto set = std::make_shared<std::vector<AssetItem>>();
  if (auto payload = store.find_asset(table, name)) set->push_back({std::string(name), std::move(*payload)});
  return set;
}

}  // namespace

std::vector<OutfitPair> outfit_assignments(const Selection& selection) {
  constexpr std::array<std::size_t, 4> kSlotRows = {kRowOutfitA, kRowOutfitB, kRowOutfitC, kRowOutfitD};
  const bool one_outfit = selection[kRowOneOutfit] == kOneOutfitOn;
  std::vector<OutfitPair> outfits;
  for (std::uint8_t suit = 0; suit < kSlotRows.size(); ++suit) {
    const std::uint8_t choice = selection[one_outfit ? kRowOutfitA : kSlotRows[suit]];
    if (choice != kOutfitOff) outfits.push_back({suit, static_cast<std::uint8_t>(choice - 1)});
  }
  return outfits;
}

std::expected<BuildOptions, std::string> resolve_selection_assets(
    const Selection& selection, const AssetStore& store,
    const std::optional<std::filesystem::path>& double_agent_folder) {
  const Selection c = effective_choices(selection);
  // The Sam and goggles rows are checked before any table is read.
  const auto sam_entry = sam_and_goggles_entry(c);
  if (!sam_entry) return std::unexpected(sam_entry.error());

  BuildOptions options;
  BuildContext& context = options.context;
  context.outfits = outfit_assignments(c);

  const std::uint8_t pistol = c[kRowPistol];
  const std::uint8_t rifle = c[kRowRifle];
  const std::uint8_t knife = c[kRowKnife];
  const std::uint8_t goggles = c[kRowGoggles];

  if (pistol == kWeaponHighDetail) {
    const AssetSet table = store.read_table(AssetTable::Pistol);
    if (!table->empty()) context.pistol_asset = table->front().payload;
  }
  if (rifle == kWeaponHighDetail) {
    auto rifle_payload = high_detail_rifle(c, store);
    if (!rifle_payload) return std::unexpected(rifle_payload.error());
    context.rifle_assets = std::move(*rifle_payload);
  }
  if (knife == kWeaponHighDetail) {
    if (auto model = store.find_asset(AssetTable::Knife, kKnifeModel)) context.knife_asset = std::move(*model);
    context.knife_sheets = knife_sheets(c[kRowKnifeFinish], store);
  }
  if (*sam_entry) context.prebuilt_stages = single_entry_set(store, AssetTable::Sam, **sam_entry);
  if (pistol == kPistolCustomHighPoly) context.fiveseven_files = store.read_table(AssetTable::FiveSeven);
  if (knife == kWeaponDoubleAgent || rifle == kWeaponDoubleAgent || goggles == kGogglesDoubleAgent ||
      pistol == kWeaponDoubleAgent || !context.outfits.empty()) {
    // An empty set is no set: the build would look for every part in it and find none, where
    // the user's own Double Agent files can give them.
    AssetSet bundle = store.read_table(AssetTable::DoubleAgent);
    if (!bundle->empty()) {
      context.da_buendel = std::move(bundle);
    } else {
      context.da_ordner = double_agent_folder;
    }
  }
  const bool maps = c[kRowMapImages] == kPicturesImproved;
  const bool loadings = c[kRowLoadingScreens] == kPicturesImproved;
  if (maps || loadings) {
    // One set serves both: the mission and the loading pictures share a table.
    const AssetSet pictures = store.read_table(AssetTable::Maps);
    if (maps) context.map_pictures = pictures;
    if (loadings) context.loading_pictures = pictures;
  }
  if (c[kRowHud] == kHudModernized) context.hud_pictures = store.read_table(AssetTable::Hud);

  context.rifle_sides = 36;
  context.pistol_sides = 36;
  context.bracket_segments = 64;
  context.scope_mk2_sight = c[kRowSight] == kRowChoice1;
  context.short_magazine = c[kRowMagazine] == kRowChoice1;
  context.suppressor = c[kRowSilencer] == kRowChoice1;
  context.da_goggles = goggles == kGogglesDoubleAgent;
  context.for_rifle = rifle == kWeaponDoubleAgent;
  context.hud_soft = c[kRowHud] != 0;
  context.hud_modern = c[kRowHud] == kHudModernized;
  context.for_pistol = pistol == kWeaponDoubleAgent || pistol == kPistolCustomHighPoly;
  context.rifle_skin = c[kRowRifleSkin] < kRifleSkinCount ? c[kRowRifleSkin] : 0;
  context.rifle_finish = c[kRowRifleFinish];
  context.pistol_finish = c[kRowPistolFinish];
  context.knife_finish = c[kRowKnifeFinish];

  options.da_knife = knife == kWeaponDoubleAgent;
  options.rifle_variant = rifle == kWeaponDoubleAgent ? 5 : 0;
  options.pistol_variant = pistol == kPistolCustomHighPoly ? 4 : pistol == kWeaponDoubleAgent ? 5 : 0;
  return options;
}

std::expected<BuildOptions, std::string> resolve_selection_assets(
    const Selection& selection, const std::optional<std::filesystem::path>& double_agent_folder) {
  const auto store = AssetStore::built_in();
  if (!store) return std::unexpected(store.error());
  return resolve_selection_assets(selection, *store, double_agent_folder);
}

}  // namespace bs
