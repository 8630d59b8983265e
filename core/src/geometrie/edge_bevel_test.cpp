#include "geometrie/edge_bevel.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>
#include <map>

#include "testkit/mesh_edit.h"
#include "testkit/solid_meshes.h"

namespace bs {
namespace {

BevelReport bevel_ok(StaticMeshRecord& mesh, float width, std::uint32_t segments, std::vector<BevelBox> boxes = {}) {
  auto report = bevel_edges(mesh, width, segments, 18, boxes);
  EXPECT_TRUE(report) << display_mesh_error(report.error());
  return report ? *report : BevelReport{};
}

// Whether some vertex from `first` on lies within `tolerance` of p.
bool has_vertex_near(const StaticMeshRecord& mesh, std::size_t first, Vec3 p, float tolerance = 1e-6f) {
  for (std::size_t i = first; i < mesh.vertices.size(); ++i) {
    if (length(position_of(mesh.vertices[i]) - p) < tolerance) return true;
  }
  return false;
}

// Every edge between two points (vertices at one position counting as one point) is crossed by
// exactly two triangles, once in each direction: the surface is closed and consistently wound.
void expect_closed_surface(const StaticMeshRecord& mesh) {
  std::map<std::array<float, 3>, std::size_t> points;
  std::vector<std::size_t> point_of;
  for (const StaticMeshVertex& v : mesh.vertices) {
    point_of.push_back(points.try_emplace({v.x, v.y, v.z}, points.size()).first->second);
  }
  std::map<std::pair<std::size_t, std::size_t>, int> directed;
  for (std::size_t i = 0; i < mesh.indices.size(); i += 3) {
    for (std::size_t k = 0; k < 3; ++k) {
      ++directed[{point_of[mesh.indices[i + k]], point_of[mesh.indices[i + (k + 1) % 3]]}];
    }
  }
  for (const auto& [edge, count] : directed) {
    EXPECT_EQ(count, 1) << edge.first << "-" << edge.second;
    const auto back = directed.find({edge.second, edge.first});
    EXPECT_TRUE(back != directed.end() && back->second == 1) << edge.first << "-" << edge.second;
  }
}

TEST(EdgeBevel, RefusesWidthsAndSegmentsOutsideTheirRanges) {
  const StaticMeshRecord box = testkit::read_kit_mesh(testkit::kit_box_mesh());
  struct Case {
    float width;
    std::uint32_t segments;
    const char* message;
  };
  const Case cases[] = {
      {0.0009f, 2, "Fasenbreite 0.0009 ist unsinnig"},
      {1.0001f, 2, "Fasenbreite 1.0001 ist unsinnig"},
      {std::numeric_limits<float>::quiet_NaN(), 2, "Fasenbreite NaN ist unsinnig"},
      {5.0f, 2, "Fasenbreite 5 ist unsinnig"},
      {0.045f, 0, "0 Segmente sind unsinnig"},
      {0.045f, 7, "7 Segmente sind unsinnig"},
      {-1.0f, 9, "Fasenbreite -1 ist unsinnig"},  // the width is checked first
  };
  for (const Case& c : cases) {
    StaticMeshRecord mesh = box;
    auto report = bevel_edges(mesh, c.width, c.segments, 18, {});
    ASSERT_FALSE(report) << c.message;
    EXPECT_EQ(display_mesh_error(report.error()), std::string("Formatabweichung: ") + c.message);
    EXPECT_EQ(mesh, box) << c.message;
  }
  for (const auto& [width, segments] : {std::pair{0.001f, 1u}, std::pair{1.0f, 6u}}) {
    StaticMeshRecord mesh = box;
    EXPECT_TRUE(bevel_edges(mesh, width, segments, 18, {})) << width;
  }
}

TEST(EdgeBevel, CountsOfBoxesAndPrisms) {
  struct Case {
    const char* name;
    testkit::KitStaticMesh kit;
    std::uint32_t segments;
    std::vector<BevelBox> boxes;
    BevelReport expected;
  };
  const std::vector<Case> cases = {
      // 24 shrunken corners, 24 private copies, 24 strip midpoints, 8 centres; 4 triangles per
      // edge and 6 per corner.
      {"box, 2 segments", testkit::kit_box_mesh(), 2, {}, {6, 12, 8, 24, 104, 12, 108, 0}},
      // No midpoints; 2 triangles per edge and 3 per corner.
      {"box, 1 segment", testkit::kit_box_mesh(), 1, {}, {6, 12, 8, 24, 80, 12, 60, 0}},
      {"box, 3 segments", testkit::kit_box_mesh(), 3, {}, {6, 12, 8, 24, 128, 12, 156, 0}},
      // One corner kept: its three edges taper (2 triangles each) and it gets no patch.
      {"box, one corner kept",
       testkit::kit_box_mesh(),
       2,
       {{{-1, -1, -1, 0.5f, 0.5f, 0.5f}}},
       {6, 12, 7, 24, 97, 12, 96, 1}},
      // One edge kept at both ends: it adds no triangle, but still counts and makes copies.
      {"box, one edge kept",
       testkit::kit_box_mesh(),
       2,
       {{{-1, -1, -1, 2, 0.5f, 0.5f}}},
       {6, 12, 6, 24, 90, 12, 84, 2}},
      {"hexagonal prism", testkit::kit_prism_mesh(6), 2, {}, {8, 18, 12, 36, 156, 20, 164, 0}},
      // Every point has a smooth edge and is kept. The 48 edges around the ends are sharp: they
      // count as bevelled and make the three faces' private copies at each point, 144 in all,
      // but add no triangle.
      {"24-sided prism", testkit::kit_prism_mesh(24), 2, {}, {26, 48, 0, 144, 288, 92, 92, 48}},
      // A lone square: open edges only.
      {"square", testkit::kit_square_mesh(), 2, {}, {1, 0, 0, 4, 4, 2, 2, 4}},
  };
  for (const Case& c : cases) {
    StaticMeshRecord mesh = testkit::read_kit_mesh(c.kit);
    const StaticMeshRecord before = mesh;
    const BevelReport report = bevel_ok(mesh, 0.045f, c.segments, c.boxes);
    EXPECT_EQ(report, c.expected) << c.name;
    EXPECT_EQ(mesh.vertices.size(), report.vertices_after) << c.name;
    // Old vertices never move.
    EXPECT_TRUE(std::equal(before.vertices.begin(), before.vertices.end(), mesh.vertices.begin())) << c.name;
    if (report.bevelled_edges == 0) {
      EXPECT_EQ(mesh, before) << c.name;
    }
  }
}

TEST(EdgeBevel, BoxCornersAndEdgesGetTheirShapes) {
  StaticMeshRecord mesh = testkit::read_kit_mesh(testkit::kit_box_mesh());
  bevel_ok(mesh, 0.045f, 2);
  // Every original triangle now uses shrunken corners.
  for (std::size_t i = 0; i < 36; ++i) EXPECT_GE(mesh.indices[i], 24) << i;
  // At a right angle the shrunken corner lies `width` from both edges.
  EXPECT_TRUE(has_vertex_near(mesh, 24, {0.045f, 0.045f, 0}));
  EXPECT_TRUE(has_vertex_near(mesh, 24, {0.955f, 0.045f, 1}));
  // The midpoint of the strip across the edge at x = 0, y = 0 near the origin: a quarter of each
  // face's corner and half of the sharp point.
  EXPECT_TRUE(has_vertex_near(mesh, 24, {0.01125f, 0.01125f, 0.0225f}));
  // The corner patch's centre: the mean of its ring of three corners and three midpoints.
  EXPECT_TRUE(has_vertex_near(mesh, 24, {0.0225f, 0.0225f, 0.0225f}));
  expect_closed_surface(mesh);

  // The centre's normal points out of the corner; the shrunken corners keep their face's frame.
  for (std::size_t i = 24; i < mesh.vertices.size(); ++i) {
    const StaticMeshVertex& v = mesh.vertices[i];
    if (length(position_of(v) - Vec3{0.0225f, 0.0225f, 0.0225f}) < 1e-6f) {
      EXPECT_EQ(v.normal, pack_unit_vector(-0.57735f, -0.57735f, -0.57735f));
    }
  }
  EXPECT_EQ(mesh.vertices[24].normal.bits, 0x008080FFu);
}

TEST(EdgeBevel, InsetsStopAtPartOfTheShorterEdgeAndBeforeAcuteCorners) {
  // A box only 0.05 deep: the corners of its narrow sides move 0.45 of that edge, 0.0225, along
  // the bisector instead of width * sqrt(2). Vertex 24 is the first shrunken corner: that of the
  // side x = 0 at the origin.
  StaticMeshRecord thin = testkit::read_kit_mesh(testkit::kit_box_mesh({0, 0, 0}, {1, 1, 0.05f}));
  bevel_ok(thin, 0.045f, 1);
  EXPECT_EQ(position_of(thin.vertices[0]), (Vec3{0, 0, 0}));
  EXPECT_NEAR(length(position_of(thin.vertices[24])), 0.0225f, 1e-6);
  EXPECT_TRUE(has_vertex_near(thin, 24, {0.045f, 0.045f, 0}));  // the large face's corner

  // Wedges with corners of 20 and 10 degrees: the half-angle sines 0.17 and 0.087. The first
  // moves width / 0.17, the second only width / 0.15 along its bisector.
  for (const float degrees : {20.0f, 10.0f}) {
    const float r = degrees * 3.14159265f / 180;
    StaticMeshRecord wedge = testkit::read_kit_mesh(
        testkit::kit_extrusion_mesh({{0, 0}, {10, 0}, {10 * std::cos(r), 10 * std::sin(r)}}, 10));
    const std::size_t first_new = wedge.vertices.size();
    bevel_ok(wedge, 0.045f, 1);
    const float distance = 0.045f / std::max(std::sin(r / 2), 0.15f);
    EXPECT_TRUE(has_vertex_near(wedge, first_new, {distance * std::cos(r / 2), distance * std::sin(r / 2), 0}, 1e-5f))
        << degrees;
  }
}

TEST(EdgeBevel, GivesTheSameBytesEveryTime) {
  const testkit::KitStaticMesh kit = testkit::kit_solid_mesh(testkit::kit_box_faces({0, 0, 0}, {2, 1, 1}, 3));
  StaticMeshRecord first = testkit::read_kit_mesh(kit);
  StaticMeshRecord second = testkit::read_kit_mesh(kit);
  const BevelReport a = bevel_ok(first, 0.045f, 2);
  const BevelReport b = bevel_ok(second, 0.045f, 2);
  EXPECT_EQ(a, b);
  EXPECT_EQ(write_static_mesh(first), write_static_mesh(second));
  EXPECT_EQ(a.faces, 6u);
  EXPECT_EQ(a.filled_corners, 8u);
  expect_closed_surface(first);
}

TEST(EdgeBevel, BevelledMeshPassesThePackageSelfCheck) {
  const auto package = testkit::package_after_mesh_edit(testkit::kit_prism_mesh(6), [](StaticMeshRecord& mesh) {
    EXPECT_EQ(bevel_ok(mesh, 0.045f, 2).filled_corners, 12u);
  });
  EXPECT_EQ(testkit::package_check_problems(package), "");
}

TEST(EdgeBevel, RefusesAResultPastTheU16VertexRange) {
  // 631 boxes of 104 vertices each after the bevel need 65,624 vertices.
  std::vector<testkit::KitPolygon> faces;
  for (int i = 0; i < 631; ++i) {
    const float x = static_cast<float>(i) * 2;
    const auto box = testkit::kit_box_faces({x, 0, 0}, {x + 1, 1, 1});
    faces.insert(faces.end(), box.begin(), box.end());
  }
  StaticMeshRecord mesh = testkit::read_kit_mesh(testkit::kit_solid_mesh(faces));
  const StaticMeshRecord before = mesh;
  auto report = bevel_edges(mesh, 0.045f, 2, 18, {});
  ASSERT_FALSE(report);
  EXPECT_EQ(display_mesh_error(report.error()),
            "Formatabweichung: 65624 Vertices \u2014 das u16-Indexformat traegt maximal 65535");
  EXPECT_EQ(mesh, before);
}

}  // namespace
}  // namespace bs
