/*
 * Checks the section search, the in-place patch and the vertex range against small mesh bodies
 * built by a test kit. The usual path is to change a kit, write and read it back with read_kit,
 * and run the search over the written body with the mesh read from it. The writer also reports
 * where it put the sections, which gives the expected positions independently of the search.
 */
#include "skelett/render_sections.h"

#include <gtest/gtest.h>

#include <functional>

#include "skelett/kit_mesh_testing.h"
#include "testkit/skeletal_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitSkeletalMesh;

const std::vector<std::string>& kNames = kit_mesh_testing::kit_names();
using kit_mesh_testing::Read;
using kit_mesh_testing::read_kit;

TEST(RenderSections, FindsEachMaterialsSectionBehindDecoys) {
  const Read read = kit_mesh_testing::read_decoyed_kit();
  const auto sections = find_render_sections(read.written.body, read.mesh);
  ASSERT_EQ(sections.size(), 2u);
  const auto& c = read.written.section_positions;
  // The two faces of material 0 use indices 0 to 5, so the next section starts at index 6 and face
  // 2. The word after the palette lies at c + 3 + 2l: c + 7 for two palette entries, c + 5 for
  // one.
  EXPECT_EQ(sections[0], (RenderSection{c[0], 0, 0, 3, 4, 0, 2, c[0] + 7, 2, 0}));
  EXPECT_EQ(sections[1], (RenderSection{c[1], 6, 3, 5, 3, 2, 1, c[1] + 5, 1, 1}));
}

TEST(RenderSections, AMaterialWithoutFacesHasNoSection) {
  KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  // Material 1 loses its face to a new material 2; its section now counts material 2's faces
  // with the same running total.
  kit.materials.push_back(-3);
  kit.material_table.emplace_back(0x1002, 2);
  kit.faces[2].material = 2;
  const Read read = read_kit(kit);
  const auto sections = find_render_sections(read.written.body, read.mesh);
  // Material 1 is skipped without ending the search or adding to the running face total, so
  // material 2 still expects first face 2.
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[1].material, 2);
  EXPECT_EQ(sections[1].first_face, 2u);
  EXPECT_EQ(sections[1].position, read.written.section_positions[1]);
}

TEST(RenderSections, TheSearchChecksEveryConditionAndStopsAtTheFirstMiss) {
  // Each case changes a fresh kit and names how many sections remain: 0 when the first one fails,
  // since the second is then not searched for, and 1 when only the second fails.
  struct Case {
    const char* what;
    std::function<void(KitSkeletalMesh&)> change;
    std::size_t found;
  };
  const Case cases[] = {
      {"second first face must follow the first section's faces",
       [](KitSkeletalMesh& k) { k.sections[1].first_face = 3; }, 1},
      {"second first index below the first section's",
       [](KitSkeletalMesh& k) {
         // The first section accepts 7 because its lower limit is 0; the 7 then becomes the limit
         // that the second section's first index fails.
         k.sections[0].first_index = 7;
       },
       1},
      {"vertex count is max - min + 1", [](KitSkeletalMesh& k) { k.sections[0].vertex_count = 5; }, 0},
      {"min above max needs vertex count 1",
       [](KitSkeletalMesh& k) {
         k.sections[0].min_vertex = 5;
         // The highest vertex is 3, so 3 is the size the range would have with its ends swapped.
         // The search wants 1 for a reversed range.
         k.sections[0].vertex_count = 3;
       },
       0},
      {"min above max with vertex count 1",
       [](KitSkeletalMesh& k) {
         k.sections[0].min_vertex = 5;
         k.sections[0].vertex_count = 1;
       },
       2},
      {"face count", [](KitSkeletalMesh& k) { k.sections[1].face_count = 2; }, 1},
      {"the second is missing", [](KitSkeletalMesh& k) {
         // Everything written behind the sections goes too, so that no later bytes can pass for
         // the missing section.
         k.sections.pop_back();
         k.before_stream.clear();
         k.with_stream = false;
         k.before_bones.clear();
         k.tail.clear();
       },
       1},
  };
  for (const Case& c : cases) {
    KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
    // The scan runs to the end of the body; the end of the root bone record and the start of the
    // pelvis record happen to read as a section of two faces.
    kit.bones.clear();
    c.change(kit);
    const Read read = read_kit(kit);
    EXPECT_EQ(find_render_sections(read.written.body, read.mesh).size(), c.found) << c.what;
  }
}

