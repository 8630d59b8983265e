/*
 * Tests the number helpers on worked cases, the section walk on small hand-built models, and the
 * written mesh by reading it back. The hand-built scenes fill a model directly and run the walk
 * alone, so vertices, strips, records and counters can be stated exactly. The last part chains the
 * fitting steps from reading the target to writing it, then decodes the strips and compares their
 * triangles with the fitted ones. Failure cases set up the damaged model themselves and check the
 * message.
 */
#include "dasam/render_part.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "dasam/fit_steps.h"
#include "dasam/section_testing.h"
#include "dasam/target_surface.h"
#include "skelett/lod_mesh.h"
#include "skelett/skin_stream.h"

namespace bs {
namespace {

using fit_testing::at;
using fit_testing::SamFit;
using fit_testing::SectionModel;
using fit_testing::with_bytes;
using Report = std::vector<std::string>;

TEST(SectionBindingTest, WeightsBecomeBytesSummingTo255) {
  struct Case {
    InfluenceList entries;
    QuantisedBinding expected;
  };
  // Weights 1000 and 1 scale to 254 and 0, and the missing 1 goes back to the first. Four weights
  // of 10 give 63 each, 252 together, so the first takes 3 more and the fifth entry does not enter
  // the total.
  const Case cases[] = {
      {{{9, 3}, {3, 2}, {7, 2}}, {{9, 3, 7, 0}, {111, 72, 72, 0}}},  // 109 and the rest of 2 for the first
      {{{4, 100}, {1, 100}, {2, 55}}, {{4, 1, 2, 0}, {100, 100, 55, 0}}},
      {{{1, 1000}, {2, 1}}, {{1, 2, 0, 0}, {255, 0, 0, 0}}},
      {{{5, 0}}, {{5, 0, 0, 0}, {255, 0, 0, 0}}},
      {{{1, 10}, {2, 10}, {3, 10}, {4, 10}, {5, 200}}, {{1, 2, 3, 4}, {66, 63, 63, 63}}},  // a fifth entry is never read
  };
  for (const Case& c : cases) EXPECT_EQ(quantise_section_binding(c.entries), c.expected);
}

TEST(SectionBindingTest, LightCoordinatesMoveOntoTheTargetRectangle) {
  // 150 lies halfway between 100 and 200, and halfway from 1000 to 3000 is 2000.
  EXPECT_EQ(map_light_coordinate(150, 100, 200, 1000, 3000), 2000);
  EXPECT_EQ(map_light_coordinate(7, 100, 100, 1000, 3000), 2000);  // a flat donor rectangle maps to the middle
  EXPECT_EQ(map_light_coordinate(1, 0, 4, 0, 2), 1);               // 0.5 rounds away from zero
  EXPECT_EQ(map_light_coordinate(0, 100, 200, 1000, 3000), 0);     // clamped
  // The share is 2 here, which would give 130070 and is held at the upper limit; the case above
  // has share -1 and would give -1000.
  EXPECT_EQ(map_light_coordinate(300, 100, 200, 1000, 65535), 65535);
}

// Section 0 gets no triangle, section 1 ("Body", bones 1 and 2) one, section 2 ("Arm", bones 3
// and 6 now, 6, 9 and 3 before step 34) one that shares points 0 and 2 with it.
struct ThreeSections {
  SectionModel h;

