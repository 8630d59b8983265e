#include "dabesitz/diving_suit.h"

#include <algorithm>
#include <array>
#include <fmt/format.h>
#include <optional>
#include <string_view>

#include "bausatz/error_texts.h"
#include "bausatz/lookups.h"
#include "dabesitz/sam_inputs.h"
#include "dabesitz/sam_sheets.h"
#include "dasam/fit_outfit.h"
#include "skelett/lod_mesh.h"
#include "skelett/skin_stream.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace bs {
namespace {

constexpr std::string_view kSamPackage = "ESam.ukx";
constexpr std::uint32_t kSpiderSide = 4096;

// One outfit: its skin block, the sheet pictures' set, the prefix of its new textures, the name
// the report shows and, for the one outfit drawn at a fixed size, its sheet side. The names are
// the bundle's and the game's as they stand, "SamCuzumel" beside "SamCozumelDA" included.
struct OutfitKind {
  std::string_view skin_block;
  std::string_view sheet_set;
  std::string_view texture_prefix;
  std::string_view display_name;
  std::optional<std::uint32_t> fixed_side;
};

constexpr std::array<OutfitKind, 7> kOutfits = {{
    {"SamDiving_B", "SamDiving_B", "SamDiving", "LIGHT", std::nullopt},
    {"SamDiving_B", "SamDiving_A", "SamDivingDark", "DARK", std::nullopt},
    {"SamSwat", "SamSwat", "SamSwatDA", "SWAT", std::nullopt},
    {"SamShanghai", "SamShanghai", "SamShanghaiDA", "SHANGHAI", std::nullopt},
    {"SamCuzumel", "SamCuzumel", "SamCozumelDA", "COZUMEL", std::nullopt},
    {"SamSpy03", "SamSpy03", "SamSpy03DA", "SPY 03", std::nullopt},
    {"SamSpidey", "SamSpidey", "SamSpiderDA", "SPIDER", kSpiderSide},
}};

// The models of each suit slot, A to D, in the order they are fitted.
constexpr std::array<std::array<std::string_view, 2>, 4> kSlotModels = {{
    {"SamA", "Sam_Naked"},
    {"SamB", ""},
    {"SamC", ""},
    {"SamD", ""},
}};

// The materials one outfit covers, each once, in the order they were first added.
struct SuitSheetGroup {
  std::uint8_t outfit = 0;
  std::vector<std::string> materials;
};

using Bytes = std::vector<std::uint8_t>;

char slot_letter(std::uint8_t slot) { return static_cast<char>('A' + slot); }

void add_once(std::vector<std::string>& list, const std::string& name) {
  if (!contains_name(list, name)) list.push_back(name);
}

std::expected<Package, std::string> parse_sam_package(std::span<const std::uint8_t> bytes) {
  auto package = parse_package(bytes);
  if (!package) return std::unexpected(fixed_name_package_error_text(kSamPackage, package.error()));
  return std::move(*package);
}

// The pairs refused before anything is read: none at all, an outfit code outside the table, a
// slot named twice.
std::expected<void, std::string> check_pairs(std::span<const OutfitPair> pairs) {
  if (pairs.empty()) return std::unexpected(std::string("kein Zielmodell genannt"));
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    // A code past the table names no outfit; reading the table there would run off its end.
    if (pairs[i].outfit >= kOutfits.size()) {
      return std::unexpected(fmt::format("Outfit {} unbekannt", pairs[i].outfit));
    }
    for (std::size_t k = 0; k < i; ++k) {
      if (pairs[k].suit == pairs[i].suit) {
        return std::unexpected(fmt::format("Sam{} ist zweimal genannt", slot_letter(pairs[i].suit)));
      }
    }
  }
  return {};
}

// What stays the same for every pair: the given package's other models' materials and its
// unconverted SamA, the reference pose of every fit.
struct InsertionInputs {
  std::vector<std::string> others;
  std::optional<Bytes> reference;
  const EnvLookup& env;
  const DiagnosticSink& diagnostics;
};

