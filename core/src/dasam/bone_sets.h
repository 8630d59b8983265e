#pragma once
// Sets of target bones taken by name, and the small measures that the head and neck steps take
// of a binding over such a set: the weight on it, its share of the list, the first bone of a
// name. Names are compared as byte strings; a bone number beyond the skeleton is in no set.

#include <bitset>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "dasam/fit_model.h"
#include "dasam/influence.h"
#include "geometrie/box3.h"
#include "skelett/bones.h"

namespace bs {

using BoneSet = std::bitset<256>;

// The bones whose name passes `test`.
template <typename Test>
BoneSet bones_where(std::span<const MeshBone> bones, Test test) {
  BoneSet set;
  for (std::size_t b = 0; b < bones.size() && b < set.size(); ++b) {
    if (test(std::string_view(bones[b].name))) set.set(b);
  }
  return set;
}

// "B Head" and "B Neck".
BoneSet head_and_neck_bones(std::span<const MeshBone> bones);
// "B Head", "B Neck" and every name beginning with "BF".
BoneSet head_and_face_bones(std::span<const MeshBone> bones);
// Every name that contains "Goggles".
BoneSet goggle_bones(std::span<const MeshBone> bones);

// The first bone named exactly `name`.
std::optional<std::uint8_t> first_bone_named(std::span<const MeshBone> bones, std::string_view name);

// The sum of the list's weights on bones of the set.
std::uint32_t weight_on(const InfluenceList& list, const BoneSet& set);
// weight_on / the list's total in f32; 0 for a list without weight.
float share_on(const InfluenceList& list, const BoneSet& set);
// Whether some influence with a weight above 0 is on a bone of the set.
bool weighs_on(const InfluenceList& list, const BoneSet& set);

// x rounded to the nearest integer, halves away from zero, and limited to 0..4,294,967,295
// (NaN gives 0).
std::uint32_t nearest_u32(float x);

// Whether step 12 marked the donor point as part of an eyeball (points beyond the marks are not).
bool eyeball_marked(const FitModel& model, std::size_t point);

// The sum of a skin vertex's four weight bytes.
std::uint32_t own_weight_sum(const SkinVertex& point);

// "x {:.1}..{:.1}, y {:.1}..{:.1}, z {:.1}..{:.1}" of a change box.
std::string box_text(const Box3& box);

}  // namespace bs