  ThreeSections() {
    h.name_bones({"B", "B1", "B2", "B3", "B4", "B5", "B6", "B7", "B8", "B9"});
    h.section("Empty", {5});
    h.section("Body", {1, 2});
    h.section("Arm", {3, 6}, {0, 1, 2});
    // Through the last copy, target bytes 2, 1, 0 mean bones 3, 9 and 6; the current palette of
    // "Arm" no longer holds bone 9.
    h.model.palette_copy = {{5}, {1, 2}, {6, 9, 3}};
    // Target vertex 1 is nearest to points 2 and 3; vertex 2 lies on it but comes later.
    h.model.target_vertices = {with_bytes(at(5, 5, 5), {0, 0, 0, 0}, {255, 0, 0, 0}),
                               with_bytes(at(0, 1, 0.5f), {2, 1, 0, 0}, {150, 60, 45, 0}),
                               with_bytes(at(0, 1, 0.5f), {1, 0, 0, 0}, {255, 0, 0, 0})};
    // Point 0 is split so that both sections cover part of it: 200 of 255 in "Body" and 55 of 255
    // in "Arm".
    h.point(at(0, 0, 0), {{1, 200}, {3, 55}});
    h.point(at(1, 0, 0), {{1, 255}});
    h.point(at(0, 1, 0), {{1, 155}, {2, 100}});
    h.point(at(1, 1, 0), {{4, 255}});
    h.triangle(0, 1, 2, 1);
    h.triangle(0, 2, 3, 2);
  }
};

TEST(SectionsAndStripsTest, SectionsGetPaletteLocalVerticesStripsAndRecords) {
  ThreeSections s;
  ASSERT_TRUE(s.h.run(sections_and_strips, {{"MAGER", ""}}));
  const RenderPartOutput& out = s.h.model.output;

  // The placeholder copies point 0; point 0 and point 2 are written once per section.
  ASSERT_EQ(out.vertices.size(), 7u);
  EXPECT_EQ(out.vertices[0], with_bytes(at(0, 0, 0), {0, 0, 0, 0}, {255, 0, 0, 0}));
  EXPECT_EQ(out.vertices[1], with_bytes(at(0, 0, 0), {0, 0, 0, 0}, {255, 0, 0, 0}));
  EXPECT_EQ(out.vertices[3], with_bytes(at(0, 1, 0), {0, 1, 0, 0}, {155, 100, 0, 0}));
  // In "Arm" point 0 keeps only bone 3 with weight 55, which is scaled up to the full 255.
  EXPECT_EQ(out.vertices[4], with_bytes(at(0, 0, 0), {0, 0, 0, 0}, {255, 0, 0, 0}));
  // Points 2 and 3 keep no bone of "Arm": target vertex 1's bytes through the palette before step 34
  // (bone 3 at 0, bone 9 dropped, bone 6 at 1).
  EXPECT_EQ(out.vertices[5], with_bytes(at(0, 1, 0), {0, 1, 0, 0}, {197, 58, 0, 0}));
  // Weights 150 and 45 remain, 195 in total; they scale to 196 and 58, and the rest of 1 makes the
  // first 197.
  EXPECT_EQ(out.vertices[6], with_bytes(at(1, 1, 0), {0, 1, 0, 0}, {197, 58, 0, 0}));
  // A lone triangle needs three indices, and no joining indices stand between the sections; the
  // three zeros belong to the placeholder.
  EXPECT_EQ(out.strip, (std::vector<std::uint16_t>{0, 0, 0, 1, 2, 3, 4, 5, 6}));

  ASSERT_EQ(out.records.size(), 3u);
  struct Fields {
    std::uint64_t first_index, min_vertex, max_vertex, vertex_count, first_face, face_count, strip_length;
  };
  // The last row starts at index 6 behind two runs of three, covers vertices 4 to 6, and has first
  // face 1 because only "Body" added a face before it. The final number is indices minus two.
  const Fields expected[] = {{0, 0, 0, 1, 0, 0, 1}, {3, 1, 3, 3, 0, 1, 1}, {6, 4, 6, 3, 1, 1, 1}};
  for (std::size_t i = 0; i < 3; ++i) {
    const RenderSection& r = out.records[i];
    const Fields& e = expected[i];
    EXPECT_EQ((std::array{r.first_index, r.min_vertex, r.max_vertex, r.vertex_count, r.first_face, r.face_count, r.after_palette}),
              (std::array{e.first_index, e.min_vertex, e.max_vertex, e.vertex_count, e.first_face, e.face_count, e.strip_length}))
        << i;
    // The walk must carry the record position over unchanged, since the later write uses it to
    // find the section in the bytes.
    EXPECT_EQ(r.position, s.h.model.sections[i].section.position);
  }

  EXPECT_EQ(out.disabled_sections, 1u);
  // Point 0 in "Arm" is thin at 0.22 but keeps a bone; points 2 and 3 are thin with nothing left,
  // and so are also the two fallbacks.
  EXPECT_EQ(out.thin, 3u);
  EXPECT_EQ(out.fallback, 2u);
  EXPECT_EQ(out.counted, 6u);
  // The shares are 200/255, 1 and 1 in "Body" and 55/255, 0 and 0 in "Arm", which add up to 3. The
  // placeholder is not counted.
  EXPECT_NEAR(out.coverage_sum, 3.0, 1e-6);
  EXPECT_EQ(out.min_coverage, 0.0f);
  // The section without triangles gets no report line.
  EXPECT_EQ(s.h.model.report, (Report{"  Body                       1 Dreiecke,     3 Punkte, Palette  2",
                                       "  Arm                        1 Dreiecke,     3 Punkte, Palette  2"}));
  // Only bones absent from the palette are listed: point 0 also has bone 3, which "Arm" holds.
  EXPECT_EQ(s.h.diagnostics, (Report{"    mager 0.22 bei 0.0,0.0,0.0 in Arm (si 2, Vertex 0) -- fehlende Knochen [1]",
                                     "    mager 0.00 bei 0.0,1.0,0.0 in Arm (si 2, Vertex 2) -- fehlende Knochen [1, 2]",
                                     "    mager 0.00 bei 1.0,1.0,0.0 in Arm (si 2, Vertex 3) -- fehlende Knochen [4]"}));
}

TEST(SectionsAndStripsTest, FallbackTakesBytesAsTheyAreWhenThePaletteKeptItsEntries) {
  ThreeSections s;
  // With the copy equal to the palette, the target's bone bytes pass through without translation.
  s.h.model.palette_copy[2] = {3, 6};
  // Only point 3 is shifted, from x 1 to 0.75. Its fallback weights 150, 60 and 45 already sum to
  // 255, so they stay as they are.
  s.h.model.holster_offsets = {0.0f, 0.0f, 0.0f, -0.25f};
  ASSERT_TRUE(s.h.run(sections_and_strips));
  EXPECT_EQ(s.h.model.output.vertices[6], with_bytes(at(0.75f, 1, 0), {2, 1, 0, 0}, {150, 60, 45, 0}));
  EXPECT_TRUE(s.h.diagnostics.empty());

  // A section without target vertices falls back to its first palette bone.
  ThreeSections bare;
  // Without candidates the nearest search finds nothing, which leads to full weight on palette
  // position 0.
  bare.h.model.section_vertices[2].clear();
  ASSERT_TRUE(bare.h.run(sections_and_strips));
  EXPECT_EQ(bare.h.model.output.vertices[6].weights, (std::array<std::uint8_t, 4>{255, 0, 0, 0}));
  EXPECT_EQ(bare.h.model.output.vertices[6].bones, (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
}

TEST(SectionsAndStripsTest, LightSectionsTakeTheTargetSpotsCoordinates) {
  ThreeSections s;
  s.h.model.points[0].u = 10;
  s.h.model.points[1].u = 30;
  s.h.model.points[2].v = 60;
  LightSpot spot;
  // The donor's u runs from 10 to 30 and the target's from 1000 to 2000, while the target's v has
  // no extent, so every v in the section becomes 500.
  spot.donor = {10, 30, 0, 60};
  spot.target = {1000, 2000, 500, 500};
  s.h.model.light_mapping[1] = spot;
  ASSERT_TRUE(s.h.run(sections_and_strips));
  const RenderPartOutput& out = s.h.model.output;
  // Point 2 has u 0, below the donor rectangle: its share is -0.5 and it lands at 500, outside the
  // target's range but not clamped to it.
  EXPECT_EQ((std::array{out.vertices[1].u, out.vertices[2].u, out.vertices[3].u}), (std::array<std::uint16_t, 3>{1000, 2000, 500}));
  EXPECT_EQ((std::array{out.vertices[1].v, out.vertices[3].v}), (std::array<std::uint16_t, 2>{500, 500}));
  EXPECT_EQ(out.vertices[4].u, 10);  // the other section keeps the donor's coordinates
}

// Point 3 splits the edge 0-1. "A" carries bones 1 and 2, "B" only bone 1, so that point 1 falls
// back to bone 1 there and the midpoint is written with another binding.
struct RoundedScene {
  SectionModel h;

  RoundedScene() {
    h.name_bones({"B", "B1", "B2"});
    h.section("A", {1, 2});
    h.section("B", {1});
    h.point(at(0, 0, 0), {{1, 255}});
    h.point(at(2, 0, 0), {{2, 255}});
    h.point(at(1, 2, 0), {{1, 255}});
    // Added without a binding of its own, since a midpoint takes one from its parents. The z of
    // 0.5 lies off the straight edge, which shows that the position comes from the point and is
    // not averaged.
    h.model.points.push_back(at(1, 0, 0.5f));
    h.model.rounded = true;
    // Points 0 to 2 count as carried, so point 3 is the first new point and finds its parents in
    // entry 0.
    h.model.donor_point_count = 3;
    h.model.new_point_parents = {{0, 1}};
  }
};

TEST(SectionsAndStripsTest, MidpointsMergeTheirParentsAndCountDifferingBindings) {
  RoundedScene scene;
  SectionModel& h = scene.h;
  // Names midpoint 3 before its parent 1 has appeared; writing in plain corner order would fail
  // here, while ascending order writes 1 first.
  h.triangle(0, 3, 2, 0);
  h.triangle(3, 1, 2, 0);
  h.triangle(0, 1, 3, 1);
  ASSERT_TRUE(h.run(sections_and_strips));
  const RenderPartOutput& out = h.model.output;
  // Ascending corners: 0, 1, 2, 3 in "A", then 0, 1, 3 in "B".
  ASSERT_EQ(out.vertices.size(), 7u);
  EXPECT_EQ(out.vertices[3].x, 1.0f);
  EXPECT_EQ(out.vertices[3].z, 0.5f);
  EXPECT_EQ(out.vertices[3].bones, (std::array<std::uint8_t, 4>{0, 1, 0, 0}));
  // Both parents weigh equally, so the test fixes the sum and leaves open which byte takes the odd
  // unit.
  EXPECT_EQ(out.vertices[3].weights[0] + out.vertices[3].weights[1], 255);
  // In "B" both parents are bound to bone 1 alone, so the merged midpoint has a single full
  // weight.
  EXPECT_EQ(out.vertices[6].weights, (std::array<std::uint8_t, 4>{255, 0, 0, 0}));
  EXPECT_EQ(out.midpoints_written, 1u);
  // The second write of point 3 differs from its first, though it still counts as one midpoint
  // written.
  EXPECT_EQ(out.midpoints_differing, 1u);
  EXPECT_EQ(out.counted, 5u);  // midpoints are not counted

  // A midpoint whose parent the section does not write is damaged data.
  RoundedScene damaged;
  // Point 1 is a parent of point 3 but no corner in this section, so it has no output vertex when
  // the midpoint needs it.
  damaged.h.triangle(0, 3, 2, 0);
  auto result = damaged.h.run(sections_and_strips);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Kantenmitte 3 in Abschnitt 0: Punkt 0 oder 1 ist dort nicht geschrieben");
}

TEST(SectionsAndStripsTest, MoreThan65535StripIndicesEndTheFit) {
  // Two sections of two lone triangles (8 indices each) and placeholders of 3 indices each.
  for (const std::size_t placeholders : {std::size_t{21839}, std::size_t{21840}}) {
    SectionModel h;
    h.name_bones({"B"});
    h.section("A", {0});
    h.section("B", {0});
    for (std::size_t k = 0; k < placeholders; ++k) h.section("P", {0});
    // Twelve separate points keep the triangles from sharing a vertex, so each pair has to be
    // joined by two extra indices: 3 + 2 + 3 = 8.
    for (int k = 0; k < 12; ++k) h.point(at(static_cast<float>(k), 0, 0), {{0, 255}});
    h.triangle(0, 1, 2, 0);
    h.triangle(3, 4, 5, 0);
    h.triangle(6, 7, 8, 1);
    h.triangle(9, 10, 11, 1);
    auto result = h.run(sections_and_strips);
    if (placeholders == 21839) {
      EXPECT_TRUE(result);
      // 2 * 8 + 3 * 21839 = 65533. One more placeholder adds 3 and gives 65536, the first length
      // over the limit.
      EXPECT_EQ(h.model.output.strip.size(), 65533u);
    } else {
      ASSERT_FALSE(result);
      EXPECT_EQ(result.error(), "Band mit 65536 Indizes sprengt den u16-Index");
    }
  }
}

// ---- The main road: read the target, inherit the binding, choose sections and palettes, write.

FitStepResult fill_binding_copies(FitContext& context) {
  // Runs as step 26 between inheriting the binding and choosing the sections. The three copies
  // equal the inherited binding, no point is marked as an eyeball, and no point has a lip
  // template.
  FitModel& model = context.model;
  model.binding_before_24 = model.binding;
  model.binding_after_24 = model.binding;
  model.binding_before_26 = model.binding;
  model.eyeball_marks.assign(model.points.size(), 0);
  model.template_lip_bindings.assign(model.points.size(), std::nullopt);
  return {};
}

std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::uint64_t pos) {
  // Little-endian, low byte first; the caller must make sure that both bytes exist.
  return static_cast<std::uint16_t>(bytes[pos] | bytes[pos + 1] << 8);
}

using PositionTriangle = std::array<std::array<float, 3>, 3>;

PositionTriangle canonical(PositionTriangle t) {
  // Rotating the smallest corner to the front makes (b, c, a) equal to (a, b, c) but keeps the
  // winding, so a flipped triangle (a, c, b) still compares as different.
  std::rotate(t.begin(), std::min_element(t.begin(), t.end()), t.end());
  return t;
}

struct MainRoad {
  SamFit fit;
  std::vector<std::string> body{testkit::kSamMaterials[0]};
  std::vector<LightMaterial> lights{{1, testkit::kSamMaterials[1]}};
  FitModel model;

  explicit MainRoad(bool rounding, double detail) {
    fit.donor = read_hautblock(testkit::hautblock_bytes(testkit::synthetic_donor(detail))).value();
    // Set before the model is started from this donor, so that the model sees the chosen rounding.
    fit.donor.rounding = rounding ? 1 : 0;
    model = start_fit_model(fit.donor);
  }

  FitStepResult run() {
    // The order matters: the target is read and the binding inherited first, the copies are made
    // from that binding, and the later steps follow.
    std::vector<FitStep> steps = chosen_fit_steps({1, 9, 10, 11});
    steps.push_back({26, "binding copies", FitWhen::always, fill_binding_copies});
    for (const FitStep& step : chosen_fit_steps({32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42})) steps.push_back(step);
    FitInputs inputs = fit.inputs();
    inputs.body_materials = body;
    inputs.light_materials = lights;
    FitContext context{inputs, model, {}};
    return run_fit_steps(context, steps);
  }

  // Every section's strip read back from the written bytes gives its fitted triangles.
  void expect_written_sections() const {
    const OutfitFitResult& result = model.result;
    const std::vector<std::uint8_t>& bytes = result.mesh;
    const auto mesh = read_lod_mesh(bytes, fit.package.names);
    ASSERT_TRUE(mesh);
    const auto stream = find_skin_vertex_stream(bytes, *mesh);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->vertices, model.output.vertices);
    EXPECT_EQ(stream->indices, model.output.strip);
    EXPECT_EQ(result.points, stream->vertices.size());
    EXPECT_EQ(result.strip_indices, stream->indices.size());
    EXPECT_EQ(result.triangles, model.triangles.size());

    for (std::size_t s = 0; s < model.sections.size(); ++s) {
      const RenderSection& record = model.output.records[s];
      const std::uint64_t c = record.position;
      // Offsets are relative to the record position: the face count sits on it, the first index 14
      // bytes before and the lowest vertex 12 bytes before. The strip length has a position of its
      // own.
      EXPECT_EQ(u16_at(bytes, c), record.face_count);
      EXPECT_EQ(u16_at(bytes, c - 14), record.first_index);
      EXPECT_EQ(u16_at(bytes, c - 12), record.min_vertex);
      const std::uint16_t strip_length = u16_at(bytes, record.after_palette_pos);
      EXPECT_EQ(strip_length, record.after_palette);

      std::vector<PositionTriangle> expected;
      for (std::size_t t = 0; t < model.triangles.size(); ++t) {
        if (model.triangle_sections[t] != s) continue;
        PositionTriangle corners;
        for (std::size_t k = 0; k < 3; ++k) {
          const SkinVertex& p = model.points[model.triangles[t].corners[k]];
          corners[k] = {p.x, p.y, p.z};
        }
        expected.push_back(canonical(corners));
      }
      std::vector<PositionTriangle> decoded;
      const std::uint64_t first = u16_at(bytes, c - 14);
      // The length counts triples, not indices, so k + 2 ends on the section's last index. Parity
      // starts anew with k at 0 in each section.
      for (std::uint64_t k = 0; k < strip_length; ++k) {
        const std::uint16_t a = stream->indices[first + k], b = stream->indices[first + k + 1], d = stream->indices[first + k + 2];
        // Triples with a repeated index only join pieces of the strip or stand for a placeholder.
        if (a == b || b == d || a == d) continue;
        PositionTriangle corners;
        // Winding alternates along a strip, so odd triples swap their first two indices: 1, 2, 3,
        // 4 decodes to (1, 2, 3) and (3, 2, 4).
        const std::array<std::uint16_t, 3> order = k % 2 == 0 ? std::array{a, b, d} : std::array{b, a, d};
        for (std::size_t j = 0; j < 3; ++j) {
          const SkinVertex& v = stream->vertices[order[j]];
          EXPECT_TRUE(order[j] >= record.min_vertex && order[j] <= record.max_vertex);
          corners[j] = {v.x, v.y, v.z};
        }
        decoded.push_back(canonical(corners));
      }
      // Weaving may change the order of the triangles, so both sides are compared as sorted lists.
      std::sort(expected.begin(), expected.end());
      std::sort(decoded.begin(), decoded.end());
      EXPECT_EQ(decoded, expected) << model.sections[s].material;
    }
    for (const PalettePatch& patch : model.palette_patches) EXPECT_EQ(bytes[patch.record_pos + 3 + 2 * patch.slot], patch.bone);
    const std::array<float, 3> first{model.output.vertices[0].x, model.output.vertices[0].y, model.output.vertices[0].z};
    EXPECT_EQ(mesh->points[mesh->wedges[0].point], first);
  }
};

TEST(RenderPartTest, AKitDonorFitsOntoSamAndItsBytesReadBack) {
  MainRoad road(false, 0.6);
  auto done = road.run();
  ASSERT_TRUE(done) << done.error();
  road.expect_written_sections();
  const OutfitFitResult& result = road.model.result;
  EXPECT_EQ(result.triangles, road.fit.donor.triangles.size());
  EXPECT_GT(result.coverage, 0.9f);
  // Without the eye step no triangle reaches the eye section: it keeps a placeholder.
  EXPECT_EQ(result.disabled_sections, 1u);
  EXPECT_EQ(road.model.output.records[2].face_count, 0u);
  EXPECT_EQ(road.model.output.records[2].vertex_count, 1u);
  // Without rounding, no step may report a rounding line.
  EXPECT_TRUE(std::none_of(road.model.report.begin(), road.model.report.end(),
                           [](const std::string& line) { return line.find("3d:") != std::string::npos; }));
}

TEST(RenderPartTest, TooManyVerticesOrARecordOutsideTheBytesEndTheFit) {
  SamFit fit;
  fit.donor.points.resize(1);
  FitModel model = start_fit_model(fit.donor);
  const FitInputs inputs = fit.inputs();
  FitContext context{inputs, model, {}};
  // Only the target is read here; the output is filled by hand below, so the write is tested
  // without the walk.
  ASSERT_TRUE(read_target(context));

  // One more than the limit; the count is checked before the target's bytes are read.
  model.output.vertices.resize(65536);
  auto result = write_render_part(context);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "65536 Punkte sprengen den u16-Index");

