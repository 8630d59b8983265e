#pragma once
// The tools shared by the rebuilds of the weapons' round parts: angles about a barrel axis
// parallel to x, the two keys built on them, the side counters that read how many sides a ring
// of a mesh has now, the ring order check, the blending of two points' packed vectors and the
// counting of triangle corners in a vertex set.
//
// Everything is computed in f32 with the game's constants, so the results are the same on every
// platform. Degrees are radians times 57.29578, radians degrees times 0.017453292.
//
// Ring order: point i of an n-sided ring sits at 180 - i*360/n degrees, so point 0 lies at 180
// and the angle falls with i. An open ring (a wall with a texture seam) has n + 1 points, its
// last one where point 0 lies; a closed ring (a cap) has n.

#include <array>
#include <cstdint>
#include <expected>
#include <set>
#include <span>
#include <string>
#include <string_view>

#include "staticmesh/static_mesh.h"

namespace bs {

inline constexpr float kDegreesPerRadian = 57.29578f;
inline constexpr float kRadiansPerDegree = 0.017453292f;

// The three packed vectors of a vertex: tangent, binormal, normal.
using PackedFrame = std::array<PackedVector, 3>;

PackedFrame packed_frame(const StaticMeshVertex& vertex);
void set_packed_frame(StaticMeshVertex& vertex, const PackedFrame& frame);

// The distance of the vertex from the axis through (cy, cz) parallel to x, in single precision.
float axis_distance(const StaticMeshVertex& vertex, float cy, float cz);

// The angle of point i of an n-sided ring in degrees, computed as i*(-360)/n + 180.
float ring_place_angle(std::size_t i, std::size_t n);

// atan2(z - cz, y - cy) in degrees, -180 to 180.
float ring_angle(const StaticMeshVertex& vertex, float cy, float cz);

// The angle measured the way the ring order runs, in [0, 360): sorting the points of a closed
// ring by it in ascending order puts them in ring order. The seam pair of an open ring shares
// one key, so wall rings are ordered by their texture coordinate u instead.
float ring_angle_key(const StaticMeshVertex& vertex, float cy, float cz);

// The angle in quarter degrees, rounded halves away from zero; two points with the same key
// count as one side position. NaN gives 0 and values past the i32 range saturate.
std::int32_t quarter_degree_key(const StaticMeshVertex& vertex, float cy, float cz);

// f32 to i32 for keys: NaN gives 0, values beyond the range the nearest end (a plain cast of
// such a value is undefined).
std::int32_t saturating_i32(float value);

// A strict weak order for sorting by a float key that puts NaN after every number, so that
// std::stable_sort stays defined on points whose coordinates are not numbers.
bool less_nan_last(float a, float b);

// The number of distinct quarter-degree keys among the vertices whose x lies within 0.01 of x0
// and whose distance from the axis (cy, cz) lies within 0.02 of r. The seam pair of an open ring
// gives one key, so a ring of n sides counts n.
std::size_t count_ring_sides(const StaticMeshRecord& mesh, float x0, float cy, float cz, float r);

// The sides of the pistol suppressor's ring `Wand A`.
std::size_t count_pistol_ring_sides(const StaticMeshRecord& mesh);

// The distinct quarter-degree keys about the rifle muzzle's axis (0, 5.415) among the vertices
// within 0.01 of x0 and at least 0.05 away from the axis.
std::size_t count_rifle_ring_sides(const StaticMeshRecord& mesh, float x0);

// Whether both suppressor rings (x 14.658 and 28.796) still have the game's six sides.
bool pistol_rings_are_original(const StaticMeshRecord& mesh);

// Whether the rifle muzzle's rings at x 20.039 and 31.828 still have the game's six sides.
bool rifle_rings_are_original(const StaticMeshRecord& mesh);

// Whether the given points of a ring lie in ring order, each within 1 degree of its place (the
// ring's size being the number of points given). Fails with "<name>: Platz <i> sitzt bei <a>
// statt <e> Grad -- der Ring ist falsch sortiert" for the first point that does not; a point
// without an angle (NaN) is not at its place. The indices must name vertices of `vertices`.
std::expected<void, std::string> check_ring_order(std::string_view ring_name, std::span<const std::uint32_t> ring,
                                                  std::span<const StaticMeshVertex> vertices, float cy, float cz);

// Blends each of the three packed vectors from `first` towards `second` by the weight w: the
// part across the barrel turns about the axis the short way round, the axial part moves
// linearly, and byte 3 stays the first vector's.
PackedFrame interpolate_packed_normals(const PackedFrame& first, const PackedFrame& second, float w);

// How many entries of `corners` are members of `set`.
std::size_t count_indices_in_set(std::span<const std::uint16_t> corners, const std::set<std::uint32_t>& set);

}  // namespace bs
