/*
 * Builds StaticMesh bodies byte by byte, passes them to the reader, and checks the record, the
 * written bytes or the error text. Most bodies start as a KitStaticMesh that a test alters before
 * it is serialised, so the expected bytes come from the kit and not from the writer under test.
 * Bodies that must break off right after a chosen count are assembled by hand. The packing,
 * section count and error text functions are also called directly, with small values whose results
 * can be worked out by hand.
 */
#include "staticmesh/static_mesh.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>
#include <string>
#include <vector>

#include "testkit/allocation_probe.h"
#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitStaticMesh;

Bytes body_of(const KitStaticMesh& mesh) { return testkit::static_mesh_body(mesh, 0); }

TEST(StaticMesh, ReadsAKitMeshAndWritesItBackByteForByte) {
  const KitStaticMesh kit = testkit::kit_square_mesh();
  const Bytes body = body_of(kit);
  auto mesh = read_static_mesh(body, testkit::kit_body_names());
  ASSERT_TRUE(mesh) << debug_mesh_error(mesh.error());

  EXPECT_EQ(mesh->props, kit.props);
  EXPECT_EQ(mesh->box_min, kit.box_min);
  EXPECT_EQ(mesh->box_max, kit.box_max);
  EXPECT_EQ(mesh->sphere, kit.sphere);
  ASSERT_EQ(mesh->vertices.size(), 4u);
  EXPECT_EQ(mesh->vertices[2].x, 2.0f);
  EXPECT_EQ(mesh->vertices[2].u, 1.0f);  // 2048 / 2048
  EXPECT_EQ(mesh->vertices[2].v, 1.0f);
  // Packed from the vector (0, 0, 1): z gives 1 * 127 + 128 = 255 (FF) in the lowest byte, y and x
  // give 128 (80) each, and the top byte w stays 0.
  EXPECT_EQ(mesh->vertices[2].normal, PackedVector{0x008080FF});
  EXPECT_EQ(mesh->after_vertices, 7);
  EXPECT_EQ(mesh->indices, kit.indices);
  EXPECT_EQ(mesh->after_indices, -1);
  EXPECT_EQ(mesh->wireframe, kit.wireframe);
  EXPECT_EQ(mesh->after_wireframe, 0x1234);
  EXPECT_EQ(mesh->rest, testkit::restblock_bytes(kit.rest, testkit::static_mesh_head_length(kit)));
  EXPECT_EQ(mesh->section_count, 1u);

  EXPECT_EQ(write_static_mesh(*mesh), body);
}

// The property list ends at the name "None" by its text, wherever the package's name table holds
// it: name 0 may be a property's name, and a table may list "None" more than once.
TEST(StaticMesh, PropertyListEndsAtTheNameNoneByItsText) {
  const std::vector<std::string> none_first = {"None", "Scale"};
  const std::vector<std::string> none_second = {"Scale", "None"};
  const std::vector<std::string> none_twice = {"Scale", "Engine", "None", "None"};
  // Holds the name table by reference, so the tables above must outlive the cases.
  struct Case {
    const char* what;
    Bytes props;
    const std::vector<std::string>& names;
  };
  // Info byte 0x22 is type 2 with size code 2, so four payload bytes follow and are skipped
  // unread. In the last case the list passes names 0 and 1 and closes with index 3, although the
  // table already holds "None" at index 2.
  const Case cases[] = {
      {"None is name 0", {0x01, 0x22, 1, 2, 3, 4, 0x00}, none_first},
      // An int property named by name 0 ("Scale"), then "None" at 1.
      {"name 0 is a property", {0x00, 0x22, 1, 2, 3, 4, 0x01}, none_second},
      {"the second None closes as well", {0x00, 0x22, 1, 2, 3, 4, 0x01, 0x22, 5, 6, 7, 8, 0x03}, none_twice},
  };
  for (const Case& c : cases) {
    KitStaticMesh kit = testkit::kit_square_mesh();
    kit.props = c.props;
    const Bytes body = body_of(kit);
    auto mesh = read_static_mesh(body, c.names);
    ASSERT_TRUE(mesh) << c.what << ": " << debug_mesh_error(mesh.error());
    EXPECT_EQ(mesh->props, c.props) << c.what;
    EXPECT_EQ(mesh->vertices.size(), 4u) << c.what;
    EXPECT_EQ(mesh->indices, kit.indices) << c.what;
    EXPECT_EQ(write_static_mesh(*mesh), body) << c.what;
  }

  // Read by the index-0 rule, the list whose name 0 is a property would end after one byte and
  // the rest would be read as the bounds and counts.
  KitStaticMesh kit = testkit::kit_square_mesh();
  kit.props = cases[1].props;
  const auto by_index = read_static_mesh(body_of(kit), none_first);
  // Both outcomes count: the six bytes left over from the list shift everything after it, and
  // whether such a body still parses depends on the values that land on the validity byte and the
  // counts.
  EXPECT_TRUE(!by_index || by_index->props != cases[1].props);
}

