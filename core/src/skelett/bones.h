#pragma once
// The skeleton of a SkeletalMesh body: the list of bone records, found by searching for the
// record of the bone named "B Pelvis" and read record by record from there, and the bones'
// positions in the mesh's frame.
//
// A record: the name as a compact index of one or two bytes, u32 flags (0), the orientation
// (4 f32, length within 0.01 of 1), the position relative to the parent (3 f32), four skipped
// f32, a skipped u32 child count and the u32 number of the parent bone: 57 or 58 bytes.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace bs {

struct MeshBone {
  std::string name;
  std::array<float, 4> orientation{};  // x, y, z, w as stored
  std::uint64_t parent = 0;
  std::uint64_t record_pos = 0;
  std::uint64_t position_pos = 0;  // the record's position field (record end - 36)
  std::array<float, 3> position{};

  friend bool operator==(const MeshBone&, const MeshBone&) = default;
};

struct BoneProbe {
  std::uint64_t name_index = 0;
  std::uint64_t length = 0;  // 57 or 58

  friend bool operator==(const BoneProbe&, const BoneProbe&) = default;
};

// The name index and length of the bone record starting at `pos`, or nothing.
std::optional<BoneProbe> probe_bone_record(std::span<const std::uint8_t> body, std::span<const std::string> names,
                                           std::uint64_t pos);

// The bones in file order; empty when the names hold no "B Pelvis" or no record of it is found.
// A record that ends right where the pelvis record begins is taken as the first bone.
std::vector<MeshBone> read_skeleton_bones(std::span<const std::uint8_t> body, std::span<const std::string> names);

// A bone's place in the skeleton's world frame.
struct BoneTransform {
  std::array<float, 3> position{};
  std::array<float, 4> rotation{0, 0, 0, 1};  // quaternion x, y, z, w

  friend bool operator==(const BoneTransform&, const BoneTransform&) = default;
};

using Quaternion = std::array<float, 4>;  // x, y, z, w

// The Hamilton product p * s, the conjugate (-x, -y, -z, w), and a vector turned by a unit
// quaternion (u, w): v + 2w (u x v) + 2 u x (u x v). Nothing is normalised.
Quaternion quaternion_product(const Quaternion& p, const Quaternion& s);
Quaternion quaternion_conjugate(const Quaternion& q);
std::array<float, 3> quaternion_turn(const Quaternion& q, const std::array<float, 3>& v);

// One transform per bone in the skeleton's world frame: bone 0, and any bone whose parent number
// is not below its own, stands at its stored position turned by the conjugate of its stored
// quaternion; any other bone at its parent's position plus the parent's rotation applied to its
// stored position, turned by the parent's rotation times its own conjugate. Nothing is
// normalised.
std::vector<BoneTransform> bone_world_transforms(std::span<const MeshBone> bones);

// One point per bone in the mesh's frame: each stored orientation is conjugated, a child's world
// position is its parent's plus the parent's world rotation applied to its stored position (a
// bone whose parent number is not below its own is placed like a root), no quaternion is
// normalised, and x and y are negated at the end.
std::vector<std::array<float, 3>> bone_world_positions(std::span<const MeshBone> bones);

}  // namespace bs
