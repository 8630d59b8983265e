#include "geometrie/bevel_surface.h"

#include <cmath>
#include <gtest/gtest.h>
#include <limits>

#include "testkit/mesh_edit.h"
#include "testkit/solid_meshes.h"

namespace bs {
namespace {

BevelSurface analyse(const StaticMeshRecord& mesh, float crease = 18, std::vector<BevelBox> boxes = {}) {
  return analyse_bevel_surface(mesh.vertices, mesh.indices, crease, boxes);
}

// Every fan lists distinct faces, and each face in it meets the next one at an edge of the point.
void expect_closed_fans(const BevelSurface& surface) {
  for (const auto& [point, fan] : surface.corner_fans) {
    for (std::size_t k = 0; k < fan.size(); ++k) {
      const std::uint32_t face = fan[k];
      const std::uint32_t next = fan[(k + 1) % fan.size()];
      EXPECT_NE(face, next);
      const auto r = surface.successor(face, point);
      ASSERT_TRUE(r) << "point " << point;
      const BoundaryEdge* edge = surface.find_edge(point, *r);
      ASSERT_NE(edge, nullptr);
      EXPECT_EQ(edge->faces, (std::vector<std::uint32_t>{std::min(face, next), std::max(face, next)}));
    }
  }
}

TEST(BevelSurface, ClosedBoxHasSixFacesTwelveSharpEdgesAndEightCorners) {
  const BevelSurface surface = analyse(testkit::read_kit_mesh(testkit::kit_box_mesh()));
  EXPECT_EQ(surface.positions.size(), 8u);
  EXPECT_EQ(surface.position_ids.size(), 24u);
  ASSERT_EQ(surface.faces.size(), 6u);
  for (const BevelFace& face : surface.faces) EXPECT_EQ(face.triangles.size(), 2u);
  ASSERT_EQ(surface.edges.size(), 12u);
  for (const BoundaryEdge& edge : surface.edges) {
    ASSERT_EQ(edge.faces.size(), 2u);
    EXPECT_EQ(dot(surface.faces[edge.faces[0]].normal, surface.faces[edge.faces[1]].normal), 0.0f);
    EXPECT_TRUE(surface.is_sharp(edge));
  }
  for (const auto& around : surface.adjacency) EXPECT_EQ(around.size(), 3u);
  EXPECT_TRUE(surface.locked.empty());
  ASSERT_EQ(surface.corner_fans.size(), 8u);
  for (const auto& [point, fan] : surface.corner_fans) EXPECT_EQ(fan.size(), 3u) << point;
  expect_closed_fans(surface);
  EXPECT_NEAR(surface.cos_crease, 0.9510565, 1e-6);
}

TEST(BevelSurface, PrismSidesLockAtSmallAnglesAndMakeCornersAtLargeOnes) {
  const BevelSurface smooth = analyse(testkit::read_kit_mesh(testkit::kit_prism_mesh(24)));
  EXPECT_EQ(smooth.faces.size(), 26u);
  EXPECT_EQ(smooth.positions.size(), 48u);
  EXPECT_EQ(smooth.locked.size(), 48u);
  EXPECT_TRUE(smooth.corner_fans.empty());

  const BevelSurface hexagonal = analyse(testkit::read_kit_mesh(testkit::kit_prism_mesh(6)));
  EXPECT_EQ(hexagonal.faces.size(), 8u);
  EXPECT_TRUE(hexagonal.locked.empty());
  ASSERT_EQ(hexagonal.corner_fans.size(), 12u);
  for (const auto& [point, fan] : hexagonal.corner_fans) EXPECT_EQ(fan.size(), 3u) << point;
  expect_closed_fans(hexagonal);

  // A crease angle above 60 degrees makes the hexagonal sides smooth too.
  EXPECT_EQ(analyse(testkit::read_kit_mesh(testkit::kit_prism_mesh(6)), 61).locked.size(), 12u);
}

TEST(BevelSurface, PositionIdsWeldCoordinatesOnTheGrid) {
  const float step = 1.0f / 2048;
  struct Case {
    const char* name;
    Vec3 a, b;
    bool same;
  };
  const Case cases[] = {
      {"same point", {1, 2, 3}, {1, 2, 3}, true},
      {"rounds to the same multiple", {0.1f, 0, 0}, {0.1001f, 0, 0}, true},
      {"next multiple", {0, 0, 0}, {step, 0, 0}, false},
      {"half a step rounds away from zero", {0, 0, 0}, {step / 2, 0, 0}, false},
      {"just under half a step", {0, 0, 0}, {step * 0.49f, 0, 0}, true},
      {"negative half step", {0, -step, 0}, {0, -step / 2, 0}, true},
      {"NaN counts as 0", {0, 0, 0}, {std::numeric_limits<float>::quiet_NaN(), 0, 0}, true},
      {"saturated", {3e6f, 0, 0}, {4e6f, 0, 0}, true},
  };
  for (const Case& c : cases) {
    std::vector<StaticMeshVertex> vertices(2);
    vertices[0].x = c.a.x;
    vertices[0].y = c.a.y;
    vertices[0].z = c.a.z;
    vertices[1].x = c.b.x;
    vertices[1].y = c.b.y;
    vertices[1].z = c.b.z;
    // Texture coordinates and frames never split a point.
    vertices[1].u = 0.75f;
    vertices[1].normal = pack_unit_vector(1, 0, 0);
    const BevelSurface surface = analyse_bevel_surface(vertices, {}, 18, {});
    EXPECT_EQ(surface.position_ids[0] == surface.position_ids[1], c.same) << c.name;
    // The first vertex with a key gives the id its position.
    EXPECT_EQ(surface.positions[0], c.a) << c.name;
    // Points on no edge are locked.
    EXPECT_EQ(surface.locked.size(), surface.positions.size()) << c.name;
  }
}

// Two triangles meeting at the edge (0, 0, 100)-(1, 0, 100): the first in the plane z = 100, the
// second tilted about the edge by `degrees`.
StaticMeshRecord hinge(float degrees) {
  const float radians = degrees * 3.14159265f / 180;
  return testkit::bare_mesh({{0, 0, 100}, {1, 0, 100}, {0, 1, 100}, {0, -std::cos(radians), 100 + std::sin(radians)}},
                            {0, 1, 2, 1, 0, 3});
}

TEST(BevelSurface, FacesNeedOneNormalAndOnePlane) {
  // Tilted by a hundredth of a degree: one plane, one face whose boundary has four edges.
  const BevelSurface flat = analyse(hinge(0.01f));
  ASSERT_EQ(flat.faces.size(), 1u);
  EXPECT_EQ(flat.faces[0].triangles, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_EQ(flat.edges.size(), 4u);
  EXPECT_EQ(flat.find_edge(0, 1), nullptr);

  // Tilted by one degree: the normals pass the 0.9995 limit, but 100 units from the origin the
  // plane offsets lie 0.015 apart, so the triangles are two faces. Their edge is not sharp, and
  // every point is locked (the other edges are open anyway).
  const BevelSurface tilted = analyse(hinge(1));
  ASSERT_EQ(tilted.faces.size(), 2u);
  EXPECT_GT(dot(tilted.faces[0].normal, tilted.faces[1].normal), 0.9995f);
  const BoundaryEdge* hinge_edge = tilted.find_edge(0, 1);
  ASSERT_NE(hinge_edge, nullptr);
  EXPECT_EQ(hinge_edge->faces, (std::vector<std::uint32_t>{0, 1}));
  EXPECT_FALSE(tilted.is_sharp(*hinge_edge));
  EXPECT_EQ(tilted.locked.size(), 4u);
}

TEST(BevelSurface, OpenAndOverSharedEdgesLockTheirEnds) {
  // A box with one side left out: the four points around the hole lock, the other four stay
  // corners.
  std::vector<testkit::KitPolygon> faces = testkit::kit_box_faces({0, 0, 0}, {1, 1, 1});
  faces.pop_back();  // the side z = 1
  const BevelSurface open = analyse(testkit::read_kit_mesh(testkit::kit_solid_mesh(faces)));
  EXPECT_EQ(open.locked.size(), 4u);
  for (const PositionId q : open.locked) EXPECT_EQ(open.positions[q].z, 1.0f);
  EXPECT_EQ(open.corner_fans.size(), 4u);

  // A fin on a box edge: that edge has three faces, and both of its ends lock.
  faces = testkit::kit_box_faces({0, 0, 0}, {1, 1, 1});
  faces.push_back({{0, 0, 0}, {1, 0, 0}, {1, -1, -1}});
  const BevelSurface fin = analyse(testkit::read_kit_mesh(testkit::kit_solid_mesh(faces)));
  const BoundaryEdge* shared = nullptr;
  for (const BoundaryEdge& edge : fin.edges) {
    if (edge.faces.size() == 3) shared = &edge;
  }
  ASSERT_NE(shared, nullptr);
  EXPECT_TRUE(fin.locked.contains(shared->low));
  EXPECT_TRUE(fin.locked.contains(shared->high));
  EXPECT_EQ(fin.corner_fans.size(), 6u);
}

TEST(BevelSurface, ExclusionBoxesLockThePointsInsideAndJustOutside) {
  const StaticMeshRecord box = testkit::read_kit_mesh(testkit::kit_box_mesh());
  struct Case {
    const char* name;
    BevelBox exclusion;
    std::size_t locked;
  };
  const Case cases[] = {
      {"around the origin corner", {{-0.5f, -0.5f, -0.5f, 0.5f, 0.5f, 0.5f}}, 1},
      {"0.0001 short of it", {{-0.5f, -0.5f, -0.5f, -0.0001f, 0.5f, 0.5f}}, 1},
      {"0.0002 short of it", {{-0.5f, -0.5f, -0.5f, -0.0002f, 0.5f, 0.5f}}, 0},
      {"around one edge", {{-0.5f, -0.5f, -0.5f, 1.5f, 0.5f, 0.5f}}, 2},
      {"around everything", {{-1, -1, -1, 2, 2, 2}}, 8},
  };
  for (const Case& c : cases) {
    const BevelSurface surface = analyse(box, 18, {c.exclusion});
    EXPECT_EQ(surface.locked.size(), c.locked) << c.name;
    EXPECT_EQ(surface.corner_fans.size(), 8 - c.locked) << c.name;
  }
}

TEST(BevelSurface, TrianglesWithTwoCornersAtOnePointAddNoBoundary) {
  StaticMeshRecord box = testkit::read_kit_mesh(testkit::kit_box_mesh());
  const BevelSurface plain = analyse(box);
  // A sliver with two corners at the origin and one at (1, 0, 0): plane normal (0, 0, 1).
  box.vertices.push_back(box.vertices[box.indices[0]]);
  box.indices.insert(box.indices.end(), {box.indices[0], 24, box.indices[0]});
  box.vertices.back().x = 1;
  const BevelSurface with_sliver = analyse(box);
  ASSERT_EQ(with_sliver.faces.size(), 7u);
  EXPECT_EQ(with_sliver.faces[6].normal, (Vec3{0, 0, 1}));
  EXPECT_TRUE(with_sliver.face_successors[6].empty());
  ASSERT_EQ(with_sliver.edges.size(), plain.edges.size());
  for (std::size_t e = 0; e < plain.edges.size(); ++e) EXPECT_EQ(with_sliver.edges[e].faces, plain.edges[e].faces);
  EXPECT_EQ(with_sliver.corner_fans, plain.corner_fans);
}

}  // namespace
}  // namespace bs