  // A damaged record position is refused, not written somewhere else.
  model.output.vertices.resize(1);
  RenderSection record = model.sections[0].section;
  record.position = fit.sam.body.size() + 100;
  model.output.records = {record};
  result = write_render_part(context);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().rfind("Abschnitt 0 liegt mit Position ", 0), 0u) << result.error();
  // The result is filled only after all patches succeed, so a refused record leaves no partial
  // mesh behind.
  EXPECT_TRUE(model.result.mesh.empty());
}

TEST(RenderPartTest, ARoundedDonorWritesItsMidpointsAndBothRoundingLines) {
  MainRoad road(true, 0.4);
  auto done = road.run();
  ASSERT_TRUE(done) << done.error();
  road.expect_written_sections();
  EXPECT_GT(road.model.triangles.size(), road.fit.donor.triangles.size());
  EXPECT_GT(road.model.output.midpoints_written, 0u);
  std::vector<std::string> rounding;
  for (const std::string& line : road.model.report) {
    if (line.starts_with("  3d:")) rounding.push_back(line);
  }
  // One line comes from the rounding itself and one from the final write, in that order.
  ASSERT_EQ(rounding.size(), 2u);
  EXPECT_TRUE(rounding[0].starts_with("  3d: abgerundet -- ")) << rounding[0];
  EXPECT_EQ(rounding[1], fmt::format("  3d: {} Kantenmitten geschrieben, {} davon nicht ueberall mit derselben Bindung",
                                     road.model.output.midpoints_written, road.model.output.midpoints_differing));
}

}  // namespace
}  // namespace bs
