/*
 * Follows the pistol data from raw bytes to game meshes and baked sheets. A kit object describes a
 * valid block; a test edits its fields, turns it into bytes and reads them back, so each fault
 * reaches the reader as it would in real data. The reader tests compare fields or the single error
 * text, and the later ones use a valid block to check part lookup, mesh building and baking.
 */
#include "neuwaffen/pistol_data.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <limits>

#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/pistol_material.h"
#include "testkit/allocation_probe.h"
#include "testkit/new_weapon_data.h"
#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitWeaponData;

// The default change does nothing, so a call without an argument gives the kit's valid block.
Bytes pistol_bytes(const std::function<void(KitWeaponData&)>& change = [](KitWeaponData&) {}) {
  KitWeaponData data = testkit::kit_pistol_data();
  change(data);
  return testkit::weapon_data_bytes(data);
}

StaticMeshRecord square_mesh() {
  return read_static_mesh(testkit::static_mesh_body(testkit::kit_square_mesh()), testkit::kit_body_names()).value();
}

TEST(ReadPistolData, ReadsEveryFieldOfEachPart) {
  const Bytes empty = pistol_bytes([](KitWeaponData& d) {
    d.sheet_size = 1024;
    d.scale = 1.0f;
    for (auto& list : d.lists) list.triangles.clear();
  });
  // Without triangles, the header's 16 bytes and four counts of 4 bytes remain: 16 + 4 · 4 = 32.
  ASSERT_EQ(empty.size(), 32u);
  const auto bare = read_pistol_data(empty);
  ASSERT_TRUE(bare) << bare.error();
  EXPECT_EQ(bare->sheet_size, 1024u);
  EXPECT_EQ(bare->scale, 1.0f);
  for (const auto& part : bare->parts) EXPECT_TRUE(part.empty());

  KitWeaponData kit = testkit::kit_pistol_data();
  // A kit corner lists position, normal and then u, v, whereas a mesh corner starts with u, v.
  // Changing the last triangle of the last list also shows whether the reader kept its place
  // through everything before it.
  kit.lists[3].triangles[1].corners[2] = {1, 2, 3, 4, 5, 6, 0.25f, 0.75f};
  kit.lists[3].triangles[1].group = 0xDEADBEEF;
  kit.lists[3].triangles[1].kind = 20;
  const auto pistol = read_pistol_data(testkit::weapon_data_bytes(kit));
  ASSERT_TRUE(pistol) << pistol.error();
  for (std::size_t p = 0; p < 4; ++p) {
    ASSERT_EQ(pistol->parts[p].size(), 2u);
    // The kit numbers the first triangle of each part with the part's index, so exchanged lists
    // would be noticed.
    EXPECT_EQ(pistol->parts[p][0].kind, p);
  }
  const PartTriangle& t = pistol->parts[3][1];
  EXPECT_EQ(t.position[2], (Vec3{1, 2, 3}));
  EXPECT_EQ(t.normal[2], (Vec3{4, 5, 6}));
  EXPECT_EQ(t.uv[2], (TexCoord{0.25f, 0.75f}));
  EXPECT_EQ(t.group, 0xDEADBEEFu);
  EXPECT_EQ(t.kind, 20);
  EXPECT_EQ(pistol->parts[0][0].position[1], (Vec3{0.5f, 0, 0}));
}

