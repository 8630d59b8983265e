/*
 * Tests read_lod_mesh and find_material_table on bodies that the testkit serialises from a small
 * mesh description. A test takes the kit mesh, changes it or its written counts, turns it into
 * bytes and compares the parsed record, the recorded positions or the exact error text with what
 * went in. The baseline that many expected numbers rest on is 4 points, 4 wedges, 3 faces and 2
 * materials, so a change to the kit mesh shifts offsets and messages here. The searches are
 * checked both through the whole read and by direct calls.
 */
#include "skelett/lod_mesh.h"

#include <gtest/gtest.h>

#include <functional>

#include "testkit/allocation_probe.h"
#include "testkit/skeletal_mesh_kit.h"
#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitSkeletalMesh;

const std::vector<std::string> kNames = testkit::kit_skeleton_names();

// Gives a successful read the text "read", so a case that was expected to fail but parses shows up
// as an ordinary string mismatch.
std::string message_of(const std::expected<LodMeshRecord, MeshError>& mesh) {
  if (mesh) return "read";
  return display_mesh_error(mesh.error());
}

// Decoys go in before the body is written, so the search for the material table has to pass over
// them to reach the real one.
TEST(LodMesh, ReadsAKitMeshBehindDecoys) {
  KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  testkit::add_skeletal_decoys(kit, 2);
  const testkit::KitSkeletalBody written = testkit::skeletal_mesh_body(kit);
  auto mesh = read_lod_mesh(written.body, kNames);
  // Must be an ASSERT: the lines below dereference the result, which is undefined when it holds an
  // error.
  ASSERT_TRUE(mesh) << debug_mesh_error(mesh.error());

  EXPECT_EQ(mesh->materials, kit.materials);
  EXPECT_TRUE(mesh->substitute_materials.empty());
  EXPECT_EQ(mesh->collapse_map, kit.collapse_map);
  EXPECT_EQ(mesh->face_levels, kit.face_levels);
  ASSERT_EQ(mesh->faces.size(), 3u);
  EXPECT_EQ(mesh->faces[1], (MeshFace{{1, 3, 2}, 0}));
  EXPECT_EQ(mesh->faces[2].material, 1);
  ASSERT_EQ(mesh->wedges.size(), 4u);
  EXPECT_EQ(mesh->wedges[3], (MeshWedge{1, 1, 3}));
  // The decoy tables in front of the wedges stay raw bytes.
  EXPECT_EQ(mesh->before_wedges, kit.before_wedges);
  EXPECT_EQ(mesh->material_table, (std::vector<MaterialTableEntry>{{0x1000, 0}, {0x1001, 1}}));
  EXPECT_EQ(mesh->points, kit.points);
  EXPECT_EQ(mesh->box_min, kit.box_min);
  EXPECT_EQ(mesh->box_max, kit.box_max);
  EXPECT_EQ(mesh->sphere, kit.sphere);

  // The other position checks compare with what the kit wrote; this literal also pins the layout
  // itself, so a shift made alike in writer and reader is noticed.
  EXPECT_EQ(mesh->materials_pos, 52u);  // behind a one-byte property list
  EXPECT_EQ(mesh->materials_pos, written.materials_pos);
  EXPECT_EQ(mesh->wedge_count_pos, written.wedge_count_pos);
  EXPECT_EQ(mesh->wedges_pos, written.wedges_pos);
  EXPECT_EQ(mesh->material_table_pos, written.material_table_pos);
  // The wedges are placed backwards from the table, 10 bytes each: 4 wedges start 40 bytes before
  // the table's count.
  EXPECT_EQ(mesh->wedges_pos + 10 * mesh->wedges.size(), mesh->material_table_pos);
  EXPECT_EQ(mesh->points_pos, written.points_pos);
  EXPECT_EQ(mesh->end_pos, written.end_pos);
  EXPECT_LT(mesh->collapse_pos, mesh->face_levels_pos);
  EXPECT_LT(mesh->face_levels_pos, mesh->faces_pos);
}

TEST(LodMesh, ReadsATaggedPropertyList) {
  KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  // An Int property "B Root" of four bytes, then "None".
  kit.props = {0x01, 0x22, 0x2A, 0x00, 0x00, 0x00, 0x00};
  // Order matters, since the list refers to names by index: the leading 0x01 picks "B Root" and
  // the closing 0x00 picks "None".
  const std::vector<std::string> names = {"None", "B Root"};
  auto mesh = read_lod_mesh(testkit::skeletal_mesh_body(kit).body, names);
  ASSERT_TRUE(mesh) << debug_mesh_error(mesh.error());
  // The list takes 7 bytes instead of 1, so the material count moves from 52 to 58.
  EXPECT_EQ(mesh->materials_pos, 58u);
}

