/*
 * Runs the four generators from 6 to 12 sides on a made-up old ring and compares the new ring with
 * the old one. `kMembers` binds each generator to its circle, so one loop can check numbering,
 * position and blended vectors; the texture formulas differ and are checked separately on one wall
 * and one cap.
 */
#include "waffen/ring_generators.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "waffen/ring_tools.h"

namespace bs {
namespace {

// `radius`, `cy` and `cz` both shape the old ring and judge the new points, so they must equal the
// circle the bound generator uses.
struct Member {
  const char* name;
  bool closed;
  float radius;
  float cy;
  float cz;
  std::function<RingIndices(std::vector<StaticMeshVertex>&, std::span<const std::uint32_t>)> generate;
};

// An old six-sided ring in ring order (plus the seam point for walls), each point with packed
// vectors of its own, stored behind two unrelated vertices.
std::vector<StaticMeshVertex> old_ring(const Member& member, std::vector<std::uint32_t>& numbers) {
  // The two leading vertices make old point 0 vertex number 2, so mixing up ring places and vertex
  // numbers shows.
  std::vector<StaticMeshVertex> vertices(2);
  const std::size_t points = member.closed ? 6 : 7;
  for (std::size_t i = 0; i < points; ++i) {
    // i % 6 puts the seam point exactly on point 0, while its u and packed bytes below still
    // differ.
    const float a = ring_place_angle(i % 6, 6) * kRadiansPerDegree;
    StaticMeshVertex v;
    v.x = 3.0f;
    v.y = member.cy + member.radius * std::cos(a);
    v.z = member.cz + member.radius * std::sin(a);
    v.u = 0.1f * static_cast<float>(i);
    // Runs from 40 to 220 for the seventh point, so it stays within one byte and the shifts below
    // don't overlap.
    const auto byte = static_cast<std::uint32_t>(40 + 30 * i);
    v.tangent = PackedVector{byte | (byte << 8) | 0x55000000u};
    v.binormal = PackedVector{byte << 16};
    v.normal = pack_unit_vector(0, std::cos(a), std::sin(a));
    // Numbers are added to what the caller passes, so the list must come in empty; hence the
    // clear() before a second ring is built.
    numbers.push_back(static_cast<std::uint32_t>(vertices.size()));
    vertices.push_back(v);
  }
  return vertices;
}

const Member kMembers[] = {
    {"suppressor_wall_ring", false, 1.5909f, 0.0042f, 4.5661f,
     [](auto& v, auto old) { return suppressor_wall_ring(12, 2, v, old, 14.658f, 0.99951f); }},
    {"suppressor_cap_ring", true, 1.5909f, 0.0042f, 4.5661f,
     [](auto& v, auto old) { return suppressor_cap_ring(12, 2, v, old, 28.796f); }},
    {"muzzle_wall_ring", false, 1.918f, 0.0f, 5.415f,
     [](auto& v, auto old) { return muzzle_wall_ring(12, 2, v, old, 20.039f, 0.847655f); }},
    {"muzzle_cap_ring", true, 1.918f, 0.0f, 5.415f, [](auto& v, auto old) { return muzzle_cap_ring(12, 2, v, old); }},
};

TEST(RingGenerators, TwelveSidesKeepTheOldPointsAtEvenPlacesAndAddOnesBetween) {
  for (const Member& member : kMembers) {
    SCOPED_TRACE(member.name);
    std::vector<std::uint32_t> old;
    std::vector<StaticMeshVertex> vertices = old_ring(member, old);
    const std::vector<StaticMeshVertex> before = vertices;
    const RingIndices ring = member.generate(vertices, old);

    // Six new points join the 6 old ones of a cap or the 7 of a wall.
    ASSERT_EQ(ring.size(), member.closed ? 12u : 13u);
    ASSERT_EQ(vertices.size(), before.size() + 6);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), vertices.begin()));
    for (std::size_t i = 0; i < ring.size(); ++i) {
      if (i % 2 == 0) {
        EXPECT_EQ(ring[i], old[i / 2]) << i;
        continue;
      }
      // The new points come in ring order behind the old vertices.
      EXPECT_EQ(ring[i], before.size() + i / 2) << i;
      const StaticMeshVertex& v = vertices[ring[i]];
      const float dy = v.y - member.cy;
      const float dz = v.z - member.cz;
      EXPECT_NEAR(std::sqrt(dy * dy + dz * dz), member.radius, 1e-5f) << i;
      // Odd places run from 150 down to -150 degrees, clear of the jump at 180 where ring_angle
      // would change sign.
      EXPECT_NEAR(ring_angle(v, member.cy, member.cz), 180.0f - 30.0f * i, 1e-3f) << i;
      // Halfway between old point i/2 and its neighbour; a cap's sixth new point blends 5 and 0.
      const std::size_t g = i / 2;
      const std::size_t neighbour = member.closed ? (g + 1) % 6 : g + 1;
      // The expected blend reads `before`, the list as it was, and the seam point counts as a
      // wall's last neighbour.
      EXPECT_EQ(packed_frame(v),
                interpolate_packed_normals(packed_frame(before[old[g]]), packed_frame(before[old[neighbour]]), 0.5f))
          << i;
    }
  }
}

TEST(RingGenerators, TextureCoordinatesFollowEachPartsFormula) {
  std::vector<std::uint32_t> old;
  std::vector<StaticMeshVertex> vertices = old_ring(kMembers[0], old);
  const RingIndices wall = suppressor_wall_ring(12, 2, vertices, old, 14.658f, 0.99951f);
  // Place 5 is odd and so a new point: 5 * 0.347655 / 12 + 0.651855 is about 0.79671.
  EXPECT_EQ(vertices[wall[5]].u, (5.0f * 0.347655f) / 12.0f + 0.651855f);
  EXPECT_EQ(vertices[wall[5]].v, 0.99951f);
  EXPECT_EQ(vertices[wall[5]].x, 14.658f);

  old.clear();
  vertices = old_ring(kMembers[3], old);
  const RingIndices cap = muzzle_cap_ring(12, 2, vertices, old);
  // Place 3 sits at 90 degrees, so its sheet point is turned to 180 degrees.
  EXPECT_NEAR(vertices[cap[3]].u, 0.03467f - 0.02895f, 1e-6f);
  EXPECT_NEAR(vertices[cap[3]].v, 0.623045f, 1e-6f);
  EXPECT_EQ(vertices[cap[3]].x, 31.828f);
}

}  // namespace
}  // namespace bs
