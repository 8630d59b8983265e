/*
 * Tests the operations that replace, import or move geometry and recompute normals, on meshes from
 * the test kit or built in place. Small generators make models whose positions and indices follow
 * from their number, so counts, bounds and section fields can be worked out by hand. Whole section
 * lists are read back through the parser and compared as plain values. The refusal tables give one
 * bad input per row and compare the entire record before and after. The last test puts edited
 * meshes into a package that must pass its check and read back.
 */
#include "staticmesh/geometry_replace.h"

#include <cmath>
#include <functional>
#include <gtest/gtest.h>

#include "rest/restblock.h"
#include "testkit/mesh_edit.h"
#include "testkit/solid_meshes.h"
#include "testkit/static_mesh_kit.h"
#include "upkg/package.h"

namespace bs {
namespace {

using testkit::KitStaticMesh;

std::uint16_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

std::string error_text(const std::expected<void, MeshError>& result) {
  return result ? std::string("ok") : display_mesh_error(result.error());
}

// `count` vertices along a slanted line, told apart by position and texture coordinates.
std::vector<StaticMeshVertex> line_vertices(std::size_t count) {
  // Vertex i lies at (i, 1, -i / 2), so the box of a model of n vertices reaches from (0, 1, -(n -
  // 1) / 2) to (n - 1, 1, 0).
  std::vector<StaticMeshVertex> vertices(count);
  for (std::size_t i = 0; i < count; ++i) {
    vertices[i].x = static_cast<float>(i);
    vertices[i].y = 1;
    vertices[i].z = -static_cast<float>(i) * 0.5f;
    vertices[i].u = static_cast<float>(i) / 8;
  }
  return vertices;
}

// `triangles` triangles over vertices 0..vertex_count-1.
std::vector<std::uint16_t> fan_indices(std::size_t triangles, std::size_t vertex_count) {
  std::vector<std::uint16_t> indices;
  for (std::size_t t = 0; t < triangles; ++t) {
    // Triangle t uses t, t + 1 and t + 2, wrapped at the vertex count: with 40 vertices triangle 9
    // is (9, 10, 11), with 3 vertices triangle 1 is (1, 2, 0). The count must not be 0.
    for (std::size_t c = 0; c < 3; ++c) indices.push_back(static_cast<std::uint16_t>((t + c) % vertex_count));
  }
  return indices;
}

// The five 16-bit fields come from offsets 8 to 17 of a section's 22 fixed bytes; equality over
// all members lets a test compare whole section lists at once.
struct SectionFields {
  std::uint16_t first_index, lowest, highest, triangles, primitives;
  std::int64_t material;

