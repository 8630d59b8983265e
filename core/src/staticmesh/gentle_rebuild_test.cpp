/*
 * Runs the append-only edit and its helper steps on small meshes built by the test kit and
 * compares counters, bounds and exact error texts with hand-worked values. A typical test reads a
 * kit mesh into a record, grows copies of its lists, hands both to the edit and looks at single
 * bytes of the tail block. The byte positions rest on one layout: sections start at offset 9 and
 * take 23 bytes here, 22 fixed ones and a one-byte material. Some refusals must leave the whole
 * record alone, others come after the lists were taken.
 */
#include "staticmesh/gentle_rebuild.h"

#include <gtest/gtest.h>

#include "rest/restblock.h"
#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitStaticMesh;

// A kit that does not read is reported with its error, and the test goes on with an empty record
// instead of dereferencing a missing value.
StaticMeshRecord read_kit(const KitStaticMesh& kit) {
  auto mesh = read_static_mesh(testkit::static_mesh_body(kit, 0), testkit::kit_body_names());
  EXPECT_TRUE(mesh) << debug_mesh_error(mesh.error());
  return mesh ? *mesh : StaticMeshRecord{};
}

// Low byte first, as the counters are stored. There is no range check, so `at + 1` must lie inside
// the block.
std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

// The mesh's lists with `extra_vertices` vertices and `extra_triangles` triangles appended
// (the new triangles use the last vertex and the first two).
struct Grown {
  std::vector<StaticMeshVertex> vertices;
  std::vector<std::uint16_t> indices;
};

// Works on copies, so the mesh keeps its old lists until the edit takes the new ones. The appended
// vertices sit at x = 1, z = -2 with y running from 0 to 6, which makes their effect on the bounds
// easy to foresee.
Grown grow(const StaticMeshRecord& mesh, std::size_t extra_vertices, std::size_t extra_triangles) {
  Grown g{mesh.vertices, mesh.indices};
  for (std::size_t i = 0; i < extra_vertices; ++i) {
    StaticMeshVertex v;
    v.x = 1.0f;
    v.y = static_cast<float>(i % 7);
    v.z = -2.0f;
    g.vertices.push_back(v);
  }
  // Needs at least one vertex. The cast holds up to 65,536 vertices, where the last number is
  // 65,535; the limit test goes exactly that far and adds no triangle there.
  const auto last = static_cast<std::uint16_t>(g.vertices.size() - 1);
  for (std::size_t t = 0; t < extra_triangles; ++t) g.indices.insert(g.indices.end(), {0, 1, last});
  return g;
}

std::string error_text(const std::expected<void, MeshError>& result) {
  return result ? std::string("ok") : display_mesh_error(result.error());
}

TEST(GentleRebuild, UnchangedListsRewriteTheSameCounters) {
  StaticMeshRecord single = read_kit(testkit::kit_square_mesh());
  const std::vector<std::uint8_t> single_rest = single.rest;
  EXPECT_EQ(error_text(apply_gentle_rebuild(single, single.vertices, single.indices)), "ok");
  EXPECT_EQ(single.rest, single_rest);

  KitStaticMesh kit = testkit::kit_sectioned_mesh(2, 2, 6);
  kit.rest.sections[0].highest_vertex = 3;  // stale highest vertex: set to V - 1
  StaticMeshRecord multi = read_kit(kit);
  EXPECT_EQ(error_text(apply_gentle_rebuild(multi, multi.vertices, multi.indices)), "ok");
  EXPECT_EQ(multi.section_count, 2u);
  EXPECT_EQ(multi.rest[8], 2);
  EXPECT_EQ(u16_at(multi.rest, 9 + 12), 5);
  // The kit corrected by hand gives the expected block: the edit may change this one field and
  // nothing else.
  kit.rest.sections[0].highest_vertex = 5;
  EXPECT_EQ(multi.rest, read_kit(kit).rest);
}

