/*
 * Finds bone records in raw body bytes and turns them into places in space. probe_bone_record
 * judges whether a record could begin at a given byte; read_skeleton_bones slides it over the body
 * until the pelvis turns up, then walks from record to record. read_bone checks no bounds and
 * relies on a successful probe at the same position. The world transforms go through the bones in
 * list order, because a parent's result must exist before its child's.
 */
#include "skelett/bones.h"

#include <cmath>

#include "skelett/body_bytes.h"

namespace bs {

namespace {

constexpr std::string_view kPelvis = "B Pelvis";
// Flags 4, orientation 16, position 12, four skipped floats 16, child count 4 and parent 4 bytes;
// the field offsets below count from the first of these 56.
constexpr std::uint64_t kRecordBehindName = 56;
// The pelvis search stops this far before the end of the body.
constexpr std::size_t kPelvisSearchMargin = 60;
constexpr float kUnitTolerance = 0.01f;

using Vec3 = std::array<float, 3>;

Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}

MeshBone read_bone(std::span<const std::uint8_t> body, std::span<const std::string> names, std::uint64_t pos,
                   const BoneProbe& probe) {
  using namespace skelett;
  const auto fields = static_cast<std::size_t>(pos + probe.length - kRecordBehindName);
  MeshBone bone;
  bone.name = names[static_cast<std::size_t>(probe.name_index)];
  for (std::size_t i = 0; i < 4; ++i) bone.orientation[i] = f32_at(body, fields + 4 + 4 * i);
  bone.position_pos = fields + 20;
  for (std::size_t i = 0; i < 3; ++i) bone.position[i] = f32_at(body, fields + 20 + 4 * i);
  bone.parent = u32_at(body, fields + 52);
  bone.record_pos = pos;
  return bone;
}

}  // namespace

std::optional<BoneProbe> probe_bone_record(std::span<const std::uint8_t> body, std::span<const std::string> names,
                                           std::uint64_t pos) {
  using namespace skelett;
  if (pos >= body.size()) return std::nullopt;
  const std::uint8_t first = body[pos];
  if (first & 0x80) return std::nullopt;
  BoneProbe probe{first, 1};
  if (first >= 64) {
    // Bit 6 continues the index into a second byte; a third byte is never a bone name.
    if (pos + 1 >= body.size()) return std::nullopt;
    const std::uint8_t second = body[pos + 1];
    if (second & 0x80) return std::nullopt;
    // The first byte gives the low six bits, the second the rest: 0x45 0x01 is 5 + (1 << 6) = 69.
    probe = {static_cast<std::uint64_t>(first & 63) | (static_cast<std::uint64_t>(second) << 6), 2};
  }
  if (probe.name_index == 0 || probe.name_index >= names.size()) return std::nullopt;
  const std::uint64_t fields = pos + probe.length;
  // The name bytes lie inside the body, so the subtraction cannot wrap. The unchecked reads below
  // depend on this test; a record ending exactly with the body passes.
  if (kRecordBehindName > body.size() - fields) return std::nullopt;
  const auto at = static_cast<std::size_t>(fields);
  if (u32_at(body, at) != 0) return std::nullopt;
  const float x = f32_at(body, at + 4);
  const float y = f32_at(body, at + 8);
  const float z = f32_at(body, at + 12);
  const float w = f32_at(body, at + 16);
  const float length = std::sqrt(x * x + y * y + z * z + w * w);
  // Written so that a NaN length is no record.
  if (!(std::fabs(length - 1.0f) <= kUnitTolerance)) return std::nullopt;
  probe.length = probe.length + kRecordBehindName;
  return probe;
}

