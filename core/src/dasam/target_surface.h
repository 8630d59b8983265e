#pragma once
// The target's surface as the outfit fitting sees it: its render sections with material names
// and bone palettes, the triangles of their strips, the binding of every vertex, and the two
// steps that build it and lend it to the donor (`read_target`, `inherit_target_binding`). Also
// the turning of a packed vector by a 3 x 3 matrix, which every step that moves points uses.

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "dasam/fit_model.h"
#include "skelett/lod_mesh.h"
#include "skelett/render_sections.h"
#include "staticmesh/static_mesh.h"
#include "upkg/package.h"

namespace bs {

// The sections as `find_render_sections` finds them, each with the name of the object its
// material reference names (empty for 0 or a reference outside the tables) and the low bytes of
// its palette entries (empty when the body is too short to hold them).
std::vector<SectionEntry> section_entries(std::span<const std::uint8_t> body, const LodMeshRecord& mesh,
                                          const Package& package);

// The target's strips are read with alternating winding; the reference's keep every triple's order.
enum class StripRule { target, reference };

// The non-degenerate triangles of every section's strip, with the section's number. A corner
// beyond `vertex_count` means a damaged mesh and fails with "Abschnitt {} verweist auf Vertex {},
// der Strom hat {} Vertices".
std::expected<std::vector<TargetTriangle>, std::string> strip_triangles(std::span<const SectionEntry> sections,
                                                                        std::span<const std::uint16_t> indices,
                                                                        std::size_t vertex_count, StripRule rule);

// Per vertex its binding in skeleton bone numbers, taken through the palette of the first
// section (in section order) whose range holds it and gives a non-empty list; and per section
// the numbers of the vertices in its range, ascending.
struct VertexBindings {
  std::vector<InfluenceList> bindings;
  std::vector<std::vector<std::uint16_t>> section_vertices;
};
VertexBindings vertex_bindings(std::span<const SectionEntry> sections, std::span<const SkinVertex> vertices);

// A mesh's surface as the fitting reads it from serial bytes: sections, skin vertices and
// indices, per-vertex bindings and the strip triangles.
struct MeshSurface {
  std::vector<SectionEntry> sections;
  std::vector<SkinVertex> vertices;
  std::vector<std::uint16_t> indices;
  VertexBindings bound;
  std::vector<TargetTriangle> triangles;
};

// Why a mesh gave no surface; `text` holds the mesh reader's or the strip check's own text.
struct SurfaceFault {
  enum class Kind { unreadable, no_stream, no_sections, damaged_strip, no_triangles };
  Kind kind;
  std::string text;
};

std::expected<MeshSurface, SurfaceFault> read_mesh_surface(std::span<const std::uint8_t> body, const Package& package,
                                                            StripRule rule);

// The vector turned by the row-major matrix, rescaled to its old length; its fourth byte stays.
// A vector shorter than 0.0001, or one the matrix turns to nearly nothing, comes back unchanged.
PackedVector turn_packed_vector(PackedVector vector, const std::array<float, 9>& matrix);

// Adds max(w_k, 0) * weight for every influence of each corner k's binding to the bone's entry
// of `out`: the binding at a point of the triangle with barycentric weights w.
template <typename WeightMap>
void blend_corner_bindings(const TargetTriangle& triangle, const std::array<float, 3>& weights,
                           std::span<const InfluenceList> bindings, WeightMap& out) {
  for (std::size_t k = 0; k < 3; ++k) {
    const float share = weights[k] > 0.0f ? weights[k] : 0.0f;
    for (const Influence& entry : bindings[triangle.corners[k]]) out[entry.bone] += share * static_cast<float>(entry.weight);
  }
}

// Step 1: the target's sections, triangles, bindings and bones into the model.
FitStepResult read_target(FitContext& context);

// Step 9: every donor point takes the binding of the nearest point of the target's surface.
FitStepResult inherit_target_binding(FitContext& context);

}  // namespace bs
