#pragma once
// Writers of SkeletalMesh bodies and skin blocks ("DAHT") for tests. They write the bytes field
// by field on their own, so that the readers of the content library are checked against an
// independent writer. Counts are taken from the lists unless a test overrides them.
//
// Body layout written: the parsed part (property list to points), then `after_points`, the
// render sections, `before_stream`, the skin vertex stream, `before_bones`, the bone records and
// `tail`. The game's searches for the material table, the stream, the sections and the pelvis
// bone scan byte by byte, so `add_skeletal_decoys` fills the gaps in front of the real
// structures with byte patterns that nearly match them.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "testkit/files.h"

namespace bs::testkit {

struct KitSkinVertex {
  float x = 0;
  float y = 0;
  float z = 0;
  std::uint16_t u = 0;
  std::uint16_t v = 0;
  std::uint32_t packed1 = 0;
  std::uint32_t packed2 = 0;
  std::uint32_t normal = 0;
  std::array<std::uint8_t, 4> bones{};
  std::array<std::uint8_t, 4> weights{255, 0, 0, 0};
};

void put_skin_vertex(Bytes& out, const KitSkinVertex& vertex);

struct KitWedge {
  std::uint16_t point = 0;
  float u = 0;
  float v = 0;
};

struct KitFace {
  std::array<std::uint16_t, 3> wedges{};
  std::uint16_t material = 0;
};

// One render section: `lead` is written in front of its first index (bytes the searches do not
// read), `trail` behind its word after the palette.
struct KitRenderSection {
  Bytes lead;
  std::uint16_t first_index = 0;
  std::uint16_t min_vertex = 0;
  std::uint16_t max_vertex = 0;
  std::optional<std::uint16_t> vertex_count;  // default: max - min + 1, or 1 when max < min
  std::uint16_t first_face = 0;
  std::uint16_t face_count = 0;
  std::optional<std::uint8_t> palette_count;  // default: the palette's length
  std::vector<std::uint16_t> palette;
  std::uint16_t after_palette = 0;
  Bytes trail;
};

// A section with the given fields, no lead or trail bytes and a fitting vertex count.
KitRenderSection kit_section(std::uint16_t first_index, std::uint16_t min_vertex, std::uint16_t max_vertex,
                             std::uint16_t first_face, std::uint16_t face_count, std::vector<std::uint16_t> palette,
                             std::uint16_t after_palette);

// Appends triangle t to a section's strip (the section starting at `section_start`) so that it
// stands at an even place, drawn a, b, c; the windows joining it to the triangle before are
// degenerate.
void append_strip_triangle(std::vector<std::uint16_t>& strip, std::size_t section_start,
                           std::array<std::uint16_t, 3> t);

struct KitBone {
  std::int64_t name_index = 0;  // written in its shortest compact form
  std::uint32_t flags = 0;
  std::array<float, 4> orientation{0, 0, 0, 1};
  std::array<float, 3> position{};
  std::array<float, 4> words{};
  std::uint32_t children = 0;
  std::uint32_t parent = 0;
};

void put_bone(Bytes& out, const KitBone& bone);

struct KitSkeletalMesh {
  Bytes props{0x00};
  std::array<float, 3> box_min{};
  std::array<float, 3> box_max{};
  std::uint8_t box_valid = 1;
  std::array<float, 4> sphere{};
  std::uint32_t word_before_point_count = 0;
  std::optional<std::uint32_t> point_count;
  std::uint16_t word_after_point_count = 0;
  std::vector<std::int64_t> materials;
  std::optional<std::int64_t> material_count;
  std::vector<std::int64_t> substitutes;
  std::optional<std::int64_t> substitute_count;
  std::array<std::uint32_t, 9> nine_words{};
  std::vector<std::uint16_t> collapse_map;
  std::optional<std::int64_t> collapse_count;
  std::vector<std::uint16_t> face_levels;
  std::optional<std::int64_t> face_level_count;
  std::vector<KitFace> faces;
  std::optional<std::int64_t> face_count;
  std::optional<std::int64_t> wedge_count;
  std::uint16_t word_after_wedge_count = 0;
  Bytes before_wedges;
  std::vector<KitWedge> wedges;
  std::optional<std::int64_t> table_count;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> material_table;  // (value, index)
  std::array<std::uint32_t, 7> seven_words{};
  std::optional<std::int64_t> second_point_count;
  std::vector<std::array<float, 3>> points;

