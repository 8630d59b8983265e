#pragma once
// The ring generators of the suppressor and the muzzle: they give an old six-sided ring n sides
// by putting new points between the old ones. With k = n / 6 the old point g stays at the new
// place g*k; the place i between them gets a new vertex on the circle at 180 - i*360/n degrees,
// its texture coordinates from the part's own formula and its packed vectors blended from old
// point g towards its neighbour by (i mod k) / k.
//
// The old ring must be given in ring order, 7 points for a wall (the last is the seam point) and
// 6 for a cap, and n must be a multiple of 6; the rebuilds check both before they generate.

#include <cstdint>
#include <span>
#include <vector>

#include "staticmesh/static_mesh.h"

namespace bs {

// The result: the vertex numbers of the new ring in ring order (n + 1 for a wall, n for a cap).
using RingIndices = std::vector<std::uint16_t>;

// Suppressor walls `Wand A` and `Wand B`: radius 1.5909 about (0.0042, 4.5661).
RingIndices suppressor_wall_ring(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                                 std::span<const std::uint32_t> old_ring, float x, float v);

// Suppressor caps `Deckel A` and `Deckel B`, with planar texture coordinates.
RingIndices suppressor_cap_ring(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                                std::span<const std::uint32_t> old_ring, float x);

// Muzzle walls `Ring A` and `Ring B`: radius 1.918 about (0, 5.415).
RingIndices muzzle_wall_ring(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                             std::span<const std::uint32_t> old_ring, float x, float v);

// The muzzle cap `Deckel`, always at x 31.828, with planar texture coordinates.
RingIndices muzzle_cap_ring(std::size_t n, std::size_t k, std::vector<StaticMeshVertex>& vertices,
                            std::span<const std::uint32_t> old_ring);

}  // namespace bs
