/*
 * Tests the split of a goggles mesh into housing and lenses, and the housing's way back to texture
 * coordinates. part_with builds small meshes whose triangles are all different, so a triangle
 * found in a list tells which section it came from. Single vertices, indices or section counts are
 * then altered to reach the edge cases.
 */
#include "samkopf/da_goggles_model.h"

#include <gtest/gtest.h>

#include <limits>

namespace bs {
namespace {

constexpr const char* kMissingPart = "google_SC4: Haupt- oder Gluehteil fehlt";

StaticMeshVertex vertex_at_uv(float u, float v) {
  StaticMeshVertex vertex;
  vertex.u = u;
  vertex.v = v;
  return vertex;
}

// Six vertices and one triangle per section, triangle k = (k, k + 1, k + 2).
DaPart part_with(std::vector<DaSection> sections) {
  DaPart part;
  // Six vertices are enough for four triangles, the last being (3, 4, 5).
  for (int i = 0; i < 6; ++i) part.vertices.push_back(vertex_at_uv(0.125f * static_cast<float>(i), 0.5f));
  std::uint16_t k = 0;
  for (const DaSection& section : sections) {
    // k runs on across sections, as the sections share one index list.
    for (std::uint32_t t = 0; t < section.triangles; ++t, ++k) {
      part.indices.insert(part.indices.end(), {k, static_cast<std::uint16_t>(k + 1), static_cast<std::uint16_t>(k + 2)});
    }
  }
  part.sections = std::move(sections);
  return part;
}

TEST(DaGogglesModel, LensSectionsAreThoseWhoseMaterialSaysLight) {
  const struct {
    const char* material;
    // "Lens" is expected to be false: what counts is "light" in the name, in either case.
    bool lens;
  } cases[] = {{"Goggles_Light", true}, {"GOGGLE_LIGHTS", true}, {"Lens", false}, {"google_SC4_Mat", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.material);
    // One section of the material under test beside one of the other kind, so that both lists fill.
    const DaPart part = part_with({{1, c.material}, {1, c.lens ? "Housing" : "Light"}});
    const auto model = split_da_goggles_model(part);
    ASSERT_TRUE(model) << model.error();
    const GogglesTriangle first{0, 1, 2};
    // The section under test comes first and owns triangle (0, 1, 2); its partner owns (1, 2, 3).
    // The front of each list therefore shows where the section went.
    EXPECT_EQ(model->glow_triangles.front() == first, c.lens);
    EXPECT_EQ(model->main_triangles.front() == first, !c.lens);
  }
}

TEST(DaGogglesModel, HousingSectionsJoinInSectionOrderWithTheirCornerOrder) {
  DaPart part = part_with({{2, "Body"}, {1, "Goggles_Light"}, {1, "Strap"}});
  part.indices[0] = 5;  // the first triangle becomes (5, 1, 2): the stored order is kept
  const auto model = split_da_goggles_model(part);
  ASSERT_TRUE(model) << model.error();
  // The lens section lies between the two housing sections, so "Strap" gets the right triangle
  // only if the lens indices are stepped over.
  EXPECT_EQ(model->main_triangles, (std::vector<GogglesTriangle>{{5, 1, 2}, {1, 2, 3}, {3, 4, 5}}));
  EXPECT_EQ(model->glow_triangles, (std::vector<GogglesTriangle>{{2, 3, 4}}));
}

TEST(DaGogglesModel, TextureCoordinatesAreQuantisedToSteps) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    float c;
    // 1.5 * 2048 is 3072, while 40 * 2048 = 81920 is cut to 65535. The last case lands exactly on
    // that limit.
    std::uint16_t stored;
  } cases[] = {{1.5f, 3072},   {-0.25f, 0},   {40.0f, 65535}, {nan, 0},
               {0.5f / 2048.0f, 1},  // a half step rounds away from zero
               {0.49f / 2048.0f, 0}, {65535.0f / 2048.0f, 65535}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.c);
    DaPart part = part_with({{1, "Body"}, {1, "Light"}});
    // v differs from u, so swapped coordinates would show up in most cases.
    part.vertices[3] = vertex_at_uv(c.c, 1.0f - c.c);
    const auto model = split_da_goggles_model(part);
    ASSERT_TRUE(model) << model.error();
    EXPECT_EQ(model->tex_coords[3][0], c.stored);
    EXPECT_EQ(model->tex_coords.size(), 6u);
  }
}

TEST(DaGogglesModel, RefusesMissingPartsAndSectionsBeyondTheIndices) {
  EXPECT_EQ(split_da_goggles_model(part_with({{2, "Body"}})).error(), kMissingPart);
  EXPECT_EQ(split_da_goggles_model(part_with({{1, "Light"}})).error(), kMissingPart);
  // Without sections nothing is read, and the check for empty lists refuses the mesh.
  EXPECT_EQ(split_da_goggles_model(DaPart{}).error(), kMissingPart);

  DaPart short_list = part_with({{1, "Body"}, {1, "Light"}});
  // Section 1 starts at index 3 and now wants 6, but only 3 are left.
  short_list.sections[1].triangles = 2;  // claims one triangle more than the list holds
  EXPECT_EQ(split_da_goggles_model(short_list).error(),
            "google_SC4: Abschnitt 1 braucht 6 Indizes ab 3, die Liste hat 6");
  // In 32 bits, three times this count wraps to 4294967293, and adding the start 3 gives 0, which
  // would look like a section that fits.
  short_list.sections[1].triangles = 0xFFFFFFFFu;  // no overflow of the count
  EXPECT_FALSE(split_da_goggles_model(short_list));
}

TEST(DaGogglesModel, HousingUvTrianglesDivideBy2048AndCheckTheirCorners) {
  DaGogglesModel model;
  model.tex_coords = {{0, 2048}, {1024, 512}, {65535, 1}};
  // The corners are out of numeric order, so the checks below also prove that corner order is
  // kept.
  model.main_triangles = {{2, 0, 1}};
  model.glow_triangles = {{0, 1, 2}};
  const auto uv = housing_uv_triangles(model);
  ASSERT_TRUE(uv) << uv.error();
  ASSERT_EQ(uv->size(), 1u);
  // Values above 1 are not wrapped back into the range 0 to 1.
  EXPECT_EQ((*uv)[0].corners[0], (std::array<float, 2>{65535.0f / 2048.0f, 1.0f / 2048.0f}));
  EXPECT_EQ((*uv)[0].corners[1], (std::array<float, 2>{0.0f, 1.0f}));
  EXPECT_EQ((*uv)[0].corners[2], (std::array<float, 2>{0.5f, 0.25f}));

  // With three vertices, 3 is the first number out of range. One bad corner refuses the whole
  // result, although the first triangle is valid.
  model.main_triangles.push_back({0, 3, 1});
  EXPECT_EQ(housing_uv_triangles(model).error(), "google_SC4: Dreieck verweist auf Vertex 3, das Modell hat 3 Vertices");
}

}  // namespace
}  // namespace bs