TEST(RenderSections, APaletteThatDoesNotFitLeavesNoWordAfterIt) {
  KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  // 65 is one above the largest palette count accepted. The section is still found, because the
  // search does not test the palette.
  kit.sections[0].palette_count = 65;
  const Read read = read_kit(kit);
  auto sections = find_render_sections(read.written.body, read.mesh);
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].after_palette_pos, 0u);
  EXPECT_EQ(sections[0].after_palette, 0u);

  // The patch then writes the six fields only.
  Bytes body = read.written.body;
  RenderSection changed = sections[0];
  changed.first_index = 1;
  changed.max_vertex = 4;
  changed.vertex_count = 5;
  // This value must not reach the body, since after_palette_pos is 0.
  changed.after_palette = 9;
  ASSERT_TRUE(patch_render_section(changed, body));
  Bytes expected = read.written.body;
  const std::size_t c = read.written.section_positions[0];
  // The new values fit in one byte and the high bytes are already 0, so only the low byte of each
  // word changes.
  expected[c - 14] = 1;
  expected[c - 10] = 4;
  expected[c - 8] = 5;
  EXPECT_EQ(body, expected);
}

TEST(RenderSections, PatchedSectionsAreFoundWithTheirNewValues) {
  const Read read = read_kit(testkit::kit_skeletal_mesh());
  auto sections = find_render_sections(read.written.body, read.mesh);
  ASSERT_EQ(sections.size(), 2u);
  Bytes body = read.written.body;
  // The new values must still satisfy the search: 0x1FF - 2 + 1 is 0x1FE vertices, and the second
  // section's first index, stored as 0x200, is not below 0x100.
  sections[0].first_index = 0x0100;
  sections[0].min_vertex = 2;
  sections[0].max_vertex = 0x1FF;
  sections[0].vertex_count = 0x1FE;
  sections[0].after_palette = 0xBEEF;
  // Fields wider than 16 bits are written as their low 16 bits.
  sections[1].first_index = 0x10200;
  sections[1].after_palette = 3;
  for (const RenderSection& s : sections) ASSERT_TRUE(patch_render_section(s, body));
  // The search returns the stored 16 bits, so the expected value loses its upper part before the
  // comparison.
  sections[1].first_index = 0x200;
  EXPECT_EQ(find_render_sections(body, read.mesh), sections);

  RenderSection outside = sections[0];
  // Both positions miss by one byte: the face count needs two bytes at the end, and the first
  // index needs 14 bytes in front.
  outside.position = body.size() - 1;
  EXPECT_FALSE(patch_render_section(outside, body));
  outside.position = 13;
  EXPECT_FALSE(patch_render_section(outside, body));
}

TEST(RenderSections, ASectionRangePastTheStreamIsAFormatError) {
  KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  kit.sections[1].max_vertex = 6;  // the stream has six vertices
  const Read read = read_kit(kit);
  auto stream = find_skin_vertex_stream(read.written.body, read.mesh);
  ASSERT_TRUE(stream);
  const auto sections = find_render_sections(read.written.body, read.mesh);
  ASSERT_EQ(sections.size(), 2u);

  auto first = section_vertices(sections[0], *stream);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->size(), 4u);
  // Equal addresses show that the result is a view that starts at the stream's first vertex, not a
  // copy.
  EXPECT_EQ(first->data(), stream->vertices.data());
  auto second = section_vertices(sections[1], *stream);
  ASSERT_FALSE(second);
  EXPECT_EQ(display_mesh_error(second.error()),
            "Formatabweichung: Abschnitt fuer Material 1 reicht bis Vertex 6, der Strom hat 6 Vertices");

  RenderSection reversed = sections[0];
  // Vertex 9 lies past the stream, yet the result is empty and not an error, because the order of
  // the ends is tested before the stream's size.
  reversed.min_vertex = 9;
  reversed.max_vertex = 3;
  auto none = section_vertices(reversed, *stream);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

}  // namespace
}  // namespace bs
