#include "skelett/mesh_rounding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <map>

#include "testkit/skinned_surfaces.h"

namespace bs {
namespace {

using testkit::SkinnedSheet;
using testkit::sheet_vertex;
using testkit::skinned_sheet;

SkinVertex vertex_at(Vec3 p, Vec3 normal) {
  SkinVertex v;
  v.x = p.x;
  v.y = p.y;
  v.z = p.z;
  v.normal = pack_unit_vector(normal.x, normal.y, normal.z);
  v.weights = {255, 0, 0, 0};
  return v;
}

// Two triangles (P, Q, R) and (Q, P, S) sharing the edge P-Q of length `edge` along x. P and Q
// lean their normals by `tilt` (sine) away from each other, as on a ridge, so the edge bulges
// upward; R and S lie `far` away on either side with upright normals. Vertices P, Q, R, S are
// 0 to 3; the triangles carry fourth values 3 and 4 and tags 0 and 1.
RoundingInput diamond(float edge = 2.0f, float far = 5.0f, float tilt = 0.1f) {
  const float upright = std::sqrt(1.0f - tilt * tilt);
  RoundingInput input;
  input.vertices = {vertex_at({-edge / 2, 0, 0}, {-tilt, 0, upright}), vertex_at({edge / 2, 0, 0}, {tilt, 0, upright}),
                    vertex_at({0, far, 0}, {0, 0, 1}), vertex_at({0, -far, 0}, {0, 0, 1})};
  input.vertices[0].u = 10;
  input.vertices[1].u = 13;
  input.vertices[1].v = 1;
  input.vertices[0].bones = {4, 0, 0, 0};
  input.vertices[1].bones = {5, 0, 0, 0};
  input.vertices[0].packed1 = pack_unit_vector(1, 0, 0);
  input.vertices[1].packed1 = pack_unit_vector(0, 1, 0);
  input.triangles = {{0, 1, 2, 3}, {1, 0, 3, 4}};
  input.triangle_tags = {0, 1};
  input.region_classes = {1, 1, 1, 1};
  input.allowed = {true, true, true, true};
  return input;
}

// A closed cylinder of 12 columns (30 degrees each) and two rows 1 high.
SkinnedSheet cylinder(float radius) {
  SkinnedSheet sheet;
  sheet.columns = 12;
  sheet.rows = 2;
  sheet.radius = radius;
  sheet.closed = true;
  return sheet;
}

RoundingParams one_level() {
  RoundingParams params;
  params.levels = 1;
  return params;
}

RoundedMesh rounded(const RoundingInput& input, const RoundingParams& params) {
  auto result = round_mesh(input, params);
  EXPECT_TRUE(result) << (result ? "" : fmt_rounding_error(result.error()));
  return result ? *result : RoundedMesh{};
}

// The mesh as the input was, with nothing split.
RoundedMesh unchanged(const RoundingInput& input) {
  RoundedMesh mesh;
  mesh.vertices = input.vertices;
  mesh.triangles = input.triangles;
  mesh.triangle_tags = input.triangle_tags;
  mesh.input_vertex_count = input.vertices.size();
  return mesh;
}

// The decoded, unit normal the rounding sees, in double: (128 - byte) / 127 per component.
std::array<double, 3> seen_normal(PackedVector packed) {
  std::array<double, 3> n{};
  for (int axis = 0; axis < 3; ++axis) n[axis] = (128.0 - ((packed.bits >> (8 * (2 - axis))) & 0xFF)) / 127.0;
  const double len = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
  for (double& c : n) c /= len;
  return n;
}

Vec3 position(const RoundedMesh& mesh, std::size_t vertex) { return position_of(mesh.vertices[vertex]); }

Vec3 face_normal(const RoundedMesh& mesh, const RoundingTriangle& t) {
  return cross(position(mesh, t[1]) - position(mesh, t[0]), position(mesh, t[2]) - position(mesh, t[0]));
}

// Checks that hold after every level: the input vertices lead unchanged, every new vertex has
// its parents, corners name existing vertices, every part keeps its parent's fourth value and
// faces the way its parent faced.
void expect_sound(const RoundingInput& input, const RoundedMesh& mesh) {
  ASSERT_EQ(mesh.input_vertex_count, input.vertices.size());
  ASSERT_GE(mesh.vertices.size(), input.vertices.size());
  EXPECT_TRUE(std::equal(input.vertices.begin(), input.vertices.end(), mesh.vertices.begin()));
  EXPECT_EQ(mesh.parents.size(), mesh.vertices.size() - input.vertices.size());
  ASSERT_EQ(mesh.triangle_tags.size(), mesh.triangles.size());
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    const RoundingTriangle& part = mesh.triangles[t];
    for (int c = 0; c < 3; ++c) ASSERT_LT(part[c], mesh.vertices.size());
    const std::size_t tag = mesh.triangle_tags[t];
    ASSERT_LT(tag, input.triangles.size());  // the fixtures tag each triangle with its number
    const RoundingTriangle& parent = input.triangles[tag];
    EXPECT_EQ(part[3], parent[3]);
    RoundedMesh original;
    original.vertices = input.vertices;
    EXPECT_GT(dot(face_normal(mesh, part), face_normal(original, parent)), 0.0f) << "part " << t << " is flipped";
  }
}

// How often each edge between two positions is used by a triangle side: in a mesh without
// cracks every inner edge is used twice.
std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> welded_edge_uses(const RoundedMesh& mesh) {
  std::map<std::pair<std::array<float, 3>, std::array<float, 3>>, int> uses;
  for (const RoundingTriangle& t : mesh.triangles) {
    for (int s = 0; s < 3; ++s) {
      const Vec3 a = position(mesh, t[s]);
      const Vec3 b = position(mesh, t[(s + 1) % 3]);
      std::array<float, 3> pa{a.x, a.y, a.z}, pb{b.x, b.y, b.z};
      if (pb < pa) std::swap(pa, pb);
      uses[{pa, pb}] += 1;
    }
  }
  return uses;
}

// Every edge away from the rims y = 0 and y = `top` is shared by exactly two triangles.
void expect_no_cracks(const RoundedMesh& mesh, float top) {
  for (const auto& [edge, count] : welded_edge_uses(mesh)) {
    const bool on_rim = (edge.first[1] == 0 && edge.second[1] == 0) || (edge.first[1] == top && edge.second[1] == top);
    if (!on_rim) {
      EXPECT_EQ(count, 2) << edge.first[0] << " " << edge.first[1] << " " << edge.first[2];
    }
  }
}

// A cylinder of the fixtures rounded, checked to be sound and without cracks.
RoundedMesh rounded_cylinder(const RoundingInput& input, const RoundingParams& params) {
  RoundedMesh mesh = rounded(input, params);
  expect_sound(input, mesh);
  expect_no_cracks(mesh, 2.0f);
  return mesh;
}

TEST(MeshRounding, DefaultsAreTheOutfitConversionsValues) {
  const RoundingParams params;
  EXPECT_EQ(params.crease_angles, (std::array<float, 4>{0.0f, 44.0f, 75.0f, 75.0f}));
  EXPECT_EQ(params.levels, 2u);
  EXPECT_EQ(params.min_bulge, 0.035f);
  EXPECT_EQ(params.min_length, 0.9f);
  EXPECT_EQ(params.max_weight_change, 0.04f);
}

TEST(MeshRounding, ZeroLevelsGiveTheInputBack) {
  const RoundingInput input = skinned_sheet(cylinder(2));
  RoundingParams params;
  params.levels = 0;
  EXPECT_EQ(rounded(input, params), unchanged(input));
}

TEST(MeshRounding, BulgedEdgeIsSplitAtTheLiftedMidpoint) {
  const RoundingInput input = diamond();
  const RoundedMesh mesh = rounded(input, one_level());
  expect_sound(input, mesh);

  // The midpoint rises by a quarter of tilt * upright * length above the straight edge.
  const auto np = seen_normal(input.vertices[0].normal);
  const double expected_bulge = std::fabs(np[0]) * std::fabs(np[2]) * 2.0 / 4.0;
  ASSERT_EQ(mesh.vertices.size(), 5u);
  const SkinVertex& m = mesh.vertices[4];
  EXPECT_EQ(m.x, 0.0f);
  EXPECT_EQ(m.y, 0.0f);
  EXPECT_NEAR(m.z, expected_bulge, 1e-6);
  EXPECT_GT(m.z, 0.035f);
  EXPECT_EQ(m.u, 12);  // 10 and 13: the average rounded up
  EXPECT_EQ(m.v, 1);   // 0 and 1
  EXPECT_EQ(m.normal, add_packed_normals(input.vertices[0].normal, input.vertices[1].normal));
  EXPECT_EQ(m.packed1, add_packed_normals(input.vertices[0].packed1, input.vertices[1].packed1));
  EXPECT_EQ(m.bones, input.vertices[0].bones);  // the lower-numbered end's slots
  EXPECT_EQ(m.weights, input.vertices[0].weights);

  EXPECT_EQ(mesh.parents, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 1}}));
  EXPECT_EQ(mesh.triangles, (std::vector<RoundingTriangle>{{0, 4, 2, 3}, {4, 1, 2, 3}, {1, 4, 3, 4}, {4, 0, 3, 4}}));
  EXPECT_EQ(mesh.triangle_tags, (std::vector<std::uint64_t>{0, 0, 1, 1}));
  EXPECT_EQ(mesh.level_stats, (std::vector<LevelStats>{{1, 1}}));
  ASSERT_EQ(mesh.largest_bulges.size(), 1u);
  const BulgeNote& note = mesh.largest_bulges[0];
  EXPECT_FLOAT_EQ(note.bulge, m.z);
  EXPECT_EQ(note.length, 2.0f);
  EXPECT_EQ((Vec3{note.x, note.y, note.z}), position_of(m));
  EXPECT_EQ(mesh.max_bulge, note.bulge);
}

