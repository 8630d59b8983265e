#include "einbau/sam_step.h"

#include <algorithm>
#include <optional>

#include "bausatz/container_entries.h"
#include "bausatz/error_texts.h"
#include "dabesitz/diving_suit.h"
#include "dabesitz/sam_inputs.h"
#include "dagent/bundle_part.h"
#include "dagent/da_file_failure.h"
#include "dagent/da_static_mesh.h"
#include "samkopf/da_goggles_model.h"
#include "samkopf/goggle_sheets.h"
#include "samkopf/goggles_compositing.h"
#include "samkopf/goggles_island.h"
#include "stages/prebuilt_install.h"

namespace bs {
namespace {

constexpr std::string_view kSamPackage = "ESam.ukx";
constexpr std::string_view kGogglesModel = "google_SC4";
constexpr std::string_view kNoSamSheets = "ESam_TEX.utx fehlt im Container";
constexpr std::uint32_t kSuitSheetSide = 1024;

// The Double Agent goggles' model, from the bundle or else from the Double Agent object package.
std::expected<DaPart, std::string> goggles_model(const BuildContext& base) {
  if (base.da_buendel) return read_bundle_part(**base.da_buendel, kGogglesModel);
  if (!base.da_daten) {
    return std::unexpected(std::string("Die DA-Brille braucht das eingebettete Buendel oder den SCDA-Ordner"));
  }
  auto package = open_da_package(**base.da_daten);
  if (!package) return std::unexpected(da_file_failure(DaFile::Common, package.error()));
  auto model = convert_da_static_mesh(*package, kGogglesModel);
  if (!model) return std::unexpected(da_file_failure(DaFile::Common, model.error()));
  return model;
}

// The chosen suits into ESam.ukx and their sheets into ESam_TEX.utx, at a sheet edge of 1024. The
// build goes on with the new ESam.ukx; the new ESam_TEX.utx is Sam's sheet package from here on.
std::expected<void, std::string> insert_diving_suit_step(BuildState& state, PackageBytes& work,
                                                         const PackageBytes& sam_sheets_read,
                                                         const BuildContext& base) {
  const BuildGame& game = state.game();
  auto inserted = insert_diving_suit(work, sam_sheets_read, base.outfits, **base.da_buendel, kSuitSheetSide,
                                     game.env, game.diagnostics);
  if (!inserted) return std::unexpected(std::move(inserted.error()));
  work = std::move(inserted->esam);
  state.esam_tex = std::move(inserted->esam_tex);
  state.add_lines(std::move(inserted->report));
  return {};
}

// The Double Agent goggles' three sheets: from the bundle, else out of the CommonTex.lin that
// the Double Agent folder gave (on that route the texture package is Ingredients_Tex.utx alone,
// and the goggles' packages lie beside it in the .lin), else out of the texture package handed
// over (which may itself be a .lin).
std::expected<std::vector<Sheet>, std::string> goggle_sheets(const BuildContext& base) {
  std::expected<GoggleSheets, std::string> loaded;
  if (base.da_buendel) {
    loaded = load_bundle_goggle_sheets(**base.da_buendel);
  } else if (base.da_texture_lin && *base.da_texture_lin) {
    loaded = load_da_goggle_sheets(**base.da_texture_lin);
  } else if (base.da_texture_package && *base.da_texture_package) {
    loaded = load_da_goggle_sheets(**base.da_texture_package);
  } else {
    const std::string missing("Die DA-Brillenblaetter brauchen Buendel oder CommonTex");
    // With the user's folder given, it is that folder's CommonTex.lin that is missing.
    return std::unexpected(base.da_ordner ? da_file_failure(DaFile::CommonTex, missing) : missing);
  }
  if (!loaded) {
    if (base.da_buendel) return std::unexpected(std::move(loaded.error()));
    return std::unexpected(da_file_failure(DaFile::CommonTex, loaded.error()));
  }
  auto& [d, n, s] = *loaded;
  return std::vector<Sheet>{{"gogo_d", std::move(d)}, {"gogo_n", std::move(n)}, {"gogo_s", std::move(s)}};
}

// The goggle sheets pasted onto the free islands of the goggles materials of every Sam model in
// `esam` that kept its own goggles (the suits' models are left out), written into ESam_TEX.utx.
std::expected<void, std::string> goggles_sheets_step(BuildState& state, const BuildContext& base,
                                                     const std::optional<PackageBytes>& sam_sheets_read,
                                                     const PackageBytes& esam,
                                                     const std::optional<DaGogglesModel>& model) {
  auto sheets = goggle_sheets(base);
  if (!sheets) return std::unexpected(std::move(sheets.error()));
  auto plan = place_goggles_island(esam, state.game().env, state.game().diagnostics);
  if (!plan) return std::unexpected(std::move(plan.error()));
  std::erase_if(*plan, [&](const GogglesIsland& entry) {
    return std::ranges::find(state.sam_models, entry.model) != state.sam_models.end();
  });
  const PackageBytes* textures = state.esam_tex ? &*state.esam_tex : sam_sheets_read ? &*sam_sheets_read : nullptr;
  if (!textures) return std::unexpected(std::string(kNoSamSheets));
  if (!model) return std::unexpected(std::string("die DA-Brille fehlt"));
  const auto housing = housing_uv_triangles(*model);
  if (!housing) {
    return std::unexpected(base.da_buendel ? housing.error() : da_file_failure(DaFile::Common, housing.error()));
  }

  auto built = build_da_goggles(*textures, *sheets, *plan, *housing);
  if (!built) return std::unexpected(std::move(built.error()));
  state.esam_tex = std::move(built->bytes);
  state.add_lines(std::move(built->report));
  return {};
}

}  // namespace

bool is_sam_stage(const PrebuiltStage& stage) {
  return std::ranges::any_of(stage.entries, [](const PrebuiltEntry& entry) {
    return entry_name_matches(entry.target, kSamPackage) || entry_name_matches(kSamPackage, entry.target);
  });
}

bool sam_step_wanted(const BuildContext& base, std::span<const PrebuiltStage> stages) {
  return base.sam_high_detail || base.da_goggles || !base.outfits.empty() || std::ranges::any_of(stages, is_sam_stage);
}

std::expected<void, std::string> run_sam_step(BuildState& state, const BuildContext& base,
                                              std::span<const PrebuiltStage> stages) {
  if (!sam_step_wanted(base, stages)) return {};
  auto esam = state.read_entry(kSamPackage);
  if (!esam) return std::unexpected(std::move(esam.error()));
  // Without Sam's sheet package only the steps that need it fail.
  std::optional<PackageBytes> sam_sheets_read;
  if (auto read = state.read_entry("ESam_TEX.utx")) sam_sheets_read = std::move(*read);

  // The goggles' model is split before the suits go in and kept for the compositing.
  std::optional<DaGogglesModel> goggles;
  if (base.da_goggles) {
    auto model = goggles_model(base);
    if (!model) return std::unexpected(std::move(model.error()));
    auto split = split_da_goggles_model(*model);
    if (!split) {
      if (base.da_buendel) return std::unexpected(std::move(split.error()));
      return std::unexpected(da_file_failure(DaFile::Common, split.error()));
    }
    goggles = std::move(*split);
  }

  PackageBytes work = *esam;
  state.sam_models.clear();
  if (!base.outfits.empty()) {
    if (!base.da_buendel) return std::unexpected(std::string("Der Taucheranzug braucht das eingebettete Buendel"));
    if (!sam_sheets_read) return std::unexpected(std::string(kNoSamSheets));
    if (auto suits = insert_diving_suit_step(state, work, *sam_sheets_read, base); !suits) return suits;
    state.sam_models = sam_models_for_outfits(base.outfits);
  }

  // The digest of `work` as the last stage left it, so that the next stage does not work it out
  // again.
  std::optional<Sha256Digest> digest;
  for (const PrebuiltStage& stage : stages) {
    if (!is_sam_stage(stage)) continue;
    // The stage's parts for the models the suits replaced are left out.
    auto next = install_prebuilt_stage(stage, kSamPackage, work, digest, state.sam_models, state.report);
    if (!next) return std::unexpected(std::move(next.error()));
    work = std::move(*next);
  }

  if (base.da_goggles) {
    if (auto done = goggles_sheets_step(state, base, sam_sheets_read, work, goggles); !done) return done;
  }
  state.esam = std::move(work);
  return {};
}

}  // namespace bs
