/*
 * Checks the ring makers against known corner positions and loft_rings against triangle counts,
 * facing, texture coordinates and refusals. Most loft tests start from the kit's square mesh,
 * which has 4 vertices and 2 triangles, so what the loft added begins at vertex 4 and triangle 2.
 * The helpers recompute the centre and the normals from the finished mesh instead of relying on
 * values from the loft. Refusal tests also compare the whole mesh with a copy taken before the
 * call.
 */
#include "geometrie/ring_loft.h"

#include <gtest/gtest.h>

#include "testkit/mesh_edit.h"
#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

// Reads two bytes with the low one first, so 0x0E, 0x01 gives 270. Both at and at + 1 must lie
// inside the vector.
std::size_t u16_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::size_t>(bytes[at] | (bytes[at + 1] << 8));
}

// Success becomes the text "ok", so a loft that wrongly succeeds shows up as a plain string
// mismatch.
std::string loft_error(StaticMeshRecord& mesh, const std::vector<Ring>& rings) {
  auto added = loft_rings(mesh, rings);
  return added ? std::string("ok") : display_mesh_error(added.error());
}

// The same mean over all ring points that loft_rings uses as its reference. It needs at least one
// point, because the count is the divisor.
Vec3 mean_of(const std::vector<Ring>& rings) {
  Vec3 sum;
  std::size_t count = 0;
  for (const Ring& ring : rings) {
    for (const Vec3& p : ring) sum = sum + p;
    count += ring.size();
  }
  return sum / static_cast<float>(count);
}

// Every triangle from `first_triangle` on has its plane normal (p2 - p0) x (p1 - p0) pointing
// away from `centre`.
void expect_facing_away(const StaticMeshRecord& mesh, std::size_t first_triangle, Vec3 centre) {
  for (std::size_t t = first_triangle; t < mesh.indices.size() / 3; ++t) {
    const Vec3 p0 = position_of(mesh.vertices[mesh.indices[3 * t]]);
    const Vec3 p1 = position_of(mesh.vertices[mesh.indices[3 * t + 1]]);
    const Vec3 p2 = position_of(mesh.vertices[mesh.indices[3 * t + 2]]);
    const Vec3 normal = cross(p2 - p0, p1 - p0);
    // The comparison is strict, so a triangle of zero area fails as well as one that faces
    // inwards.
    EXPECT_GT(dot(normal, (p0 + p1 + p2) / 3.0f - centre), 0.0f) << "triangle " << t;
  }
}