TEST(MeshRounding, EdgesThatMustStayStraight) {
  struct Case {
    const char* what;
    std::function<void(RoundingInput&, RoundingParams&)> change;
    bool split;
  };
  const Case cases[] = {
      {"the diamond as it is", [](RoundingInput&, RoundingParams&) {}, true},
      {"one end of class 0", [](RoundingInput& in, RoundingParams&) { in.region_classes[1] = 0; }, false},
      {"one end not allowed", [](RoundingInput& in, RoundingParams&) { in.allowed[0] = false; }, false},
      {"the allowed list ends before Q", [](RoundingInput& in, RoundingParams&) { in.allowed.resize(1); }, false},
      {"flat: all normals equal, no bulge",
       [](RoundingInput& in, RoundingParams&) {
         for (SkinVertex& v : in.vertices) v.normal = pack_unit_vector(0, 0, 1);
       },
       false},
      {"bulge below min_bulge", [](RoundingInput&, RoundingParams& p) { p.min_bulge = 0.06f; }, false},
      {"0.89 long: never split, whatever its bulge",
       [](RoundingInput& in, RoundingParams& p) {
         in = diamond(0.89f, 2.0f, 0.3f);
         p.min_bulge = 0;
       },
       false},
      {"0.9 long with the same bulge rule",
       [](RoundingInput& in, RoundingParams& p) {
         in = diamond(0.9f, 2.0f, 0.3f);
         p.min_bulge = 0;
       },
       true},
      {"normals 11.8 degrees apart, crease angle 10",
       [](RoundingInput&, RoundingParams& p) { p.crease_angles[1] = 10.0f; }, false},
      {"the same at crease angle 12", [](RoundingInput&, RoundingParams& p) { p.crease_angles[1] = 12.0f; }, true},
      {"class 7 uses the last crease angle",
       [](RoundingInput& in, RoundingParams& p) {
         in.region_classes = {7, 7, 7, 7};
         p.crease_angles[3] = 10.0f;
       },
       false},
      {"across a joint: shares {1: 1.0} and {1: 0.9, 2: 0.1}",
       [](RoundingInput& in, RoundingParams&) { in.influences = {{{1, 255}}, {{1, 9}, {2, 1}}, {{1, 1}}, {{1, 1}}}; },
       false},
      {"the same joint with max_weight_change 0.11",
       [](RoundingInput& in, RoundingParams& p) {
         in.influences = {{{1, 255}}, {{1, 9}, {2, 1}}, {{1, 1}}, {{1, 1}}};
         p.max_weight_change = 0.11f;
       },
       true},
      {"a crease between copies of P (normals 30 degrees apart)",
       [](RoundingInput& in, RoundingParams&) {
         SkinVertex copy = in.vertices[0];
         copy.normal = pack_unit_vector(-0.5f, 0, 0.8660254f);
         in.vertices.push_back(copy);
         in.triangles[1] = {1, 4, 3, 4};
         in.region_classes.push_back(1);
         in.allowed.push_back(true);
       },
       false},
      {"far corners 20 away: the cut would leave slivers",
       [](RoundingInput& in, RoundingParams&) { in = diamond(2.0f, 20.0f); }, false},
  };
  for (const Case& c : cases) {
    RoundingInput input = diamond();
    RoundingParams params = one_level();
    c.change(input, params);
    const RoundedMesh mesh = rounded(input, params);
    expect_sound(input, mesh);
    if (c.split) {
      EXPECT_EQ(mesh.level_stats.size(), 1u) << c.what;
      EXPECT_EQ(mesh.vertices.size(), input.vertices.size() + 1) << c.what;
    } else {
      EXPECT_EQ(mesh, unchanged(input)) << c.what;
    }
  }
}