TEST(StaticMesh, RoundTripsKitMeshesOfSeveralShapes) {
  KitStaticMesh empty;  // no vertices, no indices, no tail block
  empty.rest.with_mark = false;
  KitStaticMesh sectioned = testkit::kit_sectioned_mesh(5, 3, 10);
  KitStaticMesh odd_uv = testkit::kit_square_mesh();
  // The ends of the i16 range: -32768 / 2048 is -16 and 32767 / 2048 is just below 16. A float
  // holds every i16 / 2048 exactly, so multiplying by 2048 again gives back the stored integer
  // without a rounding loss.
  odd_uv.vertices[0].u = -32768;
  odd_uv.vertices[0].v = 32767;
  odd_uv.vertices[1].u = -1;
  for (const KitStaticMesh& kit : {testkit::kit_square_mesh(), sectioned, odd_uv}) {
    const Bytes body = body_of(kit);
    auto mesh = read_static_mesh(body, testkit::kit_body_names());
    ASSERT_TRUE(mesh) << debug_mesh_error(mesh.error());
    EXPECT_EQ(write_static_mesh(*mesh), body);
  }
  auto sectioned_mesh = read_static_mesh(body_of(sectioned), testkit::kit_body_names());
  ASSERT_TRUE(sectioned_mesh);
  EXPECT_EQ(sectioned_mesh->section_count, 5u);

  // A body that ends right after the last word has an empty tail block.
  Bytes bare = body_of(empty);
  // Cuts the body right behind the word that follows the wireframe list. Zero bytes are then left
  // for the tail block, fewer than the 12 a section count needs, so the count is 0.
  bare.resize(testkit::static_mesh_head_length(empty));
  auto mesh = read_static_mesh(bare, testkit::kit_body_names());
  ASSERT_TRUE(mesh);
  EXPECT_TRUE(mesh->rest.empty());
  EXPECT_EQ(mesh->section_count, 0u);
  EXPECT_EQ(write_static_mesh(*mesh), bare);
}

TEST(StaticMesh, SkipsPropertiesByTheirSizesAlone) {
  struct Case {
    const char* name;
    Bytes props;
  };
  // Bits 4 to 6 of the info byte choose the size. 0x03 is a bool with code 0, which has no
  // payload, while 0x53 is a bool with code 5, so its size byte 2 is read and AB CD skipped. 0x81
  // has the top bit set but still means one byte. 0x6A takes its size from a u16 and 0x7A from a
  // u32. In the last case the name index itself takes two bytes, 0x40 0x01.
  const std::vector<Case> cases = {
      {"only the end", {0x00}},
      {"bool without payload", {0x07, 0x03, 0x00}},
      {"bool with size byte", {0x07, 0x53, 0x02, 0xAB, 0xCD, 0x00}},
      {"byte property, array flag not looked at", {0x07, 0x81, 0x05, 0x00}},
      {"twelve bytes", {0x07, 0x3A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0x00}},
      {"sixteen bytes", {0x07, 0x4A, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 0x00}},
      {"u16 size", {0x07, 0x6A, 0x01, 0x00, 0x99, 0x00}},
      {"u32 size", {0x40, 0x01, 0x7A, 0x02, 0x00, 0x00, 0x00, 0x99, 0x98, 0x00}},
  };
  for (const Case& c : cases) {
    KitStaticMesh kit = testkit::kit_square_mesh();
    kit.props = c.props;
    const Bytes body = body_of(kit);
    auto mesh = read_static_mesh(body, testkit::kit_body_names());
    ASSERT_TRUE(mesh) << c.name << ": " << debug_mesh_error(mesh.error());
    EXPECT_EQ(mesh->props, c.props) << c.name;
    EXPECT_EQ(write_static_mesh(*mesh), body) << c.name;
  }
}