// Pins the inclusive limits of 200000 points and 256 materials; the fault table below holds the
// first rejected values, 200001 and 257.
TEST(LodMesh, AcceptsTheCountsAtTheirBounds) {
  KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  kit.points.resize(200'000, {1, 1, 1});
  // Has to grow with the points, because a collapse map whose length differs from the point count
  // is refused.
  kit.collapse_map.resize(200'000);
  kit.materials.resize(256, -1);
  kit.material_table.clear();
  // The value is free, but the second number must equal k, or the table is not recognised.
  for (std::uint32_t k = 0; k < 256; ++k) kit.material_table.emplace_back(k * 3, k);
  auto mesh = read_lod_mesh(testkit::skeletal_mesh_body(kit).body, kNames);
  ASSERT_TRUE(mesh) << debug_mesh_error(mesh.error());
  EXPECT_EQ(mesh->points.size(), 200'000u);
  EXPECT_EQ(mesh->material_table.size(), 256u);
}

TEST(LodMesh, EachFaultHasItsMessage) {
  // `message` leaves out the common "Formatabweichung: " prefix, which the loop adds; `what` only
  // labels a failed comparison.
  struct Case {
    const char* what;
    std::function<void(KitSkeletalMesh&)> change;
    std::string message;
  };
  // A count of -1 is reported signed for materials but as 2^64 - 1 for the collapse map and the
  // wedges. The 44 B in the wedge cases are the 4 gap bytes plus 4 wedges of 10 bytes, so 5
  // wedges, needing 50, do not fit.
  const Case cases[] = {
      {"no point", [](KitSkeletalMesh& k) { k.point_count = 0; }, "unglaubwuerdige Punktzahl 0"},
      {"too many points", [](KitSkeletalMesh& k) { k.point_count = 200'001; }, "unglaubwuerdige Punktzahl 200001"},
      {"257 materials", [](KitSkeletalMesh& k) { k.material_count = 257; }, "unglaubwuerdige Materialzahl 257"},
      {"negative materials", [](KitSkeletalMesh& k) { k.material_count = -1; }, "unglaubwuerdige Materialzahl -1"},
      {"257 substitutes", [](KitSkeletalMesh& k) { k.substitute_count = 257; },
       "unglaubwuerdige Ersatzmaterialzahl 257"},
      {"collapse map count", [](KitSkeletalMesh& k) { k.collapse_count = -1; },
       "Kollapskarte hat 18446744073709551615 statt 4 Eintraege"},
      {"no face", [](KitSkeletalMesh& k) { k.face_level_count = 0; }, "unglaubwuerdige Flaechenzahl 0"},
      {"too many faces", [](KitSkeletalMesh& k) { k.face_level_count = 500'001; },
       "unglaubwuerdige Flaechenzahl 500001"},
      {"face count", [](KitSkeletalMesh& k) { k.face_count = 2; }, "Flaechenfeld hat 2 statt 3"},
      {"table numbered wrong", [](KitSkeletalMesh& k) { k.material_table[1].second = 2; },
       "Materialtabelle hinter den Wedges nicht gefunden"},
      {"table count", [](KitSkeletalMesh& k) { k.table_count = 1; },
       "Materialtabelle hinter den Wedges nicht gefunden"},
      {"second point count", [](KitSkeletalMesh& k) { k.second_point_count = 3; },
       "Materialtabelle hinter den Wedges nicht gefunden"},
      {"wedges do not fit", [](KitSkeletalMesh& k) { k.wedge_count = 5; }, "5 Wedges passen nicht in 44 B"},
      {"negative wedge count", [](KitSkeletalMesh& k) { k.wedge_count = -1; },
       "18446744073709551615 Wedges passen nicht in 44 B"},
      {"wedge index", [](KitSkeletalMesh& k) { k.faces[1].wedges[2] = 4; }, "Flaeche zeigt auf Wedge 4 von 4"},
      {"material index", [](KitSkeletalMesh& k) { k.faces[0].material = 2; }, "Flaeche zeigt auf Material 2"},
      {"first faulty face decides, wedges first",
       [](KitSkeletalMesh& k) {
         // Face 1 is wrong in both wedge and material, and face 2 in a wedge. The expected wedge 9
         // shows that faces are checked in order, and a face's wedges before its material.
         k.faces[1] = {{0, 9, 0}, 7};
         k.faces[2].wedges[0] = 8;
       },
       "Flaeche zeigt auf Wedge 9 von 4"},
      {"no materials", [](KitSkeletalMesh& k) {
         // Both lists are emptied together so that the table is still found, with zero entries,
         // and the read gets as far as the face check.
         k.materials.clear();
         k.material_table.clear();
       },
       "Flaeche zeigt auf Material 0"},
  };
  for (const Case& c : cases) {
    // A fresh kit for each case, so that one change cannot leak into the next.
    KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
    c.change(kit);
    auto mesh = read_lod_mesh(testkit::skeletal_mesh_body(kit).body, kNames);
    EXPECT_EQ(message_of(mesh), "Formatabweichung: " + c.message) << c.what;
  }
}

// An empty body fails on the first byte of the property list. That failure arrives as a format
// message with the list's name in front, not as the plain Ende error of later fields.
TEST(LodMesh, APropertyListThatDoesNotParseIsNamed) {
  auto mesh = read_lod_mesh(Bytes{}, kNames);
  EXPECT_EQ(message_of(mesh),
            "Formatabweichung: Eigenschaftsliste: Daten enden vorzeitig bei Offset 0 (brauche 1, habe 0)");
}

TEST(LodMesh, ABodyThatEndsInsideAFieldFailsWithEnde) {
  const Bytes body = testkit::skeletal_mesh_body(testkit::kit_skeletal_mesh()).body;
  // Cut inside the nine skipped words: the material count and two references from 52 on, the
  // substitute count at 55, the words from 56.
  const Bytes cut(body.begin(), body.begin() + 60);
  auto mesh = read_lod_mesh(cut, kNames);
  ASSERT_FALSE(mesh);
  // The nine words are requested as one block: at offset 56 they need 9 * 4 = 36 bytes, and the
  // cut at 60 leaves 4.
  EXPECT_EQ(mesh.error(), MeshError::lese(ReadError::ende(56, 36, 4)));
}

TEST(LodMesh, TheFirstTableShapeFromTheWedgeCountOnIsTheTable) {
  const KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  const testkit::KitSkeletalBody written = testkit::skeletal_mesh_body(kit);
  const std::uint64_t gap_start = written.wedge_count_pos + 3;  // the count and its word
  EXPECT_EQ(find_material_table(written.body, gap_start, 2, 4), written.material_table_pos);
  // Starting one byte behind the real table finds nothing, since the search only runs forward.
  EXPECT_EQ(find_material_table(written.body, written.material_table_pos + 1, 2, 4), std::nullopt);
  EXPECT_EQ(find_material_table(written.body, gap_start, 2, 5), std::nullopt);
  EXPECT_EQ(find_material_table(written.body, gap_start, 3, 4), std::nullopt);

  // A whole table shape inside the bytes before the wedges is taken, and the wedges are placed
  // in front of it, where they no longer fit.
  KitSkeletalMesh early = kit;
  // Builds a complete shape for 2 materials and 4 points: the count, two entries numbered 0 and 1,
  // seven zero words (28 bytes) and the second point count.
  testkit::put_compact(early.before_wedges, 2);
  for (std::uint32_t k = 0; k < 2; ++k) {
    testkit::put_u32(early.before_wedges, 0);
    testkit::put_u32(early.before_wedges, k);
  }
  early.before_wedges.insert(early.before_wedges.end(), 28, 0);
  testkit::put_compact(early.before_wedges, 4);
  const testkit::KitSkeletalBody early_written = testkit::skeletal_mesh_body(early);
  // gap_start still holds for this body, as the added bytes lie behind the wedge count. The false
  // table follows the kit's own 4 gap bytes, which leaves 4 bytes where 4 wedges need 40.
  EXPECT_EQ(find_material_table(early_written.body, gap_start, 2, 4), gap_start + 4);
  EXPECT_EQ(message_of(read_lod_mesh(early_written.body, kNames)), "Formatabweichung: 4 Wedges passen nicht in 4 B");
}

TEST(LodMesh, ADamagedCountReservesOnlyWhatTheBytesCanHold) {
  KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  kit.point_count = 200'000;
  // Must match the point count, otherwise the length comparison would end the read with a format
  // message before any element is read.
  kit.collapse_count = 200'000;
  const Bytes body = testkit::skeletal_mesh_body(kit).body;
  // A default-constructed expected holds a value, so the ASSERT_FALSE below also shows that the
  // read inside the lambda assigned its result.
  std::expected<LodMeshRecord, MeshError> mesh;
  auto largest = testkit::largest_allocation_during([&] { mesh = read_lod_mesh(body, kNames); });
  ASSERT_FALSE(mesh);
  EXPECT_EQ(mesh.error().kind, MeshError::Kind::Lese);
  // Only the sanitizer build can watch allocations.
  if (largest) {
    // Reserving by the claimed count would take 400000 bytes for the u16 collapse map alone, far
    // above this limit.
    EXPECT_LT(*largest, 4096u);
  }
}

}  // namespace
}  // namespace bs