TEST(MeshRounding, TextureSeamGetsOneNewVertexPerSide) {
  RoundingInput input = diamond();
  SkinVertex copy = input.vertices[0];  // P again, with other texture coordinates
  copy.u = 100;
  input.vertices.push_back(copy);
  input.triangles[1] = {1, 4, 3, 4};
  input.region_classes.push_back(1);
  input.allowed.push_back(true);

  const RoundedMesh mesh = rounded(input, one_level());
  expect_sound(input, mesh);
  EXPECT_EQ(mesh.level_stats, (std::vector<LevelStats>{{1, 1}}));
  ASSERT_EQ(mesh.vertices.size(), 7u);
  EXPECT_EQ(mesh.parents, (std::vector<std::pair<std::uint16_t, std::uint16_t>>{{0, 1}, {1, 4}}));
  EXPECT_EQ(position(mesh, 5), position(mesh, 6));
  EXPECT_EQ(mesh.vertices[5].u, 12);
  EXPECT_EQ(mesh.vertices[6].u, 57);
  EXPECT_EQ(mesh.triangles, (std::vector<RoundingTriangle>{{0, 5, 2, 3}, {5, 1, 2, 3}, {1, 6, 3, 4}, {6, 4, 3, 4}}));
}

// A closed cylinder of 12 columns (30 degrees each), radius 2, two rows 1 high; the seam column
// 12 has vertices of its own. Level 1: the middle ring edges and the diagonals bulge and split;
// triangles with two split sides close their vertical side in the first pass, and the rim
// edges (one triangle each) in the second, so every triangle is cut into four.
TEST(MeshRounding, CylinderClosesTrianglesUpToTheRims) {
  const SkinnedSheet shape = cylinder(2);
  const RoundingInput input = skinned_sheet(shape);
  const RoundedMesh mesh = rounded_cylinder(input, one_level());

  // 84 edges: 36 ring, 24 vertical, 24 diagonal; 36 of them bulge (middle ring, diagonals).
  EXPECT_EQ(mesh.level_stats, (std::vector<LevelStats>{{84, 36}}));
  // New vertices per vertex pair: 36 ring, 26 vertical (the seam's edges twice), 24 diagonal.
  EXPECT_EQ(mesh.vertices.size(), 39u + 86u);
  EXPECT_EQ(mesh.triangles.size(), 48u * 4u);
  // The middle of a triangle cut into four is (m0, m1, m2).
  const RoundingTriangle& first = input.triangles[0];
  const RoundingTriangle& middle = mesh.triangles[3];
  auto parent_of = [&](std::uint16_t v) { return mesh.parents[v - input.vertices.size()]; };
  using Pair = std::pair<std::uint16_t, std::uint16_t>;
  EXPECT_EQ(parent_of(middle[0]), (Pair{first[0], first[1]}));
  EXPECT_EQ(parent_of(middle[1]), (Pair{first[1], first[2]}));
  EXPECT_EQ(parent_of(middle[2]), (Pair{first[0], first[2]}));

  // Lifted midpoints lie on the circle up to the cubic's own 0.0021 * radius (a plain chord
  // midpoint would be 0.068 inside); the rim edges have one triangle each, so they are cut
  // straight.
  for (std::size_t v = input.vertices.size(); v < mesh.vertices.size(); ++v) {
    const Vec3 p = position(mesh, v);
    const float radius = std::sqrt(p.x * p.x + p.z * p.z);
    const bool on_rim = p.y == 0.0f || p.y == 2.0f;
    if (on_rim && radius < 1.99f) continue;
    EXPECT_NEAR(radius, 2.0f, 0.01f) << "vertex " << v;
  }
  // The seam's vertical edges: two new vertices at one position.
  const auto seam0 = sheet_vertex(shape, 0, 0), seam12 = sheet_vertex(shape, 12, 0);
  std::vector<Vec3> seam_points;
  for (std::size_t k = 0; k < mesh.parents.size(); ++k) {
    const auto [lo, hi] = mesh.parents[k];
    if ((lo == seam0 && hi == sheet_vertex(shape, 0, 1)) || (lo == seam12 && hi == sheet_vertex(shape, 12, 1))) {
      seam_points.push_back(position(mesh, input.vertices.size() + k));
    }
  }
  ASSERT_EQ(seam_points.size(), 2u);
  EXPECT_EQ(seam_points[0], seam_points[1]);

  // The five largest bulges, largest first; equal bulges by the bits of x (the mirror images
  // above and below the middle ring tie on both).
  ASSERT_EQ(mesh.largest_bulges.size(), 5u);
  EXPECT_EQ(mesh.max_bulge, mesh.largest_bulges[0].bulge);
  for (std::size_t k = 1; k < 5; ++k) {
    const BulgeNote& a = mesh.largest_bulges[k - 1];
    const BulgeNote& b = mesh.largest_bulges[k];
    EXPECT_GE(a.bulge, b.bulge);
    if (a.bulge == b.bulge) {
      EXPECT_LE(std::bit_cast<std::uint32_t>(a.x), std::bit_cast<std::uint32_t>(b.x));
    }
  }
}