  friend bool operator==(const SectionFields&, const SectionFields&) = default;
};

std::vector<SectionFields> sections_of(const StaticMeshRecord& mesh) {
  auto block = parse_restblock(mesh.rest, false, 0);
  EXPECT_TRUE(block) << block.error();
  std::vector<SectionFields> out;
  // A block that does not parse has already failed the expectation; the empty list keeps the test
  // from reading a missing value.
  if (!block) return out;
  for (const RestblockSection& s : block->sections) {
    const std::vector<std::uint8_t> raw(s.raw.begin(), s.raw.end());
    out.push_back({u16_at(raw, 8), u16_at(raw, 10), u16_at(raw, 12), u16_at(raw, 14), u16_at(raw, 16), s.material});
  }
  return out;
}

TEST(GeometryReplace, FillsUpToTheOldCountsAndRewritesTheSection) {
  StaticMeshRecord mesh = testkit::read_kit_mesh(testkit::kit_sectioned_mesh(1, 20, 100));
  const std::vector<StaticMeshVertex> model = line_vertices(40);
  // The mesh has 20 triangles and 100 vertices, the model 10 and 40: 60 vertex copies and 10
  // filler triangles are added.
  ASSERT_EQ(error_text(replace_static_mesh_geometry(mesh, model, fan_indices(10, 40))), "ok");
  ASSERT_EQ(mesh.vertices.size(), 100u);
  EXPECT_TRUE(std::equal(model.begin(), model.end(), mesh.vertices.begin()));
  for (std::size_t i = 40; i < 100; ++i) EXPECT_EQ(mesh.vertices[i], model[0]) << i;
  ASSERT_EQ(mesh.indices.size(), 60u);
  EXPECT_EQ(std::vector<std::uint16_t>(mesh.indices.begin() + 30, mesh.indices.end()),
            std::vector<std::uint16_t>(30, 0));
  EXPECT_EQ(u16_at(mesh.rest, 21), 99);
  EXPECT_EQ(u16_at(mesh.rest, 23), 20);
  EXPECT_EQ(u16_at(mesh.rest, 25), 20);
  // Vertex 39 sets the lowest z, -39 / 2 = -19.5; the filler copies lie on vertex 0 and widen
  // nothing.
  EXPECT_EQ(mesh.box_min, (std::array<float, 3>{0, 1, -19.5f}));
  EXPECT_EQ(mesh.box_max, (std::array<float, 3>{39, 1, 0}));

  // More triangles than before on a mesh of two sections: the extra ones get a third section.
  StaticMeshRecord two = testkit::read_kit_mesh(testkit::kit_sectioned_mesh(2, 5, 12));
  // Two sections of 5 triangles are 30 indices. Of the 12 new triangles the first 10 stay with
  // those sections, and the last 2 start a section at index 30. With 16 vertices the highest
  // number is 15.
  ASSERT_EQ(error_text(replace_static_mesh_geometry(two, line_vertices(16), fan_indices(12, 16))), "ok");
  const auto sections = sections_of(two);
  ASSERT_EQ(sections.size(), 3u);
  EXPECT_EQ(sections[2], (SectionFields{30, 0, 15, 2, 2, 1}));
  EXPECT_EQ(sections[0].highest, 15);
}

TEST(GeometryReplace, RefusesInCheckOrderAndLeavesTheMeshAlone) {
  const StaticMeshRecord base = testkit::read_kit_mesh(testkit::kit_sectioned_mesh(1, 20, 100));
  std::vector<std::uint16_t> past = fan_indices(3, 10);
  // Position 4 held a valid 2. The mesh has 100 vertices, so index 10 would be valid after filling
  // up; the refusal shows that the model's own 10 vertices count.
  past[4] = 10;
  struct Case {
    const char* name;
    std::size_t vertices;
    std::vector<std::uint16_t> indices;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"no vertices", 0, fan_indices(1, 3), "Modell ist leer"},
      {"two indices", 3, {0, 1}, "Modell ist leer"},
      {"not triangles", 3, {0, 1, 2, 0}, "Indexzahl nicht durch 3 teilbar"},
      {"index past the vertices", 10, past, "Index 10 verweist hinter Vertexanzahl 10"},
      {"u16 limit", 65'536, fan_indices(1, 3), "65536 Vertices \u2014 das u16-Indexformat traegt maximal 65535"},
  };
  for (const Case& c : cases) {
    StaticMeshRecord mesh = base;
    EXPECT_EQ(error_text(replace_static_mesh_geometry(mesh, line_vertices(c.vertices), c.indices)),
              "Formatabweichung: " + c.message)
        << c.name;
    EXPECT_EQ(mesh, base) << c.name;
  }
}

TEST(TopologyImport, MakesOneSectionPerRequestAndGivesTheFillersToTheLast) {
  StaticMeshRecord mesh = testkit::read_kit_mesh(testkit::kit_sectioned_mesh(1, 20, 100));
  const auto before = parse_restblock(mesh.rest, false, 0);
  ASSERT_TRUE(before);
  // 14 requested triangles in a mesh of 20 leave 6 fillers, so the second section has 4 + 6 = 10
  // and still starts at index 3 * 10 = 30. The negative material shows that the sign survives.
  const std::vector<SectionRequest> requests{{10, 7}, {4, -3}};
  ASSERT_EQ(error_text(import_static_mesh_topology(mesh, line_vertices(50), fan_indices(14, 50), requests)), "ok");
  EXPECT_EQ(mesh.vertices.size(), 100u);
  EXPECT_EQ(mesh.indices.size(), 60u);
  EXPECT_EQ(mesh.section_count, 2u);
  EXPECT_EQ(sections_of(mesh), (std::vector<SectionFields>{{0, 0, 99, 10, 10, 7}, {30, 0, 99, 10, 10, -3}}));

  // Everything but the sections stays, the skip mark and payload included; the sections'
  // first and last four bytes are zero.
  auto after = parse_restblock(mesh.rest, false, 0);
  ASSERT_TRUE(after);
  for (const RestblockSection& s : after->sections) {
    EXPECT_TRUE(std::all_of(s.raw.begin(), s.raw.begin() + 8, [](std::uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(s.raw.begin() + 18, s.raw.end(), [](std::uint8_t b) { return b == 0; }));
  }
  // With the old sections put back, the comparison covers everything else in the block.
  after->sections = before->sections;
  EXPECT_EQ(*after, *before);
  EXPECT_EQ(mesh.box_max, (std::array<float, 3>{49, 1, 0}));

  // The last section may start at index 65,535, the largest a u16 holds.
  StaticMeshRecord edge = testkit::read_kit_mesh(testkit::kit_sectioned_mesh(1, 1, 3));
  // The first section's 21,845 triangles take 65,535 indices. The list of 65,538 indices is itself
  // longer than that: the limit is on where a section starts, not on the list.
  const std::vector<SectionRequest> at_limit{{21'845, 1}, {1, 2}};
  ASSERT_EQ(error_text(import_static_mesh_topology(edge, line_vertices(3), fan_indices(21'846, 3), at_limit)), "ok");
  EXPECT_EQ(sections_of(edge)[1].first_index, 65'535);
}

TEST(TopologyImport, RefusesInCheckOrderAndLeavesTheMeshAlone) {
  const StaticMeshRecord base = testkit::read_kit_mesh(testkit::kit_sectioned_mesh(1, 20, 100));
  KitStaticMesh coloured_kit = testkit::kit_sectioned_mesh(1, 20, 100);
  // The colours are written as real colour fields, so the block parses and the refusal comes from
  // the field itself rather than from a parse error.
  coloured_kit.rest.field_b4 = 5;
  coloured_kit.rest.colours = {0xAABBCCDD};
  const StaticMeshRecord coloured = testkit::read_kit_mesh(coloured_kit);
  StaticMeshRecord cut = base;
  cut.rest.resize(30);
  // The import hands on the parser's own text, so the expected message is taken from the parser
  // instead of being spelled out.
  const std::string cut_message = parse_restblock(cut.rest, false, 0).error();
  std::vector<std::uint16_t> past = fan_indices(14, 50);
  // Past the model's 50 vertices but below the mesh's 100.
  past[7] = 60;

  struct Case {
    const char* name;
    StaticMeshRecord mesh;
    std::size_t vertices;
    std::vector<std::uint16_t> indices;
    std::vector<SectionRequest> requests;
    std::string message;
  };
  const std::vector<SectionRequest> ten_four{{10, 1}, {4, 2}};
  // Rows follow the order of the checks up to those on the tail block. 65,536 * 3 = 196,608
  // indices are the first whole-triangle count over the limit, and 21,846 triangles put the second
  // section at 65,538.
  const std::vector<Case> cases = {
      {"no vertices", base, 0, fan_indices(14, 50), ten_four, "Modell oder Sections leer"},
      {"no triangle", base, 50, {0, 1}, {{1, 1}}, "Modell oder Sections leer"},
      {"no request", base, 50, fan_indices(14, 50), {}, "Modell oder Sections leer"},
      {"not triangles", base, 50, {0, 1, 2, 3}, ten_four, "Indexzahl nicht durch 3 teilbar"},
      {"requests short",
       base,
       50,
       fan_indices(14, 50),
       {{10, 1}, {3, 2}},
       "Sections decken 13 Dreiecke, Modell hat 14"},
      {"index past", base, 50, past, ten_four, "Index 60 verweist hinter Vertexanzahl 50"},
      {"too many vertices", base, 65'536, fan_indices(14, 50), ten_four, "zu gross fuer die u16-Felder"},
      {"too many indices", base, 50, fan_indices(65'536, 50), {{65'536, 1}}, "zu gross fuer die u16-Felder"},
      {"64 sections", base, 50, fan_indices(64, 50), std::vector<SectionRequest>(64, {1, 1}),
       "64 Sections -- die Sectionzahl im Restblock hat nur ein Byte (hoechstens 63)"},
      {"first index past u16",
       base,
       3,
       fan_indices(21'847, 3),
       {{21'846, 1}, {1, 2}},
       "Section 1 beginnt bei Index 65538 -- das u16-Feld traegt maximal 65535"},
      {"colour fields", coloured, 50, fan_indices(14, 50), ten_four,
       "Restblock mit Farbfeldern (Feld 0xB4 = 5) -- die Sections liegen nicht an festen Stellen"},
      {"tail block unreadable", cut, 50, fan_indices(14, 50), ten_four, cut_message},
  };
  for (const Case& c : cases) {
    StaticMeshRecord mesh = c.mesh;
    EXPECT_EQ(error_text(import_static_mesh_topology(mesh, line_vertices(c.vertices), c.indices, c.requests)),
              "Formatabweichung: " + c.message)
        << c.name;
    EXPECT_EQ(mesh, c.mesh) << c.name;
  }
}

TEST(PositionReplace, MovesVerticesAndKeepsFramesSectionsAndCollision) {
  StaticMeshRecord mesh = testkit::read_kit_mesh(testkit::kit_square_mesh());
  const StaticMeshRecord before = mesh;
  const std::vector<Vec3> positions{{1, 1, 1}, {3, 1, 1}, {3, 5, 1}, {1, 5, -1}};
  ASSERT_EQ(error_text(replace_static_mesh_positions(mesh, positions)), "ok");
  EXPECT_EQ(mesh.vertices[3].x, 1);
  EXPECT_EQ(mesh.vertices[3].z, -1);
  EXPECT_EQ(mesh.vertices[3].u, before.vertices[3].u);
  EXPECT_EQ(mesh.vertices[3].tangent, before.vertices[3].tangent);
  EXPECT_EQ(mesh.rest, before.rest);
  EXPECT_EQ(mesh.box_min, (std::array<float, 3>{1, 1, -1}));
  EXPECT_EQ(mesh.box_max, (std::array<float, 3>{3, 5, 1}));

  const std::vector<std::array<float, 2>> uvs{{0.5f, 0}, {1, 0}, {1, 1}, {0, 0.25f}};
  ASSERT_EQ(error_text(replace_static_mesh_positions(mesh, positions, uvs)), "ok");
  EXPECT_EQ(mesh.vertices[3].u, 0);
  EXPECT_EQ(mesh.vertices[3].v, 0.25f);

  const StaticMeshRecord unchanged = mesh;
  // Both calls fail on a size before any vertex moves, hence the comparison with the copy taken
  // above.
  EXPECT_EQ(error_text(replace_static_mesh_positions(mesh, std::span(positions).first(3))),
            "Formatabweichung: Vertexanzahl 3 != Original 4 \u2014 fuer neue Topologie den Topologie-Import benutzen");
  EXPECT_EQ(error_text(replace_static_mesh_positions(mesh, positions, std::span(uvs).first(2))),
            "Formatabweichung: UV-Anzahl 2 != Vertexanzahl 4");
  EXPECT_EQ(mesh, unchanged);
}

TEST(VertexNormals, FlatQuadGetsTheFaceNormalAndUnlistedVerticesStay) {
  StaticMeshRecord mesh;
  // (p2 - p0) x (p1 - p0) points to +z for both triangles.
  for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{0, 1, 0}, Vec3{1, 1, 0}, Vec3{1, 0, 0}, Vec3{5, 5, 5}}) {
    StaticMeshVertex v;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    v.tangent = pack_unit_vector(1, 0, 0);
    v.normal = pack_unit_vector(0, 1, 0);
    mesh.vertices.push_back(v);
  }
  // Two triangles share the edge from 0 to 2; vertex 4 is in neither.
  mesh.indices = {0, 1, 2, 0, 2, 3};
  recompute_vertex_normals(mesh, std::vector<std::uint64_t>{0, 1, 2, 3, 4, 500});
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(mesh.vertices[i].normal, pack_unit_vector(0, 0, 1)) << i;
    // The old tangent x is already perpendicular to +z and stays; z crossed with x gives y as the
    // binormal.
    EXPECT_EQ(mesh.vertices[i].tangent, pack_unit_vector(1, 0, 0)) << i;
    EXPECT_EQ(mesh.vertices[i].binormal, pack_unit_vector(0, 1, 0)) << i;
  }
  // A vertex of no triangle has no sum and keeps its frame.
  EXPECT_EQ(mesh.vertices[4].normal, pack_unit_vector(0, 1, 0));

  // Only listed vertices change.
  StaticMeshRecord partly = mesh;
  // Sets the normals back to a wrong direction, so that a vertex left alone can be told from one
  // recomputed.
  for (StaticMeshVertex& v : partly.vertices) v.normal = pack_unit_vector(0, 1, 0);
  recompute_vertex_normals(partly, std::vector<std::uint64_t>{2});
  EXPECT_EQ(partly.vertices[2].normal, pack_unit_vector(0, 0, 1));
  EXPECT_EQ(partly.vertices[0].normal, pack_unit_vector(0, 1, 0));
}

TEST(VertexNormals, FaceNormalsAreWeightedByTheCornerAngle) {
  // Vertex 0 has a right angle in a triangle facing +z and a 45 degree angle in one facing +x:
  // its normal is (45, 0, 90) degrees' worth, normalised: (1, 0, 2) / sqrt(5).
  StaticMeshRecord mesh = testkit::bare_mesh({{0, 0, 0}, {0, 1, 0}, {1, 0, 0}, {0, 1, 1}}, {0, 1, 2, 0, 3, 1});
  // Both triangles have the same area, 1/2, so weighting by area or not at all would give (1, 0,
  // 1) / sqrt(2) instead; only the angle gives 1 to 2.
  recompute_vertex_normals(mesh, std::vector<std::uint64_t>{0});
  const float root5 = std::sqrt(5.0f);
  EXPECT_EQ(mesh.vertices[0].normal, pack_unit_vector(1 / root5, 0, 2 / root5));
}

TEST(VertexNormals, TangentFrameFollowsTheNewNormal) {
  struct Case {
    const char* name;
    Vec3 old_tangent, normal;
    std::array<float, 3> tangent, binormal;
  };
  const Case cases[] = {
      // The old tangent made perpendicular to the normal.
      {"slanted tangent", {0.6f, 0, 0.8f}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}},
      // Parallel to the normal: x crossed with the normal.
      {"parallel", {0, 0, 1}, {0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
      // Parallel to a normal close to x: y crossed with it.
      {"parallel near x", {1, 0, 0}, {1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
  };
  for (const Case& c : cases) {
    StaticMeshVertex vertex;
    vertex.x = 3;
    vertex.u = 0.5f;
    // The tangent goes through the packing before the function decodes it, as it would in a mesh,
    // so the results are compared in packed form too.
    vertex.tangent = pack_unit_vector(c.old_tangent.x, c.old_tangent.y, c.old_tangent.z);
    // Bits that no case expects: the binormal must be written from the new axes, not carried over.
    vertex.binormal.bits = 0x12345678;
    // In the parallel case x crossed with z gives (0, -1, 0), and z crossed with that gives (1, 0,
    // 0).
    rebuild_tangent_frame(vertex, c.normal);
    EXPECT_EQ(vertex.tangent, pack_unit_vector(c.tangent[0], c.tangent[1], c.tangent[2])) << c.name;
    EXPECT_EQ(vertex.binormal, pack_unit_vector(c.binormal[0], c.binormal[1], c.binormal[2])) << c.name;
    EXPECT_EQ(vertex.normal, pack_unit_vector(c.normal.x, c.normal.y, c.normal.z)) << c.name;
    EXPECT_EQ(vertex.x, 3);
    EXPECT_EQ(vertex.u, 0.5f);
  }
}

TEST(GeometryReplace, ReplacedMeshesPassThePackageSelfCheck) {
  const KitStaticMesh box = testkit::kit_box_mesh();
  const StaticMeshRecord prism = testkit::read_kit_mesh(testkit::kit_prism_mesh(8));
  using Edit = std::function<std::expected<void, MeshError>(StaticMeshRecord&)>;
  const Edit edits[] = {
      [&](StaticMeshRecord& mesh) { return replace_static_mesh_geometry(mesh, prism.vertices, prism.indices); },
      [&](StaticMeshRecord& mesh) {
        // The two sections must add up to the prism's triangle count, 16 + 12 = 28, or the import
        // refuses. The temporary list lives until the call returns, which is as long as the span
        // is used.
        return import_static_mesh_topology(mesh, prism.vertices, prism.indices,
                                           std::vector<SectionRequest>{{16, 4}, {12, 9}});
      },
  };
  for (const Edit& edit : edits) {
    StaticMeshRecord edited;
    const auto package = testkit::package_after_mesh_edit(box, [&](StaticMeshRecord& mesh) {
      EXPECT_EQ(error_text(edit(mesh)), "ok");
      // Kept outside the callback, because the finished package is compared with this record after
      // the callback has ended.
      edited = mesh;
    });
    EXPECT_EQ(testkit::package_check_problems(package), "");

    // The mesh reads back from its place with the new geometry.
    auto parsed = parse_package(package);
    ASSERT_TRUE(parsed);
    const ExportEntry& part = parsed->exports[1];
    // Cut out at the export's own offset and size, so a wrong table entry would show up as a
    // failed or different read.
    auto back =
        read_static_mesh(std::span(package).subspan(part.serial_offset, part.serial_size), testkit::kit_body_names());
    ASSERT_TRUE(back) << debug_mesh_error(back.error());
    EXPECT_EQ(back->vertices, edited.vertices);
    EXPECT_EQ(back->indices, edited.indices);
    EXPECT_EQ(back->section_count, edited.section_count);
  }
}

}  // namespace
}  // namespace bs
