#include "einbau/sam_step.h"

#include <algorithm>
#include <optional>

#include "dabesitz/diving_suit.h"
#include "dagent/bundle_part.h"
#include "dagent/da_static_mesh.h"
#include "einbau/container_entries.h"
#include "einbau/error_texts.h"
#include "einbau/sam_inputs.h"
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
  if (!package) return std::unexpected(std::move(package.error()));
  return convert_da_static_mesh(*package, kGogglesModel);
}

// The goggles' main and glow parts, split out of the model. Not part of this program yet: the
// goggles fail here rather than leaving Sam without them.
std::expected<void, std::string> split_goggles_step(const DaPart&) {
  return std::unexpected(not_in_this_build_text("Die Aufteilung der DA-Brille (Brille und Leuchtteil)"));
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

// The goggle sheets and the free islands of the head sheets, written into ESam_TEX.utx. The
// inputs are checked in the order the build needs them; the goggles themselves are not part of
// this program yet.
std::expected<void, std::string> goggles_sheets_step(BuildState& state, const BuildContext& base,
                                                     const std::optional<PackageBytes>& sam_sheets_read) {
  if (!state.esam_tex && !sam_sheets_read) return std::unexpected(std::string(kNoSamSheets));
  if (!base.da_buendel && !base.da_texture_package) {
    return std::unexpected(std::string("Die DA-Brillenblaetter brauchen Buendel oder CommonTex"));
  }
  return std::unexpected(not_in_this_build_text("Die DA-Brille auf Sams Kopfblatt"));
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

  if (base.da_goggles) {
    auto model = goggles_model(base);
    if (!model) return std::unexpected(std::move(model.error()));
    if (auto split = split_goggles_step(*model); !split) return split;
  }

  PackageBytes work = *esam;
  state.sam_models.clear();
  if (!base.outfits.empty()) {
    if (!base.da_buendel) return std::unexpected(std::string("Der Taucheranzug braucht das eingebettete Buendel"));
    if (!sam_sheets_read) return std::unexpected(std::string(kNoSamSheets));
    if (auto suits = insert_diving_suit_step(state, work, *sam_sheets_read, base); !suits) return suits;
    state.sam_models = sam_models_for_outfits(base.outfits);
  }

  for (const PrebuiltStage& stage : stages) {
    if (!is_sam_stage(stage)) continue;
    // The stage's parts for the models the suits replaced are left out.
    auto next = install_prebuilt_stage(stage, kSamPackage, work, state.sam_models, state.report);
    if (!next) return std::unexpected(std::move(next.error()));
    work = std::move(*next);
  }

  if (base.da_goggles) {
    if (auto goggles = goggles_sheets_step(state, base, sam_sheets_read); !goggles) return goggles;
  }
  state.esam = std::move(work);
  return {};
}

}  // namespace bs