// Radius 5: the second level's ring edges (15 degrees) still bulge by more than min_bulge.
TEST(MeshRounding, TwoLevelsKeepTheCylinderRoundAndWhole) {
  const RoundingInput input = skinned_sheet(cylinder(5));
  const RoundedMesh mesh = rounded_cylinder(input, RoundingParams{});
  ASSERT_EQ(mesh.level_stats.size(), 2u);
  EXPECT_EQ(mesh.level_stats[0], (LevelStats{84, 36}));
  const std::uint64_t first_level_vertices = 125;
  EXPECT_GT(mesh.vertices.size(), first_level_vertices);
  // Every new vertex between the rows next to the rims (whose edges are cut straight) lies on
  // the cylinder, up to the cubic's own 0.0021 * radius: at level 2 a plain midpoint of a ring
  // edge would lie 0.043 inside.
  for (std::size_t v = input.vertices.size(); v < mesh.vertices.size(); ++v) {
    const Vec3 p = position(mesh, v);
    if (p.y < 0.5f || p.y > 1.5f) continue;
    EXPECT_NEAR(std::sqrt(p.x * p.x + p.z * p.z), 5.0f, 0.025f) << "vertex " << v;
  }
}

// The lower vertex row hangs on bone 1, the upper two on bone 2: nothing between rows 0 and 1
// is split; the middle ring bulges, the upper row's diagonals too, and closing takes the upper
// verticals and the top rim.
TEST(MeshRounding, JointsStopSplitsAcrossThem) {
  SkinnedSheet shape = cylinder(2);
  shape.joint_row = 1;
  const RoundingInput input = skinned_sheet(shape);
  const RoundedMesh mesh = rounded_cylinder(input, one_level());
  EXPECT_EQ(mesh.level_stats, (std::vector<LevelStats>{{48, 24}}));
  EXPECT_EQ(mesh.vertices.size(), 39u + 49u);
  // Lower row: the first triangle of each quad stays, the second (one split side) becomes two;
  // the upper row's 24 triangles become four each.
  EXPECT_EQ(mesh.triangles.size(), 12u + 24u + 96u);
  for (std::size_t v = input.vertices.size(); v < mesh.vertices.size(); ++v) {
    EXPECT_GE(mesh.vertices[v].y, 1.0f) << "vertex " << v << " lies across the joint";
  }
}