TEST(GentleRebuild, AppendsToOneSectionAndUpdatesCountersAndBounds) {
  StaticMeshRecord mesh = read_kit(testkit::kit_square_mesh());
  Grown g = grow(mesh, 3, 2);
  ASSERT_EQ(error_text(apply_gentle_rebuild(mesh, g.vertices, g.indices)), "ok");
  EXPECT_EQ(mesh.vertices.size(), 7u);
  // Offsets 21, 23 and 25 are 9 + 12, 9 + 14 and 9 + 16: fields of the first section's record.
  EXPECT_EQ(u16_at(mesh.rest, 21), 6);  // highest vertex
  EXPECT_EQ(u16_at(mesh.rest, 23), 4);  // triangles
  EXPECT_EQ(u16_at(mesh.rest, 25), 4);  // primitives
  EXPECT_EQ(mesh.box_min, (std::array<float, 3>{0, 0, -2}));
  EXPECT_EQ(mesh.box_max, (std::array<float, 3>{2, 2, 1}));
  // The edited mesh still reads back as what was written.
  auto again = read_static_mesh(write_static_mesh(mesh), testkit::kit_body_names());
  ASSERT_TRUE(again);
  EXPECT_EQ(again->vertices, mesh.vertices);
  EXPECT_EQ(again->rest, mesh.rest);
}

TEST(GentleRebuild, AppendsASectionForNewTrianglesBehindTheLastOne) {
  StaticMeshRecord mesh = read_kit(testkit::kit_sectioned_mesh(2, 15, 12));
  const std::vector<std::uint8_t> before = mesh.rest;
  // Two sections of 15 triangles use 90 indices, so the appended section starts at index 90. With
  // 12 + 4 vertices the highest number is 15.
  Grown g = grow(mesh, 4, 6);
  ASSERT_EQ(error_text(apply_gentle_rebuild(mesh, g.vertices, g.indices)), "ok");
  EXPECT_EQ(mesh.section_count, 3u);
  EXPECT_EQ(mesh.rest[8], 3);
  const std::size_t third = 9 + 2 * 23;
  EXPECT_EQ(mesh.rest.size(), before.size() + 23);
  EXPECT_EQ(u16_at(mesh.rest, third + 8), 90);   // first index
  EXPECT_EQ(u16_at(mesh.rest, third + 10), 0);   // lowest vertex
  EXPECT_EQ(u16_at(mesh.rest, third + 12), 15);  // highest vertex
  EXPECT_EQ(u16_at(mesh.rest, third + 14), 6);
  EXPECT_EQ(u16_at(mesh.rest, third + 16), 6);
  EXPECT_EQ(mesh.rest[third + 22], 1);  // the first section's material
  // Everything behind the sections moved along unchanged.
  EXPECT_TRUE(std::equal(before.begin() + third, before.end(), mesh.rest.begin() + third + 23));
  // Byte comparisons alone could miss a wrong stride or count; the parser has to find three
  // sections as well.
  auto parsed = parse_restblock(mesh.rest, false, 0);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->sections.size(), 3u);
}

