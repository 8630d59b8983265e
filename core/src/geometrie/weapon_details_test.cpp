/*
 * Checks the weapon detail operations through what they append to a small square mesh: counts of
 * new vertices and triangles, the shape of a tapered pair of boxes, and the state left behind by a
 * refusal or an error. The expected counts are written as sums of boxes and tubes, so a case shows
 * which details an operation lofts. Each test starts from a freshly read square and does not
 * depend on another.
 */
#include "geometrie/weapon_details.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "testkit/mesh_edit.h"
#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

using Detail = std::function<std::expected<std::uint64_t, MeshError>(StaticMeshRecord&)>;

StaticMeshRecord square() { return testkit::read_kit_mesh(testkit::kit_square_mesh()); }

TEST(WeaponDetails, EachOperationLoftsItsBoxesAndTubes) {
  // A box adds 8 vertices and 12 triangles, a 16-sided tube 32 and 60, the grip's strut 12 and 20.
  struct Case {
    const char* name;
    Detail detail;
    std::size_t vertices;
    std::uint64_t triangles;
  };
  // 24 grooves give 48 boxes plus the two blocks on top, hence 50. The slide details are 9 and 6
  // groove pairs (30 boxes), two top blocks, the front block and two sight posts: 35 boxes.
  const Case cases[] = {
      {"frame front details", add_fn57_frame_front_details, 2 * 8 + 32, 2 * 12 + 60},
      {"frame details", add_fn57_frame_details, 7 * 8 + 32, 7 * 12 + 60},
      {"slide details", add_fn57_slide_details, 35 * 8, 35 * 12},
      {"no grooves", [](StaticMeshRecord& m) { return add_slide_grooves(m, 0, false); }, 2 * 8, 2 * 12},
      {"no grooves, front block", [](StaticMeshRecord& m) { return add_slide_grooves(m, 0, true); }, 3 * 8, 3 * 12},
      {"24 grooves", [](StaticMeshRecord& m) { return add_slide_grooves(m, 24, false); }, 50 * 8, 50 * 12},
      {"no ribs", [](StaticMeshRecord& m) { return add_fn2000_frame_ribs(m, 0); }, 32, 60},
      {"40 ribs", [](StaticMeshRecord& m) { return add_fn2000_frame_ribs(m, 40); }, 40 * 8 + 32, 40 * 12 + 60},
      {"grip details", add_fn2000_grip_details, 12 + 2 * 8, 20 + 2 * 12},
  };
  const StaticMeshRecord original = square();
  for (const Case& c : cases) {
    StaticMeshRecord mesh = original;
    const auto added = c.detail(mesh);
    ASSERT_TRUE(added) << c.name << ": " << debug_mesh_error(added.error());
    EXPECT_EQ(*added, c.triangles) << c.name;
    EXPECT_EQ(mesh.vertices.size(), original.vertices.size() + c.vertices) << c.name;
    EXPECT_EQ(mesh.indices.size(), original.indices.size() + 3 * c.triangles) << c.name;
    // Append-only: the old vertices and triangles stay as they were.
    EXPECT_TRUE(std::equal(original.vertices.begin(), original.vertices.end(), mesh.vertices.begin())) << c.name;
    EXPECT_TRUE(std::equal(original.indices.begin(), original.indices.end(), mesh.indices.begin())) << c.name;
  }
}

TEST(WeaponDetails, RefusesSenselessCountsBeforeAddingAnything) {
  const StaticMeshRecord original = square();
  StaticMeshRecord mesh = original;
  // 25 and 41 are the first counts refused; the table above runs 24 and 40, the last ones
  // accepted.
  const auto grooves = add_slide_grooves(mesh, 25, true);
  ASSERT_FALSE(grooves);
  EXPECT_EQ(grooves.error(), MeshError::format("25 Rillen sind unsinnig"));
  const auto ribs = add_fn2000_frame_ribs(mesh, 41);
  ASSERT_FALSE(ribs);
  EXPECT_EQ(ribs.error(), MeshError::format("41 Rippen sind unsinnig"));
  EXPECT_EQ(mesh, original);
}

TEST(WeaponDetails, TaperShrinksThePositiveEndSoPairsAreNoMirrorImages) {
  // One groove pair: 0.13 long on each side of x -5.5, tapered to 0.55 of that at the end of
  // larger y: the inner end of the box at negative y, the outer end of the one at positive y.
  StaticMeshRecord mesh = square();
  const std::size_t first = mesh.vertices.size();
  ASSERT_TRUE(add_slide_grooves(mesh, 1, false));
  // One end of a box is a ring of four consecutive vertices. Half their spread in x is the half
  // length: corners at -5.63 and -5.37 give 0.13.
  const auto half_length_at = [&](std::size_t ring_start) {
    float low = 1e9f, high = -1e9f;
    for (std::size_t i = ring_start; i < ring_start + 4; ++i) {
      low = std::min(low, mesh.vertices[i].x);
      high = std::max(high, mesh.vertices[i].x);
    }
    return 0.5f * (high - low);
  };
  struct End {
    std::size_t ring_start;
    float y;
    float half_length;
  };
  // A mirrored pair would have both narrow ends 1.1815 from the middle. Here the second ring of
  // each box is the narrow one, so at positive y it lies at 1.2815.
  const End ends[] = {{first, -1.2815f, 0.13f},
                      {first + 4, -1.1815f, 0.55f * 0.13f},
                      {first + 8, 1.1815f, 0.13f},
                      {first + 12, 1.2815f, 0.55f * 0.13f}};
  for (const End& end : ends) {
    EXPECT_NEAR(mesh.vertices[end.ring_start].y, end.y, 1e-6f) << end.ring_start;
    EXPECT_NEAR(half_length_at(end.ring_start), end.half_length, 1e-6f) << end.ring_start;
  }
}

TEST(WeaponDetails, AFailurePartwayKeepsTheDetailsLoftedBeforeIt) {
  // Room for the two bumps (8 vertices each) but not for the collar (32).
  StaticMeshRecord mesh = square();
  const StaticMeshVertex filler = mesh.vertices[0];
  // 65515 vertices leave room for 20. The bumps bring them to 65531, and the collar would make the
  // 65563 that the error reports.
  mesh.vertices.resize(65'535 - 20, filler);
  const auto added = add_fn57_frame_details(mesh);
  ASSERT_FALSE(added);
  EXPECT_EQ(added.error(), MeshError::format("65563 Vertices \u2014 das u16-Indexformat traegt maximal 65535"));
  EXPECT_EQ(mesh.vertices.size(), 65'535u - 20 + 16);
  // The square's own 6 indices and the 24 triangles of the two bumps; the refused collar leaves no
  // stray indices.
  EXPECT_EQ(mesh.indices.size(), 6u + 3 * 24);
}

}  // namespace
}  // namespace bs