TEST(StaticMesh, BoxValidityZeroIsReadAndWrittenAsOne) {
  KitStaticMesh kit = testkit::kit_square_mesh();
  kit.box_valid = 0;
  auto mesh = read_static_mesh(body_of(kit), testkit::kit_body_names());
  ASSERT_TRUE(mesh);
  // The record has no field for the validity byte, so the 0 is lost on reading. The expected body
  // is the same kit with only this byte changed.
  kit.box_valid = 1;
  EXPECT_EQ(write_static_mesh(*mesh), body_of(kit));
}

// display is the complete text, so the offset and the byte counts of a read error are checked
// along with its kind.
struct BadMesh {
  const char* name;
  Bytes body;
  std::string display;
};

// Builds a body of zero bounds and empty lists that ends right after the first count above zero,
// with none of that list's values behind it. A later count is reached only if those before it are
// not positive; a negative count lets the building go on, but the reader stops at it before it
// sees the extra bytes.
Bytes with_counts(std::int64_t vertices, std::int64_t indices, std::int64_t wireframe) {
  KitStaticMesh kit;
  kit.rest.with_mark = false;
  Bytes body = kit.props;
  body.resize(body.size() + 6 * 4);
  body.push_back(1);
  body.resize(body.size() + 4 * 4);
  testkit::put_compact(body, vertices);
  if (vertices > 0) return body;
  body.resize(body.size() + 4);
  testkit::put_compact(body, indices);
  if (indices > 0) return body;
  body.resize(body.size() + 4);
  testkit::put_compact(body, wireframe);
  return body;
}

TEST(StaticMesh, ReportsEveryReadError) {
  KitStaticMesh bad_index = testkit::kit_square_mesh();
  bad_index.vertices.resize(3);
  // With three vertices the largest valid index is 2, so 3 is the smallest one that must be
  // refused.
  bad_index.indices = {0, 1, 3};
  KitStaticMesh bad_box = testkit::kit_square_mesh();
  bad_box.box_valid = 2;
  KitStaticMesh cut_payload = testkit::kit_square_mesh();
  cut_payload.props = {0x07, 0x22, 0x01, 0x02};
  // Here the head is just the property list, so head + 10 cuts inside the box: two floats fit, and
  // the third starts at head + 8 with two of its four bytes left. The cut comes before the bad
  // validity byte, so that byte is never reached.
  const std::size_t head = testkit::kit_square_mesh().props.size();
  Bytes cut_box = body_of(bad_box);
  cut_box.resize(head + 10);

  // The limits themselves are allowed, so each "too many" case is one above its limit. In
  // "vertices cut" the count 1000000 passes, and the error asks for 4 bytes, the first float of
  // the first vertex, and not for the 28000000 bytes of the whole list.
  const std::vector<BadMesh> cases = {
      {"empty", {}, "Daten enden vorzeitig bei Offset 0 (brauche 1, habe 0)"},
      {"property payload", Bytes(cut_payload.props), "Daten enden vorzeitig bei Offset 2 (brauche 4, habe 2)"},
      {"property size byte", {0x07, 0x53}, "Daten enden vorzeitig bei Offset 2 (brauche 1, habe 0)"},
      {"box", cut_box, fmt::format("Daten enden vorzeitig bei Offset {} (brauche 4, habe 2)", head + 8)},
      {"box validity", body_of(bad_box), "Formatabweichung: Box-IsValid = 2"},
      {"too many vertices", with_counts(1'000'001, 0, 0), "Formatabweichung: Vertexanzahl 1000001"},
      {"negative vertices", with_counts(-1, 0, 0), "Formatabweichung: Vertexanzahl -1"},
      {"too many indices", with_counts(0, 3'000'001, 0), "Formatabweichung: Indexanzahl 3000001"},
      {"negative indices", with_counts(0, -3, 0), "Formatabweichung: Indexanzahl -3"},
      {"too much wireframe", with_counts(0, 0, 6'000'001), "Formatabweichung: Drahtgitteranzahl 6000001"},
      {"index past the vertices", body_of(bad_index), "Formatabweichung: Index 3 verweist hinter Vertexanzahl 3"},
      {"vertices cut", with_counts(1'000'000, 0, 0),
       fmt::format("Daten enden vorzeitig bei Offset {} (brauche 4, habe 0)", with_counts(1'000'000, 0, 0).size())},
  };
  for (const BadMesh& c : cases) {
    auto mesh = read_static_mesh(c.body, testkit::kit_body_names());
    ASSERT_FALSE(mesh) << c.name;
    EXPECT_EQ(display_mesh_error(mesh.error()), c.display) << c.name;
  }
}

