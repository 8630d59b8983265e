/*
 * Turns the picture sets of the base context into replaced files, kept in the state beside the
 * originals they replace. The HUD has its own installer, while the mission and loading pictures
 * share one loop over two table rows that differ in set, folder, label and target fields. Each
 * result is checked for being empty before anything of it is stored, so a set that matches nothing
 * is an error and not a silent success.
 */
#include "einbau/picture_steps.h"

#include <array>
#include <iterator>

#include <fmt/format.h>

#include "bausatz/container_entries.h"
#include "hud/install_hud.h"
#include "hud/mission_images.h"

namespace bs {

std::expected<void, std::string> run_hud_step(BuildState& state, const BuildContext& base) {
  if (!base.hud_pictures) return {};
  auto archive = state.directory();
  if (!archive) return std::unexpected(std::move(archive.error()));
  auto hud = install_hud(**archive, **base.hud_pictures, base.hud_soft != 0, base.hud_modern != 0);
  if (!hud) return std::unexpected(std::move(hud.error()));
  if (hud->replacements.empty()) {
    return std::unexpected(std::string("HUD gewuenscht, aber kein Blatt ersetzt -- Buendel oder Liste stimmt nicht"));
  }
  state.add_lines(std::move(hud->lines));
  // The count has to be taken before the replacements are moved into the state below.
  state.report.push_back(fmt::format("HUD: {} Blatt/Blaetter ersetzt", count_dds_names(hud->replacements)));
  // The replaced originals serve only a build that changes the container itself.
  state.hud_files = std::move(hud->replacements);
  state.hud_originals = std::move(hud->originals);
  return {};
}

std::expected<void, std::string> run_picture_steps(BuildState& state, const BuildContext& base) {
  struct PicturePass {
    const std::optional<AssetSet>& pictures;
    std::string_view folder;
    std::string_view label;
    // A reference to the state's own field, so what the loop moves in here lands in the build
    // itself.
    std::vector<LooseFile>& files;
    std::vector<HudBackupEntry>& originals;
  };
  const std::array<PicturePass, 2> passes = {{
      {base.map_pictures, "Maps", "Missionsbilder", state.map_files, state.map_originals},
      {base.loading_pictures, "GenLoadings", "Ladebilder", state.loading_files, state.loading_originals},
  }};
  for (const PicturePass& pass : passes) {
    if (!pass.pictures) continue;
    // Asked for only when a set is present. If the second pass fails, the files of the first stay
    // in the state.
    auto archive = state.directory();
    if (!archive) return std::unexpected(std::move(archive.error()));
    const std::array<std::string_view, 1> folders = {pass.folder};
    auto built = build_mission_images(**archive, **pass.pictures, folders);
    if (!built) return std::unexpected(std::move(built.error()));
    if (built->replacements.empty()) {
      return std::unexpected(fmt::format("{} gewuenscht, aber kein Blatt ersetzt", pass.label));
    }
    state.add_lines(std::move(built->lines));
    state.report.push_back(fmt::format("{}: {} Blatt/Blaetter ersetzt", pass.label, built->replacements.size()));
    pass.files = std::move(built->replacements);
    pass.originals = std::move(built->originals);
  }
  return {};
}

}  // namespace bs
