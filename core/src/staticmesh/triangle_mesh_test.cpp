#include "staticmesh/triangle_mesh.h"

#include <gtest/gtest.h>

#include <cmath>

#include "testkit/mesh_edit.h"
#include "testkit/static_mesh_kit.h"

namespace bs {
namespace {

constexpr std::uint32_t kPlusX = 0x00FF8080;
constexpr std::uint32_t kMinusY = 0x00800180;
constexpr std::uint32_t kPlusZ = 0x008080FF;
constexpr std::uint32_t kMinusZ = 0x00808001;

MeshCorner corner(float x, float y, float z, float u = 0, float v = 0, Vec3 n = {0, 0, 1}) {
  return {u, v, x, y, z, n.x, n.y, n.z};
}

Vec3 position(const StaticMeshVertex& v) { return {v.x, v.y, v.z}; }

// A unit cube whose faces are wound counter-clockwise seen from outside.
std::vector<MeshTriangle> outward_box() {
  const Vec3 p[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  const int quads[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4}, {2, 3, 7, 6}, {1, 2, 6, 5}, {0, 4, 7, 3}};
  std::vector<MeshTriangle> box;
  for (const auto& q : quads) {
    const auto c = [&](int i) { return corner(p[q[i]].x, p[q[i]].y, p[q[i]].z, 0.25f * static_cast<float>(i)); };
    box.push_back({{c(0), c(1), c(2)}});
    box.push_back({{c(0), c(2), c(3)}});
  }
  return box;
}

TEST(TriangleMesh, CornersWithinTheQuantisationStepsShareAVertexAndKeepTheirFirstValues) {
  // The second triangle's copies of the shared edge are off by less than half a step in every
  // quantity: 0.00004 in position, 1/40000 in texture coordinates, 0.0004 in the normal.
  const MeshTriangle first = {{corner(0, 0, 0, 0, 0), corner(1, 0, 0, 0.5f, 0), corner(0, 1, 0, 0, 0.5f)}};
  const MeshTriangle second = {{corner(1.00004f, 0, 0, 0.5f + 1 / 40000.0f, 0, {0, 0.0004f, 1}),
                                corner(1, 1, 0, 0.5f, 0.5f), corner(0, 0.99996f, 0, 0, 0.5f - 1 / 40000.0f)}};
  const std::vector<MeshTriangle> triangles = {first, second};
  auto mesh = dedupe_vertices(triangles);
  ASSERT_TRUE(mesh) << mesh.error();
  ASSERT_EQ(mesh->vertices.size(), 4u);
  EXPECT_EQ(mesh->indices, (std::vector<std::uint16_t>{0, 1, 2, 1, 3, 2}));
  EXPECT_EQ(position(mesh->vertices[1]), (Vec3{1, 0, 0}));
  EXPECT_EQ(mesh->vertices[1].u, 0.5f);
  EXPECT_EQ(position(mesh->vertices[2]), (Vec3{0, 1, 0}));

  // A normal that differs by more than half a step keeps its own vertex: a hard edge.
  MeshTriangle hard = second;
  hard.corners[0].ny = 0.0006f;
  const std::vector<MeshTriangle> with_hard_edge = {first, hard};
  EXPECT_EQ(dedupe_vertices(with_hard_edge)->vertices.size(), 5u);
}

TEST(TriangleMesh, TheWholeListTurnsByTheSignOfItsVolume) {
  const std::vector<MeshTriangle> box = outward_box();
  std::vector<MeshTriangle> reversed = box;
  for (MeshTriangle& t : reversed) std::swap(t.corners[1], t.corners[2]);
  const struct {
    const char* name;
    const std::vector<MeshTriangle>& triangles;
    std::array<std::size_t, 3> order;
  } cases[] = {{"outward, counter-clockwise", box, {0, 2, 1}}, {"reversed", reversed, {0, 1, 2}}};
  for (const auto& c : cases) {
    auto mesh = dedupe_vertices(c.triangles);
    ASSERT_TRUE(mesh) << c.name << ": " << mesh.error();
    ASSERT_EQ(mesh->indices.size(), 36u) << c.name;
    for (std::size_t t = 0; t < c.triangles.size(); ++t) {
      for (std::size_t k = 0; k < 3; ++k) {
        const MeshCorner& expected = c.triangles[t].corners[c.order[k]];
        EXPECT_EQ(position(mesh->vertices[mesh->indices[3 * t + k]]), (Vec3{expected.x, expected.y, expected.z}))
            << c.name << " triangle " << t << " corner " << k;
      }
    }
  }
}

TEST(TriangleMesh, TangentFramesFollowTheTextureDirections) {
  // Texture u along +x and v along +y: tangent +x, binormal the negated bitangent -y.
  const std::vector<MeshTriangle> flat = {{{corner(0, 0, 0, 0, 0), corner(1, 0, 0, 1, 0), corner(0, 1, 0, 0, 1)}}};
  auto mesh = dedupe_vertices(flat);
  ASSERT_TRUE(mesh) << mesh.error();
  for (const StaticMeshVertex& v : mesh->vertices) {
    EXPECT_EQ(v.tangent.bits, kPlusX);
    EXPECT_EQ(v.binormal.bits, kMinusY);
    EXPECT_EQ(v.normal.bits, kPlusZ);
  }

  // Texture coordinates on one line give no tangent: the frame comes from the normal alone.
  const std::vector<MeshTriangle> collinear = {
      {{corner(0, 0, 0, 0, 0), corner(1, 0, 0, 0.5f, 0.5f), corner(0, 1, 0, 1, 1)}},
      {{corner(0, 0, 5, 0, 0, {1, 0, 0}), corner(0, 1, 5, 0.5f, 0.5f, {1, 0, 0}), corner(0, 0, 6, 1, 1, {1, 0, 0})}}};
  mesh = dedupe_vertices(collinear);
  ASSERT_TRUE(mesh) << mesh.error();
  ASSERT_EQ(mesh->vertices.size(), 6u);
  EXPECT_EQ(mesh->vertices[0].tangent.bits, kMinusY);
  EXPECT_EQ(mesh->vertices[0].binormal.bits, kPlusX);  // normal x tangent
  EXPECT_EQ(mesh->vertices[3].tangent.bits, kMinusZ);
}

TEST(TriangleMesh, FramesArePackedFromTheSums) {
  const float s = std::sqrt(0.5f);
  const struct {
    const char* name;
    Vec3 normal, tangents, bitangents;
    std::uint32_t tangent, binormal, packed_normal;
  } cases[] = {
      // A normal of any length is made a unit normal; none at all is taken as +z.
      {"long normal", {0, 0, 4}, {3, 0, 0}, {0, 2, 0}, kPlusX, kMinusY, kPlusZ},
      {"zero normal", {0, 0, 0}, {3, 0, 0}, {0, 2, 0}, kPlusX, kMinusY, kPlusZ},
      // One Gram-Schmidt step takes the tangent off the normal.
      {"tilted tangent", {0, 0, 1}, {1, 0, 1}, {0, 1, 0}, kPlusX, kMinusY, kPlusZ},
      // The binormal is not made perpendicular to the others: -(0, s, s) packs as 38 twice.
      {"slanted bitangent", {0, 0, 1}, {1, 0, 0}, {0, 1, 1}, kPlusX, 0x00802626, kPlusZ},
      // A tangent parallel to the normal leaves nothing: the fallback is +x.
      {"tangent along the normal", {0, 0, 1}, {0, 0, 5}, {0, 1, 0}, kPlusX, kMinusY, kPlusZ},
      // No tangent sum: the axis (0, 1, 0) crossed with a normal near x.
      {"normal near x", {1, 0, 0}, {0, 0, 0}, {0, 0, 0}, kMinusZ, 0x0080FF80, 0x00FF8080},
      // And the axis (1, 0, 0) for one further from x; the binormal is normal x tangent.
      {"diagonal normal, no sums", {s, s, 0}, {0, 0, 0}, {0, 0, 0}, kPlusZ, 0x00DA2680, 0x00DADA80},
  };
  for (const auto& c : cases) {
    const MeshCorner corners[] = {corner(1, 2, 3, 0.25f, 0.75f, c.normal)};
    const Vec3 tangents[] = {c.tangents};
    const Vec3 bitangents[] = {c.bitangents};
    const auto vertices = pack_vertex_tangent_frames(corners, tangents, bitangents);
    ASSERT_EQ(vertices.size(), 1u);
    EXPECT_EQ(vertices[0].tangent.bits, c.tangent) << c.name;
    EXPECT_EQ(vertices[0].binormal.bits, c.binormal) << c.name;
    EXPECT_EQ(vertices[0].normal.bits, c.packed_normal) << c.name;
    EXPECT_EQ(position(vertices[0]), (Vec3{1, 2, 3})) << c.name;
    EXPECT_EQ(vertices[0].u, 0.25f) << c.name;
    EXPECT_EQ(vertices[0].v, 0.75f) << c.name;
  }
}

TEST(TriangleMesh, NanAndHugeValuesMakeKeysWithoutUndefinedBehaviour) {
  // A NaN quantises to 0 and values beyond the 64-bit range to its end, so these pairs merge.
  const float nan = std::nanf("");
  const std::vector<MeshTriangle> triangles = {
      {{corner(nan, 0, 0), corner(1e30f, 0, 0), corner(0, -1e30f, 0)}},
      {{corner(0, 0, 0), corner(2e30f, 0, 0), corner(0, -3e30f, 0)}},
  };
  auto mesh = dedupe_vertices(triangles);
  ASSERT_TRUE(mesh) << mesh.error();
  EXPECT_EQ(mesh->vertices.size(), 3u);
  EXPECT_TRUE(std::isnan(mesh->vertices[0].x));
}

TEST(TriangleMesh, AMeshTakesTheTrianglesOrStaysAsItWas) {
  const StaticMeshRecord kit = testkit::read_kit_mesh(testkit::kit_square_mesh());

  // One triangle from the first list, one from the second, in that order.
  const std::vector<MeshTriangle> first = {{{corner(0, 0, 0), corner(3, 0, 0), corner(0, 3, 0)}}};
  const std::vector<MeshTriangle> second = {{{corner(0, 0, 2), corner(3, 0, 2), corner(0, 3, 2)}}};
  StaticMeshRecord mesh = kit;
  ASSERT_TRUE(triangle_lists_to_static_mesh(first, second, mesh));
  ASSERT_EQ(mesh.vertices.size(), 6u);
  EXPECT_EQ(mesh.vertices[3].z, 2.0f);
  EXPECT_EQ(mesh.indices, (std::vector<std::uint16_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(mesh.box_max, (std::array<float, 3>{3, 3, 2}));

  // 65,536 distinct corners: 21,845 triangles of three new ones and one with a single new one.
  std::vector<MeshTriangle> many;
  for (int t = 0; t < 21'845; ++t) {
    const float x = static_cast<float>(t);
    many.push_back({{corner(x, 0, 0), corner(x, 1, 0), corner(x, 2, 0)}});
  }
  many.push_back({{corner(0, 0, 0), corner(0, 1, 0), corner(0, 5, 0)}});
  const std::vector<MeshTriangle> none;
  const struct {
    const char* name;
    const std::vector<MeshTriangle>& triangles;
    std::string error;
  } failures[] = {
      {"too many vertices", many, "65536 Vertices \u2014 mehr als u16 traegt"},
      {"no triangles", none, "Format(\"Modell ist leer\")"},
  };
  for (const auto& c : failures) {
    mesh = kit;
    EXPECT_EQ(triangles_to_static_mesh(mesh, c.triangles).error(), c.error) << c.name;
    EXPECT_EQ(mesh, kit) << c.name;
  }
}

}  // namespace
}  // namespace bs
