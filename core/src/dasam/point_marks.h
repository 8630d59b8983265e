#pragma once
// Marks of donor points and target bones that several steps skip or single out: the eyeball
// points that step 12 fitted, and the goggle bones (a name holding "Goggles").

#include <algorithm>
#include <array>
#include <cstddef>
#include <span>
#include <string>

#include "dasam/fit_model.h"

namespace bs {

using BoneFlags = std::array<bool, 256>;

inline bool is_eyeball_point(const FitModel& model, std::size_t point) {
  return point < model.eyeball_marks.size() && model.eyeball_marks[point] != 0;
}

inline BoneFlags goggle_bone_flags(std::span<const MeshBone> bones) {
  BoneFlags goggles{};
  for (std::size_t b = 0; b < bones.size() && b < goggles.size(); ++b) {
    goggles[b] = bones[b].name.find("Goggles") != std::string::npos;
  }
  return goggles;
}

// Whether the list gives some weight to a flagged bone.
inline bool weighs_on(const InfluenceList& list, const BoneFlags& flags) {
  return std::any_of(list.begin(), list.end(), [&](const Influence& entry) { return entry.weight != 0 && flags[entry.bone]; });
}

}  // namespace bs