// Fits one model of the pair's slot into the working copy, adding its report lines and its
// materials to the outfit's group.
std::expected<void, std::string> fit_model(Bytes& work, std::string_view model, const OutfitKind& outfit,
                                           const ParsedHautblock& skin, const InsertionInputs& inputs,
                                           SuitSheetGroup& group, std::vector<std::string>& report) {
  auto package = parse_sam_package(work);
  if (!package) return std::unexpected(std::move(package.error()));
  const auto found = std::ranges::find_if(package->exports, [model](const ExportEntry& e) {
    return e.object_name == model && e.class_name == "SkeletalMesh";
  });
  if (found == package->exports.end()) return std::unexpected(fmt::format("{} fehlt in {}", model, kSamPackage));
  const auto data = export_data(*found, work);
  if (!data) return std::unexpected(std::string("Modell ausserhalb"));

  auto record = read_lod_mesh(*data, package->names);
  if (!record) return std::unexpected(fmt::format("{}: {}", model, debug_mesh_error(record.error())));
  const SectionMaterials materials = section_material_names(*data, *record, *package, inputs.others);
  if (materials.body.empty()) return std::unexpected(fmt::format("{}: kein Koerpermaterial gefunden", model));
  std::vector<LightMaterial> light;
  for (const std::string& name : materials.glow) light.push_back({1, name});

  std::optional<std::span<const std::uint8_t>> reference;
  if (inputs.reference) reference = *inputs.reference;
  auto fit = fit_outfit_skin(*data, *package, skin, materials.body, light, reference, inputs.env, inputs.diagnostics);
  if (!fit) return std::unexpected(fmt::format("{}: {}", model, fit.error()));

  report.push_back(fmt::format(
      "{}: Taucheranzug {} eingesetzt -- {} Dreiecke, {} Punkte, Band {} von 65535, Bindung {:.1f} % gedeckt, "
      "{} mager, {} Rueckfall, {} Abschnitte stillgelegt",
      model, outfit.display_name, fit->triangles, fit->points, fit->strip_indices, fit->coverage * 100.0f, fit->thin,
      fit->fallback, fit->disabled_sections));
  collect_3d_prefixed(fit->report, report);

  for (const std::string& name : materials.body) add_once(group.materials, name);
  for (const std::string& name : fit->eye_section_names) add_once(group.materials, name);

  const auto index = static_cast<std::size_t>(found - package->exports.begin());
  auto replaced = replace_object_data(*package, work, index, fit->mesh);
  if (!replaced) return std::unexpected(named_package_error_text(model, replaced.error()));
  work = std::move(*replaced);
  return {};
}

SuitSheetGroup& group_of(std::vector<SuitSheetGroup>& groups, std::uint8_t outfit) {
  const auto found = std::ranges::find(groups, outfit, &SuitSheetGroup::outfit);
  if (found != groups.end()) return *found;
  return groups.emplace_back(SuitSheetGroup{outfit, {}});
}

// A material may carry one outfit's sheet only.
std::expected<void, std::string> check_exclusive(std::span<const SuitSheetGroup> groups) {
  for (std::size_t i = 0; i < groups.size(); ++i) {
    for (std::size_t j = i + 1; j < groups.size(); ++j) {
      for (const std::string& name : groups[i].materials) {
        if (!contains_name(groups[j].materials, name)) continue;
        return std::unexpected(fmt::format("{} soll {} und {} tragen -- ein Material fuehrt nur ein Blatt", name,
                                           kOutfits[groups[i].outfit].display_name,
                                           kOutfits[groups[j].outfit].display_name));
      }
    }
  }
  return {};
}

// A material that gets an outfit's sheet must not show on a model that keeps its old skin: the
// sheet would be wrapped around a body it was not drawn for.
std::expected<void, std::string> check_unconverted_users(std::span<const std::uint8_t> work,
                                                         std::span<const std::string> models,
                                                         std::span<const SuitSheetGroup> groups) {
  std::vector<std::string> all;
  for (const SuitSheetGroup& group : groups) all.insert(all.end(), group.materials.begin(), group.materials.end());
  auto package = parse_sam_package(work);
  if (!package) return std::unexpected(std::move(package.error()));
  std::size_t cursor = 0;
  while (const ExportEntry* entry = find_skeletal_mesh_export(package->exports, cursor)) {
    if (contains_name(models, entry->object_name)) continue;
    const auto data = export_data(*entry, work);
    if (!data) continue;
    const auto record = read_lod_mesh(*data, package->names);
    if (!record) continue;
    for (const std::int64_t reference : record->materials) {
      const auto name = referenced_name(*package, reference);
      if (name && contains_name(all, *name)) {
        return std::unexpected(fmt::format("{} benutzt {} mit -- das Blatt darf nicht umgebogen werden",
                                           entry->object_name, *name));
      }
    }
  }
  return {};
}

