/*
 * Exercises build_suppressor on small rifle frames made of boxes and checks the rings, normals and
 * triangles it appends, the vertices it pulls in, the material and texture range it picks and the
 * parts it refuses. The builder's tests turn a kit into a DaPart through the bundle parser, run
 * the builder on that part in place and then read the changed part next to the returned report.
 * New vertices follow the old ones, so tests that look at single vertices note the vertex count n
 * before the call and address the new rings from there.
 */
#include "waffen/da_suppressor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "dagent/bundle_part.h"
#include "testkit/da_mesh_kit.h"
#include "vektor/vec3.h"

namespace bs {
namespace {

namespace tk = testkit;

// The kit is written to bundle bytes and parsed back, so the builder gets a part as the parser
// delivers it. value() throws on a parse error, which fails the test at once.
DaPart part_of(const tk::KitBundlePart& kit) { return parse_bundle_part(tk::bundle_part_bytes(kit)).value(); }

// A rifle frame about the axis (y, z) = (ay, az): a wide body from x -10 to 20 (3 from the axis)
// drawn as "Body", and a thin barrel (0.5 from the axis) from 20 to `front` drawn as "Barrel".
tk::KitBundlePart frame_kit(float front, float ay = 0, float az = 0) {
  // The corners lie hypot(3, 3) = 4.24 from the axis, beyond the 2.42 that counts as frame body,
  // so this box's end at x 20 decides where the suppressor starts. The barrel's corners, at 0.71,
  // do not count.
  tk::KitBundlePart frame = tk::da_box_part({-10, ay - 3, az - 3}, {20, ay + 3, az + 3}, "Body");
  // The barrel goes in second: the body keeps the first eight vertices and the first section, an
  // order later tests index by.
  tk::append_part(frame, tk::da_box_part({20, ay - 0.5f, az - 0.5f}, {front, ay + 0.5f, az + 0.5f}, "Barrel"));
  return frame;
}

StaticMeshVertex lone_vertex(float x, float y, float z) {
  StaticMeshVertex v;
  v.x = x;
  v.y = y;
  v.z = z;
  return v;
}

float radial(const StaticMeshVertex& v, float cy, float cz) { return std::hypot(v.y - cy, v.z - cz); }

// The two cases cover both outcomes for the front end: a barrel to x 30 gets the minimum of 32.08,
// one to x 33 gets 33 + 0.5 = 33.5. The second also moves the axis off zero, so an axis that was
// assumed instead of measured would show.
TEST(Suppressor, ReachesFromBehindTheFrameBodyToAtLeast3208AndReportsIt) {
  struct Case {
    float front, ay, az;
    float x1;
    std::string text;
  };
  const Case cases[] = {
      {30, 0, 0, 32.08f,
       "Schalldaempfer: x 20.35..32.08, r 1.92 um y 0.00 z 0.00, 24 Seiten, +202 Vertices / +192 Dreiecke auf Barrel; "
       "0 Punkte eingezogen (hoechstens 0.00), 0 stehengeblieben"},
      {33, 0.25f, 4.5f, 33.5f,
       "Schalldaempfer: x 20.35..33.50, r 1.92 um y 0.25 z 4.50, 24 Seiten, +202 Vertices / +192 Dreiecke auf Barrel; "
       "0 Punkte eingezogen (hoechstens 0.00), 0 stehengeblieben"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.front);
    DaPart part = part_of(frame_kit(c.front, c.ay, c.az));
    const DaPart before = part;
    const auto report = build_suppressor(part);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->x1, c.x1);
    // The comparison is exact, so the expected value is the float sum itself; the literal 20.35f
    // could round differently.
    EXPECT_EQ(report->x0, 20.0f + 0.35f);
    EXPECT_EQ(report->cy, c.ay);
    EXPECT_EQ(report->cz, c.az);
    EXPECT_EQ(display_suppressor_report(*report), c.text);

    // Appended only: the old part stands in front, unchanged.
    ASSERT_EQ(part.vertices.size(), before.vertices.size() + 202);
    // Each of the 24 sides has eight triangles, 24 * 8 = 192, with three indices apiece.
    ASSERT_EQ(part.indices.size(), before.indices.size() + 3 * 192);
    EXPECT_TRUE(std::equal(before.vertices.begin(), before.vertices.end(), part.vertices.begin()));
    EXPECT_TRUE(std::equal(before.indices.begin(), before.indices.end(), part.indices.begin()));
    ASSERT_EQ(part.sections.size(), 3u);
    // A section counts triangles, not indices.
    EXPECT_EQ(part.sections[2], (DaSection{192, "Barrel"}));
  }
}

TEST(Suppressor, RingsCentresAndTrianglesFaceOutwards) {
  // With y and z of the axis different and both nonzero, a swapped or forgotten offset changes the
  // radii measured below.
  DaPart part = part_of(frame_kit(30, 0.25f, 4.5f));
  const std::size_t n = part.vertices.size();
  const StaticMeshVertex last = part.vertices.back();
  const auto report = build_suppressor(part).value();
  const auto ring = [&](std::size_t j, std::size_t k) -> const StaticMeshVertex& {
    // Rings count from 1 and hold 25 vertices, 24 points and the seam. ring(4, 6) is n + 75 + 6 =
    // n + 81; eight rings fill n to n + 199 and the two cap centres follow.
    return part.vertices[n + 25 * (j - 1) + k];
  };
  // Rings come in pairs at one place, 1 and 2, 3 and 4, 5 and 6, 7 and 8, because the surface
  // turns there and each side of the edge needs its own normals.
  const float xs[] = {report.x0, report.x0, report.x0 + 0.4f, report.x0 + 0.4f, report.x1 - 0.28f, report.x1 - 0.28f,
                      report.x1, report.x1};
  const float radii[] = {0.8f, 0.8f, 1.92f, 1.92f, 1.92f, 1.92f, 1.45f, 1.45f};
  for (std::size_t j = 1; j <= 8; ++j) {
    SCOPED_TRACE(j);
    for (std::size_t k = 0; k < 25; ++k) {
      EXPECT_EQ(ring(j, k).x, xs[j - 1]);
      EXPECT_NEAR(radial(ring(j, k), 0.25f, 4.5f), radii[j - 1], 1e-5f);
    }
    // The seam point lies on point 0 but carries the far texture coordinate.
    EXPECT_EQ(position_of(ring(j, 24)), position_of(ring(j, 0)));
    EXPECT_EQ(ring(j, 0).u, 0.0f);
    EXPECT_EQ(ring(j, 24).u, 0.75f);
  }
  // Point 6 lies a quarter turn round, straight above the axis.
  EXPECT_NEAR(ring(4, 6).y, 0.25f, 1e-6f);
  EXPECT_NEAR(ring(4, 6).z, 4.5f + 1.92f, 1e-5f);
  EXPECT_EQ(ring(4, 6).normal, pack_unit_vector(0, 0, 1));
  EXPECT_EQ(ring(1, 6).normal, pack_unit_vector(-1, 0, 0));
  EXPECT_EQ(ring(8, 0).normal, pack_unit_vector(1, 0, 0));
  // The front cone falls 1.92 - 1.45 = 0.47 over 0.28, so its normal is (0.47, 0.28) divided by
  // its length 0.547, which gives 0.859 along x and 0.512 outwards.
  EXPECT_EQ(ring(6, 0).normal, pack_unit_vector(0.8591015f, 0.5118052f, 0));
  // The texture rows run from the part's smallest v to its largest.
  EXPECT_EQ(ring(1, 3).v, 0.0f);
  // The rows do not follow the length: the rear cone takes 0.4 of 11.73, about 0.03 of the body,
  // yet ends at 0.08 of the texture range.
  EXPECT_NEAR(ring(3, 3).v, 0.08f * 0.375f, 1e-7f);
  EXPECT_NEAR(ring(5, 3).v, 0.9f * 0.375f, 1e-7f);
  EXPECT_EQ(ring(8, 3).v, 0.375f);

  const StaticMeshVertex& rear = part.vertices[n + 200];
  const StaticMeshVertex& front = part.vertices[n + 201];
  EXPECT_EQ(position_of(rear), (Vec3{report.x0, 0.25f, 4.5f}));
  EXPECT_EQ(position_of(front), (Vec3{report.x1, 0.25f, 4.5f}));
  // The middle of the u range 0 to 0.75.
  EXPECT_EQ(rear.u, 0.375f);
  EXPECT_EQ(front.v, 0.375f);
  EXPECT_EQ(front.normal, pack_unit_vector(1, 0, 0));
  // Tangent frames are rebuilt round the new normals, not copied from the last vertex.
  EXPECT_NE(front.tangent, last.tangent);

  // The first side's eight triangles, then every triangle facing away from the body's middle.
  const auto id = [&](std::size_t j, std::size_t k) { return static_cast<std::uint16_t>(n + 25 * (j - 1) + k); };
  const std::size_t first = part.indices.size() - 3 * 192;
  const std::vector<std::uint16_t> side0(part.indices.begin() + first, part.indices.begin() + first + 24);
  // Ring pairs 2-3, 4-5 and 6-7 give two triangles each and the caps one each, eight per side.
  // Nothing joins the two rings of one edge, since triangles between coinciding points would have
  // no area.
  const std::vector<std::uint16_t> want{id(2, 0), id(3, 0), id(2, 1), id(2, 1), id(3, 0), id(3, 1),
                                        id(4, 0), id(5, 0), id(4, 1), id(4, 1), id(5, 0), id(5, 1),
                                        id(6, 0), id(7, 0), id(6, 1), id(6, 1), id(7, 0), id(7, 1),
                                        id(8, 0), static_cast<std::uint16_t>(n + 201), id(8, 1),
                                        id(1, 1), static_cast<std::uint16_t>(n + 200), id(1, 0)};
  EXPECT_EQ(side0, want);
  // The body is convex and this point lies inside it, so a face is turned the right way exactly
  // when its normal points away from here.
  const Vec3 middle{(report.x0 + report.x1) / 2, 0.25f, 4.5f};
  for (std::size_t t = first; t < part.indices.size(); t += 3) {
    const Vec3 p0 = position_of(part.vertices[part.indices[t]]);
    const Vec3 p1 = position_of(part.vertices[part.indices[t + 1]]);
    const Vec3 p2 = position_of(part.vertices[part.indices[t + 2]]);
    // Triangles wind so that the plain cross product points into the body; the factor -1 turns it
    // outwards.
    const Vec3 outward = cross(p1 - p0, p2 - p0) * -1.0f;
    EXPECT_GT(dot(outward, (p0 + p1 + p2) / 3.0f - middle), 0.0f) << (t - first) / 3;
  }
}

// A vertex above the surface lands 0.12 below the local radius: 1.92 - 0.12 = 1.8 on the body,
// 1.36 - 0.12 = 1.24 in the cone. How far out is too far also depends on the local radius: 1.7 in
// the cone is 0.34 above it and moves, 1.8 is 0.44 above it and stays, as does 2.4 on the body at
// 0.48.
TEST(Suppressor, PullsInWhatSticksOutThroughTheBodyAndLeavesWhatIsFarOut) {
  // x0 = 20.35, x1 = 32.08. Lone vertices: in the body (r 1.92), in the rear cone at x0 + 0.2
  // (r 1.36), in front of the body, and two on one position.
  const float x0 = 20.0f + 0.35f;
  // Halfway up the rear cone: 0.8 + 1.12 * 0.2 / 0.4 = 1.36.
  const float cone = x0 + 0.2f;
  struct Probe {
    const char* name;
    StaticMeshVertex at;
    float radius_after;  // from the axis; the direction stays
  };
  const Probe probes[] = {
      {"body 2.2 -> 1.8", lone_vertex(25, 2.2f * 0.6f, 2.2f * 0.8f), 1.8f},
      {"body 2.4 stays", lone_vertex(26, 0, -2.4f), 2.4f},
      {"body 1.9 inside", lone_vertex(27, 1.9f, 0), 1.9f},
      {"cone 1.5 -> 1.24", lone_vertex(cone, 0, 1.5f), 1.24f},
      {"cone 1.7 -> 1.24", lone_vertex(cone, -1.7f, 0), 1.24f},
      {"cone 1.3 inside", lone_vertex(cone, 0, -1.3f), 1.3f},
      {"cone 1.8 stays", lone_vertex(cone, 1.8f, 0), 1.8f},
      {"behind the body", lone_vertex(x0 - 0.01f, 0, 2.3f), 2.3f},
      {"shared 2.2 a", lone_vertex(28, 0, 2.2f), 1.8f},
      {"shared 2.2 b", lone_vertex(28, 0, 2.2f), 1.8f},
  };
  DaPart part = part_of(frame_kit(30));
  const std::size_t n = part.vertices.size();
  // No triangle uses these vertices. They are all nearer to the axis than 2.42, so none counts as
  // frame body and x0 stays at 20.35.
  for (const Probe& p : probes) part.vertices.push_back(p.at);

  const auto report = build_suppressor(part);
  ASSERT_TRUE(report) << report.error();
  EXPECT_EQ(report->x0, x0);
  for (std::size_t i = 0; i < std::size(probes); ++i) {
    SCOPED_TRACE(probes[i].name);
    const StaticMeshVertex& v = part.vertices[n + i];
    EXPECT_NEAR(radial(v, 0, 0), probes[i].radius_after, 1e-5f);
    EXPECT_EQ(v.x, probes[i].at.x);
    // Along the same ray from the axis.
    EXPECT_NEAR(v.y * probes[i].at.z - v.z * probes[i].at.y, 0.0f, 1e-6f);
  }
  // Vertices that share a position must land on the same spot, or the surface would tear open
  // between them.
  EXPECT_EQ(position_of(part.vertices[n + 8]), position_of(part.vertices[n + 9]));
  // Moved are 2.2 on the body, 1.5 and 1.7 in the cone and the shared two. The points at 1.9 and
  // 1.3 lie above the pull target but under the surface, so they count neither as moved nor as
  // left standing.
  EXPECT_EQ(report->pulled_in, 5u);
  EXPECT_EQ(report->left_standing, 2u);
  EXPECT_NEAR(report->largest_pull, 1.7f - 1.24f, 1e-5f);
  EXPECT_NEAR(suppressor_profile_radius(cone, x0, 32.08f), 1.36f, 1e-5f);
  EXPECT_EQ(suppressor_profile_radius(25, x0, 32.08f), 1.92f);
  EXPECT_NEAR(suppressor_profile_radius(32.08f - 0.14f, x0, 32.08f), (1.92f + 1.45f) / 2, 1e-5f);
}

// The section with the most barrel triangles wins, the earlier one on a tie. Only when no section
// has any does the total triangle count decide, and there a tie goes to the later one.
TEST(Suppressor, TakesTheBarrelsMaterial) {
  const auto box = [](float x_from, float x_to, float half, const char* material) {
    return tk::da_box_part({x_from, -half, -half}, {x_to, half, half}, material);
  };
  const auto parts = [](std::initializer_list<tk::KitBundlePart> boxes) {
    tk::KitBundlePart all;
    for (const auto& b : boxes) tk::append_part(all, b);
    return all;
  };
  struct Case {
    const char* name;
    tk::KitBundlePart part;
    std::vector<DaSection> sections;  // in place of the boxes' own when given
    std::string material;
  };
  const tk::KitBundlePart body = box(-10, 20, 3, "Body");
  const Case cases[] = {
      {"the section with barrel triangles", parts({body, box(20, 30, 0.5f, "Barrel")}), {}, "Barrel"},
      {"the most barrel triangles, not the first with any",
       parts({box(20, 30, 0.5f, "Few"), body, box(26, 30, 0.5f, "More")}), {}, "More"},
      {"a tie of barrel triangles: the earlier",
       parts({body, box(20, 30, 0.5f, "First"), box(20, 30, 0.4f, "Second")}), {}, "First"},
      {"no barrel, a tie of triangles: the later", parts({body, box(-10, 0, 3, "Later")}), {}, "Later"},
      {"no barrel, the most triangles", parts({body, box(-10, 0, 3, "Side")}), {{18, "Most"}, {6, "Side"}},
       "Most"},
      {"one section without barrel", body, {}, "Body"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DaPart part = part_of(c.part);
    // The replacement counts must still cover the index list: 18 + 6 = 24 triangles, twelve for
    // each of the two boxes.
    if (!c.sections.empty()) part.sections = c.sections;
    const auto report = build_suppressor(part);
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->material, c.material);
    EXPECT_EQ(part.sections.back(), (DaSection{192, c.material}));
  }
}

TEST(Suppressor, TakesTheTextureRangeOfTheBarrelWhenItHasMoreThanSevenPoints) {
  // With the short barrel the range spans the whole part and picks up the body's 0.9 and 0.95;
  // with the second piece only barrel points count and the maxima are 0.75 and 0.375.
  for (const bool long_barrel : {false, true}) {
    SCOPED_TRACE(long_barrel);
    tk::KitBundlePart kit = frame_kit(30);
    // A second barrel piece adds four more barrel points (x > 25).
    if (long_barrel) tk::append_part(kit, tk::da_box_part({26, -0.5f, -0.5f}, {30, 0.5f, 0.5f}, "Barrel"));
    DaPart part = part_of(kit);
    for (std::size_t i = 0; i < 8; ++i) {  // the body's points lie elsewhere on the sheet
      part.vertices[i].u = 0.9f;
      part.vertices[i].v = 0.95f;
    }
    const std::size_t n = part.vertices.size();
    ASSERT_TRUE(build_suppressor(part));
    EXPECT_EQ(part.vertices[n + 24].u, long_barrel ? 0.75f : 0.9f);        // ring 1, point 24: umax
    EXPECT_EQ(part.vertices[n + 7 * 25].v, long_barrel ? 0.375f : 0.95f);  // ring 8: vmax
    EXPECT_EQ(part.vertices[n].u, 0.0f);
  }
}

TEST(Suppressor, RefusesPartsItCannotExtendAndLeavesThemAlone) {
  DaPart no_sections = part_of(frame_kit(30));
  no_sections.sections.clear();
  // Its corners reach only hypot(1, 1) = 1.41 from the axis.
  DaPart no_frame = part_of(tk::da_box_part({0, -1, -1}, {30, 1, 1}, "Barrel"));
  DaPart no_vertices = part_of(frame_kit(30));
  no_vertices.vertices.clear();
  no_vertices.indices.clear();
  DaPart at_limit = part_of(frame_kit(30));
  // 65,334 + 202 = 65,536, so the last new vertex gets index 65,535, the largest a 16-bit index
  // can hold. The padding repeats a barrel corner and so leaves the part's extent as it was.
  at_limit.vertices.resize(65'334, at_limit.vertices.back());
  DaPart past_limit = at_limit;
  past_limit.vertices.push_back(past_limit.vertices.back());

  struct Case {
    const char* name;
    DaPart part;
    std::string error;
  };
  const Case cases[] = {
      {"no sections", no_sections, "Schalldaempfer: Teil ohne Section"},
      {"nothing wider than 2.42", no_frame, "Schalldaempfer: kein Rahmenteil breiter als 2.42"},
      {"no vertices", no_vertices, "Schalldaempfer: kein Rahmenteil breiter als 2.42"},
      {"65,335 vertices", past_limit, "Schalldaempfer: 65335 Vertices, kein Platz fuer 202 weitere"},
      {"65,334 vertices", at_limit, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The builder works on a copy, so that c.part remains to show that a refusal changed nothing.
    DaPart part = c.part;
    const auto report = build_suppressor(part);
    if (c.error.empty()) {
      ASSERT_TRUE(report) << report.error();
      EXPECT_EQ(part.vertices.size(), 65'536u);
      EXPECT_EQ(*std::max_element(part.indices.begin(), part.indices.end()), 65'535);
      continue;
    }
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), c.error);
    EXPECT_EQ(part, c.part);
  }
}

// The bound is strict: with the front at 30, the vertex at exactly 29 is left out and 29.5 is
// kept.
TEST(Suppressor, VerticesNearTheFrontEndAreThoseWithinOneOfIt) {
  const std::vector<StaticMeshVertex> vertices{lone_vertex(29, 0, 0), lone_vertex(29.5f, 1, 0),
                                               lone_vertex(30, 2, 0), lone_vertex(10, 3, 0)};
  const auto near = vertices_near_front_end(vertices, 30);
  ASSERT_EQ(near.size(), 2u);
  EXPECT_EQ(near[0], vertices[1]);
  EXPECT_EQ(near[1], vertices[2]);
}

}  // namespace
}  // namespace bs
