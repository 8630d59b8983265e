/*
 * Checks the profile curve against hand-worked points, then the ring generator built on it. The
 * curve tests cover a single key, the end keys, an inner span and evenly spaced keys; the ring
 * tests cover numbering, colouring from samples, and refusals that must leave both output lists as
 * they were.
 */
#include "waffen/ring_profile.h"

#include <gtest/gtest.h>

#include <cmath>

#include "waffen/ring_tools.h"

namespace bs {
namespace {

// Circles have radius 2 about (1, 5), so y runs from 3 at 0 degrees to -1 at 180.
RingProfile profile_of(std::vector<RingProfileKey> keys) { return RingProfile{std::move(keys), 2.0f, 1.0f, 5.0f}; }

TEST(RingProfileEval, OneKeyHoldsItsXAndTheEndsLieOnTheEndKeys) {
  // With one key the arc has no length, so alpha stays 30 degrees for every t.
  const RingProfile one = profile_of({{30.0f, 4.25f}});
  for (float t : {0.0f, 0.3f, 1.0f}) {
    const Vec3 p = eval_ring_profile(one, t);
    EXPECT_EQ(p.x, 4.25f);
    EXPECT_NEAR(p.y, 1.0f + 2.0f * std::cos(30.0f * kRadiansPerDegree), 1e-6f);
  }

  const RingProfile arch = profile_of({{0.0f, 1.0f}, {45.0f, 3.0f}, {90.0f, 2.0f}, {180.0f, 7.0f}});
  const Vec3 start = eval_ring_profile(arch, 0.0f);
  EXPECT_EQ(start.x, 1.0f);
  EXPECT_NEAR(start.y, 3.0f, 1e-6f);
  EXPECT_NEAR(start.z, 5.0f, 1e-6f);
  const Vec3 end = eval_ring_profile(arch, 1.0f);
  EXPECT_EQ(end.x, 7.0f);
  EXPECT_NEAR(end.y, -1.0f, 1e-5f);
  // Halfway along the second key span: Catmull-Rom through 1, 3, 2, 7 gives
  // 0.5 * (6 + (2 - 1) * 0.5 + (2 - 15 + 8 - 7) * 0.25 + (9 - 1 - 6 + 7) * 0.125) = 2.3125.
  EXPECT_EQ(eval_ring_profile(arch, 67.5f / 180.0f).x, 2.3125f);
}

TEST(RingProfileEval, StraightKeysGiveAStraightEdge) {
  // The mirrored outer points continue the line, so x stays linear: t = 0.1 gives alpha -32, a
  // fifth into the first span, and x 0.2.
  const RingProfile straight = profile_of({{-40.0f, 0.0f}, {0.0f, 1.0f}, {40.0f, 2.0f}});
  for (float t : {0.1f, 0.25f, 0.5f, 0.9f}) EXPECT_NEAR(eval_ring_profile(straight, t).x, 2.0f * t, 1e-6f) << t;
}

RingSample sample(float angle, float u, PackedVector normal) {
  RingSample s;
  s.angle = angle;
  s.vertex.u = u;
  // v runs against u, so swapped coordinates would show.
  s.vertex.v = 1.0f - u;
  s.vertex.normal = normal;
  return s;
}

TEST(ProfileRing, LaysSegmentsPlusOneVerticesColouredBySamples) {
  const RingProfiles profiles{{3, profile_of({{0.0f, 1.0f}, {90.0f, 1.0f}})}};
  const PackedVector up = pack_unit_vector(0, 0, 1);
  const PackedVector side = pack_unit_vector(0, 1, 0);
  const RingSamples samples{{3, {sample(0.0f, 0.0f, up), sample(60.0f, 0.6f, side), sample(90.0f, 0.9f, side)}}};
  // Five vertices already there make 5 the first new number, and the entry in `added` shows that
  // new numbers go behind existing ones.
  std::vector<StaticMeshVertex> vertices(5);
  std::vector<std::uint64_t> added{1};

  const auto ring = append_profile_ring(profiles, samples, 3, 3, vertices, added);
  ASSERT_TRUE(ring) << debug_mesh_error(ring.error());
  EXPECT_EQ(*ring, (std::vector<std::uint16_t>{5, 6, 7, 8}));
  EXPECT_EQ(added, (std::vector<std::uint64_t>{1, 5, 6, 7, 8}));
  ASSERT_EQ(vertices.size(), 9u);
  // Angles 0, 30, 60, 90: between the first two samples, then on the second and the third.
  const float expected_u[] = {0.0f, 0.3f, 0.6f, 0.9f};
  // At 60 degrees two sample pairs meet with equal values, so rounding of alpha to either side
  // doesn't change the colour beyond the tolerance.
  for (std::size_t i = 0; i < 4; ++i) {
    const StaticMeshVertex& v = vertices[5 + i];
    EXPECT_NEAR(v.u, expected_u[i], 1e-6f) << i;
    EXPECT_NEAR(v.v, 1.0f - expected_u[i], 1e-6f) << i;
    EXPECT_EQ(v.x, 1.0f);
    EXPECT_NEAR(ring_angle(v, 1.0f, 5.0f), 30.0f * i, 1e-4f) << i;
  }
  EXPECT_EQ(vertices[5].normal, up);
  // The three vectors of a frame are blended independently, so filling all slots with the same one
  // and reading slot 2 gives the expected normal.
  EXPECT_EQ(vertices[6].normal, interpolate_packed_normals({up, up, up}, {side, side, side}, 0.5f)[2]);
  EXPECT_EQ(vertices[8].normal, side);
}

TEST(ProfileRing, RefusesRingsItCannotPlaceOrColour) {
  const RingSample s0 = sample(0.0f, 0.0f, {});
  const RingSample s1 = sample(90.0f, 1.0f, {});
  struct Case {
    const char* name;
    RingProfiles profiles;
    RingSamples samples;
    const char* message;
  };
  // A profile under another id counts as none. The first three cases report 0 although two of them
  // have two samples; just the last one reports a sample count.
  const Case cases[] = {
      {"no profile", {{1, profile_of({{0, 0}})}}, {{7, {s0, s1}}}, "Kante 7 hat nur 0 Stuetzstellen"},
      {"no keys", {{7, profile_of({})}}, {{7, {s0, s1}}}, "Kante 7 hat nur 0 Stuetzstellen"},
      {"no samples", {{7, profile_of({{0, 0}})}}, {}, "Kante 7 hat nur 0 Stuetzstellen"},
      {"one sample", {{7, profile_of({{0, 0}})}}, {{7, {s0}}}, "Kante 7 hat nur 1 Stuetzstellen"},
  };
  for (const Case& c : cases) {
    std::vector<StaticMeshVertex> vertices(2);
    std::vector<std::uint64_t> added;
    // 4 segments would be laid if profile and samples sufficed, so the refusal comes from the
    // missing data.
    const auto ring = append_profile_ring(c.profiles, c.samples, 4, 7, vertices, added);
    ASSERT_FALSE(ring) << c.name;
    EXPECT_EQ(ring.error(), MeshError::format(c.message)) << c.name;
    EXPECT_EQ(vertices.size(), 2u) << c.name;
    EXPECT_TRUE(added.empty()) << c.name;
  }
}

}  // namespace
}  // namespace bs
