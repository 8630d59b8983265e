/*
 * Checks the suppressor rebuild on generated weapon frames: which side counts and shapes it
 * refuses, how far the mesh grows, where each new triangle and vertex ends up, and what remains
 * after a failure. The frames come with their ring points and triangle slots, so expected
 * triangles are worked out from those and not from the rebuilt mesh. Several expectations depend
 * on the order in which the rings are generated, walls before caps.
 */
#include "waffen/pistol_suppressor.h"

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

constexpr float kCy = 0.0042f;
constexpr float kCz = 4.5661f;

StaticMeshRecord read(const KitWeaponFrame& frame) { return testkit::read_kit_mesh(frame.mesh); }

TEST(PistolSuppressor, RefusesSideCountsOutsideMultiplesOfSixFrom12To96) {
  const StaticMeshRecord original = read(testkit::fn57_sam_frame());
  // 6 and 0 are multiples of six but too small, 102 is one but too large, 15 is in range but no
  // multiple, and 98 fails on both counts.
  for (std::size_t n : {6u, 15u, 102u, 0u, 98u}) {
    expect_refused(original, rebuild_pistol_suppressor, n,
                   fmt::format("{} Seiten: muss ein Vielfaches von 6 zwischen 12 und 96 sein", n));
  }
}

TEST(PistolSuppressor, RefusesFramesThatAreNotTheGamesSuppressor) {
  const auto frame_with = [](FrameVariant variant, std::size_t sides = 6) {
    return testkit::fn57_sam_frame({.sides = sides, .variant = variant});
  };
  const KitWeaponFrame mixed = frame_with(FrameVariant::MixedTriangle);
  // A frame triangle made of three suppressor points counts as a 21st suppressor triangle.
  KitWeaponFrame extra = testkit::fn57_sam_frame();
  // A slot from the rest of the frame gets three points of the first cap. No triangle is mixed
  // then, so the refusal has to come from the count, 20 + 1.
  const std::size_t slot = extra.frame_slots[4];
  for (std::size_t c = 0; c < 3; ++c) extra.mesh.indices[3 * slot + c] = extra.rings[2][c];

  // The first case is a frame that already has 24 sides: its walls have 25 points with the seam,
  // so a finished rebuild is not accepted as input for another.
  const std::pair<KitWeaponFrame, std::string> cases[] = {
      {frame_with(FrameVariant::Game, 24),
       "Pistolendaempfer sieht nicht aus wie erwartet (Wand A 25, Wand B 25, Deckel A 24, Deckel B 24)"},
      {frame_with(FrameVariant::WrongCounts),
       "Pistolendaempfer sieht nicht aus wie erwartet (Wand A 8, Wand B 7, Deckel A 6, Deckel B 6)"},
      {frame_with(FrameVariant::ShuffledRing),
       "Wand B: Platz 1 sitzt bei 60.0 statt 120.0 Grad -- der Ring ist falsch sortiert"},
      {mixed, fmt::format("Dreieck {} mischt Daempfer und Rahmen", mixed.mixed_slot)},
      {extra, "21 Daempferdreiecke statt 20"},
  };
  for (const auto& [frame, message] : cases) expect_refused(read(frame), rebuild_pistol_suppressor, 24, message);
}

TEST(PistolSuppressor, GrowsByFourRingsOfNewPointsAndKeepsEveryOldSlot) {
  // The 4 stands for the rings that gain points, two walls and two caps.
  expect_growth(testkit::fn57_sam_frame(), rebuild_pistol_suppressor, 4,
                [](const StaticMeshRecord& mesh, std::size_t n) {
                  EXPECT_EQ(count_pistol_ring_sides(mesh), n);
                  // The front end is counted separately, so a rebuild that reached one end alone
                  // would fail.
                  EXPECT_EQ(count_ring_sides(mesh, 28.796f, kCy, kCz, 1.5909f), n);
                  EXPECT_FALSE(pistol_rings_are_original(mesh));
                });
}

