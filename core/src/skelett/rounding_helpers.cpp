/*
 * Provides the vector and bone share arithmetic for mesh rounding, as functions without shared
 * state. Packed normals are unpacked to floats, combined and brought back to unit length, with a
 * fixed result for sums too short to divide by. Weight lists first become share lists sorted by
 * bone; comparing and mixing them relies on that order, and mixing restores it.
 */
#include "skelett/rounding_helpers.h"

#include <algorithm>
#include <cmath>

namespace bs {

namespace {

std::uint8_t byte_of(PackedVector packed, int index) { return static_cast<std::uint8_t>(packed.bits >> (8 * index)); }

// The packing's own decoding: byte 2 is x, byte 1 y, byte 0 z.
Vec3 decode_packed(PackedVector packed) {
  // Byte 0xFF gives 1, 0x80 gives 0 and 0x01 gives -1; byte 0 falls slightly below -1.
  auto component = [&](int index) { return (static_cast<float>(byte_of(packed, index)) - 128.0f) / 127.0f; };
  return {component(2), component(1), component(0)};
}

// The binary search needs the list sorted by bone. A bone that is not in the list has share 0.
float share_of(const ShareList& list, std::uint8_t bone) {
  auto found = std::lower_bound(list.begin(), list.end(), bone,
                                [](const std::pair<std::uint8_t, float>& p, std::uint8_t b) { return p.first < b; });
  return found != list.end() && found->first == bone ? found->second : 0.0f;
}

bool has_bone(const ShareList& list, std::uint8_t bone) {
  return std::binary_search(list.begin(), list.end(), std::pair<std::uint8_t, float>{bone, 0.0f},
                            [](const auto& l, const auto& r) { return l.first < r.first; });
}

// Adds `share` to the bone's pair, or appends a new pair; the caller sorts afterwards.
void add_share(ShareList& list, std::uint8_t bone, float share) {
  // The search is linear because the list is not sorted while it is being built.
  auto same = std::find_if(list.begin(), list.end(), [bone](const auto& p) { return p.first == bone; });
  if (same != list.end()) {
    same->second += share;
  } else {
    list.emplace_back(bone, share);
  }
}

void sort_by_bone(ShareList& list) {
  std::stable_sort(list.begin(), list.end(), [](const auto& l, const auto& r) { return l.first < r.first; });
}

}  // namespace

PackedVector add_packed_normals(PackedVector a, PackedVector b) {
  const Vec3 sum = decode_packed(a) + decode_packed(b);
  const float len = length(sum);
  // Written as a negation so that a NaN length also returns a instead of being divided by.
  if (!(len > 1e-6f)) return a;
  const Vec3 unit = sum / len;
  const PackedVector packed = pack_unit_vector(unit.x, unit.y, unit.z);
  // The fourth byte comes out as a's only if pack_unit_vector leaves its own at 0.
  return PackedVector{packed.bits | (a.bits & 0xFF000000u)};
}

float triangle_min_angle(Vec3 a, Vec3 b, Vec3 c) {
  const float lab = length(b - a);
  const float lbc = length(c - b);
  const float lca = length(a - c);
  // This keeps the divisions by side lengths below from dividing by zero.
  if (lab < 1e-9f || lbc < 1e-9f || lca < 1e-9f) return 0.0f;
  // The angle between the two sides leaving a corner.
  auto angle = [](Vec3 corner, Vec3 p, Vec3 q, float lp, float lq) {
    // Rounding can push the cosine slightly past 1 or -1, where acos would give NaN.
    return std::acos(std::clamp(dot(p - corner, q - corner) / (lp * lq), -1.0f, 1.0f));
  };
  const float at_a = angle(a, b, c, lab, lca);
  const float at_b = angle(b, c, a, lbc, lab);
  const float at_c = angle(c, a, b, lca, lbc);
  return std::min({at_a, at_b, at_c}) * 57.29578f;
}

std::vector<ShareList> normalize_influence_lists(std::span<const RoundingInfluences> lists) {
  std::vector<ShareList> shares(lists.size());
  for (std::size_t i = 0; i < lists.size(); ++i) {
    float total = 0.0f;
    for (const auto& [bone, weight] : lists[i]) total += static_cast<float>(weight);
    if (!(total > 0.0f)) continue;
    for (const auto& [bone, weight] : lists[i]) {
      if (weight > 0) add_share(shares[i], bone, static_cast<float>(weight) / total);
    }
    sort_by_bone(shares[i]);
  }
  return shares;
}

float half_share_distance(const ShareList& a, const ShareList& b) {
  float distance = 0.0f;
  for (const auto& [bone, share] : a) distance += std::fabs(share - share_of(b, bone));
  for (const auto& [bone, share] : b) {
    // Bones present in both lists were already counted in the first loop. Full lists without a
    // common bone add up to 2, so the halved result is 1.
    if (!has_bone(a, bone)) distance += share;
  }
  return distance * 0.5f;
}

ShareList midpoint_shares(const ShareList& lo, const ShareList& hi) {
  ShareList mixed;
  mixed.reserve(lo.size() + hi.size());
  // The bones of lo are distinct and can be appended directly; those of hi may already be there
  // and go through add_share.
  for (const auto& [bone, share] : lo) mixed.emplace_back(bone, share * 0.5f);
  for (const auto& [bone, share] : hi) add_share(mixed, bone, share * 0.5f);
  sort_by_bone(mixed);
  return mixed;
}

Vec3 rounding_normal(PackedVector packed) {
  // The sign is the reverse of decode_packed: byte 0 points along the positive axis and 0xFF along
  // the negative one.
  auto component = [&](int index) { return (128.0f - static_cast<float>(byte_of(packed, index))) / 127.0f; };
  const Vec3 n{component(2), component(1), component(0)};
  const float len = length(n);
  if (!(len > 1e-6f)) return {0.0f, 0.0f, 1.0f};
  return n / len;
}

}  // namespace bs
