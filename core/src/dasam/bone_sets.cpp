/*
 * Resolves bone names into 256-bit sets once, so that the weight measures can test an influence by
 * its bone number alone. The set builders all go through bones_where, and weight_on, share_on and
 * weighs_on then read a list against the finished set. The remaining helpers read a single point,
 * number or box, and nothing here changes a model.
 */
#include "dasam/bone_sets.h"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

namespace bs {

BoneSet head_and_neck_bones(std::span<const MeshBone> bones) {
  return bones_where(bones, [](std::string_view name) { return name == "B Head" || name == "B Neck"; });
}

BoneSet head_and_face_bones(std::span<const MeshBone> bones) {
  return bones_where(bones,
                     [](std::string_view name) { return name == "B Head" || name == "B Neck" || name.starts_with("BF"); });
}

BoneSet goggle_bones(std::span<const MeshBone> bones) {
  return bones_where(bones, [](std::string_view name) { return name.contains("Goggles"); });
}

std::optional<std::uint8_t> first_bone_named(std::span<const MeshBone> bones, std::string_view name) {
  // The limit of 256 keeps the cast to a byte lossless; without it bone 256 would come back as 0.
  for (std::size_t b = 0; b < bones.size() && b < 256; ++b) {
    if (bones[b].name == name) return static_cast<std::uint8_t>(b);
  }
  return std::nullopt;
}

std::uint32_t weight_on(const InfluenceList& list, const BoneSet& set) {
  std::uint32_t sum = 0;
  for (const Influence& entry : list) {
    if (set[entry.bone]) sum += entry.weight;
  }
  return sum;
}

float share_on(const InfluenceList& list, const BoneSet& set) {
  const std::uint32_t total = influence_total(list);
  // Without this return an empty or weightless list would divide 0 by 0 and give NaN.
  if (total == 0) return 0.0f;
  return static_cast<float>(weight_on(list, set)) / static_cast<float>(total);
}

bool weighs_on(const InfluenceList& list, const BoneSet& set) {
  return std::any_of(list.begin(), list.end(), [&](const Influence& e) { return e.weight > 0 && set[e.bone]; });
}

std::uint32_t nearest_u32(float x) {
  if (!(x > 0.0f)) return 0;  // NaN and everything below 0
  const float r = std::round(x);
  // 4294967295 has no exact float, so the test uses the next power of two; casting a float of that
  // size or more would be undefined.
  if (r >= 4294967296.0f) return 4294967295u;
  return static_cast<std::uint32_t>(r);
}

bool eyeball_marked(const FitModel& model, std::size_t point) {
  return point < model.eyeball_marks.size() && model.eyeball_marks[point] != 0;
}

std::uint32_t own_weight_sum(const SkinVertex& point) {
  return std::uint32_t{point.weights[0]} + point.weights[1] + point.weights[2] + point.weights[3];
}

std::string box_text(const Box3& box) {
  return fmt::format("x {:.1f}..{:.1f}, y {:.1f}..{:.1f}, z {:.1f}..{:.1f}", box.min.x, box.max.x, box.min.y, box.max.y,
                     box.min.z, box.max.z);
}

}  // namespace bs