// An open sheet bent around the y axis whose rows are only 0.5 apart: vertical edges are too
// short to split, so triangles keep two split sides and are cut into three along the shorter
// diagonal of the quad beside the corner triangle.
TEST(MeshRounding, TwoSplitSidesCutAlongTheShorterDiagonal) {
  SkinnedSheet shape;
  shape.columns = 3;
  shape.rows = 2;
  shape.row_step = 0.5f;
  shape.radius = 2;
  const RoundingInput input = skinned_sheet(shape);
  const RoundedMesh mesh = rounded(input, one_level());
  expect_sound(input, mesh);
  std::map<std::uint64_t, std::vector<RoundingTriangle>> parts;
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) parts[mesh.triangle_tags[t]].push_back(mesh.triangles[t]);
  std::size_t three_way = 0;
  for (const auto& [tag, pieces] : parts) {
    if (pieces.size() != 3) continue;
    ++three_way;
    // The quad diagonal is the side the two non-corner parts share; the other way across the
    // quad joins the two corners that never meet.
    const RoundingTriangle& a = pieces[1];
    const RoundingTriangle& b = pieces[2];
    std::vector<std::uint16_t> shared, lone;
    for (int i = 0; i < 3; ++i) {
      if (std::find(b.begin(), b.begin() + 3, a[i]) != b.begin() + 3) {
        shared.push_back(a[i]);
      } else {
        lone.push_back(a[i]);
      }
    }
    for (int i = 0; i < 3; ++i) {
      if (std::find(a.begin(), a.begin() + 3, b[i]) == a.begin() + 3) lone.push_back(b[i]);
    }
    ASSERT_EQ(shared.size(), 2u);
    ASSERT_EQ(lone.size(), 2u);
    const Vec3 used = position(mesh, shared[0]) - position(mesh, shared[1]);
    const Vec3 other = position(mesh, lone[0]) - position(mesh, lone[1]);
    EXPECT_LE(dot(used, used), dot(other, other)) << "triangle " << tag;
  }
  EXPECT_GT(three_way, 0u);
}

