/*
 * Runs the muzzle rebuild on built test frames, first for its refusals with their exact messages,
 * then for its results. The accepting tests work out vertex numbers, triangles and positions from
 * the side count. They rely on one layout: new points stand ring by ring behind the old vertices,
 * in the order Ring A, Ring B, Deckel, and triangles fill the old muzzle slots before the rest go
 * to the end of the list.
 */
#include "waffen/rifle_muzzle.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testkit/mesh_edit.h"
#include "testkit/weapon_frames.h"
#include "waffen/ring_tools.h"
#include "waffen/round_part_testing.h"

namespace bs {
namespace {

using namespace round_part_testing;
using testkit::FrameVariant;
using testkit::KitWeaponFrame;

constexpr float kCy = 0.0f;
constexpr float kCz = 5.415f;

StaticMeshRecord read(const KitWeaponFrame& frame) { return testkit::read_kit_mesh(frame.mesh); }

TEST(RifleMuzzle, RefusesSideCountsOutsideMultiplesOfSixFrom12To96) {
  const StaticMeshRecord original = read(testkit::fn2000_sam_frame());
  // 20 is in range but no multiple of 6; 6, 102 (17 * 6) and 0 are multiples outside the range.
  for (std::size_t n : {20u, 6u, 102u, 0u}) {
    expect_refused(
        original, rebuild_rifle_muzzle, n,
        fmt::format("{} Seiten: beim schonenden Umbau muss die Seitenzahl ein Vielfaches von 6 zwischen 12 und 96 sein",
                    n));
  }
}

TEST(RifleMuzzle, RefusesFramesThatAreNotTheGamesMuzzle) {
  const auto frame_with = [](FrameVariant variant, std::size_t sides = 6) {
    return testkit::fn2000_sam_frame({.sides = sides, .variant = variant});
  };
  const KitWeaponFrame mixed = frame_with(FrameVariant::MixedTriangle);
  // Without a tip the counts are not looked at: this one also has a point too many.
  KitWeaponFrame no_tip = frame_with(FrameVariant::NoTip);
  no_tip.mesh.vertices.push_back(no_tip.mesh.vertices[no_tip.rings[0][2]]);
  no_tip.mesh.rest.sections[0].highest_vertex += 1;
  // One cone triangle dropped (made a copy of a frame triangle): 17 muzzle triangles.
  KitWeaponFrame short_cone = testkit::fn2000_sam_frame();
  const std::size_t cone_slot = short_cone.part_slots[14];
  for (std::size_t c = 0; c < 3; ++c) short_cone.mesh.indices[3 * cone_slot + c] = short_cone.mesh.indices[c];

  // A wall has one point more than its sides, the seam point, so 24 sides read 25, 25 and 24. In
  // the shuffled ring, place 1 belongs at 180 - 360 / 6 = 120 degrees; 60 is the angle of place 2.
  const std::pair<KitWeaponFrame, std::string> cases[] = {
      {frame_with(FrameVariant::Game, 24), "Muendung sieht nicht aus wie erwartet (Ring A 25, Ring B 25, Deckel 24)"},
      {frame_with(FrameVariant::WrongCounts), "Muendung sieht nicht aus wie erwartet (Ring A 8, Ring B 7, Deckel 6)"},
      {no_tip, "Spitze fehlt"},
      {frame_with(FrameVariant::ShuffledRing),
       "Ring B: Platz 1 sitzt bei 60.0 statt 120.0 Grad -- der Ring ist falsch sortiert"},
      {mixed, fmt::format("Dreieck {} mischt Rohr und uebrigen Rahmen", mixed.mixed_slot)},
      {short_cone, "17 Rohrdreiecke statt 18"},
  };
  // 36 is an allowed side count, so the refusal has to come from the frame.
  for (const auto& [frame, message] : cases) expect_refused(read(frame), rebuild_rifle_muzzle, 36, message);
}

TEST(RifleMuzzle, GrowsByThreeRingsOfNewPointsAndKeepsEveryOldSlot) {
  // The counts are of distinct angles: the seam point and the cap ring repeat angles already seen,
  // so n comes out and not n + 1.
  expect_growth(testkit::fn2000_sam_frame(), rebuild_rifle_muzzle, 3, [](const StaticMeshRecord& mesh, std::size_t n) {
    EXPECT_EQ(count_rifle_ring_sides(mesh, 20.039f), n);
    EXPECT_EQ(count_rifle_ring_sides(mesh, 31.828f), n);
    EXPECT_FALSE(rifle_rings_are_original(mesh));
  });
}

TEST(RifleMuzzle, LaysTheNewTrianglesInTheOldSlotsThenBehind) {
  const KitWeaponFrame frame = testkit::fn2000_sam_frame();
  StaticMeshRecord mesh = read(frame);
  const std::size_t old_vertices = mesh.vertices.size();
  const std::size_t old_triangles = mesh.indices.size() / 3;
  // With six sides the wall takes slots 0 to 11, two triangles per side, so slot 12 holds the
  // first cone triangle; its third corner is the tip.
  const auto tip = static_cast<std::uint16_t>(frame.mesh.indices[3 * frame.part_slots[12] + 2]);
  constexpr std::size_t n = 18;
  ASSERT_TRUE(rebuild_rifle_muzzle(mesh, n));

  // From 6 to 18 sides a ring gains 12 points, so Ring B's new numbers start 12 after Ring A's and
  // the cap's 24 after.
  const auto a = expected_ring(frame.rings[0], n, 3, old_vertices, false);
  const auto b = expected_ring(frame.rings[1], n, 3, old_vertices + 12, false);
  const auto c = expected_ring(frame.rings[2], n, 3, old_vertices + 24, true);
  std::vector<Triangle> expected;
  for (std::size_t j = 0; j < n; ++j) {
    // Both triangles of a side share the diagonal from a[j] to b[j + 1]. The last side reads entry
    // n, the seam point, where the cap below wraps to 0 instead.
    expected.push_back({b[j + 1], b[j], a[j]});
    expected.push_back({a[j], a[j + 1], b[j + 1]});
  }
  for (std::size_t i = 0; i < n; ++i) expected.push_back({c[i], c[(i + 1) % n], tip});
  ASSERT_EQ(expected.size(), 54u);

  for (std::size_t i = 0; i < frame.part_slots.size(); ++i) {
    EXPECT_EQ(triangle_at(mesh, frame.part_slots[i]), expected[i]) << i;
  }
  for (std::size_t i = 18; i < expected.size(); ++i) {
    EXPECT_EQ(triangle_at(mesh, old_triangles + i - 18), expected[i]) << i;
  }
}

TEST(RifleMuzzle, PutsNewPointsOnTheCircleWithOutwardNormals) {
  StaticMeshRecord mesh = read(testkit::fn2000_sam_frame());
  const std::size_t old_vertices = mesh.vertices.size();
  constexpr std::size_t n = 24;
  ASSERT_TRUE(rebuild_rifle_muzzle(mesh, n));

  const struct {
    float x;
    bool wall;
    float v;
  } rings[] = {{20.039f, true, 0.99951f}, {31.828f, true, 0.847655f}, {31.828f, false, 0}};
  std::size_t next = old_vertices;
  for (const auto& ring : rings) {
    // With 24 sides k is 4, so places 4, 8 and so on are old points without a new vertex. Three
    // rings of 18 new points bring `next` to the end of the list.
    for (std::size_t i = 1; i < n; ++i) {
      if (i % 4 == 0) continue;
      const StaticMeshVertex& v = mesh.vertices[next++];
      expect_on_circle(v, ring.x, kCy, kCz, 1.918f, ring_place_angle(i, n));
      if (ring.wall) {
        EXPECT_EQ(v.v, ring.v);
        // Exact equality holds because the terms are multiplied, divided and added in the
        // generator's order.
        EXPECT_EQ(v.u, (static_cast<float>(i) * 0.17627001f) / static_cast<float>(n) + 0.166015f);
        expect_normal_along(v, radial(v, kCy, kCz));
      } else {
        // The shallow cone faces forward.
        expect_normal_along(v, {1, 0, 0});
      }
    }
  }
  EXPECT_EQ(next, mesh.vertices.size());
}

TEST(RifleMuzzle, RebuiltFrameSurvivesWriteAndReadBack) {
  expect_rebuild_survives_package(testkit::fn2000_sam_frame().mesh,
                                  [](StaticMeshRecord& mesh) { return rebuild_rifle_muzzle(mesh, 36); });
}

}  // namespace
}  // namespace bs