TEST(StaticMesh, EveryCutBeforeTheTailBlockFails) {
  const KitStaticMesh kit = testkit::kit_square_mesh();
  const Bytes body = body_of(kit);
  const std::size_t head = testkit::static_mesh_head_length(kit);
  // Stops short of the head length because a body cut exactly there is valid and has an empty tail
  // block.
  for (std::size_t length = 0; length < head; ++length) {
    // A fresh buffer of exactly this length, so that the sanitizer sees any read past it.
    const Bytes cut(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(length));
    auto mesh = read_static_mesh(cut, testkit::kit_body_names());
    ASSERT_FALSE(mesh) << length;
    // A cut must show up as missing bytes, never as a format error: each value is checked only
    // once it has been read in full, and the largest index only after its whole list.
    EXPECT_EQ(mesh.error().kind, MeshError::Kind::Lese) << length;
  }
}

TEST(StaticMesh, AcceptsTheLargestIndexBelowTheVertexCountAndAnyWireframeIndex) {
  KitStaticMesh kit = testkit::kit_square_mesh();
  kit.vertices.resize(3);
  kit.indices = {0, 1, 2};
  // Only the triangle indices are compared with the vertex count; 60000 passes in the wireframe
  // although there are just three vertices.
  kit.wireframe = {60000, 0};
  auto mesh = read_static_mesh(body_of(kit), testkit::kit_body_names());
  ASSERT_TRUE(mesh) << debug_mesh_error(mesh.error());
  EXPECT_EQ(mesh->wireframe[0], 60000);
}

TEST(StaticMesh, ADamagedCountReservesOnlyWhatTheBytesCanHold) {
  // Counts at their bounds with almost no bytes behind them, as in data that is no mesh.
  const std::vector<Bytes> bodies = {with_counts(1'000'000, 0, 0), with_counts(0, 3'000'000, 0),
                                     with_counts(0, 0, 6'000'000)};
  // Each count equals its limit and passes the range check, so the failure comes from the missing
  // values. Reserving by the count alone would take 32 bytes for each of 1000000 vertices, about
  // 32 MB, or 12 MB for the wireframe.
  for (const Bytes& body : bodies) {
    std::expected<StaticMeshRecord, MeshError> mesh;
    auto largest =
        testkit::largest_allocation_during([&] { mesh = read_static_mesh(body, testkit::kit_body_names()); });
    ASSERT_FALSE(mesh);
    EXPECT_EQ(mesh.error().kind, MeshError::Kind::Lese);
    // Only the sanitizer build can watch allocations.
    if (largest) {
      // Leaves room for small allocations, such as the copy of the property list, but lies far
      // below what any of the three counts would ask for.
      EXPECT_LT(*largest, 4096u);
    }
  }
}

