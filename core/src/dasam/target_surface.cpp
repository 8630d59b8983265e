/*
 * Turns a mesh's serial bytes into sections, vertex bindings and strip triangles, and lends the
 * target's bindings to the donor's points. The sections come first, because their palettes
 * translate the vertices' bone slots and their index ranges delimit the strips. Step 1 moves the
 * result into the model and adds the bones; step 9 searches those triangles for the nearest
 * surface to each donor point, so it must run after step 1. Turning a packed vector stands apart
 * and needs no model.
 */
#include "dasam/target_surface.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "dasam/triangle_grid.h"
#include "skelett/bones.h"
#include "skelett/skin_stream.h"
#include "vektor/round_half_away.h"

namespace bs {

namespace {

std::string material_name(const Package& package, const LodMeshRecord& mesh, std::uint16_t material) {
  if (material >= mesh.materials.size()) return {};
  return referenced_name(package, mesh.materials[material]).value_or(std::string());
}

// The low bytes of the palette behind the section's face count: a count byte at c + 2, then
// that many u16 entries.
std::vector<std::uint8_t> palette_of(std::span<const std::uint8_t> body, const RenderSection& section) {
  // Skips the two bytes of the face count to reach the palette's count byte.
  const std::uint64_t count_pos = section.position + 2;
  if (count_pos >= body.size()) return {};
  const std::uint64_t count = body[count_pos];
  // Compares with the bytes left after the count byte; the check above keeps the subtraction from
  // wrapping. With 4 bytes left, 2 entries fit and 3 give an empty palette.
  if (2 * count > body.size() - count_pos - 1) return {};
  std::vector<std::uint8_t> palette;
  palette.reserve(count);
  for (std::uint64_t k = 0; k < count; ++k) palette.push_back(body[count_pos + 1 + 2 * k]);
  return palette;
}

// Maps -1 to 1, 0 to 128 and 1 to 255. Limiting comes before the cast, since casting a float
// outside the byte's range is undefined; the negated test also sends NaN to 0.
std::uint8_t pack_component(float c) {
  const float packed = round_half_away(c * 127.0f + 128.0f);
  if (!(packed > 0.0f)) return 0;
  return packed >= 255.0f ? 255 : static_cast<std::uint8_t>(packed);
}

std::string target_fault_text(SurfaceFault fault) {
  switch (fault.kind) {
    case SurfaceFault::Kind::no_stream: return "kein Renderteil";
    case SurfaceFault::Kind::no_sections: return "keine Abschnitte gefunden";
    case SurfaceFault::Kind::no_triangles: return "Zielmodell hat keine Dreiecke";
    case SurfaceFault::Kind::unreadable:
    case SurfaceFault::Kind::damaged_strip: break;
  }
  // Reached only by the two kinds that carry a text of their own.
  return std::move(fault.text);
}

}  // namespace

std::vector<SectionEntry> section_entries(std::span<const std::uint8_t> body, const LodMeshRecord& mesh,
                                          const Package& package) {
  std::vector<SectionEntry> entries;
  for (const RenderSection& section : find_render_sections(body, mesh)) {
    entries.push_back({section, material_name(package, mesh, section.material), palette_of(body, section)});
  }
  return entries;
}

std::expected<std::vector<TargetTriangle>, std::string> strip_triangles(std::span<const SectionEntry> sections,
                                                                        std::span<const std::uint16_t> indices,
                                                                        std::size_t vertex_count, StripRule rule) {
  std::vector<TargetTriangle> triangles;
  for (std::size_t s = 0; s < sections.size(); ++s) {
    const std::uint64_t first = sections[s].section.first_index;
    // A strip of n triples needs n + 2 indices, and the end is clipped to the index list. Three
    // triples from index 0 read indices 0 to 4.
    const std::uint64_t bound = std::min<std::uint64_t>(indices.size(), first + sections[s].section.after_palette + 2);
    // Keeps the unsigned bound - 2 from wrapping round to a huge loop limit.
    if (bound < 2) continue;
    for (std::uint64_t i = first; i < bound - 2; ++i) {
      const std::uint16_t a = indices[i];
      const std::uint16_t b = indices[i + 1];
      const std::uint16_t c = indices[i + 2];
      // Degenerate triples are dropped before the range check, so a corner beyond the stream is
      // reported only from a real triangle.
      if (a == c || a == b || b == c) continue;
      for (const std::uint16_t corner : {a, b, c}) {
        if (corner >= vertex_count) {
          return std::unexpected(
              fmt::format("Abschnitt {} verweist auf Vertex {}, der Strom hat {} Vertices", s, corner, vertex_count));
        }
      }
      // The place is counted from the section's own first index, and skipped triples count too;
      // otherwise the winding would flip after each degenerate triple. At place 1, (B, A, C)
      // becomes (B, C, A).
      const bool odd = rule == StripRule::target && (i - first) % 2 != 0;
      triangles.push_back({odd ? std::array{a, c, b} : std::array{a, b, c}, s});
    }
  }
  return triangles;
}

VertexBindings vertex_bindings(std::span<const SectionEntry> sections, std::span<const SkinVertex> vertices) {
  VertexBindings out;
  out.bindings.resize(vertices.size());
  out.section_vertices.resize(sections.size());
  for (std::size_t s = 0; s < sections.size(); ++s) {
    // Without vertices, size() - 1 below would wrap; the section keeps an empty list.
    if (vertices.empty()) continue;
    const std::uint64_t last = std::min<std::uint64_t>(sections[s].section.max_vertex, vertices.size() - 1);
    for (std::uint64_t v = sections[s].section.min_vertex; v <= last; ++v) {
      out.section_vertices[s].push_back(static_cast<std::uint16_t>(v));
      // An empty list means no earlier section could bind the vertex, so a later one that holds it
      // may still do so.
      if (out.bindings[v].empty()) out.bindings[v] = bone_weights_of_vertex(vertices[v], sections[s].palette);
    }
  }
  return out;
}

PackedVector turn_packed_vector(PackedVector vector, const std::array<float, 9>& m) {
  // Inverse of pack_component: byte 128 is 0 and byte 255 is 1. x lies in byte 2, y in byte 1 and
  // z in byte 0.
  auto component = [&](int byte) { return (static_cast<float>((vector.bits >> (8 * byte)) & 0xFF) - 128.0f) / 127.0f; };
  const float x = component(2);
  const float y = component(1);
  const float z = component(0);
  const float old_length = std::sqrt(x * x + y * y + z * z);
  if (old_length < 0.0001f) return vector;
  const float tx = m[0] * x + m[1] * y + m[2] * z;
  const float ty = m[3] * x + m[4] * y + m[5] * z;
  const float tz = m[6] * x + m[7] * y + m[8] * z;
  const float new_length = std::sqrt(tx * tx + ty * ty + tz * tz);
  if (new_length < 0.000001f) return vector;
  // Removes any scale in the matrix: one that doubles a vector of length 1 gives k = 0.5, and the
  // packed length stays 1.
  const float k = old_length / new_length;
  const std::uint32_t w = vector.bits & 0xFF000000u;
  return {w | std::uint32_t{pack_component(tx * k)} << 16 | std::uint32_t{pack_component(ty * k)} << 8 |
          pack_component(tz * k)};
}

std::expected<MeshSurface, SurfaceFault> read_mesh_surface(std::span<const std::uint8_t> body, const Package& package,
                                                            StripRule rule) {
  using enum SurfaceFault::Kind;
  // The order of the checks decides which fault is named when several apply. Sections must be
  // there before bindings and triangles, as both are built from them.
  auto mesh = read_lod_mesh(body, package.names);
  if (!mesh) return std::unexpected(SurfaceFault{unreadable, display_mesh_error(mesh.error())});
  auto stream = find_skin_vertex_stream(body, *mesh);
  if (!stream) return std::unexpected(SurfaceFault{no_stream, {}});
  MeshSurface surface;
  surface.sections = section_entries(body, *mesh, package);
  if (surface.sections.empty()) return std::unexpected(SurfaceFault{no_sections, {}});
  surface.vertices = std::move(stream->vertices);
  surface.indices = std::move(stream->indices);
  surface.bound = vertex_bindings(surface.sections, surface.vertices);
  auto triangles = strip_triangles(surface.sections, surface.indices, surface.vertices.size(), rule);
  if (!triangles) return std::unexpected(SurfaceFault{damaged_strip, triangles.error()});
  if (triangles->empty()) return std::unexpected(SurfaceFault{no_triangles, {}});
  surface.triangles = std::move(*triangles);
  return surface;
}

FitStepResult read_target(FitContext& context) {
  FitModel& model = context.model;
  const Package& package = *context.inputs.target_package;
  const std::span<const std::uint8_t> body = context.inputs.target_mesh;
  auto surface = read_mesh_surface(body, package, StripRule::target);
  // Returns before the model is touched, so a failed read leaves its old contents in place.
  if (!surface) return std::unexpected(target_fault_text(std::move(surface.error())));
  model.sections = std::move(surface->sections);
  model.target_vertices = std::move(surface->vertices);
  model.target_indices = std::move(surface->indices);
  model.target_binding = std::move(surface->bound.bindings);
  model.section_vertices = std::move(surface->bound.section_vertices);
  model.target_triangles = std::move(surface->triangles);
  model.bones = read_skeleton_bones(body, package.names);
  // Positions and transforms are derived from the bones just read and must be renewed together
  // with them.
  model.bone_positions = bone_world_positions(model.bones);
  model.bone_transforms = bone_world_transforms(model.bones);
  return {};
}

FitStepResult inherit_target_binding(FitContext& context) {
  FitModel& model = context.model;
  auto grid = build_triangle_grid(model.target_triangles, model.target_vertices);
  if (!grid) return std::unexpected(grid.error());
  const std::size_t count = model.points.size();
  // Resets all three lists to one entry per donor point, so nothing from an earlier run remains.
  model.binding.assign(count, {});
  model.nearest_distance.assign(count, 0.0f);
  model.nearest_triangle.assign(count, 0);
  std::vector<std::uint32_t> scratch;
  for (std::size_t i = 0; i < count; ++i) {
    // When no triangle is near enough, the search returns triangle 0 with weights (1, 0, 0) and
    // the largest float as squared distance. The point then takes the binding of that triangle's
    // first corner, and its huge distance tells later steps so. Step 1 refuses a target without
    // triangles, which keeps index 0 valid.
    const NearestSurface hit =
        nearest_surface(*grid, model.target_triangles, model.target_vertices, position_of(model.points[i]), scratch);
    HashedWeights weights;
    blend_corner_bindings(model.target_triangles[hit.triangle], hit.weights, model.target_binding, weights);
    InfluenceList list = quantize_weights_u16(std::move(weights));
    sort_canonical(list);
    // Small shares can become 0 when the weights are made whole numbers; such entries are dropped
    // so that they do not count as influences.
    std::erase_if(list, [](const Influence& entry) { return entry.weight == 0; });
    model.binding[i] = std::move(list);
    // The search yields a squared distance; the lower limit keeps the root from a negative
    // argument.
    model.nearest_distance[i] = std::sqrt(std::max(hit.squared_distance, 0.0f));
    model.nearest_triangle[i] = hit.triangle;
  }
  return {};
}

}  // namespace bs