TEST(ReadPistolData, RefusesEveryFaultWithTheOneText) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* label;
    std::function<void(KitWeaponData&)> change;
    bool reads;
  };
  // The sheet sizes test two rules apart: 3000 lies within the range but is no power of two, while
  // 8192 is a power of two but too large. Bit pattern 1 is the smallest subnormal float, about
  // 1.4e-45, and still counts as above 0.
  const Case cases[] = {
      {"sheet 256", [](KitWeaponData& d) { d.sheet_size = 256; }, true},
      {"sheet 4096", [](KitWeaponData& d) { d.sheet_size = 4096; }, true},
      {"sheet 128", [](KitWeaponData& d) { d.sheet_size = 128; }, false},
      {"sheet 3000", [](KitWeaponData& d) { d.sheet_size = 3000; }, false},
      {"sheet 4097", [](KitWeaponData& d) { d.sheet_size = 4097; }, false},
      {"sheet 8192", [](KitWeaponData& d) { d.sheet_size = 8192; }, false},
      {"scale 0", [](KitWeaponData& d) { d.scale = 0; }, false},
      {"scale -0", [](KitWeaponData& d) { d.scale = -0.0f; }, false},
      {"scale -1", [](KitWeaponData& d) { d.scale = -1; }, false},
      {"scale inf", [inf](KitWeaponData& d) { d.scale = inf; }, false},
      {"scale NaN", [nan](KitWeaponData& d) { d.scale = nan; }, false},
      {"smallest subnormal scale", [](KitWeaponData& d) { d.scale = std::bit_cast<float>(1u); }, true},
      {"largest finite scale", [](KitWeaponData& d) { d.scale = std::numeric_limits<float>::max(); }, true},
      {"kind 20", [](KitWeaponData& d) { d.lists[2].triangles[0].kind = 20; }, true},
      {"kind 21", [](KitWeaponData& d) { d.lists[2].triangles[0].kind = 21; }, false},
      {"count above the most, bytes following",
       [](KitWeaponData& d) {
         // A stored triangle takes 101 bytes: 24 floats, the group word and the kind, 96 + 4 + 1.
         // Enough zeros follow for all the claimed triangles, so a shortage of bytes cannot be the
         // reason for the refusal.
         d.lists[3].stated_count = 1'048'577;
         d.trailing.assign(101 * 1'048'577, 0);
       },
       false},
      {"count of all ones", [](KitWeaponData& d) { d.lists[0].stated_count = 0xFFFFFFFF; }, false},
      {"one byte too many", [](KitWeaponData& d) { d.trailing = {0}; }, false},
      {"one byte missing", [](KitWeaponData& d) { d.cut = 1; }, false},
      {"fourth count missing",
       [](KitWeaponData& d) {
         // An empty last list consists of its count alone, so cutting 4 bytes removes exactly that
         // count.
         d.lists[3].triangles.clear();
         d.cut = 4;
       },
       false},
      {"other magic", [](KitWeaponData& d) { d.magic = "BSMESSR1"; }, false},
      {"header only in part",
       [](KitWeaponData& d) {
         // Without lists only the 16 header bytes are left, and the cut makes them 15.
         d.lists.clear();
         d.cut = 1;
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const auto read = read_pistol_data(pistol_bytes(c.change));
    EXPECT_EQ(read.has_value(), c.reads);
    if (!read) {
      EXPECT_EQ(read.error(), kPistolDataDamaged);
    }
  }
  // Three bytes do not even hold the whole magic.
  EXPECT_EQ(read_pistol_data(Bytes{'B', 'S', 'P'}).error(), kPistolDataDamaged);
}

TEST(ReadPistolData, ReservesNothingForTrianglesTheBytesCannotHold) {
  // The most triangles a list may have, claimed by the last list with one triangle's bytes.
  const Bytes claim = pistol_bytes([](KitWeaponData& d) { d.lists[3].stated_count = 1'048'576; });
  std::expected<PistolData, std::string> read;
  const auto largest = testkit::largest_allocation_during([&] { read = read_pistol_data(claim); });
  EXPECT_EQ(read.error(), kPistolDataDamaged);
  // The probe may return no measurement, and then only the error is checked. Room for 1,048,576
  // triangles would take over 100 MB, so a reservation based on the claim would far exceed the
  // limit.
  if (largest) {
    EXPECT_LT(*largest, 64u * 1024u);
  }
}

TEST(TakePistolBytes, MovesPastTheBytesOrStaysWhenTheyAreMissing) {
  const Bytes data = {1, 2, 3, 4, 5};
  // Starting at offset 1, the first take returns the bytes 2 and 3 and leaves two more, one too
  // few for the next request.
  ByteReader reader(data, 1);
  const auto two = take_pistol_bytes(reader, 2);
  ASSERT_TRUE(two);
  EXPECT_EQ(two->front(), 2);
  EXPECT_EQ(reader.pos, 3u);
  EXPECT_EQ(take_pistol_bytes(reader, 3).error(), kPistolDataDamaged);
  // Adding the largest 64-bit number to the position would wrap round, so this request fails only
  // if the length check withstands that.
  EXPECT_EQ(take_pistol_bytes(reader, std::numeric_limits<std::uint64_t>::max()).error(), kPistolDataDamaged);
  EXPECT_EQ(reader.pos, 3u);
  // The two remaining bytes can still be taken, so the failed requests used up nothing.
  EXPECT_TRUE(take_pistol_bytes(reader, 2));
}

TEST(PistolParts, EachMeshNameTakesItsOwnPartAndOnlyTheFourNamesExist) {
  const PistolData pistol = read_pistol_data(pistol_bytes()).value();
  for (std::size_t k = 0; k < kPistolMeshNames.size(); ++k) {
    const auto list = pistol_part_list(pistol, kPistolMeshNames[k]);
    ASSERT_TRUE(list);
    // Equal data pointers prove that the list is a view of the pistol's own part and not a copy.
    EXPECT_EQ(list->data(), pistol.parts[k].data());
  }
  EXPECT_EQ(pistol_part_list(pistol, "fn57_sam_frame").error(), "fn57_sam_frame gehoert nicht zur Pistole");

  StaticMeshRecord mesh = square_mesh();
  EXPECT_EQ(build_pistol_part_mesh(pistol, "FN57_SAM_Sight", mesh).error(), "FN57_SAM_Sight gehoert nicht zur Pistole");
  ASSERT_TRUE(build_pistol_part_mesh(pistol, "FN57_SAM_Mag", mesh));
  // Two triangles of three corners each give 6 indices.
  EXPECT_EQ(mesh.indices.size(), 6u);
  // The magazine's triangles start at x 20; the frame's at 0.
  for (const StaticMeshVertex& v : mesh.vertices) EXPECT_GE(v.x, 20.0f);

  // Group words and kinds never reach the mesh.
  KitWeaponData other = testkit::kit_pistol_data();
  for (auto& t : other.lists[2].triangles) {
    t.group = 77;
    t.kind = 9;
  }
  // A fresh mesh is built from the changed data, so any influence of group or kind would show in
  // the comparison below.
  StaticMeshRecord again = square_mesh();
  ASSERT_TRUE(build_pistol_part_mesh(read_pistol_data(testkit::weapon_data_bytes(other)).value(), "FN57_SAM_Mag", again));
  EXPECT_EQ(again.vertices, mesh.vertices);
  EXPECT_EQ(again.indices, mesh.indices);
}

TEST(PistolSheetJob, BakesAllFourPartsAtTheDatasSizeInTheFinish) {
  const PistolData pistol = read_pistol_data(pistol_bytes()).value();
  const SheetImages standard = pistol_sheet_job(pistol, 0);
  for (const RgbaImage& image : standard) {
    EXPECT_EQ(image.width, 256u);
    EXPECT_EQ(image.height, 256u);
  }
  const std::array<std::span<const PartTriangle>, 4> lists = {pistol.parts[0], pistol.parts[1], pistol.parts[2],
                                                              pistol.parts[3]};
  // Baking directly with the same lists, size, scale and finish gives the reference, so a job that
  // passed on a wrong argument would produce other sheets.
  const BakedSheets tinted = bake_mesh_sheets(lists, 256, pistol.scale, pistol_texel_shader(2));
  const SheetImages sand = pistol_sheet_job(pistol, 2);
  EXPECT_EQ(sand[0], tinted.D);
  EXPECT_EQ(sand[1], tinted.N);
  EXPECT_EQ(sand[2], tinted.S);
  // If finishes 0 and 2 looked alike, the comparisons above would also pass for a job that ignored
  // its finish.
  EXPECT_NE(sand[0], standard[0]);
}

}  // namespace
}  // namespace bs
