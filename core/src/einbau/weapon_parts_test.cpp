/*
 * Checks the weapon part builders on small meshes made in memory. The geometry tests compare
 * floats exactly, so expected values are written with the same float arithmetic as the code under
 * test. Where a step must leave the rest alone, an untouched copy of the record is kept for
 * comparison. The last two tests look at ownership, through weak pointers, and at the text of
 * errors.
 */
#include "einbau/weapon_parts.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>

#include "testkit/mesh_edit.h"
#include "testkit/solid_meshes.h"

namespace bs {
namespace {

namespace tk = testkit;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// All three corners share one point. That is enough for ocp_mk2_offset, which looks at corners one
// by one and never at the triangle's shape.
MeshTriangle triangle_at(float x, float y, float z) {
  MeshTriangle t;
  for (MeshCorner& c : t.corners) c = MeshCorner{0, 0, x, y, z, 0, 0, 1};
  return t;
}

TEST(OcpMk2Offset, LowestFrameCornerInTheSearchBoxLessOneAndAHalf) {
  struct Case {
    const char* name;
    std::vector<MeshTriangle> frame;
    float offset;
  };
  // The three triangles of the second case each miss a single limit by 0.01. In the last case the
  // z of -5 lies at x = 20, outside the box, so 0.2 remains the lowest.
  const Case cases[] = {
      {"no frame", {}, 0.0f},
      {"no corner in the box", {triangle_at(7.99f, 0, 1), triangle_at(12.51f, 0, 1), triangle_at(10, 1.21f, 1)}, 0.0f},
      {"z of 2.6 or more never counts", {triangle_at(10, 0, 2.6f), triangle_at(10, 0, 5)}, 0.0f},
      {"a NaN z is passed over", {triangle_at(10, 0, kNaN), triangle_at(10, 0, 2.0f)}, 2.0f - 1.5f},
      {"the box's edges count", {triangle_at(8, 1.2f, 2.5f), triangle_at(12.5f, -1.2f, 2.4f)}, 2.4f - 1.5f},
      {"lowest z 0.2", {triangle_at(10, 0, 0.2f), triangle_at(9, 0.5f, 1.0f), triangle_at(20, 0, -5)}, 0.2f - 1.5f},
  };
  for (const Case& c : cases) EXPECT_EQ(ocp_mk2_offset(c.frame), c.offset) << c.name;
}

TEST(BuildOcpMk2Mesh, MovesAlongZByTheClampedOffsetAndSqueezesTheTexture) {
  StaticMeshRecord original = tk::read_kit_mesh(tk::kit_box_mesh({8, -1, -1}, {12, 1, 1}));
  // The values 2 and -0.5 lie outside 0..1 on purpose, to reach both ends of the clamp.
  const float uvs[][2] = {{0, 1}, {0.5f, 2}, {-0.5f, 0.25f}};
  for (std::size_t i = 0; i < 3; ++i) {
    original.vertices[i].u = uvs[i][0];
    original.vertices[i].v = uvs[i][1];
  }
  // 0.2 - 1.5 = -1.3 goes down by 1 only; a small offset goes through as it is.
  for (const auto& [offset, moved] : {std::pair{0.2f - 1.5f, -1.0f}, {0.25f, 0.25f}, {3.0f, 1.0f}}) {
    // The build changes its mesh in place, so each offset starts from a fresh copy; otherwise the
    // shifts would add up.
    StaticMeshRecord mesh = original;
    ASSERT_TRUE(build_ocp_mk2_mesh(mesh, offset));
    ASSERT_EQ(mesh.vertices.size(), original.vertices.size());
    for (std::size_t i = 0; i < mesh.vertices.size(); ++i) {
      const StaticMeshVertex& before = original.vertices[i];
      const StaticMeshVertex& after = mesh.vertices[i];
      EXPECT_EQ(after.x, before.x);
      EXPECT_EQ(after.y, before.y);
      EXPECT_EQ(after.z, before.z + moved) << offset;
      EXPECT_EQ(after.normal, before.normal);
    }
    EXPECT_EQ(mesh.indices, original.indices);
  }
  StaticMeshRecord mesh = original;
  // A zero offset leaves the positions alone, so this part is about the texture coordinates only.
  ASSERT_TRUE(build_ocp_mk2_mesh(mesh, 0));
  // 1 and 2 both end at the upper limit, and 0 and -0.5 both at 0.0015.
  const float squeezed[][2] = {{0.0015f, 0.0015f + 0.497f}, {0.0015f + 0.497f * 0.5f, 0.0015f + 0.497f},
                               {0.0015f, 0.0015f + 0.497f * 0.25f}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(mesh.vertices[i].u, squeezed[i][0]) << i;
    EXPECT_EQ(mesh.vertices[i].v, squeezed[i][1]) << i;
  }
}

TEST(PartBuilderFn57Glow, LiftsOnlyTheDotsBetweenOnePointTwoAndOnePointSix) {
  // Values on and just beyond the band's ends at 1.2 and 1.6, and on both sides of the split at
  // 1.4. The split itself belongs to the lower height.
  const float ys[] = {1.19f, 1.2f, 1.4f, 1.41f, 1.6f, 1.61f};
  const float lifted[] = {1.19f, 1.71f, 1.71f, 1.74f, 1.74f, 1.61f};
  std::vector<Vec3> positions;
  for (float y : ys) positions.push_back({3, y, 4});
  StaticMeshRecord mesh = tk::bare_mesh(positions, {0, 1, 2, 3, 4, 5});
  // Only y is changed in the expected copy, so comparing the whole records also catches a change
  // to x, z or the indices.
  StaticMeshRecord expected = mesh;
  for (std::size_t i = 0; i < std::size(lifted); ++i) expected.vertices[i].y = lifted[i];
  ASSERT_TRUE(part_builder_fn57_glow()(mesh));
  EXPECT_EQ(mesh, expected);
}

TEST(PartBuilderCollapse, MovesEveryVertexToTheHidingPointAndNothingElse) {
  const StaticMeshRecord before = tk::read_kit_mesh(tk::kit_box_mesh({1, 2, 3}, {4, 5, 6}));
  StaticMeshRecord mesh = before;
  ASSERT_TRUE(part_builder_collapse()(mesh));
  StaticMeshRecord expected = before;
  for (StaticMeshVertex& v : expected.vertices) {
    // Literal numbers instead of kHidingPoint, so that a changed constant makes the test fail.
    v.x = 12.2f;
    v.y = 0.0f;
    v.z = -0.5f;
  }
  EXPECT_EQ(mesh, expected);  // bounds, indices and tail block as they were
}

TEST(BevelExclusionBoxes, ByExactMeshName) {
  const BevelBox seam{{-8.2f, -1.35f, 3.375f, 15.0f, 1.35f, 3.425f}};
  const BevelBox seat{{7.5f, -1.15f, -3.0f, 12.6f, 1.15f, 1.1f}};
  const BevelBox scope{{-13.0f, -3.3f, -2.0f, 15.3f, 3.3f, -1.8f}};
  // Reduces the boxes to plain arrays for EXPECT_EQ. Order counts in that comparison: the frame
  // must list the seam before the seat.
  const auto bounds = [](const std::vector<BevelBox>& boxes) {
    std::vector<std::array<float, 6>> out;
    for (const BevelBox& b : boxes) out.push_back(b.bounds);
    return out;
  };
  struct Case {
    const char* name;
    std::vector<BevelBox> boxes;
  };
  // The lower-case name and the one with a trailing space must find nothing, which rules out loose
  // matching.
  const Case cases[] = {
      {"FN2000_SAM_Scope_MK2", {scope}}, {"FN57_SAM_Slide", {seam}},         {"FN57_SAM_OCPMK2", {seat}},
      {"FN57_SAM_Frame", {seam, seat}},  {"FN57_SAM_Mag", {}},               {"fn57_sam_frame", {}},
      {"FN57_SAM_Frame ", {}},           {"FN2000_SAM_Frame", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(bounds(bevel_exclusion_boxes(c.name)), bounds(c.boxes)) << c.name;
}

TEST(PartBuilders, TheBevelAndThePistolModelLiveAsLongAsTheLastBuilderHoldingThem) {
  auto model = std::make_shared<FiveSevenMesh>();
  model->frame.push_back(triangle_at(0, 0, 0));
  const std::weak_ptr<const FiveSevenMesh> watched = model;
  // The model is moved in, so `parts` becomes its only owner. A pointer left in this scope would
  // keep `watched` from expiring.
  PistolParts parts = fiveseven_parts(std::move(model));
  SharedBevel bevel = part_builder_bevel();
  const std::weak_ptr<const PartBevel> bevel_watched = bevel;

  // With `laser` set this builder holds two lists of the model, the frame and the laser module.
  PartBuild frame = part_builder_fn57_frame(parts, 36, false, true, bevel);
  PartBuild mag = part_builder_fn57_mag(parts, bevel);
  PartBuild stock = part_builder_named("FN2000_SAM_Stock", bevel);
  // Drops the test's own shares; from here on only the builders keep the model and the bevel
  // alive.
  parts = PistolParts{};
  bevel = nullptr;
  EXPECT_FALSE(watched.expired());
  frame = nullptr;
  EXPECT_FALSE(watched.expired());
  mag = nullptr;
  EXPECT_TRUE(watched.expired());
  EXPECT_FALSE(bevel_watched.expired());  // the pistol's builders held no bevel of their own
  stock = nullptr;
  EXPECT_TRUE(bevel_watched.expired());
}

TEST(PartBuilders, AMeshStepsErrorComesInItsDebugForm) {
  const StaticMeshRecord box = tk::read_kit_mesh(tk::kit_box_mesh());
  const SharedBevel bevel = part_builder_bevel();
  // `sides_only` is true for both frames, so the bevel is never reached and the error must come
  // from the rebuild step itself. A plain box is expected to be refused by all three.
  PartBuild builders[] = {part_builder_fn2000_frame(36, true, bevel),
                          part_builder_fn57_frame(PistolParts{}, 36, true, true, bevel),
                          part_builder_reflex_sight(48)};
  for (PartBuild& build : builders) {
    StaticMeshRecord mesh = box;
    auto built = build(mesh);
    ASSERT_FALSE(built);
    EXPECT_TRUE(built.error().starts_with("Format(\"")) << built.error();
    // A refused mesh must come back unchanged.
    EXPECT_EQ(mesh, box);
  }
}

}  // namespace
}  // namespace bs
