/*
 * Feeds the knife reader blocks written by the test kit, intact or with one thing changed, and
 * checks the triangles or the error that come back. The mesh and sheet tests then use the same kit
 * data to check what is built from it.
 */
#include "neuwaffen/knife_data.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>

#include "neuwaffen/knife_material.h"
#include "neuwaffen/mesh_sheet_baker.h"
#include "testkit/allocation_probe.h"
#include "testkit/new_weapon_data.h"
#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitWeaponData;

// The change is made to the kit before it is written out, so a case can alter single fields, state
// a wrong count or cut bytes off the end.
Bytes knife_bytes(const std::function<void(KitWeaponData&)>& change = [](KitWeaponData&) {}) {
  KitWeaponData data = testkit::kit_knife_data();
  change(data);
  return testkit::weapon_data_bytes(data);
}

TEST(ReadKnifeData, ReadsTheTrianglesWithTheirKindIndicesMapped) {
  const Bytes empty = knife_bytes([](KitWeaponData& d) {
    d.sheet_size = 512;
    d.scale = 2.0f;
    d.lists[0].triangles.clear();
  });
  // A knife without triangles is the 16-byte header and a 4-byte count.
  ASSERT_EQ(empty.size(), 20u);
  const auto bare = read_knife_data(empty);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->sheet_size, 512u);
  EXPECT_EQ(bare->scale, 2.0f);
  EXPECT_TRUE(bare->triangles.empty());

  KitWeaponData kit = testkit::kit_knife_data();
  // The kit's four triangles use the kind indices 0 to 3; this fifth one adds index 4, so the
  // whole mapping is covered.
  kit.lists[0].triangles.push_back(testkit::kit_stored_triangles(1, 9, 4)[0]);
  // A corner is stored as position, normal and texture coordinate. Distinct values in one corner
  // would expose a mix-up of fields or corners.
  kit.lists[0].triangles[2].corners[1] = {7, 8, 9, -1, 0, 0, 0.5f, 0.125f};
  const auto knife = read_knife_data(testkit::weapon_data_bytes(kit));
  ASSERT_TRUE(knife) << knife.error();
  std::vector<PartKind> kinds;
  for (const PartTriangle& t : knife->triangles) kinds.push_back(t.kind);
  EXPECT_EQ(kinds, (std::vector<PartKind>{12, 17, 19, 0, 20}));
  EXPECT_EQ(knife->triangles[2].position[1], (Vec3{7, 8, 9}));
  EXPECT_EQ(knife->triangles[2].normal[1], (Vec3{-1, 0, 0}));
  EXPECT_EQ(knife->triangles[2].uv[1], (TexCoord{0.5f, 0.125f}));
  EXPECT_EQ(knife->triangles[2].group, 2u);
}

TEST(ReadKnifeData, RefusesEveryFaultWithTheOneText) {
  struct Case {
    const char* label;
    std::function<void(KitWeaponData&)> change;
    bool reads;
  };
  // Several cases sit on either side of a limit: 4096 reads and 4097 does not, and the smallest
  // float above zero is a valid scale while -0 is not. A stated count of 5 fails because the kit
  // holds four triangles.
  const Case cases[] = {
      {"sheet 4096", [](KitWeaponData& d) { d.sheet_size = 4096; }, true},
      {"sheet 4097", [](KitWeaponData& d) { d.sheet_size = 4097; }, false},
      {"sheet 3072", [](KitWeaponData& d) { d.sheet_size = 3072; }, false},
      {"sheet 128", [](KitWeaponData& d) { d.sheet_size = 128; }, false},
      {"scale -0", [](KitWeaponData& d) { d.scale = -0.0f; }, false},
      {"smallest subnormal scale", [](KitWeaponData& d) { d.scale = std::bit_cast<float>(1u); }, true},
      {"kind index 5", [](KitWeaponData& d) { d.lists[0].triangles[3].kind = 5; }, false},
      {"count above the most, bytes following",
       [](KitWeaponData& d) {
         d.lists[0].stated_count = 1'048'577;
         // Enough bytes follow for every claimed triangle, at 101 each, so the count itself must
         // be what is refused.
         d.trailing.assign(101 * 1'048'577, 0);
       },
       false},
      {"count larger than the bytes left", [](KitWeaponData& d) { d.lists[0].stated_count = 5; }, false},
      {"one byte too many", [](KitWeaponData& d) { d.trailing = {0}; }, false},
      {"kind byte of the last triangle missing", [](KitWeaponData& d) { d.cut = 1; }, false},
      {"count missing",
       [](KitWeaponData& d) {
         d.lists.clear();
       },
       false},
      {"pistol magic", [](KitWeaponData& d) { d.magic = "BSPISTO1"; }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = read_knife_data(knife_bytes(c.change));
    EXPECT_EQ(read.has_value(), c.reads);
    if (!read) {
      EXPECT_EQ(read.error(), kKnifeDataDamaged);
    }
  }
}

TEST(ReadKnifeData, ReservesNothingForTrianglesTheBytesCannotHold) {
  // This is the highest count the format allows, so only the lack of bytes can refuse it.
  // Reserving for it first would take about 100 MB.
  const Bytes claim = knife_bytes([](KitWeaponData& d) { d.lists[0].stated_count = 1'048'576; });
  std::expected<KnifeData, std::string> read;
  const auto largest = testkit::largest_allocation_during([&] { read = read_knife_data(claim); });
  EXPECT_EQ(read.error(), kKnifeDataDamaged);
  // The probe may give no figure; then only the error is checked.
  if (largest) {
    EXPECT_LT(*largest, 64u * 1024u);
  }
}

TEST(BuildKnifeMesh, ReadsItsOwnBytesAndGivesTheMeshTheTriangles) {
  StaticMeshRecord mesh =
      read_static_mesh(testkit::static_mesh_body(testkit::kit_square_mesh()), testkit::kit_body_names()).value();
  const StaticMeshRecord before = mesh;
  // A failed read must leave the mesh's vertices untouched.
  EXPECT_EQ(build_knife_mesh(knife_bytes([](KitWeaponData& d) { d.cut = 1; }), mesh).error(), kKnifeDataDamaged);
  EXPECT_EQ(mesh.vertices, before.vertices);

  ASSERT_TRUE(build_knife_mesh(knife_bytes(), mesh));
  // Four triangles with three corners each, none of them merged.
  EXPECT_EQ(mesh.indices.size(), 12u);
  EXPECT_EQ(mesh.vertices.size(), 12u);
}

TEST(KnifeSheetJob, BakesTheTrianglesInTheFinish) {
  const KnifeData knife = read_knife_data(knife_bytes()).value();
  const std::array<std::span<const PartTriangle>, 1> lists = {knife.triangles};
  // The expected sheets are baked directly with finish 2, black, and must match the job's images
  // in the order D, N, S.
  const BakedSheets black = bake_mesh_sheets(lists, 256, knife.scale, knife_texel_shader(2));
  const SheetImages job = knife_sheet_job(knife, 2);
  EXPECT_EQ(job[0], black.D);
  EXPECT_EQ(job[1], black.N);
  EXPECT_EQ(job[2], black.S);
  EXPECT_EQ(job[0].width, 256u);
  // Another finish must change the first sheet, which shows that the number reaches the shader.
  EXPECT_NE(knife_sheet_job(knife, 1)[0], job[0]);
}

}  // namespace
}  // namespace bs
