#pragma once
// The render sections of a SkeletalMesh body: one per material with faces, saying which run of
// the skin stream's index list and which vertex range its faces use and which bones its
// vertices may name (the bone palette). They are found by a forward scan behind the points and
// patched in place.
//
// Around the position c of a section's face count: c-14 first index, c-12 lowest vertex, c-10
// highest vertex, c-8 vertex count, c-6 and c-4 zero, c-2 first face, c face count (all u16),
// c+2 palette count l (u8), c+3 l palette entries (u16, the low byte names the bone), then one
// u16 (the triangles of the section's strip).

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "skelett/lod_mesh.h"
#include "skelett/skin_stream.h"

namespace bs {

struct RenderSection {
  std::uint64_t position = 0;  // c, the face count
  std::uint64_t first_index = 0;
  std::uint64_t min_vertex = 0;
  std::uint64_t max_vertex = 0;
  std::uint64_t vertex_count = 0;
  std::uint64_t first_face = 0;
  std::uint64_t face_count = 0;
  std::uint64_t after_palette_pos = 0;  // c + 3 + 2l, or 0 when the palette does not fit or l > 64
  std::uint64_t after_palette = 0;      // the u16 there, or 0
  std::uint16_t material = 0;           // the material's place in the mesh's material list

  friend bool operator==(const RenderSection&, const RenderSection&) = default;
};

// The sections in material order, each behind the one before: for every material with k faces,
// the first position c behind the previous match (the points for the first) where the face
// count is k, the first face the sum of the earlier sections' face counts, the two zero words
// are 0, the vertex count is max - min + 1 (1 when max < min) and the first index is not below
// the previous section's. The list ends at the first material whose section is not found.
std::vector<RenderSection> find_render_sections(std::span<const std::uint8_t> body, const LodMeshRecord& mesh);

// Writes the six u16 fields (their low 16 bits) back at the section's positions, and the word
// after the palette when its position is not 0 and lies inside the body. False, with nothing
// written, when the section's position does not fit this body.
bool patch_render_section(const RenderSection& section, std::span<std::uint8_t> body);

// The skin stream vertices of the section's range, from its lowest vertex to its highest (none
// when the highest lies below the lowest). A range that reaches past the stream is a damaged
// mesh: "Abschnitt fuer Material {} reicht bis Vertex {}, der Strom hat {} Vertices".
std::expected<std::span<const SkinVertex>, MeshError> section_vertices(const RenderSection& section,
                                                                      const SkinVertexStream& stream);

}  // namespace bs
