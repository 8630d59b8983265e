// The content build in its fixed order of steps (einbau_main): the Double Agent sources, the
// older tool's leftovers, the weapon passes, the new-design sheets, the high-detail weapons, the
// Double Agent weapon sheets and the weapon texture atlas, the prebuilt stages with Sam, the
// pictures, and last the loose files written and read back (or, for a game without a staging
// folder, the container rewritten and read back).

#include <algorithm>
#include <map>
#include <optional>
#include <span>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "bausatz/container_entries.h"
#include "dagent/da_file_failure.h"
#include "dagent/da_sources.h"
#include "einbau/build_state.h"
#include "einbau/container_route.h"
#include "einbau/einbau.h"
#include "einbau/new_weapons_step.h"
#include "einbau/picture_steps.h"
#include "einbau/sam_step.h"
#include "einbau/weapon_steps.h"
#include "lanthorn/leftovers.h"
#include "loose/loose_check.h"
#include "sha256/sha256.h"
#include "stages/prebuilt_install.h"
#include "stages/prebuilt_stage.h"
#include "text/utf8.h"

namespace bs {
namespace {

using Step = std::expected<void, std::string>;

bool uses_double_agent(std::span<const BuildContext> passes, const BuildContext& base) {
  return base.variant == 5 || base.da_goggles ||
         std::ranges::any_of(passes, [](const BuildContext& pass) { return pass.variant == 5; });
}

// Fills the base's Double Agent packages from its folder where they are missing, and hands them
// to every Double Agent pass.
Step load_double_agent_sources(BuildState& state, std::vector<BuildContext>& passes, BuildContext& base) {
  if (!uses_double_agent(passes, base)) return {};
  auto lines = load_da_packages(base);
  if (!lines) {
    // Taken from the user's folder, the failure names the file: the object package is read first
    // and stays when the texture package fails.
    if (!base.da_ordner) return std::unexpected(std::move(lines.error()));
    return std::unexpected(da_file_failure(base.da_daten ? DaFile::CommonTex : DaFile::Common, lines.error()));
  }
  state.add_lines(std::move(*lines));
  for (BuildContext& pass : passes) {
    if (pass.variant != 5) continue;
    pass.da_daten = base.da_daten;
    pass.da_texture_package = base.da_texture_package;
  }
  return {};
}

Step check_leftovers(const BuildGame& game) {
  const std::vector<std::string> leftovers = list_container_leftovers(game.system);
  if (leftovers.empty()) return {};
  return std::unexpected(fmt::format(
      "An older SCCT Lanthorn install is still in this game ({}). Restore the original first.",
      fmt::join(leftovers, ", ")));
}

std::expected<std::vector<PrebuiltStage>, std::string> parse_stages(const BuildContext& base) {
  if (!base.prebuilt_stages) return std::vector<PrebuiltStage>{};
  std::vector<NamedStageBlob> blobs;
  for (const AssetItem& item : **base.prebuilt_stages) {
    blobs.push_back({item.name, item.payload ? std::span<const std::uint8_t>(*item.payload)
                                             : std::span<const std::uint8_t>()});
  }
  return parse_prebuilt_stages(blobs);
}

bool names_package(std::string_view target, std::string_view package) {
  return entry_name_matches(target, package) || entry_name_matches(package, target);
}

// The digests of the packages as the stages applied so far left them, by the lower-cased name the
// package is kept under, so that a package that several stages change is digested once. An entry
// is only written for bytes that nothing but the stages changes in between.
using KnownDigests = std::map<std::string, std::optional<Sha256Digest>>;

// The current bytes of one of the three packages the build keeps apart, read from the container
// under the stage's spelling when no step has changed it yet.
Step apply_stage_to_kept(BuildState& state, const PrebuiltStage& stage, const std::string& target,
                         std::optional<PackageBytes>& current, std::optional<Sha256Digest>& digest) {
  if (!current) {
    auto read = state.read_entry(target);
    if (!read) return std::unexpected(std::move(read.error()));
    current = std::move(*read);
  }
  auto next = install_prebuilt_stage(stage, target, *current, digest, {}, state.report);
  if (!next) return std::unexpected(std::move(next.error()));
  current = std::move(*next);
  return {};
}

// Any other package: the one an earlier stage changed (taken out of the list), else the entry;
// the result goes to the end of the list under this stage's spelling.
Step apply_stage_to_other(BuildState& state, const PrebuiltStage& stage, const std::string& target,
                          std::optional<Sha256Digest>& digest) {
  PackageBytes input;
  const auto earlier = std::ranges::find_if(state.other_packages, [&](const LooseFile& file) {
    return ascii_lower(file.name) == ascii_lower(target);
  });
  if (earlier != state.other_packages.end()) {
    input = std::move(earlier->bytes);
    state.other_packages.erase(earlier);
  } else {
    auto read = state.read_entry_named(target);
    if (!read) return std::unexpected(std::move(read.error()));
    input = std::move(*read);
  }
  auto next = install_prebuilt_stage(stage, target, input, digest, {}, state.report);
  if (!next) return std::unexpected(std::move(next.error()));
  state.other_packages.push_back({target, std::move(*next)});
  return {};
}

// Every stage's parts for the packages other than Sam's, which the Sam step applied. The three
// packages the build keeps apart are known by the same rule as Sam's (the whole name, or a path
// ending in it), so that a stage naming one by its path never works on a second copy of it.
Step apply_remaining_stages(BuildState& state, std::span<const PrebuiltStage> stages) {
  KnownDigests known;
  for (const PrebuiltStage& stage : stages) {
    for (const std::string& target : unique_names_ignore_case(stage)) {
      Step applied;
      if (names_package(target, "ESam.ukx")) {
        continue;
      } else if (names_package(target, "Ingredients_Obj.usx")) {
        applied = apply_stage_to_kept(state, stage, target, state.ingredients_obj, known["ingredients_obj.usx"]);
      } else if (names_package(target, "Ingredients_Tex.utx")) {
        applied = apply_stage_to_kept(state, stage, target, state.ingredients_tex, known["ingredients_tex.utx"]);
      } else if (names_package(target, "ESam_TEX.utx")) {
        applied = apply_stage_to_kept(state, stage, target, state.esam_tex, known["esam_tex.utx"]);
      } else {
        // Found again by the rule apply_stage_to_other finds an earlier result by; a name of one
        // of the kept packages never comes here.
        applied = apply_stage_to_other(state, stage, target, known[ascii_lower(target)]);
      }
      if (!applied) return applied;
    }
  }
  return {};
}

// Writes the loose files under the staging folder, reads them back and names them last.
ContentBuildResult write_and_check(BuildState& state, const std::filesystem::path& staging,
                                   const std::vector<LooseFile>& files) {
  auto archive = state.directory();
  if (!archive) return std::unexpected(std::move(archive.error()));
  auto written = write_loose_files(**archive, staging, files, state.report, state.game().file_ops());
  if (!written) return std::unexpected(std::move(written.error()));
  auto checked = check_loose_files(staging, *written, files, state.game().file_ops());
  if (!checked) return std::unexpected(std::move(checked.error()));
  state.add_lines(std::move(*checked));
  state.report.push_back(fmt::format("LOSE: {}", fmt::join(*written, "|")));
  return BuiltContent{std::move(state.report), std::move(*written)};
}

}  // namespace

ContentBuildResult einbau_main(const BuildGame& game, std::vector<BuildContext> passes, BuildContext base) {
  BuildState state(game);
  state.report.push_back(fmt::format("Spiel: {}", path_to_utf8(game.root)));

  if (auto loaded = load_double_agent_sources(state, passes, base); !loaded) {
    return std::unexpected(std::move(loaded.error()));
  }
  if (game.staging) {
    if (auto clean = check_leftovers(game); !clean) return std::unexpected(std::move(clean.error()));
  } else {
    // The container route: nothing is written while the game runs, and earlier changes of the
    // container are undone before its entries are read.
    if (auto idle = refuse_while_game_runs(game); !idle) return std::unexpected(std::move(idle.error()));
    if (auto undone = undo_earlier_container_changes(game, state.report); !undone) {
      return std::unexpected(std::move(undone.error()));
    }
  }

  // Read in every build: the first weapon pass and the new weapons start from it.
  auto original_obj = state.read_entry("Ingredients_Obj.usx");
  if (!original_obj) return std::unexpected(std::move(original_obj.error()));

  if (auto step = run_weapon_passes(state, passes, *original_obj); !step) return std::unexpected(std::move(step.error()));
  // The new-design sheets are built before the new weapons, the Double Agent sheets and the
  // texture atlas after them.
  auto new_design_sheets = run_new_design_sheets(state, passes);
  if (!new_design_sheets) return std::unexpected(std::move(new_design_sheets.error()));
  if (auto step = run_new_weapons_step(state, base, *original_obj); !step) {
    return std::unexpected(std::move(step.error()));
  }
  if (auto step = run_weapon_sheet_step(state, passes, base, std::move(*new_design_sheets)); !step) {
    return std::unexpected(std::move(step.error()));
  }

  auto stages = parse_stages(base);
  if (!stages) return std::unexpected(std::move(stages.error()));
  if (auto step = run_sam_step(state, base, *stages); !step) return std::unexpected(std::move(step.error()));
  if (auto step = apply_remaining_stages(state, *stages); !step) return std::unexpected(std::move(step.error()));

  if (auto step = run_hud_step(state, base); !step) return std::unexpected(std::move(step.error()));
  if (auto step = run_picture_steps(state, base); !step) return std::unexpected(std::move(step.error()));

  if (!game.staging) return finish_in_container(state, base, *original_obj);
  const std::vector<LooseFile> files = state.take_loose_files();
  if (files.empty()) return std::unexpected(std::string("Nichts zu tauschen"));
  return write_and_check(state, *game.staging, files);
}

}  // namespace bs