TEST(RingLoft, RefusesTooFewRingsOrCornersAndUnequalRings) {
  const StaticMeshRecord base = testkit::read_kit_mesh(testkit::kit_square_mesh());
  const Ring four{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  Ring five = four;
  five.push_back({0.5f, 2, 0});
  struct Case {
    const char* name;
    std::vector<Ring> rings;
    const char* message;
  };
  const Case cases[] = {
      {"no ring", {}, "Anbau braucht mindestens zwei Ringe"},
      {"one ring", {four}, "Anbau braucht mindestens zwei Ringe"},
      {"two points", {Ring{{0, 0, 0}, {1, 0, 0}}, Ring{{0, 0, 1}, {1, 0, 1}}}, "Anbau braucht mindestens zwei Ringe"},
      {"4 and 5", {four, five}, "alle Ringe brauchen gleich viele Ecken"},
      {"4, 4 and 5", {four, four, five}, "alle Ringe brauchen gleich viele Ecken"},
  };
  for (const Case& c : cases) {
    // A fresh copy per case keeps the cases independent and lets the comparison below show that a
    // refusal left the mesh untouched.
    StaticMeshRecord mesh = base;
    EXPECT_EQ(loft_error(mesh, c.rings), std::string("Formatabweichung: ") + c.message) << c.name;
    EXPECT_EQ(mesh, base) << c.name;
  }
}

TEST(RingLoft, BoxSegmentRingsGoAroundTheAxis) {
  // Axis 1 makes z the first direction across and x the second, which is why z changes sign before
  // x in the expected corners.
  const std::vector<Ring> rings = box_segment_rings({0, 0, 0}, {1, 2, 3}, 1);
  ASSERT_EQ(rings.size(), 2u);
  EXPECT_EQ(rings[0], (Ring{{-1, -2, -3}, {-1, -2, 3}, {1, -2, 3}, {1, -2, -3}}));
  EXPECT_EQ(rings[1], (Ring{{-1, 2, -3}, {-1, 2, 3}, {1, 2, 3}, {1, 2, -3}}));
  const std::vector<Ring> along_z = box_segment_rings({10, 20, 30}, {1, 2, 3}, 2);
  EXPECT_EQ(along_z[0], (Ring{{9, 18, 27}, {11, 18, 27}, {11, 22, 27}, {9, 22, 27}}));
  EXPECT_EQ(along_z[1][2], (Vec3{11, 22, 33}));
}

TEST(RingLoft, CircleRingsLieOnTheCircle) {
  const std::vector<Ring> rings = circle_ring(14.358f, 15.378f, 0.0042f, 4.5661f, 1.7309f, 16);
  ASSERT_EQ(rings.size(), 2u);
  ASSERT_EQ(rings[0].size(), 16u);
  // Point 0 has an angle of exactly 0, so its cosine and sine are exact and equality holds. Point
  // 4 sits at a rounded quarter turn and needs a tolerance: z is close to 4.5661 + 1.7309 = 6.297.
  EXPECT_EQ(rings[0][0], (Vec3{14.358f, 0.0042f + 1.7309f, 4.5661f}));
  EXPECT_EQ(rings[0][4].x, 14.358f);
  EXPECT_NEAR(rings[0][4].y, 0.0042f, 1e-6);
  EXPECT_NEAR(rings[0][4].z, 6.297f, 1e-5);
  EXPECT_EQ(rings[1][4].x, 15.378f);
  EXPECT_EQ(rings[1][4].z, rings[0][4].z);
  // Zero points still produce two rings, both empty; the ring maker reports no error of its own.
  const std::vector<Ring> none = circle_ring(0, 1, 0, 0, 1, 0);
  ASSERT_EQ(none.size(), 2u);
  EXPECT_TRUE(none[0].empty() && none[1].empty());
}

TEST(RingLoft, AddsAClosedSolidFacingOutward) {
  struct Case {
    const char* name;
    std::vector<Ring> rings;
    std::size_t vertices, triangles;
  };
  // For n corners, a gap between two rings takes 2n triangles and the two caps n - 2 each. That is
  // 8 + 4 = 12 for the box, 32 + 28 = 60 for the cylinder, and 2 * 6 + 2 = 14 for the three rings
  // of three corners.
  const std::vector<Case> cases = {
      {"box segment", box_segment_rings({1, 1, 3}, {0.5f, 0.25f, 1}, 2), 8, 12},
      {"cylinder", circle_ring(-1, 2, 1, 1, 0.75f, 16), 32, 60},
      {"three rings",
       {Ring{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, Ring{{0, 0, 1}, {2, 0, 1}, {0, 2, 1}},
        Ring{{0, 0, 3}, {1, 0, 3}, {0, 1, 3}}},
       9,
       14},
  };
  for (const Case& c : cases) {
    StaticMeshRecord mesh = testkit::read_kit_mesh(testkit::kit_square_mesh());
    auto added = loft_rings(mesh, c.rings);
    ASSERT_TRUE(added) << c.name << ": " << display_mesh_error(added.error());
    EXPECT_EQ(*added, c.triangles) << c.name;
    EXPECT_EQ(mesh.vertices.size(), 4 + c.vertices) << c.name;
    EXPECT_EQ(mesh.indices.size(), 6 + 3 * c.triangles) << c.name;
    expect_facing_away(mesh, 2, mean_of(c.rings));
    // The section now counts every triangle and vertex.
    EXPECT_EQ(u16_at(mesh.rest, 21), 4 + c.vertices - 1) << c.name;
    // The value at byte 21 is the highest vertex number, not a count, while the one at byte 23
    // counts triangles. For the box they are 4 + 8 - 1 = 11 and 2 + 12 = 14.
    EXPECT_EQ(u16_at(mesh.rest, 23), 2 + c.triangles) << c.name;
    for (std::size_t i = 4; i < mesh.vertices.size(); ++i) {
      const StaticMeshVertex& v = mesh.vertices[i];
      EXPECT_EQ(v.normal.bits, 0x00808080u);
      EXPECT_EQ(v.tangent.bits, 0x00808080u);
      EXPECT_EQ(v.binormal.bits, 0x00808080u);
    }
  }
}

TEST(RingLoft, TextureCoordinatesComeFromTheMeshAsItWas) {
  // The square's coordinates follow u = x / 2 and v = y / 2 on both of its triangles.
  StaticMeshRecord mesh = testkit::read_kit_mesh(testkit::kit_square_mesh());
  // The box spans x from 0.5 to 1.5 and y from 1.25 to 1.75, so u must be 0.25 or 0.75. Its
  // corners at z 1.5 and 2.5 must give the same pair, as the expectation does not depend on z.
  ASSERT_TRUE(loft_rings(mesh, box_segment_rings({1, 1.5f, 2}, {0.5f, 0.25f, 0.5f}, 0)));
  for (std::size_t i = 4; i < mesh.vertices.size(); ++i) {
    EXPECT_EQ(mesh.vertices[i].u, mesh.vertices[i].x / 2) << i;
    EXPECT_EQ(mesh.vertices[i].v, mesh.vertices[i].y / 2) << i;
  }

  StaticMeshRecord no_triangles = testkit::read_kit_mesh(testkit::kit_sectioned_mesh(1, 0, 3));
  ASSERT_TRUE(loft_rings(no_triangles, box_segment_rings({5, 5, 5}, {1, 1, 1}, 0)));
  // The loop covers the vertices that were there before as well as the eight new ones; without a
  // triangle to project onto, the new ones get (0, 0).
  for (const StaticMeshVertex& v : no_triangles.vertices) EXPECT_EQ((TexCoord{v.u, v.v}), (TexCoord{0, 0}));
}

TEST(RingLoft, DegenerateTrianglesAreLeftOutAndNotCounted) {
  // Rings whose first two corners coincide: one wall quad and one cap triangle per cap vanish.
  const Ring near{{0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
  // The gap of 0.0001 is below kShortEdge, about 0.00049. Of the 12 triangles of a four-cornered
  // box, 2 wall and 2 cap triangles drop out, which leaves 8. The eight vertices are all added
  // regardless.
  const Ring far{{0, 0, 2}, {0.0001f, 0, 2}, {1, 0, 2}, {1, 1, 2}};
  StaticMeshRecord mesh = testkit::read_kit_mesh(testkit::kit_square_mesh());
  auto added = loft_rings(mesh, std::vector<Ring>{near, far});
  ASSERT_TRUE(added);
  EXPECT_EQ(*added, 8u);
  EXPECT_EQ(mesh.vertices.size(), 12u);
  EXPECT_EQ(mesh.indices.size(), 6u + 24u);
}

TEST(RingLoft, RefusesAVertexCountPastTheU16Range) {
  StaticMeshRecord mesh = testkit::read_kit_mesh(testkit::kit_square_mesh());
  // The box adds 8 vertices to 65,530, which makes 65,538. The last two numbers wrap to 0 and 1
  // inside the loft before the edit refuses the count.
  mesh.vertices.resize(65'530);
  const StaticMeshRecord before = mesh;
  EXPECT_EQ(loft_error(mesh, box_segment_rings({0, 0, 0}, {1, 1, 1}, 0)),
            "Formatabweichung: 65538 Vertices \u2014 das u16-Indexformat traegt maximal 65535");
  EXPECT_EQ(mesh, before);
}

}  // namespace
}  // namespace bs