std::expected<std::vector<SuitSheetJob>, std::string> sheet_jobs(std::span<const SuitSheetGroup> groups,
                                                                 std::span<const AssetItem> bundle,
                                                                 std::uint32_t sheet_side) {
  std::vector<SuitSheetJob> jobs;
  for (const SuitSheetGroup& group : groups) {
    const OutfitKind& outfit = kOutfits[group.outfit];
    auto pictures = load_skin_sheet(bundle, outfit.sheet_set);
    if (!pictures) return std::unexpected(std::move(pictures.error()));
    jobs.push_back({{std::make_move_iterator(pictures->begin()), std::make_move_iterator(pictures->end())},
                    group.materials,
                    std::string(outfit.texture_prefix),
                    outfit.fixed_side.value_or(sheet_side)});
  }
  return jobs;
}

// Every skeletal mesh of the result still reads with its skin stream; the closing report line.
std::expected<std::string, std::string> check_models_readable(std::span<const std::uint8_t> work) {
  auto package = parse_sam_package(work);
  if (!package) return std::unexpected(std::move(package.error()));
  std::size_t readable = 0;
  std::size_t cursor = 0;
  while (const ExportEntry* entry = find_skeletal_mesh_export(package->exports, cursor)) {
    const auto data = export_data(*entry, work);
    if (!data) return std::unexpected(fmt::format("{} ausserhalb", entry->object_name));
    const auto record = read_lod_mesh(*data, package->names);
    if (!record) return std::unexpected(unreadable_after_text(entry->object_name, debug_mesh_error(record.error())));
    if (!find_skin_vertex_stream(*data, *record)) {
      return std::unexpected(fmt::format("{}: Renderteil weg", entry->object_name));
    }
    ++readable;
  }
  return fmt::format("{}: {} Modelle weiterhin lesbar", kSamPackage, readable);
}

}  // namespace

std::expected<DivingSuitResult, std::string> insert_diving_suit(std::span<const std::uint8_t> esam_ukx,
                                                                std::span<const std::uint8_t> esam_tex,
                                                                std::span<const OutfitPair> pairs,
                                                                std::span<const AssetItem> bundle,
                                                                std::uint32_t sheet_side, const EnvLookup& env,
                                                                const DiagnosticSink& diagnostics) {
  if (auto checked = check_pairs(pairs); !checked) return std::unexpected(std::move(checked.error()));
  const std::vector<std::string> models = sam_models_for_outfits(pairs);
  Bytes work(esam_ukx.begin(), esam_ukx.end());
  std::vector<std::string> report;
  std::vector<SuitSheetGroup> groups;

  // Taken once from the package as given, so that every fit is measured against the unconverted
  // SamA and the other models' materials, however many models are already replaced.
  auto given = parse_sam_package(esam_ukx);
  if (!given) return std::unexpected(std::move(given.error()));
  const InsertionInputs inputs{skeletal_mesh_materials(esam_ukx, *given, models),
                               find_reference_mesh(esam_ukx, *given), env, diagnostics};

  for (const OutfitPair& pair : pairs) {
    const OutfitKind& outfit = kOutfits[pair.outfit];
    auto skin = load_skin_block(bundle, outfit.skin_block, env);
    if (!skin) return std::unexpected(std::move(skin.error()));
    if (pair.suit >= kSlotModels.size()) continue;
    for (std::string_view model : kSlotModels[pair.suit]) {
      if (model.empty()) continue;
      auto fitted = fit_model(work, model, outfit, *skin, inputs, group_of(groups, pair.outfit), report);
      if (!fitted) return std::unexpected(std::move(fitted.error()));
    }
  }

  if (auto exclusive = check_exclusive(groups); !exclusive) return std::unexpected(std::move(exclusive.error()));
  if (auto users = check_unconverted_users(work, models, groups); !users) {
    return std::unexpected(std::move(users.error()));
  }
  auto jobs = sheet_jobs(groups, bundle, sheet_side);
  if (!jobs) return std::unexpected(std::move(jobs.error()));
  auto sheets = build_sam_sheets(esam_tex, *jobs);
  if (!sheets) return std::unexpected(std::move(sheets.error()));
  report.insert(report.end(), sheets->report.begin(), sheets->report.end());

  auto closing = check_models_readable(work);
  if (!closing) return std::unexpected(std::move(closing.error()));
  report.push_back(std::move(*closing));
  return DivingSuitResult{std::move(work), std::move(sheets->bytes), std::move(report)};
}

}  // namespace bs
