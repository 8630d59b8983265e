#include "waffen/sight_bracket.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <cmath>

#include "testkit/mesh_edit.h"
#include "testkit/weapon_frames.h"
#include "waffen/round_part_testing.h"

namespace bs {
namespace {

using namespace round_part_testing;
using testkit::BracketShape;
using testkit::KitBracket;

StaticMeshRecord read(const KitBracket& bracket) { return testkit::read_kit_mesh(bracket.mesh); }

Vec3 outward_normal(const StaticMeshRecord& mesh, const Triangle& t) {
  const Vec3 p0 = position_of(mesh.vertices[t[0]]);
  return cross(position_of(mesh.vertices[t[1]]) - p0, position_of(mesh.vertices[t[2]]) - p0) * -1.0f;
}

TEST(SightBracket, RefusesSegmentCountsOutside8To160) {
  const StaticMeshRecord original = read(testkit::fn2000_reflex_sight());
  expect_refused(original, rebuild_sight_bracket, 7, "7 Segmente: der Buegel braucht zwischen 8 und 160");
  expect_refused(original, rebuild_sight_bracket, 161, "161 Segmente: der Buegel braucht zwischen 8 und 160");
  for (std::size_t n : {8u, 160u}) {
    StaticMeshRecord mesh = original;
    const auto summary = rebuild_sight_bracket(mesh, n);
    ASSERT_TRUE(summary) << n << ": " << debug_mesh_error(summary.error());
    EXPECT_EQ(summary->vertices_after, original.vertices.size() + 8 * (n + 1));
    EXPECT_EQ(summary->triangles_after, original.indices.size() / 3 + 8 * n - 32);
  }
}

TEST(SightBracket, SixteenSegmentsReplaceTheOldFlanksFacingOutward) {
  const KitBracket bracket = testkit::fn2000_reflex_sight();
  const StaticMeshRecord original = read(bracket);
  StaticMeshRecord mesh = original;
  const auto summary = rebuild_sight_bracket(mesh, 16);
  ASSERT_TRUE(summary) << debug_mesh_error(summary.error());
  const std::size_t vertices = original.vertices.size();
  const std::size_t triangles = original.indices.size() / 3;
  EXPECT_EQ(*summary, (GentleRebuildSummary{vertices, vertices + 136, triangles, triangles + 96, 4, 16}));
  for (std::size_t slot : bracket.base_slots) EXPECT_EQ(triangle_at(mesh, slot), triangle_at(original, slot));

  // The new triangles in order: the 32 of `Aussen` in the old slots, then `Vorn`, `Innen` and
  // `Hinten` behind; each faces the way its flank does.
  std::vector<Triangle> fresh;
  for (std::size_t slot : bracket.bracket_slots) fresh.push_back(triangle_at(mesh, slot));
  for (std::size_t t = triangles; t < triangles + 96; ++t) fresh.push_back(triangle_at(mesh, t));
  for (std::size_t i = 0; i < fresh.size(); ++i) {
    const Triangle& t = fresh[i];
    for (std::uint16_t corner : t) EXPECT_GE(corner, vertices) << i;
    const Vec3 g =
        (position_of(mesh.vertices[t[0]]) + position_of(mesh.vertices[t[1]]) + position_of(mesh.vertices[t[2]])) / 3.0f;
    const Vec3 radial_out{0, g.y, g.z - 2.15f};
    const Vec3 expected[] = {radial_out, {1, 0, 0}, radial_out * -1.0f, {-1, 0, 0}};
    EXPECT_GT(dot(outward_normal(mesh, t), expected[i / 32]), 0.0f) << i;
  }
}

TEST(SightBracket, FindsItsTrianglesInsideTheBoxWithBordersIncluded) {
  const KitBracket bracket = testkit::fn2000_reflex_sight();
  // One corner moved to x 6.41 takes its triangle out of the box.
  StaticMeshRecord outside = read(bracket);
  StaticMeshVertex moved = outside.vertices[outside.indices[3 * bracket.bracket_slots[5]]];
  moved.x = 6.41f;
  outside.vertices.push_back(moved);
  outside.indices[3 * bracket.bracket_slots[5]] = static_cast<std::uint16_t>(outside.vertices.size() - 1);
  expect_refused(outside, rebuild_sight_bracket, 16, "Buegel hat 31 statt 32 Dreiecke -- Modell nicht wie erwartet");

  // A triangle with corners exactly at z 2.13, x 4.4 and x 6.4 lies inside.
  StaticMeshRecord border = read(bracket);
  for (const Vec3& p : {Vec3{4.4f, 3, 2.13f}, Vec3{6.4f, 3, 2.13f}, Vec3{5, 3, 3}}) {
    StaticMeshVertex v;
    v.x = p.x;
    v.y = p.y;
    v.z = p.z;
    border.indices.push_back(static_cast<std::uint16_t>(border.vertices.size()));
    border.vertices.push_back(v);
  }
  expect_refused(border, rebuild_sight_bracket, 16, "Buegel hat 33 statt 32 Dreiecke -- Modell nicht wie erwartet");
}

TEST(SightBracket, HangsOnTheRestOnlyAtItsFoot) {
  // Foot points at z 2.18 may be shared.
  StaticMeshRecord at_foot_level = read(testkit::fn2000_reflex_sight({.foot_z = 2.18f}));
  EXPECT_TRUE(rebuild_sight_bracket(at_foot_level, 16));

  // Above it, the lowest triangle that uses such a point is named.
  const KitBracket bracket = testkit::fn2000_reflex_sight();
  StaticMeshRecord raised = read(bracket);
  for (std::size_t slot : {bracket.base_slots[7], bracket.base_slots[3]}) {
    raised.indices[3 * slot + 1] = bracket.raised_vertex;
  }
  expect_refused(
      raised, rebuild_sight_bracket, 16,
      fmt::format("Vertex {} haengt am Buegel und an Dreieck {}", bracket.raised_vertex, bracket.base_slots[3]));
}

TEST(SightBracket, RefusesArchesItCannotSortIntoFlanksAndEdges) {
  const std::pair<BracketShape, std::string> cases[] = {
      {{.all_outer = true}, "Flanke Vorn ist leer"},
      {{.vorn_inner_radius = 0.95f}, "Flanke Vorn liefert 1 Kanten statt 2"},
      // The inner back edge's points all at one angle: the inner points at the other angles have
      // no partner, count as back, and the inner front edge keeps one key.
      {{.collapse_inner_back = true}, "Kante VornInnen hat nur 1 Stuetzstellen"},
      // Both inner front edges moved outward: no inner point is at the front at all.
      {{.innen_front_radius = 0.95f, .vorn_inner_radius = 0.95f}, "Kante VornInnen hat nur 0 Stuetzstellen"},
  };
  for (const auto& [shape, message] : cases) {
    expect_refused(read(testkit::fn2000_reflex_sight(shape)), rebuild_sight_bracket, 16, message);
  }
}

TEST(SightBracket, AMeshAtTheVertexLimitStaysAsItWas) {
  StaticMeshRecord mesh = read(testkit::fn2000_reflex_sight());
  const StaticMeshVertex filler = mesh.vertices[0];
  mesh.vertices.resize(65'535 - 8 * 17 + 1, filler);
  expect_refused(mesh, rebuild_sight_bracket, 16, "65536 Vertices \u2014 das u16-Indexformat traegt maximal 65535");
}

TEST(SightBracket, RebuiltBracketSurvivesWriteAndReadBack) {
  expect_rebuild_survives_package(testkit::fn2000_reflex_sight().mesh,
                                  [](StaticMeshRecord& mesh) { return rebuild_sight_bracket(mesh, 32); });
}

}  // namespace
}  // namespace bs
