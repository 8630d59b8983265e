#include "dasam/target_surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "dasam/fit_outfit.h"
#include "dasam/fit_testing.h"
#include "dasam/triangle_grid.h"
#include "geometrie/primitives.h"
#include "testkit/synthetic_sam.h"
#include "upkg/package.h"
#include "vektor/round_half_away.h"

namespace bs {
namespace {

SectionEntry strip_section(std::uint64_t first, std::uint64_t strip_length, std::uint64_t min_vertex,
                           std::uint64_t max_vertex, std::vector<std::uint8_t> palette = {}) {
  SectionEntry entry;
  entry.section.first_index = first;
  entry.section.after_palette = strip_length;
  entry.section.min_vertex = min_vertex;
  entry.section.max_vertex = max_vertex;
  entry.palette = std::move(palette);
  return entry;
}

TEST(TargetSurfaceTest, StripsAlternateForTheTargetOnly) {
  const std::uint16_t A = 0, B = 1, C = 2, D = 3;
  const std::vector<std::uint16_t> indices{A, B, A, C, D};
  const SectionEntry sections[] = {strip_section(0, 3, 0, 3)};
  // (A, B, A) is degenerate; (B, A, C) at an odd place becomes (B, C, A); (A, C, D) stays.
  EXPECT_EQ(strip_triangles(sections, indices, 4, StripRule::target).value(),
            (std::vector<TargetTriangle>{{{B, C, A}, 0}, {{A, C, D}, 0}}));
  EXPECT_EQ(strip_triangles(sections, indices, 4, StripRule::reference).value(),
            (std::vector<TargetTriangle>{{{B, A, C}, 0}, {{A, C, D}, 0}}));

  const std::vector<std::uint16_t> flat{A, A, B, B, C, C};
  const SectionEntry whole[] = {strip_section(0, 4, 0, 3)};
  EXPECT_TRUE(strip_triangles(whole, flat, 4, StripRule::target).value().empty());

  // A corner beyond the vertex list is a damaged mesh, refused where the triangles are built.
  EXPECT_EQ(strip_triangles(sections, indices, 3, StripRule::target).error(),
            "Abschnitt 0 verweist auf Vertex 3, der Strom hat 3 Vertices");
}

TEST(TargetSurfaceTest, AVertexInTwoSectionsKeepsTheFirstBinding) {
  std::vector<SkinVertex> vertices(3);
  vertices[0].bones = {0, 3, 0, 0};  // slot 1 names a place beyond the palettes
  vertices[0].weights = {200, 55, 0, 0};
  vertices[1].bones = {1, 0, 0, 0};
  vertices[1].weights = {255, 0, 0, 0};
  vertices[2].bones = {0, 1, 0, 0};
  vertices[2].weights = {100, 155, 0, 0};
  const SectionEntry sections[] = {strip_section(0, 0, 0, 1, {7}), strip_section(0, 0, 1, 9, {8, 9})};
  const VertexBindings bound = vertex_bindings(sections, vertices);
  EXPECT_EQ(bound.bindings[0], (InfluenceList{{7, 200}}));
  // Vertex 1 names palette place 1, which the first section lacks: the second section binds it.
  EXPECT_EQ(bound.bindings[1], (InfluenceList{{9, 255}}));
  EXPECT_EQ(bound.bindings[2], (InfluenceList{{8, 100}, {9, 155}}));
  EXPECT_EQ(bound.section_vertices, (std::vector<std::vector<std::uint16_t>>{{0, 1}, {1, 2}}));
}

TEST(TargetSurfaceTest, TurningPackedVectors) {
  const std::array<float, 9> identity{1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::array<float, 9> quarter_z{0, -1, 0, 1, 0, 0, 0, 0, 1};  // x -> y
  const PackedVector x_axis{0xABFF8080u};                            // w 0xAB, x 255, y 128, z 128
  EXPECT_EQ(turn_packed_vector(x_axis, identity), x_axis);
  EXPECT_EQ(turn_packed_vector(x_axis, quarter_z).bits, 0xAB80FF80u);  // the y axis, w kept
  // The length is kept: a matrix that doubles gives the same bytes.
  const std::array<float, 9> doubling{0, -2, 0, 2, 0, 0, 0, 0, 2};
  EXPECT_EQ(turn_packed_vector(x_axis, doubling), turn_packed_vector(x_axis, quarter_z));
  const PackedVector centre{0x12808080u};
  EXPECT_EQ(turn_packed_vector(centre, quarter_z), centre);
  const std::array<float, 9> nothing{};
  EXPECT_EQ(turn_packed_vector(x_axis, nothing), x_axis);
}

// Packs (x, y, z) into the bytes z, y, x under the fourth byte.
PackedVector packed(int x, int y, int z, std::uint32_t w) {
  return {w << 24 | static_cast<std::uint32_t>(x) << 16 | static_cast<std::uint32_t>(y) << 8 | static_cast<std::uint32_t>(z)};
}

TEST(TargetSurfaceTest, QuarterTurnsAboutEachAxisKeepLengthAndFourthByte) {
  struct Case {
    const char* name;
    std::array<float, 9> matrix;
    PackedVector in;
    PackedVector out;
  };
  const Case cases[] = {
      {"z turns x to y", {0, -1, 0, 1, 0, 0, 0, 0, 1}, packed(255, 128, 128, 7), packed(128, 255, 128, 7)},
      {"x turns y to z", {1, 0, 0, 0, 0, -1, 0, 1, 0}, packed(128, 255, 128, 0xEE), packed(128, 128, 255, 0xEE)},
      {"y turns z to x", {0, 0, 1, 0, 1, 0, -1, 0, 0}, packed(128, 128, 255, 1), packed(255, 128, 128, 1)},
      // A half-length vector stays half as long.
      {"z on a short vector", {0, -1, 0, 1, 0, 0, 0, 0, 1}, packed(192, 128, 128, 0), packed(128, 192, 128, 0)},
      {"z on a negative axis", {0, -1, 0, 1, 0, 0, 0, 0, 1}, packed(1, 128, 128, 0), packed(128, 1, 128, 0)},
  };
  for (const Case& c : cases) EXPECT_EQ(turn_packed_vector(c.in, c.matrix), c.out) << c.name;
}

// The turning decoded with the opposite sign, (128 - b) / 127, and encoded with the same negation.
PackedVector turn_with_opposite_sign(PackedVector vector, const std::array<float, 9>& m) {
  auto component = [&](int byte) { return (128.0f - static_cast<float>((vector.bits >> (8 * byte)) & 0xFF)) / 127.0f; };
  const float x = component(2);
  const float y = component(1);
  const float z = component(0);
  const float old_length = std::sqrt(x * x + y * y + z * z);
  if (old_length < 0.0001f) return vector;
  const std::array<float, 3> t{m[0] * x + m[1] * y + m[2] * z, m[3] * x + m[4] * y + m[5] * z,
                               m[6] * x + m[7] * y + m[8] * z};
  const float new_length = std::sqrt(t[0] * t[0] + t[1] * t[1] + t[2] * t[2]);
  if (new_length < 0.000001f) return vector;
  auto byte = [&](float c) {
    const float b = round_half_away(128.0f - c * (old_length / new_length) * 127.0f);
    return static_cast<std::uint32_t>(std::clamp(b, 0.0f, 255.0f));
  };
  return {(vector.bits & 0xFF000000u) | byte(t[0]) << 16 | byte(t[1]) << 8 | byte(t[2])};
}

TEST(TargetSurfaceTest, TurningGivesTheSameBytesWithTheOppositeSignDecoding) {
  std::mt19937 random(52);
  std::uniform_int_distribution<std::uint32_t> bits;
  std::uniform_real_distribution<float> entry(-1.5f, 1.5f);
  for (int i = 0; i < 2000; ++i) {
    const PackedVector vector{bits(random)};
    std::array<float, 9> matrix{};
    for (float& m : matrix) m = entry(random);
    EXPECT_EQ(turn_packed_vector(vector, matrix), turn_with_opposite_sign(vector, matrix)) << std::hex << vector.bits;
  }
}

using fit_testing::at;
using fit_testing::SamFit;

TEST(TargetSurfaceTest, GridSearchFindsWhatBruteForceFinds) {
  std::mt19937 random(51);
  std::uniform_real_distribution<float> coordinate(-20.0f, 20.0f);
  std::uniform_real_distribution<float> step(-2.0f, 2.0f);
  std::vector<SkinVertex> vertices;
  std::vector<TargetTriangle> triangles;
  for (std::uint16_t t = 0; t < 300; ++t) {
    const SkinVertex a = at(coordinate(random), coordinate(random), coordinate(random));
    vertices.push_back(a);
    vertices.push_back(at(a.x + step(random), a.y + step(random), a.z + step(random)));
    vertices.push_back(at(a.x + step(random), a.y + step(random), a.z + step(random)));
    triangles.push_back({{static_cast<std::uint16_t>(3 * t), static_cast<std::uint16_t>(3 * t + 1),
                          static_cast<std::uint16_t>(3 * t + 2)},
                         0});
  }
  // Copies of the first triangles under higher numbers: equally near, so the lower number wins.
  for (std::size_t t = 0; t < 60; ++t) triangles.push_back(triangles[t]);
  const TriangleGrid grid = build_triangle_grid(triangles, vertices).value();
  std::vector<std::uint32_t> scratch;
  for (int probe = 0; probe < 400; ++probe) {
    const Vec3 p{coordinate(random), coordinate(random), coordinate(random)};
    float best = std::numeric_limits<float>::max();
    std::uint32_t best_triangle = 0;
    for (std::uint32_t t = 0; t < triangles.size(); ++t) {
      const auto& c = triangles[t].corners;
      const Vec3 d = p - closest_point_on_triangle(p, position_of(vertices[c[0]]), position_of(vertices[c[1]]),
                                                    position_of(vertices[c[2]]));
      if (dot(d, d) < best) {
        best = dot(d, d);
        best_triangle = t;
      }
    }
    const NearestSurface hit = nearest_surface(grid, triangles, vertices, p, scratch);
    EXPECT_EQ(hit.triangle, best_triangle);
    EXPECT_EQ(hit.squared_distance, best);
  }
}

TEST(TargetSurfaceTest, GridCellsAndQueries) {
  // Three cells along x (0..14), one along y and z; triangle 2 spans all three cells.
  const std::vector<SkinVertex> vertices{at(0, 0, 0),  at(1, 0, 0),  at(0, 1, 0), at(13, 0, 0),
                                         at(14, 0, 0), at(13, 1, 0), at(1, 1, 0)};
  const std::vector<TargetTriangle> triangles{{{0, 1, 2}, 0}, {{3, 4, 5}, 0}, {{1, 3, 6}, 0}};
  const TriangleGrid grid = build_triangle_grid(triangles, vertices).value();
  EXPECT_EQ((std::array<std::uint64_t, 3>{grid.nx, grid.ny, grid.nz}), (std::array<std::uint64_t, 3>{3, 1, 1}));

  constexpr auto most = std::numeric_limits<std::int64_t>::max();
  constexpr auto least = std::numeric_limits<std::int64_t>::min();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  EXPECT_EQ(grid_cell_of(grid, {6.5f, 0, 0}), (std::array<std::int64_t, 3>{1, 0, 0}));
  EXPECT_EQ(grid_cell_of(grid, {-7, -0.5f, 12}), (std::array<std::int64_t, 3>{-2, -1, 2}));
  EXPECT_EQ(grid_cell_of(grid, {nan, 1e30f, -1e30f}), (std::array<std::int64_t, 3>{0, most, least}));

  struct Case {
    Vec3 point;
    std::int64_t radius;
    std::vector<std::uint32_t> expected;
  };
  const Case cases[] = {
      {{6.5f, 0, 0}, 0, {2}},
      {{6.5f, 0, 0}, 1, {0, 1, 2}},  // triangle 2 lies in all three cells and comes once
      {{-7, 0, 0}, 1, {}},
      {{-7, 0, 0}, 2, {0, 2}},
      {{1e30f, 1e30f, -1e30f}, 6, {}},  // saturated cells stay far away, without overflow
      {{nan, 0, 0}, 0, {0, 2}},
  };
  std::vector<std::uint32_t> found{99};
  for (const Case& c : cases) {
    query_triangle_grid(grid, c.point, c.radius, found);
    EXPECT_EQ(found, c.expected) << c.point.x << " radius " << c.radius;
  }
}

TEST(TargetSurfaceTest, FarPointsAndHugeGrids) {
  // Two triangles 100 units apart: a point between them has nothing within six cells.
  const std::vector<SkinVertex> vertices{at(0, 0, 0), at(1, 0, 0), at(0, 1, 0), at(100, 0, 0), at(101, 0, 0), at(100, 1, 0)};
  const std::vector<TargetTriangle> triangles{{{0, 1, 2}, 0}, {{3, 4, 5}, 0}};
  const TriangleGrid grid = build_triangle_grid(triangles, vertices).value();
  std::vector<std::uint32_t> scratch;
  const NearestSurface none = nearest_surface(grid, triangles, vertices, {50, 0, 0}, scratch);
  EXPECT_EQ(none.triangle, 0u);
  EXPECT_EQ(none.weights, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(none.squared_distance, std::numeric_limits<float>::max());

  // One vertex far off, on every axis: the cell count is refused before anything is allocated.
  std::vector<SkinVertex> far = vertices;
  far.push_back(at(1e30f, 1e30f, 1e30f));
  EXPECT_EQ(build_triangle_grid(triangles, far).error(), "Dreiecksgitter mit 4194305 x 4194305 x 4194305 Zellen ist zu gross");

  // A grid of 2048 x 2048 cells (the most allowed) takes one triangle spanning all of it, but
  // two such triangles hold too many entries together.
  const std::vector<SkinVertex> wide{at(0, 0, 0), at(12288, 0, 0), at(0, 12288, 0)};
  const std::vector<TargetTriangle> spanning{{{0, 1, 2}, 0}, {{2, 1, 0}, 0}};
  const TriangleGrid one = build_triangle_grid(std::span(spanning).first(1), wide).value();
  EXPECT_EQ(one.entries.size(), kMaxGridCells);
  EXPECT_EQ(build_triangle_grid(spanning, wide).error(), "Dreiecksgitter mit 4194305 Eintraegen ist zu gross");
}

TEST(TargetSurfaceTest, ReadTargetOnTheSyntheticSam) {
  SamFit fit;
  fit.donor.points.resize(1);
  const FitInputs inputs = fit.inputs();
  FitModel model = start_fit_model(fit.donor);
  FitContext context{inputs, model, {}};
  ASSERT_TRUE(read_target(context));
  ASSERT_EQ(model.sections.size(), 3u);
  EXPECT_EQ(model.sections[1].material, testkit::kSamMaterials[1]);
  EXPECT_EQ(model.sections[2].palette.size(), fit.sam.mesh.sections[2].palette.size());
  EXPECT_EQ(model.target_triangles.size(), fit.sam.mesh.faces.size());
  EXPECT_EQ(model.bones.size(), testkit::synthetic_sam_bones().size());
  for (const InfluenceList& binding : model.target_binding) EXPECT_EQ(influence_total(binding), 255u);

  // Strips that are all degenerate leave no triangle.
  testkit::KitSkeletalMesh flat = fit.sam.mesh;
  for (std::size_t i = 0; i + 1 < flat.stream_indices.size(); i += 2) flat.stream_indices[i + 1] = flat.stream_indices[i];
  const testkit::Bytes flat_body = testkit::skeletal_mesh_body(flat).body;
  FitInputs flat_inputs = inputs;
  flat_inputs.target_mesh = flat_body;
  FitModel flat_model = start_fit_model(fit.donor);
  FitContext flat_context{flat_inputs, flat_model, {}};
  EXPECT_EQ(read_target(flat_context).error(), "Zielmodell hat keine Dreiecke");
}

TEST(TargetSurfaceTest, ADonorOfTheTargetsOwnVerticesInheritsTheirBindings) {
  SamFit fit;
  for (const testkit::KitSkinVertex& v : fit.sam.mesh.stream_vertices) fit.donor.points.push_back(at(v.x, v.y, v.z));
  const FitInputs inputs = fit.inputs();
  FitModel model = start_fit_model(fit.donor);
  FitContext context{inputs, model, {}};
  ASSERT_TRUE(run_fit_steps(context, chosen_fit_steps({1, 9})));
  ASSERT_EQ(model.binding.size(), model.target_binding.size());
  // Where two parts of the skin cross, a vertex lies on another part's triangle as well; the
  // search then takes the first such triangle. Every other vertex finds one of its own.
  std::size_t on_crossings = 0;
  for (std::size_t i = 0; i < model.binding.size(); ++i) {
    EXPECT_LT(model.nearest_distance[i], 1e-4f);
    const auto& corners = model.target_triangles[model.nearest_triangle[i]].corners;
    const bool own = std::any_of(corners.begin(), corners.end(), [&](std::uint16_t c) {
      return position_of(model.target_vertices[c]) == position_of(model.target_vertices[i]);
    });
    if (!own) {
      ++on_crossings;
      continue;
    }
    InfluenceList expected = model.target_binding[i];
    sort_canonical(expected);
    EXPECT_EQ(model.binding[i], expected) << "vertex " << i;
  }
  EXPECT_LT(on_crossings, model.binding.size() / 100);
}

}  // namespace
}  // namespace bs
