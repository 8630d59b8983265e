#pragma once
// The small pieces of the mesh rounding: adding packed normals, the smallest angle of a triangle,
// and the per-vertex bone shares used to keep splits away from joints.

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "staticmesh/static_mesh.h"
#include "vektor/vec3.h"

namespace bs {

// A vertex's (bone, weight) pairs as the caller gives them.
using RoundingInfluences = std::vector<std::pair<std::uint8_t, std::uint16_t>>;

// A vertex's bones with their shares of its total weight, sorted by bone.
using ShareList = std::vector<std::pair<std::uint8_t, float>>;

// The normalised sum of a and b, each decoded as (byte - 128) / 127, packed again with a's
// fourth byte. A sum of length 1e-6 or less gives a back unchanged.
PackedVector add_packed_normals(PackedVector a, PackedVector b);

// The smallest interior angle of the triangle in degrees; 0 when a side is shorter than 1e-9.
float triangle_min_angle(Vec3 a, Vec3 b, Vec3 c);

// Per vertex: each bone's share of the list's total weight (pairs of one bone added, pairs of
// weight 0 left out), sorted by bone. A list whose total is 0 becomes empty.
std::vector<ShareList> normalize_influence_lists(std::span<const RoundingInfluences> lists);

// Half the L1 distance between two share lists: the differences over a's bones in a's order,
// then the shares of b's bones that a lacks.
float half_share_distance(const ShareList& a, const ShareList& b);

// The shares of a vertex made halfway between lo and hi: lo's halved, hi's added at half their
// share, sorted by bone.
ShareList midpoint_shares(const ShareList& lo, const ShareList& hi);

// The rounding's normal of a vertex: x = (128 - byte 2) / 127, y = (128 - byte 1) / 127,
// z = (128 - byte 0) / 127, made unit length; (0, 0, 1) when its length is 1e-6 or less.
Vec3 rounding_normal(PackedVector packed);

}  // namespace bs