TEST(StaticMesh, SectionCountComesFromTheTaggedTailBlock) {
  // The tag 0x20EA is stored low byte first, as EA 20 00 00, and the count is the u32 at bytes 8
  // to 11. Eleven bytes cut that u32 short, and EB in place of EA spoils the tag; both give 0 and
  // no error.
  EXPECT_EQ(restblock_section_count(Bytes{}), 0u);
  EXPECT_EQ(restblock_section_count(Bytes{0xEA, 0x20, 0, 0, 0, 0, 0, 0, 2, 0, 0}), 0u);  // 11 bytes
  EXPECT_EQ(restblock_section_count(Bytes{0xEA, 0x20, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}), 2u);
  EXPECT_EQ(restblock_section_count(Bytes{0xEB, 0x20, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0}), 0u);
}

TEST(StaticMesh, WritesTextureCoordinatesRoundedAndClamped) {
  StaticMeshRecord mesh;
  // The writer copies the property list unchecked; a single byte keeps the offset of the first
  // vertex easy to count.
  mesh.props = {0};
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // 20 * 2048 = 40960 lies above the i16 range and is clamped to 32767. The two halves scale to
  // 0.5 and -0.5 and round away from zero, where rounding to even would give 0 for both.
  const std::vector<std::pair<float, std::int16_t>> cases = {
      {20.0f, 32767}, {-20.0f, -32768}, {nan, 0}, {0.5f / 2048.0f, 1}, {-0.5f / 2048.0f, -1}, {0.25f, 512}};
  for (const auto& [value, stored] : cases) {
    StaticMeshVertex vertex;
    vertex.u = value;
    vertex.v = value;
    mesh.vertices = {vertex};
    const Bytes body = write_static_mesh(mesh);
    // Comes to 55. The vertex count 1 takes one byte in compact form; a count that needs more
    // bytes would move u and v.
    const std::size_t at = 1 + 24 + 1 + 16 + 1 + 12;  // props, box, validity, sphere, count, position
    const auto u = static_cast<std::int16_t>(body[at] | (body[at + 1] << 8));
    const auto v = static_cast<std::int16_t>(body[at + 2] | (body[at + 3] << 8));
    EXPECT_EQ(u, stored) << value;
    EXPECT_EQ(v, stored) << value;
  }
}

TEST(StaticMesh, PacksUnitVectors) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(pack_unit_vector(0, 0, 1).bits, 0x008080FFu);   // bytes FF 80 80 00
  EXPECT_EQ(pack_unit_vector(-1, 0, 0).bits, 0x00018080u);  // bytes 80 80 01 00
  // 1.5 * 127 + 128 = 318.5 is clamped to 255 and does not wrap. In the last line below, -1.5
  // gives -62.5, which is clamped to 0.
  EXPECT_EQ(pack_unit_vector(1.5f, 0, 0).bits, 0x00FF8080u);
  EXPECT_EQ(pack_unit_vector(nan, 0, 0).bits, 0x00008080u);
  EXPECT_EQ(pack_unit_vector(0, 0, -1.5f).bits, 0x00808000u);
}

TEST(StaticMesh, ShowsErrorsInDisplayAndDebugForm) {
  EXPECT_EQ(display_mesh_error(MeshError::format("Vertexanzahl 1000001")), "Formatabweichung: Vertexanzahl 1000001");
  EXPECT_EQ(debug_mesh_error(MeshError::format("say \"hi\"")), "Format(\"say \\\"hi\\\"\")");
  auto empty = read_static_mesh(Bytes{}, testkit::kit_body_names());
  ASSERT_FALSE(empty);
  EXPECT_EQ(display_mesh_error(empty.error()), "Daten enden vorzeitig bei Offset 0 (brauche 1, habe 0)");
  // Same failure as the line above: the first name index needs one byte and the body has none. The
  // debug form wraps the reader's own structure in Lese( ).
  EXPECT_EQ(debug_mesh_error(empty.error()), "Lese(Ende { offset: 0, brauche: 1, habe: 0 })");
}

}  // namespace
}  // namespace bs