std::vector<MeshBone> read_skeleton_bones(std::span<const std::uint8_t> body, std::span<const std::string> names) {
  std::size_t pelvis = 0;
  while (pelvis < names.size() && names[pelvis] != kPelvis) ++pelvis;
  // For a body shorter than the margin, the subtraction in the loop bound below would wrap to a
  // huge number.
  if (pelvis == names.size() || body.size() < kPelvisSearchMargin) return {};

  std::optional<std::uint64_t> found;
  for (std::uint64_t p = 0; p <= body.size() - kPelvisSearchMargin; ++p) {
    auto probe = probe_bone_record(body, names, p);
    if (probe && probe->name_index == pelvis) {
      found = p;
      break;
    }
  }
  if (!found) return {};

  // One step back: a record that ends where the pelvis record begins heads the list.
  std::uint64_t pos = *found;
  // 57 is tried first and wins where both lengths fit. The probe must report that same length, or
  // a 58-byte record starting 57 bytes back would overlap the pelvis.
  for (const std::uint64_t length : {57u, 58u}) {
    if (*found < length) continue;
    auto before = probe_bone_record(body, names, *found - length);
    if (before && before->length == length) {
      pos = *found - length;
      break;
    }
  }

  std::vector<MeshBone> bones;
  // Each step moves on by 57 or 58 bytes and a probe at the body's end gives nothing, so the walk
  // ends.
  while (auto probe = probe_bone_record(body, names, pos)) {
    bones.push_back(read_bone(body, names, pos, *probe));
    pos += probe->length;
  }
  return bones;
}

// Turning by the product turns by s first, then by p, so swapping the arguments changes the
// result.
Quaternion quaternion_product(const Quaternion& p, const Quaternion& s) {
  return {p[3] * s[0] + p[0] * s[3] + p[1] * s[2] - p[2] * s[1],
          p[3] * s[1] - p[0] * s[2] + p[1] * s[3] + p[2] * s[0],
          p[3] * s[2] + p[0] * s[1] - p[1] * s[0] + p[2] * s[3],
          p[3] * s[3] - p[0] * s[0] - p[1] * s[1] - p[2] * s[2]};
}

Quaternion quaternion_conjugate(const Quaternion& q) { return {-q[0], -q[1], -q[2], q[3]}; }

// With q = (0, 0, h, h), h = 0.7071, and v = (1, 0, 0): once is (0, h, 0), twice is (-0.5, 0, 0),
// and the sum is (0, 1, 0), a quarter turn about z.
std::array<float, 3> quaternion_turn(const Quaternion& q, const std::array<float, 3>& v) {
  const Vec3 axis = {q[0], q[1], q[2]};
  const Vec3 once = cross(axis, v);
  const Vec3 twice = cross(axis, once);
  Vec3 out{};
  for (std::size_t c = 0; c < 3; ++c) out[c] = v[c] + 2.0f * q[3] * once[c] + 2.0f * twice[c];
  return out;
}

std::vector<BoneTransform> bone_world_transforms(std::span<const MeshBone> bones) {
  std::vector<BoneTransform> transforms;
  transforms.reserve(bones.size());
  for (std::size_t i = 0; i < bones.size(); ++i) {
    const MeshBone& bone = bones[i];
    const Vec3& v = bone.position;
    const std::uint64_t k = bone.parent;
    BoneTransform t;
    // Only the transforms of lower-numbered bones exist at this point, so a parent number of i or
    // more cannot be looked up.
    if (i == 0 || k >= i) {
      t.position = v;
      t.rotation = quaternion_conjugate(bone.orientation);
    } else {
      const BoneTransform& parent = transforms[static_cast<std::size_t>(k)];
      const Vec3 axis = {parent.rotation[0], parent.rotation[1], parent.rotation[2]};
      const float d = parent.rotation[3];
      const Vec3 once = cross(axis, v);
      const Vec3 twice = cross(axis, once);
      for (std::size_t c = 0; c < 3; ++c) t.position[c] = parent.position[c] + v[c] + 2.0f * d * once[c] + 2.0f * twice[c];
      t.rotation = quaternion_product(parent.rotation, quaternion_conjugate(bone.orientation));
    }
    transforms.push_back(t);
  }
  return transforms;
}

std::vector<std::array<float, 3>> bone_world_positions(std::span<const MeshBone> bones) {
  std::vector<std::array<float, 3>> points;
  points.reserve(bones.size());
  for (const BoneTransform& t : bone_world_transforms(bones)) points.push_back({-t.position[0], -t.position[1], t.position[2]});
  return points;
}

}  // namespace bs
