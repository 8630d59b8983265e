/*
 * Finds the render sections of a mesh body by trying one byte position after another, then lets
 * callers change them in place or take their vertices from the skin stream. The search carries
 * state from material to material: the sum of the earlier face counts and the lowest first index
 * still allowed. A found section keeps its own offsets, so patching needs no second search, but it
 * only fits a body with the same layout.
 */
#include "skelett/render_sections.h"

#include <fmt/format.h>

#include "skelett/body_bytes.h"

namespace bs {

namespace {

constexpr std::uint64_t kFirstFieldBack = 14;  // the first index lies 14 bytes before the face count
constexpr std::uint8_t kMaxPalette = 64;

struct Wanted {
  std::uint64_t face_count = 0;
  std::uint64_t first_face = 0;
  std::uint64_t min_first_index = 0;
};

// The caller makes sure that two bytes can be read at c. The test against 14 comes first because c
// is unsigned and the offsets in front of it would wrap.
bool section_at(std::span<const std::uint8_t> body, std::size_t c, const Wanted& wanted) {
  using namespace skelett;
  if (c < kFirstFieldBack || u16_at(body, c) != wanted.face_count) return false;
  if (u16_at(body, c - 2) != wanted.first_face || u16_at(body, c - 4) != 0 || u16_at(body, c - 6) != 0) return false;
  const std::uint64_t min_vertex = u16_at(body, c - 12);
  const std::uint64_t max_vertex = u16_at(body, c - 10);
  // A range from 3 to 5 must state 3 vertices. A reversed range such as 5 to 3 must state 1;
  // subtracting there would wrap.
  const std::uint64_t vertex_count = max_vertex >= min_vertex ? max_vertex - min_vertex + 1 : 1;
  return u16_at(body, c - 8) == vertex_count && u16_at(body, c - 14) >= wanted.min_first_index;
}

RenderSection read_section(std::span<const std::uint8_t> body, std::size_t c, const Wanted& wanted,
                           std::uint16_t material) {
  using namespace skelett;
  RenderSection section;
  section.position = c;
  section.first_index = u16_at(body, c - 14);
  section.min_vertex = u16_at(body, c - 12);
  section.max_vertex = u16_at(body, c - 10);
  section.vertex_count = u16_at(body, c - 8);
  section.first_face = wanted.first_face;
  section.face_count = wanted.face_count;
  section.material = material;
  if (c + 2 < body.size()) {
    const std::uint64_t palette = body[c + 2];
    // With l = 2 the word behind the palette lies at c + 7, so the body must reach c + 9.
    // Otherwise the position stays 0, which patch_render_section takes as nothing to write.
    if (palette <= kMaxPalette && c + 5 + 2 * palette <= body.size()) {
      section.after_palette_pos = c + 3 + 2 * palette;
      section.after_palette = u16_at(body, static_cast<std::size_t>(section.after_palette_pos));
    }
  }
  return section;
}

}  // namespace

std::vector<RenderSection> find_render_sections(std::span<const std::uint8_t> body, const LodMeshRecord& mesh) {
  // A count below 65,536 lets the 16-bit counter d reach it and end the loop.
  const auto material_count = static_cast<std::uint16_t>(mesh.materials.size() % 65'536);
  // Faces per material, counted once; faces naming no listed material are not counted.
  std::vector<std::uint64_t> faces_of(material_count, 0);
  for (const MeshFace& face : mesh.faces) {
    if (face.material < material_count) ++faces_of[face.material];
  }

  std::vector<RenderSection> sections;
  std::uint64_t s = mesh.end_pos;
  Wanted wanted;
  for (std::uint16_t d = 0; d < material_count; ++d) {
    if (faces_of[d] == 0) continue;
    if (s + 2 > body.size()) break;
    wanted.face_count = faces_of[d];
    std::optional<std::size_t> found;
    for (std::uint64_t c = s; c + 2 <= body.size(); ++c) {
      if (section_at(body, static_cast<std::size_t>(c), wanted)) {
        found = static_cast<std::size_t>(c);
        break;
      }
    }
    if (!found) break;
    sections.push_back(read_section(body, *found, wanted, d));
    wanted.first_face += wanted.face_count;
    wanted.min_first_index = sections.back().first_index;
    // The next search starts right behind this face count, so the palette bytes are tried as
    // candidates too.
    s = *found + 2;
  }
  return sections;
}

// The two zero words and the palette keep their bytes. A later search finds the section only if
// the new values still pass section_at: min 0 with max 4 needs vertex_count 5.
bool patch_render_section(const RenderSection& section, std::span<std::uint8_t> body) {
  using namespace skelett;
  const std::uint64_t c = section.position;
  if (c < kFirstFieldBack || c + 2 > body.size()) return false;
  const auto at = static_cast<std::size_t>(c);
  put_u16_at(body, at - 14, static_cast<std::uint16_t>(section.first_index));
  put_u16_at(body, at - 12, static_cast<std::uint16_t>(section.min_vertex));
  put_u16_at(body, at - 10, static_cast<std::uint16_t>(section.max_vertex));
  put_u16_at(body, at - 8, static_cast<std::uint16_t>(section.vertex_count));
  put_u16_at(body, at - 2, static_cast<std::uint16_t>(section.first_face));
  put_u16_at(body, at, static_cast<std::uint16_t>(section.face_count));
  if (section.after_palette_pos != 0 && section.after_palette_pos + 2 <= body.size()) {
    put_u16_at(body, static_cast<std::size_t>(section.after_palette_pos), static_cast<std::uint16_t>(section.after_palette));
  }
  return true;
}

std::expected<std::span<const SkinVertex>, MeshError> section_vertices(const RenderSection& section,
                                                                      const SkinVertexStream& stream) {
  // Testing the order first keeps the length below from wrapping. The result is a view into
  // stream.vertices, valid only while that storage lives.
  if (section.max_vertex < section.min_vertex) return std::span<const SkinVertex>{};
  if (section.max_vertex >= stream.vertices.size()) {
    return std::unexpected(MeshError::format(fmt::format("Abschnitt fuer Material {} reicht bis Vertex {}, der Strom hat {} Vertices",
                                                         section.material, section.max_vertex, stream.vertices.size())));
  }
  return std::span<const SkinVertex>(stream.vertices)
      .subspan(static_cast<std::size_t>(section.min_vertex),
               static_cast<std::size_t>(section.max_vertex - section.min_vertex + 1));
}

}  // namespace bs
