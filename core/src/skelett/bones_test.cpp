#include "skelett/bones.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "testkit/skeletal_mesh_kit.h"
#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

using testkit::Bytes;
using testkit::KitBone;

const std::vector<std::string> kNames = testkit::kit_skeleton_names();

Bytes bone_bytes(const std::vector<KitBone>& bones, Bytes before = {}, Bytes after = Bytes(8, 0xFF)) {
  Bytes out = std::move(before);
  for (const KitBone& bone : bones) testkit::put_bone(out, bone);
  out.insert(out.end(), after.begin(), after.end());
  return out;
}

TEST(Bones, ReadsTheKitSkeletonBehindDecoys) {
  testkit::KitSkeletalMesh kit = testkit::kit_skeletal_mesh();
  testkit::add_skeletal_decoys(kit, 2);
  const testkit::KitSkeletalBody written = testkit::skeletal_mesh_body(kit);
  const auto bones = read_skeleton_bones(written.body, kNames);
  ASSERT_EQ(bones.size(), 3u);
  EXPECT_EQ(bones[0].name, "B Root");
  EXPECT_EQ(bones[1].name, "B Pelvis");
  EXPECT_EQ(bones[2].name, "B Spine");
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(bones[i].record_pos, written.bones_pos + 57 * i) << i;
    EXPECT_EQ(bones[i].position_pos, bones[i].record_pos + 21) << i;
    EXPECT_EQ(bones[i].position, kit.bones[i].position) << i;
    EXPECT_EQ(bones[i].orientation, kit.bones[i].orientation) << i;
    EXPECT_EQ(bones[i].parent, kit.bones[i].parent) << i;
  }
}

