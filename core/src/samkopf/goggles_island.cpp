/*
 * Finds, for each skeletal mesh with swappable goggles, where on its goggles sheet new pixels can
 * go. A mesh is read, split into render sections and classified; the model's main housing section
 * then names the material, and all parts on that material are planned together. Their triangles
 * are marked in a grid of 64 x 64 cells, whose largest free rectangle becomes the island. Texture
 * coordinates go into the grid as raw steps and into the footprint as fractions of the sheet.
 */
#include "samkopf/goggles_island.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "samkopf/goggles_parts.h"
#include "samkopf/island_grid.h"
#include "skelett/lod_mesh.h"
#include "skelett/render_sections.h"
#include "skelett/skin_stream.h"
#include "upkg/package.h"

namespace bs {

namespace {

// Eight of 64 cells is an eighth of the sheet. A free band of 7 x 64 cells is refused although its
// area is large.
constexpr int kMinIsland = 8;  // cells an island needs in each direction
// This many coordinate steps span the sheet once, so 1024 becomes 0.5 and one grid cell is 32
// steps wide.
constexpr float kUvSteps = 2048.0f;

// Marks the triangle's bounding box and not its exact shape, so cells beside a slanted edge count
// as used too. The island can come out smaller for it, but does not cut into a triangle.
void mark_triangle(IslandGrid& grid, const SectionTriangle& t, std::span<const SkinVertex> vertices) {
  // With a braced list std::minmax returns values and not references, so the bindings stay valid
  // after the statement.
  const auto [umin, umax] = std::minmax({vertices[t[0]].u, vertices[t[1]].u, vertices[t[2]].u});
  const auto [vmin, vmax] = std::minmax({vertices[t[0]].v, vertices[t[1]].v, vertices[t[2]].v});
  mark_island_cells(grid, umin, umax, vmin, vmax);
}

// Nothing is wrapped or clamped: a coordinate above 2048 gives a fraction above 1.
UvTriangle uv_triangle(const SectionTriangle& t, std::span<const SkinVertex> vertices) {
  UvTriangle uv{};
  for (std::size_t k = 0; k < 3; ++k) {
    uv.corners[k] = {static_cast<float>(vertices[t[k]].u) / kUvSteps, static_cast<float>(vertices[t[k]].v) / kUvSteps};
  }
  return uv;
}

// The island of one model whose goggles were classified into `parts`; nothing when the model has
// no housing part to plan with.
std::expected<std::optional<GogglesIsland>, std::string> island_of_model(const std::string& model,
                                                                         std::span<const GogglesPart> parts,
                                                                         const Package& package,
                                                                         std::span<const std::int64_t> materials,
                                                                         const SkinVertexStream& stream) {
  const GogglesPart* main = nullptr;
  for (const GogglesPart& part : parts) {
    // A part without goggles triangles, or one that glows, cannot be the housing that names the
    // material.
    if (part.goggles_count == 0 || part.glow) continue;
    // The comparison includes equality, so of two parts with 60 goggles triangles each the later
    // one wins.
    if (main == nullptr || part.goggles_count >= main->goggles_count) main = &part;
  }
  if (main == nullptr) return std::nullopt;

  GogglesIsland island;
  island.model = model;
  island.material = section_material_name(main->section, package.imports, materials);
  const std::int64_t plan_reference = section_material_reference(main->section, materials);
  std::vector<const GogglesPart*> plan;
  std::vector<std::size_t> plan_numbers;
  // Every part on the housing's material joins, even one with no goggles triangles, because its
  // pixels lie on the same sheet. plan_numbers runs parallel to plan and keeps each part's
  // position in the full list, which the strip reader needs.
  for (std::size_t p = 0; p < parts.size(); ++p) {
    if (section_material_reference(parts[p].section, materials) != plan_reference) continue;
    plan.push_back(&parts[p]);
    plan_numbers.push_back(p);
  }

  const std::span<const SkinVertex> vertices = stream.vertices;
  // If nothing but goggles uses the sheet, there is nothing to keep clear of, and the model stays
  // without an island.
  const bool any_rest = std::any_of(plan.begin(), plan.end(), [](const GogglesPart* p) { return !p->rest.empty(); });
  if (any_rest) {
    IslandGrid grid{};
    for (const GogglesPart* part : plan) {
      for (const SectionTriangle& t : part->rest) mark_triangle(grid, t, vertices);
      // The old goggles block their cells as well, so the island overlaps neither them nor the
      // rest.
      for (const SectionTriangle& t : part->goggles) mark_triangle(grid, t, vertices);
    }
    const std::optional<CellBox> box = largest_free_rectangle(grid);
    if (!box) return std::unexpected(fmt::format("{}: keine freie Insel auf {}", model, island.material));
    const int width = box->x1 - box->x0;
    const int height = box->y1 - box->y0;
    // The upper bounds are exclusive, so the differences are cell counts, and both have to reach
    // the minimum.
    if (width < kMinIsland || height < kMinIsland) {
      return std::unexpected(
          fmt::format("{}: freie Insel auf {} zu klein ({}x{} Kaestchen)", model, island.material, width, height));
    }
    island.has_island = true;
    // Cells 18 to 64, for example, become 0.28125 to 1.0; dividing by 64 is exact in float.
    island.u0 = static_cast<float>(box->x0) / kIslandGridSize;
    island.u1 = static_cast<float>(box->x1) / kIslandGridSize;
    island.v0 = static_cast<float>(box->y0) / kIslandGridSize;
    island.v1 = static_cast<float>(box->y1) / kIslandGridSize;
  }

  // The old goggles' footprint: every triangle of the plan sections' strips that stayed off the rest.
  for (std::size_t i = 0; i < plan.size(); ++i) {
    const std::set<SectionTriangle> rest(plan[i]->rest.begin(), plan[i]->rest.end());
    // Reading the strip again keeps its triangle order and also takes in triangles that are in
    // neither list of the part.
    auto triangles = section_strip_triangles(plan[i]->section, plan_numbers[i], stream);
    if (!triangles) return std::unexpected(fmt::format("{}: {}", model, triangles.error()));
    for (const SectionTriangle& t : *triangles) {
      if (!rest.contains(t)) island.goggles_uv.push_back(uv_triangle(t, vertices));
    }
  }
  return island;
}

}  // namespace

std::expected<std::vector<GogglesIsland>, std::string> place_goggles_island(std::span<const std::uint8_t> esam_ukx,
                                                                             const EnvLookup& env,
                                                                             const DiagnosticSink& diagnostics) {
  const auto package = parse_package(esam_ukx);
  if (!package) return std::unexpected(fmt::format("Paket: {}", display_package_error(package.error())));

  std::vector<GogglesIsland> islands;
  for (const ExportEntry& entry : package->exports) {
    if (entry.class_name != "SkeletalMesh" || entry.serial_size <= 0) continue;
    const auto body = export_data(entry, esam_ukx);
    if (!body) continue;
    // A body the readers reject carries no swappable goggles and is passed over.
    const auto mesh = read_lod_mesh(*body, package->names);
    if (!mesh) continue;
    const auto stream = find_skin_vertex_stream(*body, *mesh);
    if (!stream) continue;
    // One classification serves the swappable test and the island; a damaged strip is an error
    // here rather than a model quietly left with its old goggles.
    const std::vector<RenderSection> sections = find_render_sections(*body, *mesh);
    const auto parts = classify_goggles_parts(sections, package->imports, mesh->materials, *stream, env, diagnostics);
    if (!parts) return std::unexpected(fmt::format("{}: {}", entry.object_name, parts.error()));
    // Tested before the island is planned, so a crowded sheet on a model without swappable goggles
    // cannot fail the whole run.
    if (!parts_have_swappable_goggles(*parts)) continue;

    auto island = island_of_model(entry.object_name, *parts, *package, mesh->materials, *stream);
    // The text already begins with the model's name and is passed on unchanged.
    if (!island) return std::unexpected(std::move(island.error()));
    if (*island) islands.push_back(std::move(**island));
  }
  // Finding no model is an error, so a successful result holds at least one entry.
  if (islands.empty()) return std::unexpected(std::string("kein Modell mit tauschbarer Brille"));
  return islands;
}

}  // namespace bs
