#pragma once
// The weapon pass that puts parts of the user's Double Agent weapons in place of the game's:
// every chosen part replaces the geometry and sections of one game StaticMesh, its materials
// mapped to materials the game package already imports, and the game's pistol laser sight,
// which has no Double Agent counterpart, is hidden. The parts come from the bundle taken from
// Double Agent when the build has one, else from Double Agent's object package.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bausatz/build_context.h"
#include "bausatz/part_builder.h"
#include "dagent/da_part.h"
#include "staticmesh/geometry_replace.h"
#include "upkg/package.h"
#include "waffen/mesh_package_rebuild.h"

namespace bs {

// One game mesh and the Double Agent part that takes its place, squeezed along z about the
// part's top by `scale`.
struct DaPartRow {
  std::string_view target;
  std::string_view source;
  float scale = 1.0f;
};

inline constexpr float kShortMagazineScale = 0.6097f;

// The 17 rows in the order they run; the sight slot, the magazine and the suppressor choices of
// the context pick the sources and scales.
std::array<DaPartRow, 17> da_part_rows(const BuildContext& context);

// Whether the pass builds the row's target: the pistol's ("FN57..."), the knife's ("Knife...")
// or else the rifle's flag.
bool da_row_applies(std::string_view target, const BuildContext& context);

// z = top + (z - top) * scale for every vertex, top being the largest z (NaN ignored).
void scale_about_top(DaPart& part, float scale);

// The part's sections for the import: each section's triangle count and the reference -(j + 1)
// to the first import j of the game package named as the game's material for it. Errors:
// "{target}: kein CT-Platz fuer DA-Material {}" (no game material for it), "{target}: CT-Import
// {} fehlt" (the package does not import that material).
std::expected<std::vector<SectionRequest>, std::string> da_section_requests(std::string_view target,
                                                                            const DaPart& part,
                                                                            const Package& game);

// Puts the part's vertices, indices and sections into the mesh; a mesh error comes back in its
// debug form.
PartBuild part_builder_topology_import(std::vector<StaticMeshVertex> vertices, std::vector<std::uint16_t> indices,
                                       std::vector<SectionRequest> sections);

// The Double Agent pass over `package` (the game's Ingredients_Obj.usx): the report lines
// handed in, one line per part (and the suppressor's), then the rebuild's; or the first error.
std::expected<RebuiltPackage, std::string> build_da_weapons(std::span<const std::uint8_t> package,
                                                            const BuildContext& context,
                                                            std::vector<std::string> lines);

}  // namespace bs