TEST(Bones, ProbingAcceptsOnlyWholeRecordsWithAUnitOrientation) {
  // 70 names, so that two-byte name indices can name one.
  std::vector<std::string> names(70, "x");
  struct Case {
    const char* what;
    Bytes bytes;
    std::optional<BoneProbe> probe;
  };
  auto record = [](KitBone bone) { return bone_bytes({bone}, {}, {}); };
  Bytes three_bytes = record({.name_index = 69});
  three_bytes[1] |= 0x80;  // the second byte continues into a third
  Bytes cut = record({.name_index = 5});
  cut.pop_back();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const Case cases[] = {
      {"one-byte name", record({.name_index = 5}), BoneProbe{5, 57}},
      {"two-byte name", record({.name_index = 69}), BoneProbe{69, 58}},
      {"name index 0", record({.name_index = 0}), std::nullopt},
      {"name beyond the table", record({.name_index = 70}), std::nullopt},
      {"negative name", record({.name_index = -5}), std::nullopt},
      {"three-byte name", three_bytes, std::nullopt},
      {"flags 1", record({.name_index = 5, .flags = 1}), std::nullopt},
      {"orientation of length 1.01", record({.name_index = 5, .orientation = {0, 0, 0, 1.0099f}}), BoneProbe{5, 57}},
      {"orientation of length 1.02", record({.name_index = 5, .orientation = {0, 0, 0, 1.02f}}), std::nullopt},
      {"orientation of length 0.98", record({.name_index = 5, .orientation = {0, 0.98f, 0, 0}}), std::nullopt},
      {"NaN orientation", record({.name_index = 5, .orientation = {nan, 0, 0, 1}}), std::nullopt},
      {"cut off", cut, std::nullopt},
      {"empty", Bytes{}, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(probe_bone_record(c.bytes, names, 0), c.probe) << c.what;
}

TEST(Bones, WithoutAPelvisThereIsNoSkeleton) {
  const Bytes body = testkit::skeletal_mesh_body(testkit::kit_skeletal_mesh()).body;
  EXPECT_TRUE(read_skeleton_bones(body, std::vector<std::string>{"None", "B Root", "B pelvis", "B Spine"}).empty());
  EXPECT_TRUE(read_skeleton_bones(body, std::vector<std::string>{"None", "B Root", "B Pelvis ", "B Spine"}).empty());
  // A pelvis name that no record uses.
  EXPECT_TRUE(read_skeleton_bones(body, std::vector<std::string>{"None", "B Root", "x", "B Spine", "B Pelvis"}).empty());
  EXPECT_TRUE(read_skeleton_bones(Bytes(59, 0), kNames).empty());
}

TEST(Bones, TheListStartsOneRecordBeforeThePelvisWhereOneEndsThere) {
  std::vector<std::string> names(70, "x");
  names[2] = "B Pelvis";
  const KitBone pelvis{.name_index = 2, .position = {1, 0, 0}};
  const KitBone short_bone{.name_index = 3};  // 57 bytes
  // A 58-byte record whose name is index 3 in the two-byte form with a second byte of 0: seen
  // one byte later it starts with the name index 0, so no 57-byte record starts there.
  Bytes padded_name = bone_bytes({short_bone}, {}, {});
  padded_name[0] = 0x43;
  padded_name.insert(padded_name.begin() + 1, 0x00);
  struct Case {
    const char* what;
    Bytes body;
    std::uint64_t first_pos;
    std::size_t count;
    std::string first_name;
  };
  const Case cases[] = {
      {"pelvis at 10, no step back", bone_bytes({pelvis}, Bytes(10, 0xFF)), 10, 1, "B Pelvis"},
      {"57-byte record in front", bone_bytes({short_bone, pelvis}, Bytes(3, 0xFF)), 3, 2, "x"},
      {"58-byte record in front", bone_bytes({pelvis}, padded_name), 0, 2, "x"},
      // In the shortest form the second name byte of a 58-byte record (here 1) is itself a name
      // index, so the record is seen as a 57-byte one from its second byte on.
      {"58-byte record in shortest form", bone_bytes({KitBone{.name_index = 66}, pelvis}, Bytes(3, 0xFF)), 4, 2,
       "x"},
      // Only one record back: the bone in front of the first is not part of the list.
      {"two records in front", bone_bytes({short_bone, short_bone, pelvis}), 57, 2, "x"},
  };
  for (const Case& c : cases) {
    const auto bones = read_skeleton_bones(c.body, names);
    ASSERT_EQ(bones.size(), c.count) << c.what;
    EXPECT_EQ(bones[0].record_pos, c.first_pos) << c.what;
    EXPECT_EQ(bones[0].name, c.first_name) << c.what;
    EXPECT_EQ(bones.back().name, "B Pelvis") << c.what;
  }
}

TEST(Bones, ARecordThatIsNoBoneEndsTheList) {
  std::vector<std::string> names = kNames;
  const KitBone root{.name_index = 1};
  const KitBone pelvis{.name_index = 2};
  const KitBone flagged{.name_index = 3, .flags = 1};
  const auto bones = read_skeleton_bones(bone_bytes({root, pelvis, flagged, root}), names);
  EXPECT_EQ(bones.size(), 2u);
}

TEST(Bones, WorldPositionsFollowTheConjugatedParentRotations) {
  auto bone = [](std::array<float, 4> q, std::array<float, 3> p, std::uint64_t parent) {
    MeshBone b;
    b.orientation = q;
    b.position = p;
    b.parent = parent;
    return b;
  };
  const std::array<float, 4> none = {0, 0, 0, 1};
  const float h = 0.7071068f;
  using Points = std::vector<std::array<float, 3>>;

  EXPECT_EQ(bone_world_positions(std::vector<MeshBone>{bone(none, {1, 2, 3}, 0), bone(none, {1, 0, 0}, 0)}),
            (Points{{-1, -2, 3}, {-2, -2, 3}}));

  // A quarter turn about z, stored, is conjugated: the child at (1, 0, 0) moves by (0, -1, 0),
  // which is (0, 1, 0) in the mesh's frame.
  const auto turned = bone_world_positions(std::vector<MeshBone>{bone({0, 0, h, h}, {0, 0, 0}, 0),
                                                                 bone(none, {1, 0, 0}, 0)});
  ASSERT_EQ(turned.size(), 2u);
  EXPECT_NEAR(turned[1][0], 0.0f, 1e-6f);
  EXPECT_NEAR(turned[1][1], 1.0f, 1e-6f);
  EXPECT_NEAR(turned[1][2], 0.0f, 1e-6f);

  // Parent numbers at or above the bone's own place it like a root; rotations chain.
  const auto chained = bone_world_positions(std::vector<MeshBone>{
      bone({0, 0, h, h}, {0, 0, 0}, 0), bone(none, {1, 0, 0}, 1), bone(none, {0, 0, 5}, 7),
      bone({0, 0, h, h}, {2, 0, 0}, 0), bone(none, {1, 0, 0}, 3)});
  ASSERT_EQ(chained.size(), 5u);
  EXPECT_EQ(chained[1], (std::array<float, 3>{-1, -0.0f, 0}));
  EXPECT_EQ(chained[2], (std::array<float, 3>{-0.0f, -0.0f, 5}));
  // Bone 3 hangs at (0, -2, 0) under the turned root; two quarter turns send its child to -x,
  // +x in the mesh's frame.
  EXPECT_NEAR(chained[4][0], 1.0f, 1e-5f);
  EXPECT_NEAR(chained[4][1], 2.0f, 1e-5f);
  EXPECT_NEAR(chained[4][2], 0.0f, 1e-5f);
}

TEST(Bones, WorldTransformsChainTheConjugatedRotations) {
  const testkit::KitSkeletalBody written = testkit::skeletal_mesh_body(testkit::kit_skeletal_mesh());
  const std::vector<MeshBone> bones = read_skeleton_bones(written.body, kNames);
  const std::vector<BoneTransform> transforms = bone_world_transforms(bones);
  ASSERT_EQ(transforms.size(), 3u);
  const float h = 0.7071068f;
  EXPECT_EQ(transforms[0], (BoneTransform{{1, 2, 3}, {-0.0f, -0.0f, -0.0f, 1}}));
  EXPECT_EQ(transforms[1].position, (std::array<float, 3>{2, 2, 3}));
  // The spine's stored quarter turn about z is conjugated under an unturned parent.
  EXPECT_EQ(transforms[2].position, (std::array<float, 3>{2, 2, 5}));
  EXPECT_EQ(transforms[2].rotation, (std::array<float, 4>{0, 0, -h, h}));
  // The positions are the transforms' positions with x and y negated.
  const auto points = bone_world_positions(bones);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(points[i], (std::array<float, 3>{-transforms[i].position[0], -transforms[i].position[1], transforms[i].position[2]}));
  }
}

TEST(Bones, TheKitSkeletonsWorldPositions) {
  const testkit::KitSkeletalBody written = testkit::skeletal_mesh_body(testkit::kit_skeletal_mesh());
  const auto points = bone_world_positions(read_skeleton_bones(written.body, kNames));
  ASSERT_EQ(points.size(), 3u);
  EXPECT_EQ(points[0], (std::array<float, 3>{-1, -2, 3}));
  EXPECT_EQ(points[1], (std::array<float, 3>{-2, -2, 3}));
  // The spine's own turn does not move it; its parent's (none) does not either.
  EXPECT_EQ(points[2], (std::array<float, 3>{-2, -2, 5}));
}

}  // namespace
}  // namespace bs