TEST(GentleRebuild, VertexCountMayReach65535ButNotPassIt) {
  for (std::size_t sections : {1, 2}) {
    StaticMeshRecord mesh = read_kit(testkit::kit_sectioned_mesh(sections, 1, 3));
    Grown to_limit = grow(mesh, 65'535 - 3, 1);
    ASSERT_EQ(error_text(apply_gentle_rebuild(mesh, to_limit.vertices, to_limit.indices)), "ok") << sections;
    EXPECT_EQ(mesh.vertices.size(), 65'535u);
    EXPECT_EQ(u16_at(mesh.rest, 9 + 12), 65'534);

    const StaticMeshRecord before = mesh;
    // One vertex more and no triangle: nothing but the vertex count can be the reason for the
    // refusal.
    Grown past = grow(mesh, 1, 0);
    EXPECT_EQ(error_text(apply_gentle_rebuild(mesh, past.vertices, past.indices)),
              "Formatabweichung: 65536 Vertices \u2014 das u16-Indexformat traegt maximal 65535");
    EXPECT_EQ(mesh, before);
  }
}

TEST(GentleRebuild, RefusesInCheckOrderAndLeavesTheMeshAlone) {
  const StaticMeshRecord base = read_kit(testkit::kit_square_mesh());
  // Too few vertices and too few indices at once: the message shows which check comes first.
  Grown fewer_both{std::vector<StaticMeshVertex>(base.vertices.begin(), base.vertices.end() - 1),
                   std::vector<std::uint16_t>(base.indices.begin(), base.indices.end() - 3)};
  Grown fewer_indices{base.vertices, std::vector<std::uint16_t>(base.indices.begin(), base.indices.end() - 3)};
  Grown not_triangles = grow(base, 0, 0);
  not_triangles.indices.push_back(0);
  // Five vertices allow the numbers 0 to 4, so the 5 set below is the smallest wrong index.
  Grown past_vertices = grow(base, 1, 1);
  past_vertices.indices.back() = 5;

  struct Case {
    const char* name;
    Grown lists;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"vertices first", fewer_both, "Schonender Umbau darf Vertices nur anhaengen, nicht entfernen"},
      {"indices", fewer_indices, "Schonender Umbau darf Dreiecke nur anhaengen, nicht entfernen"},
      {"not triangles", not_triangles, "Indexzahl nicht durch 3 teilbar"},
      {"index past the vertices", past_vertices, "Index 5 verweist hinter Vertexanzahl 5"},
  };
  for (const Case& c : cases) {
    StaticMeshRecord mesh = base;
    EXPECT_EQ(error_text(apply_gentle_rebuild(mesh, c.lists.vertices, c.lists.indices)),
              "Formatabweichung: " + c.message)
        << c.name;
    EXPECT_EQ(mesh, base) << c.name;
  }
}

TEST(GentleRebuild, SectionErrorsComeAfterTheListsWereTaken) {
  StaticMeshRecord short_rest = read_kit(testkit::kit_square_mesh());
  // The primitive count occupies bytes 25 and 26, so 27 bytes are the least that hold the
  // counters; 26 cut it in half.
  short_rest.rest.resize(26);
  Grown g = grow(short_rest, 1, 0);
  EXPECT_EQ(error_text(apply_gentle_rebuild(short_rest, g.vertices, g.indices)),
            "Formatabweichung: Sections-Block zu kurz (26 B, brauche 27)");
  EXPECT_EQ(short_rest.vertices.size(), 5u);

  StaticMeshRecord untagged = read_kit(testkit::kit_square_mesh());
  untagged.rest.assign(40, 0);
  untagged.section_count = 0;
  EXPECT_EQ(error_text(apply_gentle_rebuild(untagged, untagged.vertices, untagged.indices)),
            "Formatabweichung: Sections nicht lesbar (0 Stueck, Restblock 40 B)");

  StaticMeshRecord cut = read_kit(testkit::kit_sectioned_mesh(3, 1, 3));
  // Two whole sections and 10 bytes of the third: 9 + 46 + 10 = 65.
  cut.rest.resize(9 + 2 * 23 + 10);
  EXPECT_EQ(error_text(apply_gentle_rebuild(cut, cut.vertices, cut.indices)),
            "Formatabweichung: Sections nicht lesbar (3 Stueck, Restblock 65 B)");

  StaticMeshRecord many = read_kit(testkit::kit_sectioned_mesh(2, 1, 3));
  // The appended section alone would fit (first index 6, 21,845 triangles); the total of 6 +
  // 65,535 indices does not fit in 16 bits.
  Grown lots = grow(many, 0, 21'845);  // 65,541 indices
  EXPECT_EQ(error_text(apply_gentle_rebuild(many, lots.vertices, lots.indices)),
            "Formatabweichung: zu gross fuer die u16-Felder");
}

TEST(GentleRebuild, SingleSectionCountersHaveU16Limits) {
  StaticMeshRecord mesh = read_kit(testkit::kit_square_mesh());
  // Calling the step directly passes by the list checks of the full edit. 65,536 vertices are
  // refused by their count, although the highest number, 65,535, is itself a u16.
  mesh.vertices.resize(65'536);
  EXPECT_EQ(error_text(fix_single_section_counts(mesh)),
            "Formatabweichung: 65536 Vertices / 2 Dreiecke sprengen die u16-Zaehlfelder der Section");
  mesh.vertices.resize(4);
  // 196,608 / 3 = 65,536 triangles, one too many; the 196,605 indices below give 65,535, the
  // largest count.
  mesh.indices.resize(196'608);
  EXPECT_EQ(error_text(fix_single_section_counts(mesh)),
            "Formatabweichung: 4 Vertices / 65536 Dreiecke sprengen die u16-Zaehlfelder der Section");
  mesh.indices.resize(196'605);
  EXPECT_EQ(error_text(fix_single_section_counts(mesh)), "ok");
  EXPECT_EQ(u16_at(mesh.rest, 23), 65'535);
}

TEST(GentleRebuild, RefusesTailBlocksWhoseSectionsAreNotAtTheFixedPlaces) {
  // Colour fields move the section count and the sections; counters written at the fixed
  // offsets would land inside the colours.
  KitStaticMesh coloured = testkit::kit_square_mesh();
  coloured.rest.field_b4 = 1;
  coloured.rest.colours = {0};  // a compact count of 1 and zero bytes: section count 1
  for (std::size_t sections : {1, 2}) {
    KitStaticMesh kit = sections == 1 ? coloured : testkit::kit_sectioned_mesh(2, 1, 3);
    if (sections == 2) {
      kit.rest.field_b4 = 1;
      // A compact colour count of 2 followed by zero bytes reads as section count 2.
      kit.rest.colours = {0, 0};
    }
    StaticMeshRecord mesh = read_kit(kit);
    // Makes sure the setup works: the reader took the colour bytes for a section count of 1 or 2,
    // so that number alone does not give the colours away.
    ASSERT_EQ(mesh.section_count, sections);
    const std::vector<std::uint8_t> rest = mesh.rest;
    Grown g = grow(mesh, 1, 1);
    EXPECT_EQ(error_text(apply_gentle_rebuild(mesh, g.vertices, g.indices)),
              "Formatabweichung: Restblock mit Farbfeldern (Feld 0xB4 = 1) -- die Sections liegen nicht an festen "
              "Stellen")
        << sections;
    EXPECT_EQ(mesh.rest, rest) << sections;
  }
}

TEST(GentleRebuild, RefusesSectionCountsTheOneByteFieldCannotHold) {
  // 63 sections with no new triangles pass; a 64th section would need a two-byte count.
  StaticMeshRecord full = read_kit(testkit::kit_sectioned_mesh(63, 1, 3));
  ASSERT_EQ(full.section_count, 63u);
  EXPECT_EQ(error_text(apply_gentle_rebuild(full, full.vertices, full.indices)), "ok");
  const std::vector<std::uint8_t> rest = full.rest;
  Grown g = grow(full, 0, 1);
  EXPECT_EQ(error_text(apply_gentle_rebuild(full, g.vertices, g.indices)),
            "Formatabweichung: 64 Sections -- die Sectionzahl im Restblock hat nur ein Byte (hoechstens 63)");
  EXPECT_EQ(full.rest, rest);

  StaticMeshRecord almost = read_kit(testkit::kit_sectioned_mesh(62, 1, 3));
  Grown one_more = grow(almost, 0, 1);
  EXPECT_EQ(error_text(apply_gentle_rebuild(almost, one_more.vertices, one_more.indices)), "ok");
  EXPECT_EQ(almost.rest[8], 63);
  auto parsed = parse_restblock(almost.rest, false, 0);
  ASSERT_TRUE(parsed) << parsed.error();
  EXPECT_EQ(parsed->sections.size(), 63u);

  // A block whose u32 at byte 8 reads 64 (a non-shortest count) is refused before any write.
  StaticMeshRecord odd = read_kit(testkit::kit_sectioned_mesh(2, 1, 3));
  odd.rest[8] = 64;
  odd.section_count = 64;
  // One of the two triangles counts as new here, yet the message names 64 and not 65: the count
  // already present is tested first.
  EXPECT_EQ(error_text(fix_section_counts(odd, 1)),
            "Formatabweichung: 64 Sections -- die Sectionzahl im Restblock hat nur ein Byte (hoechstens 63)");
}

TEST(GentleRebuild, ChecksCollisionTriangleNumbers) {
  KitStaticMesh kit = testkit::kit_sectioned_mesh(1, 10, 12);
  // Ten triangles have the numbers 0 to 9. The bit 0x8000 marks a triangle number in a face entry,
  // so 0x8000 + 9 names the last triangle, while the plain 10 is no triangle number and passes.
  kit.rest.faces = {{0x8000 + 9, 10}};
  StaticMeshRecord fits = read_kit(kit);
  EXPECT_EQ(check_collision_triangles(fits).value(), true);
  EXPECT_EQ(error_text(verify_collision_refs(fits)), "ok");

  // 0x8000 + 10 names triangle 10, the first that does not exist.
  kit.rest.faces = {{5, 0x8000 + 10}};
  kit.rest.nodes = {{0x8000 + 1}};
  StaticMeshRecord beyond = read_kit(kit);
  EXPECT_EQ(check_collision_triangles(beyond).value(), false);
  EXPECT_EQ(error_text(verify_collision_refs(beyond)),
            "Formatabweichung: Die Kollision verweist auf ein Dreieck, das es bei 10 Dreiecken nicht gibt");
  Grown same{beyond.vertices, beyond.indices};
  EXPECT_EQ(error_text(apply_gentle_rebuild(beyond, same.vertices, same.indices)),
            "Formatabweichung: Die Kollision verweist auf ein Dreieck, das es bei 10 Dreiecken nicht gibt");

  // Appending the eleventh triangle makes the reference valid.
  Grown more = grow(beyond, 0, 1);
  EXPECT_EQ(error_text(apply_gentle_rebuild(beyond, more.vertices, more.indices)), "ok");

  // A tail block that does not parse is not checked.
  StaticMeshRecord unparsable = read_kit(testkit::kit_sectioned_mesh(1, 1, 3));
  // The one section ends at byte 32 and its counters at byte 27. With 30 bytes the parser fails,
  // but the counters can still be written, so the edit below succeeds.
  unparsable.rest.resize(30);
  EXPECT_EQ(check_collision_triangles(unparsable).error().kind, MeshError::Kind::Format);
  EXPECT_EQ(error_text(verify_collision_refs(unparsable)), "ok");
  Grown g = grow(unparsable, 1, 0);
  EXPECT_EQ(error_text(apply_gentle_rebuild(unparsable, g.vertices, g.indices)), "ok");
}

TEST(GentleRebuild, BoundsEncloseTheVerticesWithASlightlyLargerSphere) {
  StaticMeshRecord mesh;
  StaticMeshVertex a;
  StaticMeshVertex b;
  b.x = 2;
  b.y = 4;
  b.z = 4;
  StaticMeshVertex c;
  c.x = std::numeric_limits<float>::quiet_NaN();
  c.y = 1;
  c.z = 1;
  // The centre is the middle of the box, (1, 2, 2); half its diagonal is sqrt(1 + 4 + 4) = 3, and
  // 3.003 adds a thousandth. The vertex with the NaN x lies inside the box with its other
  // coordinates, so it moves nothing.
  mesh.vertices = {a, b, c};
  recompute_bounds(mesh);
  EXPECT_EQ(mesh.box_min, (std::array<float, 3>{0, 0, 0}));
  EXPECT_EQ(mesh.box_max, (std::array<float, 3>{2, 4, 4}));
  EXPECT_EQ(mesh.sphere[0], 1.0f);
  EXPECT_EQ(mesh.sphere[1], 2.0f);
  EXPECT_EQ(mesh.sphere[2], 2.0f);
  EXPECT_NEAR(mesh.sphere[3], 3.003, 1e-6);

  StaticMeshRecord empty;
  empty.sphere = {9, 9, 9, 9};
  recompute_bounds(empty);
  EXPECT_EQ(empty.sphere, (std::array<float, 4>{9, 9, 9, 9}));
}

}  // namespace
}  // namespace bs