  Bytes after_points;
  std::vector<KitRenderSection> sections;
  Bytes before_stream;
  bool with_stream = true;
  std::vector<KitSkinVertex> stream_vertices;
  std::vector<std::uint16_t> stream_indices;
  std::optional<std::int64_t> stream_index_count;
  Bytes before_bones;
  std::vector<KitBone> bones;
  Bytes tail;
};

// Where the writer put things.
struct KitSkeletalBody {
  Bytes body;
  std::size_t materials_pos = 0;
  std::size_t wedge_count_pos = 0;
  std::size_t wedges_pos = 0;
  std::size_t material_table_pos = 0;
  std::size_t points_pos = 0;
  std::size_t end_pos = 0;
  std::vector<std::size_t> section_positions;  // each section's face count
  std::size_t stream_start = 0;
  std::size_t vertices_end = 0;
  std::size_t stream_end = 0;
  std::size_t bones_pos = 0;
};

KitSkeletalBody skeletal_mesh_body(const KitSkeletalMesh& mesh);

// Appends one render section to `mesh`, its material number being the count of sections before
// it: per vertex a point, a wedge with the given texture coordinates and a collapse entry; the
// triangles (corners numbered within the section) as faces and on the stream's index list, each
// at an even strip place; the section record with `palette`; and the material table entry.
void add_kit_section(KitSkeletalMesh& mesh, std::span<const KitSkinVertex> vertices,
                     std::span<const std::array<float, 2>> wedge_uv,
                     std::span<const std::array<std::uint32_t, 3>> triangles, std::vector<std::uint16_t> palette);

// A small sound mesh: four points, four wedges, two materials with two faces and one face, a
// skin stream of six vertices whose first lies on the point of wedge 0, one render section per
// material (palettes {5, 6} and {7}), and three bones named by the name indices
// `first_bone_name` ("B Root"), + 1 ("B Pelvis") and + 2 ("B Spine"): a root at (1, 2, 3), the
// pelvis one unit along x from it, the spine turned a quarter about z, two units up.
KitSkeletalMesh kit_skeletal_mesh(std::int64_t first_bone_name = 1);

// A name table in which the kit mesh's bones resolve: "None", "B Root", "B Pelvis", "B Spine".
std::vector<std::string> kit_skeleton_names();

// Fills the gaps in front of the material table, the skin stream, the first two render
// sections and the bone list with patterns that nearly match them: a table with one entry
// numbered wrong and one followed by the wrong point count, streams whose first vertex lies
// 0.002 off the anchor, whose count is 0 or whose index mark is missing, sections with a
// zero word set or the wrong first face, and pelvis records with flags 1 or an orientation of
// length 1.02. `pelvis_name` is the pelvis bone's name index.
void add_skeletal_decoys(KitSkeletalMesh& mesh, std::int64_t pelvis_name);

// A skin block: magic, point count, points, triangle count, triangles (three corners and the
// kind), then `trailing`. Counts come from the lists unless overridden.
struct KitHautblock {
  std::string magic = "DAHT";
  std::vector<KitSkinVertex> points;
  std::optional<std::uint32_t> point_count;
  std::vector<std::array<std::uint16_t, 4>> triangles;
  std::optional<std::uint32_t> triangle_count;
  Bytes trailing;
};

Bytes hautblock_bytes(const KitHautblock& block);

// Four points of a small quad and two triangles, the second of kind 1 (a light material).
KitHautblock kit_hautblock();

}  // namespace bs::testkit
