#include "geometrie/primitives.h"

#include <cmath>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <limits>
#include <vector>

namespace bs {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

StaticMeshVertex vertex_at(Vec3 p, float u = 0, float v = 0) {
  StaticMeshVertex vertex;
  vertex.x = p.x;
  vertex.y = p.y;
  vertex.z = p.z;
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

std::string text(Vec3 p) { return fmt::format("({}, {}, {})", p.x, p.y, p.z); }

void expect_near(Vec3 got, Vec3 expected, const std::string& context) {
  EXPECT_NEAR(got.x, expected.x, 1e-6) << context << " gave " << text(got);
  EXPECT_NEAR(got.y, expected.y, 1e-6) << context << " gave " << text(got);
  EXPECT_NEAR(got.z, expected.z, 1e-6) << context << " gave " << text(got);
}

TEST(DegenerateTriangle, AnyEdgeShorterThanTheThresholdMakesItDegenerate) {
  struct Case {
    Vec3 a, b, c;
    bool degenerate;
  };
  const Case cases[] = {
      {{0, 0, 0}, {0.0004f, 0, 0}, {0, 1, 0}, true},   // first edge short
      {{0, 0, 0}, {0.0005f, 0, 0}, {0, 1, 0}, false},  // just longer than 1/2048
      {{0, 0, 0}, {1, 0, 0}, {1.0001f, 0, 0}, true},   // second edge short, third long
      {{0, 1, 0}, {5, 0, 0}, {0, 1.0002f, 0}, true},   // third edge short
      {{0, 0, 0}, {kNaN, 0, 0}, {0, 1, 0}, false},     // NaN distances are never short
      {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, false},        // flat, but no short edge
  };
  for (const Case& c : cases) {
    const std::vector<StaticMeshVertex> vertices{vertex_at(c.a), vertex_at(c.b), vertex_at(c.c)};
    EXPECT_EQ(is_degenerate_triangle(vertices, {0, 1, 2}), c.degenerate) << text(c.a) << text(c.b) << text(c.c);
  }
}

TEST(ClosestPoint, FindsTheCornerEdgeOrFaceNearestToThePoint) {
  const Vec3 a{0, 0, 0};
  const Vec3 b{1, 0, 0};
  const Vec3 c{0, 1, 0};
  struct Case {
    Vec3 p, expected;
  };
  const Case cases[] = {
      {{-1, -1, 0}, {0, 0, 0}},            // corner a
      {{3, -1, 0}, {1, 0, 0}},             // corner b
      {{-1, 3, 2}, {0, 1, 0}},             // corner c
      {{0.5f, -1, 0}, {0.5f, 0, 0}},       // edge ab
      {{-2, 0.25f, 0}, {0, 0.25f, 0}},     // edge ac
      {{1, 1, 0}, {0.5f, 0.5f, 0}},        // edge bc
      {{0.2f, 0.2f, 5}, {0.2f, 0.2f, 0}},  // above the face
  };
  for (const Case& c0 : cases) expect_near(closest_point_on_triangle(c0.p, a, b, c), c0.expected, text(c0.p));
  const Vec3 same{2, 3, 4};
  for (const Vec3 p : {Vec3{0, 0, 0}, Vec3{2, 3, 5}, Vec3{-7, 1, 1}}) {
    EXPECT_EQ(closest_point_on_triangle(p, same, same, same), same) << text(p);
  }
}

TEST(ClosestPoint, AFlatTriangleGivesTheNearestPointOfItsLongestEdge) {
  // Two equal corners with the point beside their edge would divide zero by zero (a NaN
  // point); corners on one line are covered by their longest edge.
  struct Case {
    Vec3 p, a, b, c, expected;
  };
  const Case cases[] = {
      {{0.5f, 1, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}, {0.5f, 0, 0}},
      {{1, 2, 0}, {0, 0, 0}, {2, 0, 0}, {4, 0, 0}, {1, 0, 0}},
      {{3, -2, 7}, {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {3, 0, 0}},
      {{9, 1, 0}, {0, 0, 0}, {4, 0, 0}, {2, 0, 0}, {4, 0, 0}},
      {{0, 0, 1}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {1, 1, 1}},
  };
  for (const Case& c : cases) {
    expect_near(closest_point_on_triangle(c.p, c.a, c.b, c.c), c.expected,
                text(c.p) + " on " + text(c.a) + text(c.b) + text(c.c));
  }
}

StaticMeshRecord mesh_of(std::vector<StaticMeshVertex> vertices, std::vector<std::uint16_t> indices) {
  StaticMeshRecord mesh;
  mesh.vertices = std::move(vertices);
  mesh.indices = std::move(indices);
  return mesh;
}

TEST(NearestTriangleUv, InterpolatesOnTheTriangleWithTheNearestCentroid) {
  // Two unit right triangles, the second far away; u and v follow x and y on the first.
  const StaticMeshRecord mesh =
      mesh_of({vertex_at({0, 0, 0}, 0, 0), vertex_at({1, 0, 0}, 1, 0), vertex_at({0, 1, 0}, 0, 1),
               vertex_at({10, 0, 0}, 5, 5), vertex_at({11, 0, 0}, 5, 5), vertex_at({10, 1, 0}, 5, 5)},
              {0, 1, 2, 3, 4, 5});
  EXPECT_EQ(uv_from_nearest_triangle(mesh, {0.25f, 0.5f, 3}), (TexCoord{0.25f, 0.5f}));
  EXPECT_EQ(uv_from_nearest_triangle(mesh, {10.25f, 0.25f, 0}), (TexCoord{5, 5}));
  // Outside the triangle the weights extrapolate, then the result is clamped.
  EXPECT_EQ(uv_from_nearest_triangle(mesh, {4, -30, 0}), (TexCoord{4, -16}));
  EXPECT_EQ(uv_from_nearest_triangle(mesh, {-20, 4.5f, 0}), (TexCoord{-16, 4.5f}));
}

TEST(NearestTriangleUv, TiesEmptyMeshesAndFlatTriangles) {
  EXPECT_EQ(uv_from_nearest_triangle(StaticMeshRecord{}, {1, 2, 3}), (TexCoord{0, 0}));

  // Centroids (1, 0, 0) and (-1, 0, 0) lie equally far from the origin: the first one wins.
  const StaticMeshRecord tie =
      mesh_of({vertex_at({0, -1, 0}, 1, 1), vertex_at({3, 1, 0}, 1, 1), vertex_at({0, 0, 0}, 1, 1),
               vertex_at({0, -1, 0}, 2, 2), vertex_at({-3, 1, 0}, 2, 2), vertex_at({0, 0, 0}, 2, 2)},
              {0, 1, 2, 3, 4, 5});
  EXPECT_EQ(uv_from_nearest_triangle(tie, {0, 0, 0}), (TexCoord{1, 1}));

  // A flat triangle nearest to the point gives its first corner's coordinates.
  const StaticMeshRecord flat = mesh_of({vertex_at({0, 0, 0}, 0.5f, 0.25f), vertex_at({1, 0, 0}, 3, 3),
                                         vertex_at({2, 0, 0}, 4, 4), vertex_at({9, 9, 9}, 7, 7)},
                                        {0, 1, 2, 3, 3, 3});
  EXPECT_EQ(uv_from_nearest_triangle(flat, {1, 0.1f, 0}), (TexCoord{0.5f, 0.25f}));
}

std::vector<ObjCorner> corners(std::string_view text) {
  std::vector<ObjCorner> out;
  for (const ObjCorner& corner : parse_obj_face_corners(text)) out.push_back(corner);
  return out;
}

TEST(ObjFaceCorners, ReadsEachTokenIntoLoweredIndices) {
  struct Case {
    const char* token;
    ObjCorner expected;
  };
  const Case cases[] = {
      {"5/6/7", {4, 5, 6}},
      {"5", {4, 4, 4}},
      {"5//7", {4, 4, 6}},
      {"5/x/7", {4, 4, 6}},
      {"5/6", {4, 5, 4}},
      {"+3/2", {2, 1, 2}},
      {"x/2/3", {-1, 1, 2}},
      {"-1", {-2, -2, -2}},
      {"1/2/3/4", {0, 1, 2}},
      {"1/2/3/x/y", {0, 1, 2}},
      {"+/-/7", {-1, -1, 6}},
      {"3/+-2", {2, 2, 2}},
      {"9223372036854775807", {-2, -2, -2}},   // 2^63 - 2 keeps its low 32 bits
      {"9223372036854775808", {-1, -1, -1}},   // overflow: invalid, so 0
      {"-9223372036854775808", {-1, -1, -1}},  // wraps to 2^63 - 1
      {"4294967298/1", {1, 0, 1}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(corners(c.token), std::vector<ObjCorner>{c.expected}) << c.token;
  }
}

TEST(ObjFaceCorners, SplitsAtAnyUnicodeWhiteSpaceWithoutEmptyTokens) {
  EXPECT_TRUE(corners("").empty());
  EXPECT_TRUE(corners(" \t\r\n \u00A0\u3000 ").empty());
  const std::vector<ObjCorner> three{{0, 0, 0}, {1, 1, 1}, {2, 2, 2}};
  EXPECT_EQ(corners("1 2 3"), three);
  EXPECT_EQ(corners("  1\t\t2\u00A03\u2003"), three);
  EXPECT_EQ(corners("\u30001\u20282\u205F\u16803\u0085"), three);
  // Other characters, ASCII or not, are part of the token.
  EXPECT_EQ(corners("1\u00A12 3"), (std::vector<ObjCorner>{{-1, -1, -1}, {2, 2, 2}}));

  // The sequence is lazy and can be walked in steps.
  const ObjFaceCorners sequence = parse_obj_face_corners("4/5/6 7");
  auto it = sequence.begin();
  ASSERT_NE(it, sequence.end());
  EXPECT_EQ(it->normal, 5);
  ++it;
  ASSERT_NE(it, sequence.end());
  EXPECT_EQ(*it++, (ObjCorner{6, 6, 6}));
  EXPECT_EQ(it, sequence.end());
}

}  // namespace
}  // namespace bs
