/*
 * Tests the grid on its own first, marking cells and finding the largest free rectangle, and then
 * the whole search over head models that the kit builds into packages. Expected footprints are
 * computed from the kit's own vertices, and expected islands follow from the texture areas its
 * patches cover. The failure cases compare the complete message wherever its text is fixed.
 */
#include "samkopf/goggles_island.h"

#include <gtest/gtest.h>

#include <optional>

#include "samkopf/island_grid.h"
#include "testkit/goggles_head_kit.h"
#include "testkit/package_builder.h"

namespace bs {
namespace {

namespace tk = testkit;

// Starts with every cell used and clears the given boxes. A box lists its columns before its rows,
// each with an exclusive end, so {57, 64, 0, 64} is a band of 7 columns over the full height.
IslandGrid grid_with_free(std::initializer_list<CellBox> free) {
  IslandGrid grid{};
  for (auto& row : grid) row.fill(1);
  for (const CellBox& box : free) {
    for (int r = box.y0; r < box.y1; ++r) {
      for (int c = box.x0; c < box.x1; ++c) grid[r][c] = 0;
    }
  }
  return grid;
}

// Rows are searched from the top and a later rectangle has to be larger to win. Two boxes of 100
// cells therefore go to the one whose last row comes first: the box ending at row 20 beats the one
// ending at row 50.
TEST(IslandGrid, LargestFreeRectangleKeepsTheFirstOfEqualAreas) {
  const struct {
    const char* name;
    IslandGrid grid;
    std::optional<CellBox> largest;
  } cases[] = {
      {"all free", grid_with_free({{0, 64, 0, 64}}), CellBox{0, 64, 0, 64}},
      {"all used", grid_with_free({}), std::nullopt},
      {"a band", grid_with_free({{57, 64, 0, 64}}), CellBox{57, 64, 0, 64}},
      {"a larger one later", grid_with_free({{0, 5, 0, 5}, {20, 30, 40, 50}}), CellBox{20, 30, 40, 50}},
      {"equal: the lower edge first", grid_with_free({{0, 10, 40, 50}, {30, 40, 10, 20}}), CellBox{30, 40, 10, 20}},
      {"equal, same rows: popped first", grid_with_free({{30, 40, 10, 20}, {0, 10, 10, 20}}), CellBox{0, 10, 10, 20}},
      // Of a 12 x 4 base and a 4 x 12 tower on it (both 48), the base closes first, in row 4.
      {"equal, overlapping", grid_with_free({{0, 12, 0, 4}, {0, 4, 0, 12}}), CellBox{0, 12, 0, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(largest_free_rectangle(c.grid), c.largest);
  }
}

TEST(IslandGrid, TrianglesMarkTheirCellsWidenedByOneInsideTheGrid) {
  // Collects the cells row by row, so the expected lists have to be sorted by row and then by
  // column.
  const auto used = [](const IslandGrid& grid) {
    std::vector<std::pair<int, int>> cells;
    for (int r = 0; r < kIslandGridSize; ++r) {
      for (int c = 0; c < kIslandGridSize; ++c) {
        if (grid[r][c] != 0) cells.emplace_back(r, c);
      }
    }
    return cells;
  };
  IslandGrid grid{};
  // Steps 640 to 671 all divide by 32 to column 20, and 320 gives row 10; one more cell on each
  // side makes the 3 x 3 block.
  mark_island_cells(grid, 20 * 32, 20 * 32 + 31, 10 * 32, 10 * 32);  // inside cell (row 10, column 20)
  EXPECT_EQ(used(grid), (std::vector<std::pair<int, int>>{
                            {9, 19}, {9, 20}, {9, 21}, {10, 19}, {10, 20}, {10, 21}, {11, 19}, {11, 20}, {11, 21}}));
  grid = {};
  // At the sheet's corner the widening has no cell before 0, which leaves 2 x 2.
  mark_island_cells(grid, 0, 0, 0, 0);
  EXPECT_EQ(used(grid), (std::vector<std::pair<int, int>>{{0, 0}, {0, 1}, {1, 0}, {1, 1}}));
  grid = {};
  // Column 2047 and row 64 are both pulled back to 63 before the widening. Widening first would
  // leave cell 63 alone, without 62.
  mark_island_cells(grid, 65535, 65535, 2048, 2048);  // beyond the sheet: the last two cells
  EXPECT_EQ(used(grid), (std::vector<std::pair<int, int>>{{62, 62}, {62, 63}, {63, 62}, {63, 63}}));
}

std::optional<std::string> probe_set(std::string_view name) {
  return name == "BRILLEPROBE" ? std::optional<std::string>("") : std::nullopt;
}

using UvCorners = std::array<std::array<float, 2>, 3>;

// The first `count` triangles of a kit section on its sheet.
std::vector<UvCorners> uv_of(const tk::HeadSection& section, std::size_t count) {
  // Does its own division by 2048 instead of calling the code under test; as this is a power of
  // two, exact comparison of the floats holds.
  std::vector<UvCorners> out;
  for (std::size_t i = 0; i < count; ++i) {
    UvCorners uv{};
    for (std::size_t k = 0; k < 3; ++k) {
      const tk::KitSkinVertex& v = section.vertices[section.triangles[i][k]];
      uv[k] = {static_cast<float>(v.u) / 2048.0f, static_cast<float>(v.v) / 2048.0f};
    }
    out.push_back(uv);
  }
  return out;
}

std::vector<UvCorners> corners_of(const std::vector<UvTriangle>& triangles) {
  std::vector<UvCorners> out;
  for (const UvTriangle& t : triangles) out.push_back(t.corners);
  return out;
}

TEST(GogglesIsland, EverySwappableModelGetsItsMaterialFootprintAndIsland) {
  // SamB is there to be refused for its eight lens triangles, and SamC to show that the material
  // name comes from the model's own housing.
  const tk::Bytes esam = tk::goggles_esam_ukx({{.name = "SamA"},
                                               {.name = "SamB", .lens_triangles = 8},
                                               {.name = "SamC", .housing_material = "SamC_Gear", .lens_material = "Binoc"}});
  std::vector<std::string> lines;
  const auto islands = place_goggles_island(esam, probe_set, [&](std::string_view line) { lines.emplace_back(line); });
  ASSERT_TRUE(islands) << islands.error();
  ASSERT_EQ(islands->size(), 2u);
  // The first 60 triangles of section 1 are its goggles; the belt's triangles come after them in
  // the same section.
  const std::vector<UvCorners> footprint = uv_of(tk::goggles_head().sections[1], 60);
  for (const auto& [island, model, material] :
       {std::tuple{(*islands)[0], "SamA", "ESam_Plastic"}, std::tuple{(*islands)[1], "SamC", "SamC_Gear"}}) {
    SCOPED_TRACE(model);
    EXPECT_EQ(island.model, model);
    EXPECT_EQ(island.material, material);
    EXPECT_TRUE(island.has_island);
    EXPECT_EQ((std::array{island.u0, island.u1, island.v0, island.v1}), tk::kGogglesHeadIsland);
    EXPECT_EQ(corners_of(island.goggles_uv), footprint);  // the housing's goggles in strip order, not the belt
  }
  // One classification, so one hole-protection line, per model that the readers take.
  EXPECT_EQ(lines.size(), 3u);
  // With no open edge the smallest and largest height keep their starting values, the largest
  // float and its negative, so the range reads backwards.
  EXPECT_EQ(lines[0],
            "    Lochschutz: 0 Dreiecke bleiben stehen, danach 0 Lochkanten              offen (davon 0 hinten, y "
            "340282346638528859811704183484516925440.0..-340282346638528859811704183484516925440.0)");
}

TEST(GogglesIsland, TheLargerLaterHousingPlansWithEverySectionOfItsMaterial) {
  // Without its belt the first housing has goggles triangles only, so any rest on the chosen sheet
  // comes from the patches added below.
  tk::KitHeadModel model = tk::goggles_head({.belt = false});
  // A second housing of another material with as many goggles triangles wins the tie; its belt,
  // in a section of its own with the same material, is part of the plan.
  tk::HeadSection second = tk::quad_patch("ESam_Gear", 6, 5, {.x0 = 20, .x1 = 32, .z0 = 64, .z1 = 88, .u0 = 0.5f, .u1 = 0.75f, .v1 = 0.25f});
  // A patch of 6 x 5 quads has 60 triangles, the same number as the first housing. Its texture
  // area reaches columns 32 to 48 and rows 0 to 16, widened to 31 to 49 and 0 to 17.
  model.sections.push_back(second);
  // The area ends at 0.2 * 64 = 12.8, which is cell 12, and widening adds cell 13.
  model.sections.push_back(tk::quad_patch("ESam_Gear", 1, 1, {.x0 = 20, .x1 = 22, .z0 = 10, .z1 = 12, .u1 = 0.2f, .v1 = 0.2f}));
  const auto islands = place_goggles_island(tk::head_models_package({model}), no_env_variable, drop_diagnostic_line);
  ASSERT_TRUE(islands) << islands.error();
  ASSERT_EQ(islands->size(), 1u);
  const GogglesIsland& island = islands->front();
  EXPECT_EQ(island.material, "ESam_Gear");
  // The belt takes part in marking the grid but is rest, so the footprint holds the goggles alone.
  EXPECT_EQ(corners_of(island.goggles_uv), uv_of(second, 60));
  // Used: columns 0..13 over rows 0..13 (the belt, widened) and columns 31..49 over rows 0..17
  // (the goggles): rows 18..63 over all columns (64 x 46) beat columns 14..30 (17 x 64).
  EXPECT_TRUE(island.has_island);
  // The lower band has 64 x 46 = 2944 cells against 17 x 64 = 1088 between the two patches.
  EXPECT_EQ((std::array{island.u0, island.u1, island.v0, island.v1}), (std::array{0.0f, 1.0f, 18.0f / 64, 1.0f}));
}

TEST(GogglesIsland, AHousingWithoutRestTrianglesGetsNoIslandButItsWholeFootprint) {
  const auto islands = place_goggles_island(tk::goggles_esam_ukx({{.belt = false}}), no_env_variable, drop_diagnostic_line);
  ASSERT_TRUE(islands) << islands.error();
  ASSERT_EQ(islands->size(), 1u);
  const GogglesIsland& island = islands->front();
  EXPECT_FALSE(island.has_island);
  // The bounds stay at zero, so has_island is what tells this result from a real rectangle.
  EXPECT_EQ((std::array{island.u0, island.u1, island.v0, island.v1}), (std::array{0.0f, 0.0f, 0.0f, 0.0f}));
  EXPECT_EQ(corners_of(island.goggles_uv), uv_of(tk::goggles_head().sections[1], 60));
}

// The standard head with one more rest patch of the housing material covering the given texture area.
tk::Bytes head_with_housing_cover(float u1, float v1) {
  tk::KitHeadModel model = tk::goggles_head();
  // The patch joins the housing's section but sits away from the goggles, so it counts as rest and
  // blocks its share of the sheet.
  tk::add_patch(model.sections[1], tk::quad_patch("ESam_Plastic", 1, 1, {.x0 = 40, .x1 = 42, .z0 = 0, .z1 = 2, .u1 = u1, .v1 = v1}));
  return tk::head_models_package({model});
}

// The standard head whose strip names a vertex past the stream.
tk::Bytes head_with_damaged_strip() {
  const tk::KitHeadModel model = tk::goggles_head();
  tk::PackageBuilder builder(tk::PackageLayout::Scx);
  builder.add_name("None");
  std::vector<std::int64_t> materials;
  for (const tk::HeadSection& section : model.sections) materials.push_back(builder.add_import("Engine", "Shader", section.material));
  tk::KitSkeletalMesh mesh = tk::head_skeletal_mesh(model, materials);
  // The index is changed after the mesh has been built, so everything before the strip still reads
  // well and the error arises in the strip itself.
  mesh.stream_indices.back() = 4000;
  builder.add_export("SkeletalMesh", "SamA", tk::skeletal_mesh_body(mesh).body);
  return builder.build();
}

// The narrow band comes from 0.87 * 64 = 55.68, cell 55, widened to 56; columns 57 to 63 remain,
// one short of the minimum of eight.
TEST(GogglesIsland, Failures) {
  const struct {
    const char* name;
    tk::Bytes esam;
    std::string error;
  } cases[] = {
      // Columns 0..56 used (the cover reaches into column 55), leaving a band 7 wide.
      {"band too narrow", head_with_housing_cover(0.87f, 1.0f), "SamA: freie Insel auf ESam_Plastic zu klein (7x64 Kaestchen)"},
      {"no free cell", head_with_housing_cover(1.0f, 1.0f), "SamA: keine freie Insel auf ESam_Plastic"},
      {"none swappable", tk::goggles_esam_ukx({{.name = "SamB", .lens_triangles = 8}, {.name = "SamD", .housing_rows = 4}}),
       "kein Modell mit tauschbarer Brille"},
      {"no SkeletalMesh", tk::PackageBuilder(tk::PackageLayout::Scx).build(), "kein Modell mit tauschbarer Brille"},
      {"damaged strip", head_with_damaged_strip(), "SamA: Abschnitt 2 verweist auf Vertex 4000, der Strom hat 90 Vertices"},
      {"not a package", tk::Bytes(64, 0x41), "Paket: Kein Unreal-Paket: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto islands = place_goggles_island(c.esam, no_env_variable, drop_diagnostic_line);
    ASSERT_FALSE(islands);
    // The view compares characters; comparing the two const char pointers directly would compare
    // addresses.
    if (std::string_view(c.name) == "not a package") {
      EXPECT_TRUE(islands.error().starts_with(c.error)) << islands.error();
    } else {
      EXPECT_EQ(islands.error(), c.error);
    }
  }
}

}  // namespace
}  // namespace bs
