/*
 * Runs one weapon pass: it loads the pistol model if the variant needs one, lists the part
 * builders, keeps those of the chosen weapons and hands them to the package rebuild. Variant 0
 * returns a copy before any of this, and variant 5 leaves for the Double Agent builder before the
 * list is made. Report lines gather in one vector that travels along, so the model's lines stand
 * ahead of the rebuild's. The loaded model is shared between the builders and lives as long as one
 * of them holds it.
 */
#include "einbau/weapon_build.h"

#include <fmt/format.h>

#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "bausatz/part_builder.h"
#include "einbau/da_weapon_parts.h"
#include "geometrie/weapon_details.h"
#include "neuwaffen/file_source.h"
#include "neuwaffen/fiveseven_geometry.h"
#include "neuwaffen/service_pistol.h"

namespace bs {

namespace {

using Lines = std::vector<std::string>;

// The sight bracket's segment counts that the selection offers.
bool offered_bracket_segments(std::uint64_t segments) {
  return segments == 16 || segments == 32 || segments == 48 || segments == 64;
}

void prefix_lines(Lines& out, std::string_view model, const Lines& lines) {
  for (const std::string& line : lines) out.push_back(fmt::format("{}: {}", model, line));
}

// The FiveSeven from the built-in files when the build has them, else from the user's folder.
std::expected<FiveSevenMesh, std::string> fiveseven_mesh(const BuildContext& context) {
  const Fassung fassung = fassung_of(context.fiveseven_fassung);
  // The built-in files win even when a folder is given too; a failure in them is returned and does
  // not fall back to the folder.
  if (context.fiveseven_files) return build_fiveseven_geometry(embedded_file_source(*context.fiveseven_files), fassung);
  if (context.service_ordner) return build_fiveseven_geometry_from_folder(*context.service_ordner, fassung);
  return std::unexpected("FiveSeven braucht service_ordner (model_0..3.obj)");
}

// The pistol's parts for this pass, with the model's report lines; the game's own parts need
// no model.
std::expected<PistolParts, std::string> pistol_parts(const BuildContext& context, Lines& lines) {
  switch (pistol_source(context)) {
    case PistolSource::ServicePistol: {
      if (!context.service_ordner) return std::unexpected("Neuentwurf braucht service_ordner (model_0/model_1.obj)");
      auto mesh = build_service_pistol_from_models(*context.service_ordner);
      if (!mesh) return std::unexpected(std::move(mesh.error()));
      // The report is copied out with its prefix before the mesh is moved into shared ownership
      // below.
      prefix_lines(lines, "Service Pistol", mesh->report);
      return service_pistol_parts(std::make_shared<const ServicePistolMesh>(std::move(*mesh)));
    }
    case PistolSource::FiveSeven: {
      auto mesh = fiveseven_mesh(context);
      if (!mesh) return std::unexpected(std::move(mesh.error()));
      prefix_lines(lines, "FN Five-seveN", mesh->report);
      return fiveseven_parts(std::make_shared<const FiveSevenMesh>(std::move(*mesh)));
    }
    case PistolSource::Game:
      break;
  }
  return PistolParts{};
}

// The builders of the game's weapon meshes in the order they run, before the weapons of the
// pass are picked from them.
std::expected<std::vector<PartBuilder>, std::string> weapon_part_list(const BuildContext& context,
                                                                      const PistolParts& parts) {
  // Variant 1 changes only the side counts of the rifle's and the pistol's frame, so the list ends
  // after these two entries.
  const bool sides_only = context.variant == 1;
  const bool laser = context.fiveseven_laser != 0;
  const SharedBevel bevel = part_builder_bevel();

  std::vector<PartBuilder> list;
  push_part_builder(list, "FN2000_SAM_Frame", part_builder_fn2000_frame(context.rifle_sides, sides_only, bevel));
  push_part_builder(list, "FN57_SAM_Frame",
                    part_builder_fn57_frame(parts, context.pistol_sides, sides_only, laser, bevel));
  if (sides_only) return list;

  // Checked here, before the list is filtered, so a pass on the pistol alone refuses it too.
  if (!offered_bracket_segments(context.bracket_segments)) {
    // Reached for variants other than 1 only, since sides-only passes have already returned; 40
    // segments fail here but pass there.
    return std::unexpected(fmt::format("{} Segmente sind keine der angebotenen Stufen", context.bracket_segments));
  }
  push_part_builder(list, "FN2000_SAM_ReflexSight", part_builder_reflex_sight(context.bracket_segments));
  push_part_builder(list, "FN57_SAM_Slide", part_builder_fn57_slide(parts, bevel));
  push_part_builder(list, "FN2000_SAM_Grip", part_builder_named("FN2000_SAM_Grip", bevel));
  // Replaces the first function of the entry just pushed with one that adds the grip's details. It
  // works on the back of the list, so no other push may come between.
  list.back().first = [](StaticMeshRecord& mesh) -> std::expected<void, MeshError> {
    if (auto added = add_fn2000_grip_details(mesh); !added) return std::unexpected(std::move(added.error()));
    return {};
  };
  push_part_builder(list, "FN57_SAM_Mag", part_builder_fn57_mag(parts, bevel));
  push_part_builder(list, "FN57_SAM_OCPMK2", part_builder_ocp_mk2(parts, laser, bevel));
  // The glow gets an entry only for the FiveSeven with its laser; in the other passes its mesh is
  // not rebuilt.
  if (parts.source == PistolSource::FiveSeven && laser) {
    push_part_builder(list, "FN57_SAM_Glow", part_builder_fn57_glow());
  }
  push_part_builder(list, "FN2000_SAM_Stock", part_builder_named("FN2000_SAM_Stock", bevel));
  push_part_builder(list, "FN2000_SAM_Scope_MK2", part_builder_named("FN2000_SAM_Scope_MK2", bevel));
  return list;
}

}  // namespace

PistolSource pistol_source(const BuildContext& context) {
  // Tested before the variant, so variant 3 or 4 for the rifle alone gives the game's parts and
  // asks for no model files.
  if (context.for_pistol == 0) return PistolSource::Game;
  if (context.variant == 3) return PistolSource::ServicePistol;
  if (context.variant == 4) return PistolSource::FiveSeven;
  return PistolSource::Game;
}

std::expected<RebuiltPackage, std::string> build_weapons(std::span<const std::uint8_t> package,
                                                         const BuildContext& context) {
  if (context.variant == 0) return RebuiltPackage{{package.begin(), package.end()}, {}};

  Lines lines;
  // Loaded before the list is made, so a missing model folder is reported ahead of a bad segment
  // count.
  auto parts = pistol_parts(context, lines);
  if (!parts) return std::unexpected(std::move(parts.error()));

  // For variant 5 `pistol_source` gives Game, so no model was loaded and `lines` is still empty
  // here.
  if (context.variant == 5) return build_da_weapons(package, context, std::move(lines));

  auto list = weapon_part_list(context, *parts);
  if (!list) return std::unexpected(std::move(list.error()));
  // The list is built for both weapons and cut down here, which keeps the order of the entries
  // that remain.
  retain_fn57_entries(*list, context.for_rifle != 0, context.for_pistol != 0);
  // The pass holds the model only through its builders, so dropped entries release it.
  parts = PistolParts{};
  // A pass for neither weapon ends here with a copy, without the rebuild and its summary line.
  if (list->empty()) return RebuiltPackage{{package.begin(), package.end()}, std::move(lines)};
  return rebuild_static_mesh_package(package, std::move(*list), std::move(lines));
}

}  // namespace bs
