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

// The vector turned by the row-major matrix, rescaled to its old length; its fourth byte stays.
// A vector shorter than 0.0001, or one the matrix turns to nearly nothing, comes back unchanged.
PackedVector turn_packed_vector(PackedVector vector, const std::array<float, 9>& matrix);

// Step 1: the target's sections, triangles, bindings and bones into the model.
FitStepResult read_target(FitContext& context);

// Step 9: every donor point takes the binding of the nearest point of the target's surface.
FitStepResult inherit_target_binding(FitContext& context);

}  // namespace bs