TEST(PistolSuppressor, LaysTheNewTrianglesInTheOldSlotsThenBehind) {
  const KitWeaponFrame frame = testkit::fn57_sam_frame();
  StaticMeshRecord mesh = read(frame);
  const std::size_t old_vertices = mesh.vertices.size();
  const std::size_t old_triangles = mesh.indices.size() / 3;
  constexpr std::size_t n = 12;
  ASSERT_TRUE(rebuild_pistol_suppressor(mesh, n));

  // The new rings in generation order: Wand A, Wand B, Deckel A, Deckel B, each keeping its old
  // points at the even places.
  const auto wa = expected_ring(frame.rings[0], n, 2, old_vertices, false);
  const auto wb = expected_ring(frame.rings[1], n, 2, old_vertices + 6, false);
  const auto da = expected_ring(frame.rings[2], n, 2, old_vertices + 12, true);
  const auto db = expected_ring(frame.rings[3], n, 2, old_vertices + 18, true);
  std::vector<Triangle> expected;
  for (std::size_t j = 0; j < n; ++j) {
    expected.push_back({wa[j], wa[j + 1], wb[j + 1]});
    expected.push_back({wb[j + 1], wb[j], wa[j]});
  }
  for (std::size_t c = 1; c + 1 < n; ++c) expected.push_back({db[0], db[c], db[c + 1]});
  for (std::size_t c = 1; c + 1 < n; ++c) expected.push_back({da[0], da[c + 1], da[c]});
  // 24 wall triangles and 10 for each cap, the same as 4 * 12 - 4.
  ASSERT_EQ(expected.size(), 44u);

  for (std::size_t i = 0; i < frame.part_slots.size(); ++i) {
    EXPECT_EQ(triangle_at(mesh, frame.part_slots[i]), expected[i]) << i;
  }
  // Triangle 20 is the first without an old slot and lands directly behind the old list; 24 are
  // appended in all.
  for (std::size_t i = 20; i < expected.size(); ++i) {
    EXPECT_EQ(triangle_at(mesh, old_triangles + i - 20), expected[i]) << i;
  }
}

TEST(PistolSuppressor, PutsNewPointsOnTheCircleWithOutwardNormals) {
  const KitWeaponFrame frame = testkit::fn57_sam_frame();
  StaticMeshRecord mesh = read(frame);
  const std::size_t old_vertices = mesh.vertices.size();
  constexpr std::size_t n = 36;
  ASSERT_TRUE(rebuild_pistol_suppressor(mesh, n));

  // Each ring adds n - 6 points at the places i that are not multiples of k = 6.
  const struct {
    // For caps `v` is a placeholder that is not compared, and for walls `outward_x` is not used.
    float x;
    bool wall;
    float v;
    float outward_x;
  } rings[] = {{14.658f, true, 0.99951f, 0}, {28.796f, true, 0.5f, 0}, {14.658f, false, 0, -1}, {28.796f, false, 0, 1}};
  // Runs through the appended vertices in the order they were made, 30 per ring and 120 in all;
  // the comparison at the end fails if any are left over.
  std::size_t next = old_vertices;
  for (const auto& ring : rings) {
    for (std::size_t i = 1; i < n; ++i) {
      if (i % 6 == 0) continue;
      const StaticMeshVertex& v = mesh.vertices[next++];
      expect_on_circle(v, ring.x, kCy, kCz, 1.5909f, ring_place_angle(i, n));
      if (ring.wall) {
        EXPECT_EQ(v.v, ring.v);
        // The comparison is exact, so the formula has to multiply before it divides. Place 18 of
        // 36 gives about 0.82568, halfway between 0.651855 and 0.99951.
        EXPECT_EQ(v.u, (static_cast<float>(i) * 0.347655f) / static_cast<float>(n) + 0.651855f);
        expect_normal_along(v, radial(v, kCy, kCz));
      } else {
        expect_normal_along(v, {ring.outward_x, 0, 0});
      }
    }
  }
  EXPECT_EQ(next, mesh.vertices.size());
}

TEST(PistolSuppressor, RebuiltFrameSurvivesWriteAndReadBack) {
  expect_rebuild_survives_package(testkit::fn57_sam_frame().mesh,
                                  [](StaticMeshRecord& mesh) { return rebuild_pistol_suppressor(mesh, 24); });
}

TEST(PistolSuppressor, AFailedWriteBackLeavesTheMeshAsItWas) {
  // So many vertices that the grown list passes the 16-bit limit of the format.
  StaticMeshRecord mesh = read(testkit::fn57_sam_frame());
  // Copies of vertex 0 do not disturb the ring counts, so the rebuild gets as far as writing.
  // There 65500 + 4 * 18 = 65572 vertices are too many.
  const StaticMeshVertex filler = mesh.vertices[0];
  mesh.vertices.resize(65'500, filler);
  // Taken after the padding, so that the comparison covers the mesh exactly as the rebuild
  // received it.
  const StaticMeshRecord before = mesh;
  const auto result = rebuild_pistol_suppressor(mesh, 24);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "65572 Vertices \u2014 das u16-Indexformat traegt maximal 65535");
  EXPECT_EQ(mesh, before);
}

}  // namespace
}  // namespace bs
