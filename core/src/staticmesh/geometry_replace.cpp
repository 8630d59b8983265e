/*
 * Replaces the geometry of a static mesh, imports a topology with its own sections, moves vertices
 * and recomputes normals and tangent frames. Both model operations check the new lists against the
 * model alone, then fill them up to the mesh's old counts. The plain replacement hands the result
 * to the append-only edit; the import rewrites the section list of the tail block itself and ends
 * with the collision check, when the mesh has already changed. Normals are summed over the whole
 * mesh first and written only for the vertices asked for.
 */
#include "staticmesh/geometry_replace.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>

#include "rest/restblock.h"
#include "staticmesh/gentle_rebuild.h"

namespace bs {

namespace {

constexpr std::size_t kMaxVertices = 65'535;
constexpr std::size_t kMaxIndices = 196'607;  // 65,535 triangles
constexpr std::uint64_t kMaxFirstIndex = 65'535;

std::unexpected<MeshError> format_error(std::string message) {
  return std::unexpected(MeshError::format(std::move(message)));
}

// Has to run before the lists are filled up: with 50 model vertices in a mesh of 100, index 60
// would otherwise name a filler copy.
std::expected<void, MeshError> refuse_index_past_vertices(const std::vector<std::uint16_t>& indices,
                                                          std::size_t vertex_count) {
  // `indices` must not be empty, or `max_element` returns the end; both callers refuse empty lists
  // first.
  const std::uint16_t largest = *std::max_element(indices.begin(), indices.end());
  if (largest >= vertex_count) {
    return format_error(fmt::format("Index {} verweist hinter Vertexanzahl {}", largest, vertex_count));
  }
  return {};
}

// Fills the new lists up to the old counts so that nothing the tail block refers to goes away:
// copies of the first vertex, and triangles (0, 0, 0) without area. Returns the number of
// filler triangles.
std::size_t fill_up(std::vector<StaticMeshVertex>& vertices, std::vector<std::uint16_t>& indices,
                    std::size_t old_vertices, std::size_t old_indices) {
  const StaticMeshVertex first = vertices.front();
  // Only grows: without the test, `resize` would cut a model larger than the old mesh.
  if (vertices.size() < old_vertices) vertices.resize(old_vertices, first);
  std::size_t fillers = 0;
  while (indices.size() < old_indices) {
    indices.insert(indices.end(), {0, 0, 0});
    ++fillers;
  }
  return fillers;
}

// Plain addition could wrap: requests of 2^64 - 1 and 15 triangles would pass for 14. The capped
// sum cannot equal a real triangle count.
std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

void put_u16(std::array<std::uint8_t, 22>& raw, std::size_t at, std::uint64_t value) {
  raw[at] = static_cast<std::uint8_t>(value);
  raw[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

// x, y and z sit in bits 16-23, 8-15 and 0-7. Byte 128 gives 0, 255 gives 1 and 1 gives -1; the
// top byte is not read.
Vec3 decode_packed(PackedVector packed) {
  const auto component = [&](unsigned shift) {
    return (static_cast<float>((packed.bits >> shift) & 0xFF) - 128.0f) / 127.0f;
  };
  return {component(16), component(8), component(0)};
}

}  // namespace

std::expected<void, MeshError> replace_static_mesh_geometry(StaticMeshRecord& mesh,
                                                            std::vector<StaticMeshVertex> vertices,
                                                            std::vector<std::uint16_t> indices) {
  if (vertices.empty() || indices.size() <= 2) return format_error("Modell ist leer");
  if (indices.size() % 3 != 0) return format_error("Indexzahl nicht durch 3 teilbar");
  if (auto ok = refuse_index_past_vertices(indices, vertices.size()); !ok) return ok;
  fill_up(vertices, indices, mesh.vertices.size(), mesh.indices.size());
  // The filled-up lists keep every old count, so the append-only edit passes its list checks
  // but the vertex limit, whose message is this operation's too; it then updates the section
  // counters (a new section for extra triangles), the bounds and the collision check.
  return apply_gentle_rebuild(mesh, std::move(vertices), std::move(indices));
}

std::expected<void, MeshError> import_static_mesh_topology(StaticMeshRecord& mesh,
                                                           std::vector<StaticMeshVertex> vertices,
                                                           std::vector<std::uint16_t> indices,
                                                           std::span<const SectionRequest> sections) {
  if (vertices.empty() || indices.size() < 3 || sections.empty()) return format_error("Modell oder Sections leer");
  if (indices.size() % 3 != 0) return format_error("Indexzahl nicht durch 3 teilbar");
  std::uint64_t requested = 0;
  for (const SectionRequest& section : sections) requested = saturating_add(requested, section.triangles);
  if (requested != indices.size() / 3) {
    return format_error(fmt::format("Sections decken {} Dreiecke, Modell hat {}", requested, indices.size() / 3));
  }
  if (auto ok = refuse_index_past_vertices(indices, vertices.size()); !ok) return ok;

  // The limits below apply to the filled-up lists, since those are stored: a small model in a
  // large mesh still has the mesh's counts.
  const std::size_t fillers = fill_up(vertices, indices, mesh.vertices.size(), mesh.indices.size());
  if (vertices.size() > kMaxVertices || indices.size() > kMaxIndices) {
    return format_error("zu gross fuer die u16-Felder");
  }
  if (auto ok = refuse_section_count(sections.size()); !ok) return ok;
  // Each section's first index is a u16 as well; the triangle limit above does not bound it.
  std::uint64_t first_triangle = 0;
  for (std::size_t k = 0; k < sections.size(); ++k) {
    // A section may start at 3 * 21,845 = 65,535, but one triangle later, at 65,538, it is
    // refused. The check has a loop of its own so that nothing has been changed when it refuses.
    if (3 * first_triangle > kMaxFirstIndex) {
      return format_error(fmt::format("Section {} beginnt bei Index {} -- das u16-Feld traegt maximal {}", k,
                                      3 * first_triangle, kMaxFirstIndex));
    }
    first_triangle += sections[k].triangles;
  }

  // A parsed copy: the edits below go into `block`, and the mesh's own tail block is replaced only
  // once no refusal but the collision check can follow.
  auto block = parse_restblock(mesh.rest, false, 0);
  if (!block) return format_error(std::move(block.error()));
  if (auto ok = refuse_colour_fields(block->field_b4); !ok) return ok;

  const std::size_t highest = vertices.size() - 1;
  block->sections.clear();
  first_triangle = 0;
  for (std::size_t k = 0; k < sections.size(); ++k) {
    // With requests of 10 and 4 triangles and 6 fillers the last section gets 10. The fillers
    // stand at the end of the index list, so no first index shifts.
    const std::uint64_t triangles = sections[k].triangles + (k + 1 == sections.size() ? fillers : 0);
    RestblockSection section;
    section.material = sections[k].material;
    put_u16(section.raw, 8, 3 * first_triangle);
    put_u16(section.raw, 10, 0);
    put_u16(section.raw, 12, highest);
    put_u16(section.raw, 14, triangles);
    put_u16(section.raw, 16, triangles);
    block->sections.push_back(section);
    first_triangle += sections[k].triangles;
  }
  // Parsed without payload, the skip mark and payload are part of the tail and are copied as
  // they are; the mark is re-computed when the package is rewritten.
  mesh.rest = write_restblock(*block);
  mesh.section_count = static_cast<std::uint32_t>(sections.size());
  mesh.vertices = std::move(vertices);
  mesh.indices = std::move(indices);
  recompute_bounds(mesh);
  // Filling up kept at least the old triangle count, so a reference that named an existing
  // triangle still does.
  return verify_collision_refs(mesh);
}

std::expected<void, MeshError> replace_static_mesh_positions(StaticMeshRecord& mesh, std::span<const Vec3> positions,
                                                             std::optional<std::span<const std::array<float, 2>>> uvs) {
  // Both size checks come before the loop, which would otherwise read past the spans or leave the
  // mesh half moved.
  if (positions.size() != mesh.vertices.size()) {
    return format_error(
        fmt::format("Vertexanzahl {} != Original {} \u2014 fuer neue Topologie den Topologie-Import benutzen",
                    positions.size(), mesh.vertices.size()));
  }
  if (uvs && uvs->size() != positions.size()) {
    return format_error(fmt::format("UV-Anzahl {} != Vertexanzahl {}", uvs->size(), positions.size()));
  }
  for (std::size_t i = 0; i < positions.size(); ++i) {
    StaticMeshVertex& vertex = mesh.vertices[i];
    vertex.x = positions[i].x;
    vertex.y = positions[i].y;
    vertex.z = positions[i].z;
    if (uvs) {
      vertex.u = (*uvs)[i][0];
      vertex.v = (*uvs)[i][1];
    }
  }
  recompute_bounds(mesh);
  return {};
}

void recompute_vertex_normals(StaticMeshRecord& mesh, std::span<const std::uint64_t> vertex_numbers) {
  const std::size_t vertex_count = mesh.vertices.size();
  // A number listed twice has no extra effect. Sums are kept for all vertices, so one pass over
  // the triangles is enough.
  std::vector<bool> marked(vertex_count, false);
  for (std::uint64_t number : vertex_numbers) {
    if (number < vertex_count) marked[number] = true;
  }
  std::vector<Vec3> sums(vertex_count);
  const std::size_t triangles = mesh.indices.size() / 3;
  for (std::size_t t = 0; t < triangles; ++t) {
    const std::array<std::uint16_t, 3> corner{mesh.indices[3 * t], mesh.indices[3 * t + 1], mesh.indices[3 * t + 2]};
    if (corner[0] >= vertex_count || corner[1] >= vertex_count || corner[2] >= vertex_count) continue;
    const std::array<Vec3, 3> p{position_of(mesh.vertices[corner[0]]), position_of(mesh.vertices[corner[1]]),
                                position_of(mesh.vertices[corner[2]])};
    // The edge to the third corner comes first in the product, so corners (0, 0, 0), (0, 1, 0),
    // (1, 1, 0) give +z.
    Vec3 normal = cross(p[2] - p[0], p[1] - p[0]);
    const float normal_length = length(normal);
    // Triangles without area, such as the (0, 0, 0) fillers, have no direction and would divide by
    // zero.
    if (normal_length <= 1e-12f) continue;
    normal = normal / normal_length;
    // Each corner adds the face normal weighted by its angle, so that a face split into many
    // thin triangles counts no more than one big triangle.
    for (std::size_t k = 0; k < 3; ++k) {
      const Vec3 e1 = p[(k + 1) % 3] - p[k];
      const Vec3 e2 = p[(k + 2) % 3] - p[k];
      const float l1 = length(e1);
      const float l2 = length(e2);
      if (l1 <= 1e-12f || l2 <= 1e-12f) continue;
      // Rounding can push the cosine slightly past 1, where `acos` yields NaN.
      const float angle = std::acos(std::clamp(dot(e1, e2) / (l1 * l2), -1.0f, 1.0f));
      sums[corner[k]] = sums[corner[k]] + normal * angle;
    }
  }
  for (std::size_t i = 0; i < vertex_count; ++i) {
    if (!marked[i]) continue;
    const float l = length(sums[i]);
    // A vertex without triangles, or one whose faces cancel out, keeps its old frame.
    if (l > 1e-12f) rebuild_tangent_frame(mesh.vertices[i], sums[i] / l);
  }
}

void rebuild_tangent_frame(StaticMeshVertex& vertex, Vec3 normal) {
  const Vec3 old_tangent = decode_packed(vertex.tangent);
  // Takes out the part along the normal, which must have length 1: (0.6, 0, 0.8) against (0, 0, 1)
  // leaves (0.6, 0, 0), then (1, 0, 0).
  Vec3 tangent = old_tangent - normal * dot(old_tangent, normal);
  if (length(tangent) > 1e-12f) {
    tangent = tangent / length(tangent);
  } else {
    // The old tangent lies along the normal: any perpendicular will do, taken from the axis
    // least parallel to the normal.
    const Vec3 axis = std::fabs(normal.x) < 0.9f ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    tangent = cross(axis, normal);
    // With a unit normal the cross product is never near zero; the fixed x axis covers a normal of
    // length zero.
    tangent = length(tangent) > 1e-12f ? tangent / length(tangent) : Vec3{1, 0, 0};
  }
  // Built from the new normal and tangent. The old binormal is not read, so its handedness is not
  // carried over.
  const Vec3 binormal = cross(normal, tangent);
  vertex.tangent = pack_unit_vector(tangent.x, tangent.y, tangent.z);
  vertex.binormal = pack_unit_vector(binormal.x, binormal.y, binormal.z);
  vertex.normal = pack_unit_vector(normal.x, normal.y, normal.z);
}

}  // namespace bs