// One diamond whose shared edge splits, beside vertices that no triangle uses: the result may
// hold 65,535 vertices, one more is refused.
RoundingInput diamond_with_filler(std::size_t vertex_count) {
  RoundingInput input = diamond();
  input.vertices.resize(vertex_count, input.vertices[2]);
  input.region_classes.resize(vertex_count, 1);
  input.allowed.resize(vertex_count, true);
  return input;
}

TEST(MeshRounding, ResultsPastSixteenBitCornersAreRefused) {
  const RoundedMesh fits = rounded(diamond_with_filler(65534), one_level());
  ASSERT_EQ(fits.vertices.size(), 65535u);
  EXPECT_EQ(fits.triangles[0], (RoundingTriangle{0, 65534, 2, 3}));

  auto over = round_mesh(diamond_with_filler(65535), one_level());
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().kind, RoundingError::Kind::TooManyVertices);
  EXPECT_EQ(fmt_rounding_error(over.error()), "Abrunden: 65536 Punkte sprengen den u16-Index");

  RoundingParams none;
  none.levels = 0;
  EXPECT_TRUE(round_mesh(diamond_with_filler(65535), none));
  auto too_many = round_mesh(diamond_with_filler(65536), none);
  ASSERT_FALSE(too_many);
  EXPECT_EQ(fmt_rounding_error(too_many.error()), "Abrunden: 65536 Punkte sprengen den u16-Index");
}

TEST(MeshRounding, NoLevelStartsPastSixtyThousandVertices) {
  RoundingParams params;  // two levels; a low min_bulge lets the second level split P-M and M-Q
  params.min_bulge = 0.01f;
  EXPECT_EQ(rounded(diamond(), params).level_stats.size(), 2u);
  EXPECT_EQ(rounded(diamond_with_filler(60000), params).level_stats.size(), 1u);
}

TEST(MeshRounding, InconsistentListsAreRefused) {
  struct Case {
    const char* what;
    std::function<void(RoundingInput&)> change;
    const char* message;
  };
  const Case cases[] = {
      {"a corner past the vertices", [](RoundingInput& in) { in.triangles[1][2] = 4; },
       "Abrunden: Dreieck 1 nennt Punkt 4 von 4"},
      {"a tag missing", [](RoundingInput& in) { in.triangle_tags.pop_back(); },
       "Abrunden: 2 Dreiecke, aber 1 Dreieckskennungen"},
      {"an influence list missing", [](RoundingInput& in) { in.influences = {{{1, 1}}}; },
       "Abrunden: 4 Punkte, aber 1 Gewichtslisten"},
  };
  for (const Case& c : cases) {
    RoundingInput input = diamond();
    c.change(input);
    auto result = round_mesh(input, one_level());
    ASSERT_FALSE(result) << c.what;
    EXPECT_EQ(result.error().kind, RoundingError::Kind::BadInput) << c.what;
    EXPECT_EQ(fmt_rounding_error(result.error()), c.message) << c.what;
  }
}

}  // namespace
}  // namespace bs
