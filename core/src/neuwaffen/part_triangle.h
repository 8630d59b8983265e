#pragma once
// The triangle record of the high-detail weapons: besides what a mesh corner carries, each
// triangle names the group that owns the texels it paints on the sheets and the surface kind by
// which a material paints them.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "geometrie/primitives.h"  // TexCoord
#include "staticmesh/mesh_triangle.h"
#include "vektor/vec3.h"

namespace bs {

// The rule by which a material paints a triangle's texels: 0 to 20. The weapon data readers
// reject larger values.
using PartKind = std::uint8_t;
inline constexpr PartKind kPartKindCount = 21;

// The group word the sheet baker uses for a texel that no triangle owns.
inline constexpr std::uint32_t kNoGroup = 0xFFFFFFFF;

// One triangle of a weapon part; corners 0, 1 and 2 in every array.
struct PartTriangle {
  std::array<TexCoord, 3> uv;     // 0..1 across the sheet
  std::uint32_t group = 0;        // owner of the texels it paints; texels of different groups never share slopes
  std::array<Vec3, 3> position;   // in the weapon's model units
  std::array<Vec3, 3> normal;     // not necessarily of unit length
  PartKind kind = 0;

  friend bool operator==(const PartTriangle&, const PartTriangle&) = default;
};

// The mesh triangles of `triangles`, one per triangle in the same order and with the same
// corner order; the group word and the kind are dropped.
std::vector<MeshTriangle> triangles_to_corner_vertices(std::span<const PartTriangle> triangles);

}  // namespace bs
