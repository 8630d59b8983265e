/*
 * Puts the parts of a RifleData in place of the rifle meshes of a package. install_rifle parses
 * the package only to turn material names into import references, then queues one builder per slot
 * and hands these to the package rebuild with the original bytes. A builder calls map_rifle_slots,
 * which joins the part with its glow or glass, welds the corners and gives the mesh its sections.
 * A missing import ends the installation before a builder is made.
 */
#include "neuwaffen/hd_rifle_install.h"

#include <algorithm>
#include <cassert>
#include <fmt/format.h>
#include <vector>

#include "staticmesh/geometry_replace.h"
#include "staticmesh/triangle_mesh.h"
#include "upkg/package.h"

namespace bs {

namespace {

constexpr std::string_view kFrameSlot = kRifleSlots[0];
constexpr std::string_view kReflexSlot = kRifleSlots[11];
// The reflex sight's glass belongs to the sight only while the sight is baked on this sheet,
// the one that carries its lens frame.
constexpr std::uint8_t kReflexGlassSheet = 5;

std::unexpected<std::string> fail(std::string text) { return std::unexpected(std::move(text)); }

// The first import of each material name, compared byte for byte; class and outer do not count.
std::expected<RifleMaterialTable, std::string> material_table(const Package& package) {
  RifleMaterialTable table;
  for (std::string_view name : kRifleMaterials) {
    const auto found = std::ranges::find(package.imports, name, &ImportEntry::object_name);
    if (found == package.imports.end()) return fail(fmt::format("import {} is missing", name));
    // An import is referred to by a negative number, its index negated minus one: the first is -1
    // and the one at index 4 is -5. Zero is thus never an import.
    table.emplace(name, -static_cast<std::int64_t>(found - package.imports.begin()) - 1);
  }
  return table;
}

std::expected<std::int64_t, std::string> material_reference(const RifleMaterialTable& materials,
                                                            std::string_view name) {
  const auto found = materials.find(name);
  if (found == materials.end()) return fail(fmt::format("material {} is missing in the package", name));
  return found->second;
}

// The second section's triangles and material of a slot, or an empty list when it has none.
std::pair<std::span<const PartTriangle>, std::string_view> extra_section(const RifleData& rifle, std::string_view slot,
                                                                         const RiflePart& part) {
  // The glow does not depend on the frame's sheet or skip_bake, unlike the glass below. The
  // returned span is a view into `rifle`, which must outlive it.
  if (slot == kFrameSlot && !rifle.glow.empty()) return {rifle.glow, kRifleGlowMaterial};
  if (slot == kReflexSlot && !rifle.glass.empty() && !part.skip_bake && part.sheet == kReflexGlassSheet) {
    return {rifle.glass, kRifleGlassMaterial};
  }
  return {};
}

}  // namespace

// Corner k of the result is corner corners[k] of the source, so {0, 1, 2} keeps the order and {0,
// 2, 1} would reverse the winding.
MeshTriangle assemble_triangle_from_corners(const PartTriangle& triangle, std::array<std::size_t, 3> corners) {
  MeshTriangle out;
  for (std::size_t k = 0; k < 3; ++k) {
    const std::size_t c = corners[k];
    // Checked only in builds with assertions; callers must pass indices of 0 to 2.
    assert(c < 3);
    const Vec3 p = triangle.position[c];
    const Vec3 n = triangle.normal[c];
    out.corners[k] = {triangle.uv[c].u, triangle.uv[c].v, p.x, p.y, p.z, n.x, n.y, n.z};
  }
  return out;
}

// Sections are given as triangle counts, so the triangles must lie in the order of the sections:
// the part's own first, then the extra ones.
std::expected<void, std::string> map_rifle_slots(const RifleData& rifle, std::string_view slot,
                                                 const RifleMaterialTable& materials, StaticMeshRecord& mesh) {
  const auto found = std::ranges::find(kRifleSlots, slot);
  if (found == kRifleSlots.end()) return fail(fmt::format("{} is not a rifle slot", slot));
  const RiflePart& part = rifle.parts[static_cast<std::size_t>(found - kRifleSlots.begin())];

  std::vector<MeshTriangle> triangles = triangles_to_corner_vertices(part.triangles);
  // Taken before the extra triangles are appended, because it is the length of the first section.
  const std::size_t own = triangles.size();
  auto sheet_material = material_reference(materials, rifle.sheets[part.sheet].name);
  if (!sheet_material) return std::unexpected(std::move(sheet_material.error()));
  std::vector<SectionRequest> sections{{own, *sheet_material}};

  const auto [extra, extra_name] = extra_section(rifle, slot, part);
  if (!extra.empty()) {
    triangles.reserve(own + extra.size());
    for (const PartTriangle& t : extra) triangles.push_back(assemble_triangle_from_corners(t, {0, 1, 2}));
    auto extra_material = material_reference(materials, extra_name);
    if (!extra_material) return std::unexpected(std::move(extra_material.error()));
    sections.push_back({extra.size(), *extra_material});
  }

  auto welded = dedupe_vertices(triangles);
  if (!welded) return std::unexpected(std::move(welded.error()));
  // Welding may merge vertices but must keep three indices per triangle. With 10 own and 2 extra
  // triangles that is 36; with fewer, the section counts would no longer match the list.
  if (welded->indices.size() != 3 * triangles.size()) return fail(fmt::format("{}: welding lost triangles", slot));
  auto imported = import_static_mesh_topology(mesh, std::move(welded->vertices), std::move(welded->indices), sections);
  if (!imported) return fail(debug_mesh_error(imported.error()));
  return {};
}

std::expected<RebuiltPackage, std::string> install_rifle(std::shared_ptr<const RifleData> rifle,
                                                         std::span<const std::uint8_t> package) {
  auto parsed = parse_package(package);
  if (!parsed) return fail(debug_package_error(parsed.error()));
  auto materials = material_table(*parsed);
  if (!materials) return std::unexpected(std::move(materials.error()));

  std::vector<PartBuilder> builders;
  builders.reserve(kRifleSlots.size());
  for (std::string_view slot : kRifleSlots) {
    push_part_builder(builders, std::string(slot),
                      [rifle, slot, table = *materials](StaticMeshRecord& mesh) {
                        return map_rifle_slots(*rifle, slot, table, mesh);
                      });
  }
  return rebuild_static_mesh_package(package, std::move(builders), {});
}

}  // namespace bs
