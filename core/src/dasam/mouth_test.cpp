/*
 * Checks jaw_share, mouth_side and open_mouth, mostly at their exact limits. MouthScene is a small
 * hand-built model whose distances can be worked out in the head; its tests call one step directly
 * and set whatever an earlier step would have left. TemplateFit instead runs the earlier steps on
 * the synthetic Sam, because reading a template needs a real mesh body and package. Report lines
 * are compared as well as the model, since they carry the counts of points moved.
 */
#include "dasam/mouth.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "dasam/fit_testing.h"
#include "testkit/skeletal_mesh_kit.h"
#include "testkit/synthetic_sam.h"

namespace bs {
namespace {

using fit_testing::at;

// A hand-made mouth around the origin: bone 0 "B Head", 1 "BF Jaw", 2 "BF UpMouth", 3 "BF
// BtmMouth", 4 "BF L Mouth" (the three mouth bones' mean is the origin), 5 "BF Cheeks", 6
// "B Neck". The target has an upper-lip triangle bound to the head (plane y = 0, z 1..3) and a
// lower one bound to the jaw (plane z = -2); its jaw vertices' mean is (0, 0, -2).
struct MouthScene {
  FitModel model;

  // Another name for bone 1 yields a target without "BF Jaw", which stops mouth_side early and
  // sends open_mouth to its fallback bone.
  explicit MouthScene(const char* jaw_name = "BF Jaw") {
    for (const char* name : {"B Head", jaw_name, "BF UpMouth", "BF BtmMouth", "BF L Mouth", "BF Cheeks", "B Neck"}) {
      model.bones.push_back(MeshBone{.name = name});
    }
    model.bone_positions = {{0, 0, 10}, {0, 0, -5}, {0, 0, 1}, {0, 0, -1}, {0, 0, 0}, {5, 0, 5}, {0, 0, -20}};
    model.target_vertices = {at(-2, 0, 1), at(2, 0, 1), at(0, 0, 3), at(-2, 0, -2), at(2, 0, -2), at(0, 1, -2),
                             at(0, -1, -2)};
    model.target_binding = {{{0, 255}}, {{0, 255}}, {{0, 255}}, {{1, 255}}, {{1, 255}}, {{1, 255}}, {{1, 255}}};
    model.target_triangles = {{{0, 1, 2}, 0}, {{3, 4, 5}, 0}};
  }

  // Appends to every per-point list at once, since the steps index them all by the same point
  // number. The distance of -1 can never come out of a search, so a changed value proves a
  // rebinding.
  std::uint32_t add(SkinVertex p, std::array<std::uint8_t, 4> bones, std::array<std::uint8_t, 4> weights,
                    InfluenceList binding) {
    model.points.push_back(fit_testing::with_bytes(p, bones, weights));
    model.binding.push_back(std::move(binding));
    model.nearest_distance.push_back(-1.0f);
    model.nearest_triangle.push_back(0);
    model.eyeball_marks.push_back(0);
    return static_cast<std::uint32_t>(model.points.size() - 1);
  }

  // Points bound wholly to donor bone 9 that inherited `inherited` (the head unless given).
  void add_jaw_points(std::size_t count, float z, const InfluenceList& inherited = {{0, 255}}) {
    // All copies sit on one spot, so bone 9's centroid is exactly (0, 0, z) and its occurrences
    // equal `count`, as long as no other point uses it.
    for (std::size_t k = 0; k < count; ++k) add(at(0, 0, z), {9, 0, 0, 0}, {255, 0, 0, 0}, inherited);
  }

  // The step works on the scene's own model, so tests read bindings, marks and report from `model`
  // afterwards. Without inputs there is no reference mesh.
  FitStepResult run(FitStepFunction step, const FitInputs& inputs = {}) {
    FitContext context{inputs, model, {}};
    return step(context);
  }
};

TEST(JawShareTest, JawAndLowerLipCountWholeCornersHalfUnknownBonesOnlyInTheTotal) {
  const MouthScene scene;
  const auto& bones = scene.model.bones;
  // (100 jaw + 50 lower lip) / 200 = 0.75. In the next case the corner gives half of 100 and the
  // upper lip nothing: 50 / 200. Bone 200 does not exist, so in the third it only enlarges the
  // total.
  EXPECT_EQ(jaw_share({{1, 100}, {3, 50}, {0, 50}}, bones), 0.75f);
  EXPECT_EQ(jaw_share({{4, 100}, {2, 100}}, bones), 0.25f);
  EXPECT_EQ(jaw_share({{1, 100}, {200, 100}}, bones), 0.5f);
  EXPECT_EQ(jaw_share({}, bones), 0.0f);
}

TEST(MouthSideTest, DonorJawNeedsTwentyOccurrencesWithinThreeOfTheTargetsJaw) {
  struct Case {
    std::size_t count;
    float z;
    bool found;
  };
  // The target jaw's mean is at z = -2, so z = 1 is exactly 3.0 away and still accepted, while
  // 1.01 is too far. The middle case is one occurrence short of 20.
  for (const Case c : {Case{20, 1.0f, true}, Case{19, 1.0f, false}, Case{20, 1.01f, false}}) {
    MouthScene scene;
    scene.add_jaw_points(c.count, c.z);
    ASSERT_TRUE(scene.run(mouth_side));
    if (!c.found) {
      EXPECT_TRUE(scene.model.report.empty()) << c.count << " " << c.z;
      EXPECT_EQ(scene.model.mouth_side_marks[0], kMouthSideNone);
      EXPECT_EQ(scene.model.binding[0], (InfluenceList{{0, 255}}));
      continue;
    }
    EXPECT_EQ(scene.model.report, std::vector<std::string>{"  Mundseite nachgezogen (DA-Kiefer Nr 9): 20 Punkte auf "
                                                           "die Kieferseite, 0 auf die Kopfseite"});
    // The upper-lip triangle touches the point at distance 0 but is bound to the head, so the
    // search passes over it and takes the lower one, 3.0 below.
    EXPECT_EQ(scene.model.binding[0], (InfluenceList{{1, 255}}));
    EXPECT_EQ(scene.model.nearest_distance[0], 3.0f);
    // Rebinding renews the binding and the distance only: the triangle number stays at the 0 from
    // add(), although the lower lip is triangle 1.
    EXPECT_EQ(scene.model.nearest_triangle[0], 0u);
  }
}

TEST(MouthSideTest, SidesFollowTheDonorsJawShareAndOnlyWrongSidesMove) {
  MouthScene scene;
  // These make bone 9 the donor's jaw. They already have the jaw binding, so they do not show up
  // in the report's counts.
  scene.add_jaw_points(20, -2.0f, {{1, 255}});
  // 153 of 255 is exactly the 0.6 limit and 102 of 255 in the next point exactly 0.4; both limits
  // belong to their side. 100 of 200 lies between them and gets no mark.
  const std::uint32_t jaw60 = scene.add(at(0.5f, 0, 0), {9, 4, 0, 0}, {153, 102, 0, 0}, {{0, 255}});
  const std::uint32_t head40 = scene.add(at(0.5f, 0, 0.5f), {9, 4, 0, 0}, {102, 153, 0, 0}, {{1, 255}});
  const std::uint32_t half = scene.add(at(0.5f, 0, 0), {9, 4, 0, 0}, {100, 100, 0, 0}, {{0, 255}});
  // Bound wholly to the corner bone, the share is 0.5, which suits either side: this point and the
  // next are marked but not moved.
  const std::uint32_t jaw_at_half = scene.add(at(0, 0, -0.5f), {9, 0, 0, 0}, {255, 0, 0, 0}, {{4, 255}});
  const std::uint32_t head_at_half = scene.add(at(0, 0, 0.5f), {4, 0, 0, 0}, {255, 0, 0, 0}, {{4, 255}});
  // 3, 4, 0 is exactly 5.0 from the centre and still marked; at y = 4.01 the point is just
  // outside.
  const std::uint32_t at_five = scene.add(at(3, 4, 0), {9, 0, 0, 0}, {255, 0, 0, 0}, {{0, 255}});
  const std::uint32_t beyond_five = scene.add(at(3, 4.01f, 0), {9, 0, 0, 0}, {255, 0, 0, 0}, {{0, 255}});
  const std::uint32_t eyeball = scene.add(at(0, 0, 0), {9, 0, 0, 0}, {255, 0, 0, 0}, {{0, 255}});
  scene.model.eyeball_marks[eyeball] = 1;
  ASSERT_TRUE(scene.run(mouth_side));

  const FitModel& m = scene.model;
  // To the jaw go jaw60 and at_five, to the head only head40.
  EXPECT_EQ(m.report, std::vector<std::string>{"  Mundseite nachgezogen (DA-Kiefer Nr 9): 2 Punkte auf die "
                                               "Kieferseite, 1 auf die Kopfseite"});
  const std::vector<std::pair<std::uint32_t, std::uint8_t>> marks{
      {jaw60, kMouthSideJaw},      {head40, kMouthSideHead},       {half, kMouthSideNone},
      {jaw_at_half, kMouthSideJaw}, {head_at_half, kMouthSideHead}, {at_five, kMouthSideJaw},
      {beyond_five, kMouthSideNone}, {eyeball, kMouthSideNone}};
  for (const auto& [point, mark] : marks) EXPECT_EQ(m.mouth_side_marks[point], mark) << point;

  EXPECT_EQ(m.binding[jaw60], (InfluenceList{{1, 255}}));
  // Straight down from z = 0 to the lower triangle at z = -2. For head40 the way is up from z =
  // 0.5 to the upper triangle's edge at z = 1.
  EXPECT_EQ(m.nearest_distance[jaw60], 2.0f);
  EXPECT_EQ(m.binding[head40], (InfluenceList{{0, 255}}));
  EXPECT_EQ(m.nearest_distance[head40], 0.5f);
  EXPECT_EQ(m.binding[at_five], (InfluenceList{{1, 255}}));
  for (const std::uint32_t kept : {half, beyond_five, eyeball}) EXPECT_EQ(m.binding[kept], (InfluenceList{{0, 255}}));
  for (const std::uint32_t kept : {jaw_at_half, head_at_half}) EXPECT_EQ(m.binding[kept], (InfluenceList{{4, 255}}));
}

TEST(MouthSideTest, WithoutAJawBoneOnlySpreadsAndTheMouthCentreAreMade) {
  MouthScene scene("BF Kinn");
  // Moves the corner bone, so the mean of the three mouth bones becomes (3 / 3, 0, 0) = (1, 0, 0)
  // instead of the origin.
  scene.model.bone_positions[4] = {3, 0, 0};
  scene.add_jaw_points(20, 0.0f);
  const std::uint32_t spread_one = scene.add(at(2, 0, 0), {5, 4, 0, 0}, {100, 155, 0, 0}, {{0, 255}});
  scene.add(at(0, 0, 0), {5, 0, 0, 0}, {255, 0, 0, 0}, {{0, 255}});
  const std::uint32_t unweighted = scene.add(at(0, 0, 0), {5, 0, 0, 0}, {0, 0, 0, 0}, {{0, 255}});
  ASSERT_TRUE(scene.run(mouth_side));

  const FitModel& m = scene.model;
  EXPECT_TRUE(m.report.empty());
  EXPECT_EQ(m.mouth_centre, (std::array<float, 3>{1, 0, 0}));
  // Bone 5 moves the points at x = 2 and x = 0: centroid 1, spread 1. The unweighted point does
  // not count, and bone 0, named only in empty slots, has no entry.
  EXPECT_EQ(m.donor_bone_spread, (std::map<std::uint8_t, double>{{4, 0.0}, {5, 1.0}, {9, 0.0}}));
  EXPECT_EQ(m.point_spread[spread_one], 0.0);  // the smaller of bone 5's 1.0 and bone 4's 0.0
  EXPECT_EQ(m.point_spread[spread_one + 1], 1.0);
  EXPECT_EQ(m.point_spread[unweighted], std::numeric_limits<double>::max());
  EXPECT_TRUE(std::all_of(m.mouth_side_marks.begin(), m.mouth_side_marks.end(), [](std::uint8_t s) { return s == 0; }));
  EXPECT_EQ(m.binding[0], (InfluenceList{{0, 255}}));
}

TEST(OpenMouthTest, AMaskGivesTheFineMouthWeightAwayAndKeepsTheJaw) {
  struct Case {
    const char* jaw_name;
    std::uint8_t jaw;
  };
  // With "BF Kinn" no bone is called "BF Jaw", so weight that has no other place goes to bone
  // number 6.
  for (const Case c : {Case{"BF Jaw", 1}, Case{"BF Kinn", 6}}) {
    MouthScene scene(c.jaw_name);
    const std::uint32_t head = scene.add(at(0, 0, 0), {}, {}, {{0, 200}, {2, 60}, {5, 40}});
    const std::uint32_t jaw_only = scene.add(at(0, 0, 0), {}, {}, {{1, 255}});
    const std::uint32_t corner_only = scene.add(at(0, 0, 0), {}, {}, {{4, 255}});
    const std::uint32_t jaw_and_lip = scene.add(at(0, 0, 0), {}, {}, {{1, 100}, {3, 155}});
    const std::uint32_t eyeball = scene.add(at(0, 0, 0), {}, {}, {{2, 255}});
    const std::uint32_t unbound = scene.add(at(0, 0, 0), {}, {}, {});
    scene.model.eyeball_marks[eyeball] = 1;
    // mouth_side has not run here, so the spreads are set by hand. 5.0 is not below the limit and
    // therefore means a mask.
    scene.model.point_spread.assign(scene.model.points.size(), 5.0);
    ASSERT_TRUE(scene.run(open_mouth));

    const FitModel& m = scene.model;
    EXPECT_TRUE(m.covered_face);
    // Moved weight: 60 + 40 from the first point, 255 from corner_only and 155 from jaw_and_lip
    // make 510. The jaw-only, eyeball and unbound points are not counted.
    EXPECT_EQ(m.report, std::vector<std::string>{"  Maske von den Lippen geloest: 3 Punkte, 510 Gewicht von 4 feinen "
                                                 "Mundknochen umgehaengt (Kiefer bleibt)"})
        << c.jaw_name;
    EXPECT_EQ(m.binding[head], (InfluenceList{{0, 255}}));
    EXPECT_EQ(m.binding[jaw_only], (InfluenceList{{1, 255}}));
    // Only this point has nothing but fine weight, so only here does the receiving bone differ
    // between the two cases; the others keep it on the bones they already have.
    EXPECT_EQ(m.binding[corner_only], (InfluenceList{{c.jaw, 255}}));
    EXPECT_EQ(m.binding[jaw_and_lip], (InfluenceList{{1, 255}}));
    EXPECT_EQ(m.binding[eyeball], (InfluenceList{{2, 255}}));
    EXPECT_TRUE(m.binding[unbound].empty());
  }
}

TEST(OpenMouthTest, TheSmallestSpreadWithinFiveOfTheMouthOpensIt) {
  struct Case {
    SkinVertex point;
    double spread;
    bool open;
  };
  // The first point is exactly 5.0 from the centre and counts. The second has a small spread but
  // lies just outside, and the third sits at the centre with a spread that is not below 5.0, so
  // both are masks.
  for (const Case c : {Case{at(3, 4, 0), 4.99, true}, Case{at(3, 4.01f, 0), 1.0, false}, Case{at(0, 0, 0), 5.0, false}}) {
    MouthScene scene;
    scene.add(c.point, {}, {}, {{0, 255}});
    scene.model.point_spread = {c.spread};
    scene.model.covered_face = c.open;  // the step sets it either way
    ASSERT_TRUE(scene.run(open_mouth));
    EXPECT_EQ(scene.model.covered_face, !c.open);
    if (c.open) {
      // 4.99 is printed with one decimal, hence 5.0.
      EXPECT_EQ(scene.model.report, std::vector<std::string>{"  Mund offen (DAs oertlichster Fensterknochen: "
                                                             "Streumass 5.0) -- CTs Lippen bleiben vererbt"});
    } else {
      // A mask too, but the point has no fine weight to give away, so nothing is reported.
      EXPECT_TRUE(scene.model.report.empty());
    }
    ASSERT_EQ(scene.model.template_lip_bindings.size(), 1u);
    EXPECT_FALSE(scene.model.template_lip_bindings[0]);
  }
}

// The synthetic Sam fitted up to step 13, ready for step 14 with a chosen reference.
struct TemplateFit {
  fit_testing::SamFit fit;
  FitModel model;

  TemplateFit() {
    fit.donor = read_hautblock(testkit::hautblock_bytes(testkit::synthetic_donor(0.6))).value();
    model = start_fit_model(fit.donor);
    const FitInputs inputs = fit.inputs();
    FitContext context{inputs, model, {}};
    // Step 13 leaves the spreads, centre and marks that open_mouth reads. EXPECT is used because a
    // gtest ASSERT returns from the function, which a constructor does not allow.
    EXPECT_TRUE(run_fit_steps(context, chosen_fit_steps({1, 9, 12, 13})));
    // Leaves only step 14's lines, so tests can expect exactly one.
    model.report.clear();
  }

  std::size_t marked() const {
    return static_cast<std::size_t>(std::count_if(model.template_lip_bindings.begin(), model.template_lip_bindings.end(),
                                                  [](const auto& b) { return b.has_value(); }));
  }

  // Only the reference is exchanged; the target stays the synthetic Sam, so passing Sam's own body
  // is the case of equal meshes. It can be called again after a failure, as the step does not
  // alter the spreads or the centre.
  FitStepResult run(std::span<const std::uint8_t> reference) {
    FitInputs inputs = fit.inputs();
    inputs.reference_mesh = reference;
    FitContext context{inputs, model, {}};
    return open_mouth(context);
  }

  // A name that is not in the table gives its size, one past the last valid index.
  std::int64_t name_index(const std::string& name) const {
    return std::find(fit.sam.names.begin(), fit.sam.names.end(), name) - fit.sam.names.begin();
  }
};

TEST(OpenMouthTest, TheTemplateMarksTheLipsOnlyWhenTheReferenceDiffers) {
  TemplateFit same;
  ASSERT_TRUE(same.run(same.fit.sam.body));
  ASSERT_EQ(same.model.report.size(), 1u);
  EXPECT_TRUE(same.model.report[0].starts_with("  Mund offen (DAs oertlichster Fensterknochen: Streumass "));
  EXPECT_TRUE(same.model.report[0].ends_with(") -- CTs Lippen bleiben vererbt")) << same.model.report[0];
  EXPECT_EQ(same.marked(), 0u);
  EXPECT_FALSE(same.model.covered_face);

  TemplateFit posed;
  const std::vector<std::uint8_t> reference = posed.fit.with_bone("B Spine2", {0.5f, 0, 0.3f});
  ASSERT_TRUE(posed.run(reference));
  ASSERT_EQ(posed.model.report.size(), 1u);
  const std::size_t marked = posed.marked();
  EXPECT_GT(marked, 0u);
  EXPECT_TRUE(posed.model.report[0].ends_with(
      fmt::format(") -- Lippen nach dem offenen Vorbild vorgemerkt ({} Punkte)", marked)))
      << posed.model.report[0];
  for (std::size_t i = 0; i < posed.model.points.size(); ++i) {
    if (!posed.model.template_lip_bindings[i]) continue;
    EXPECT_EQ(posed.model.eyeball_marks[i], 0);
    const InfluenceList& list = *posed.model.template_lip_bindings[i];
    // Weights are rounded bone by bone, so the total may miss 255 by a little.
    EXPECT_NEAR(influence_total(list), 255, 4) << influence_list_debug(list);
  }
}

TEST(OpenMouthTest, TemplateFaultsEndTheFit) {
  TemplateFit fit;
  const testkit::KitSkeletalMesh& sam = fit.fit.sam.mesh;
  testkit::KitSkeletalMesh damaged = sam;
  // The first section's first triangle names a vertex the stream does not have.
  damaged.stream_indices[damaged.sections[0].first_index] = 60000;
  const std::vector<std::uint8_t> damaged_body = testkit::skeletal_mesh_body(damaged).body;
  auto result = fit.run(damaged_body);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(),
            fmt::format("Vorbild: Abschnitt 0 verweist auf Vertex 60000, der Strom hat {} Vertices",
                        sam.stream_vertices.size()));

  // Far from every template triangle.
  TemplateFit far;
  far.model.mouth_centre = {0, -300, 100};
  far.model.points[0].x = 0;
  far.model.points[0].y = -300;
  far.model.points[0].z = 100;
  // The point now sits on the displaced centre, and its small spread makes the mouth count as
  // open. Without it the step would take the face for a mask and never read the reference.
  far.model.point_spread[0] = 1.0;
  const std::vector<std::uint8_t> reference = far.fit.with_bone("B Spine2", {0.5f, 0, 0.3f});
  result = far.run(reference);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Vorbild: kein Dreieck am Mund");

  const std::vector<std::uint8_t> garbage{1, 2, 3};
  result = fit.run(garbage);
  ASSERT_FALSE(result);
  // Only the prefix is compared, because the rest is the mesh reader's own text.
  EXPECT_TRUE(result.error().starts_with("Vorbild: ")) << result.error();
}

TEST(OpenMouthTest, TemplateWeightOnBonesTheTargetLacksGoesToTheMappedBones) {
  // Every template vertex is bound half to its section's first palette bone and half to its
  // second; renaming each second bone leaves only the first mapped, at twice its weight.
  for (const bool renamed : {false, true}) {
    TemplateFit fit;
    testkit::KitSkeletalMesh reference = fit.fit.sam.mesh;
    for (testkit::KitSkinVertex& v : reference.stream_vertices) {
      // Slot numbers count within the section's palette, not in the skeleton, so the bones meant
      // differ from section to section.
      v.bones = {0, 1, 0, 0};
      v.weights = {100, 100, 0, 0};
    }
    if (renamed) {
      for (const testkit::KitRenderSection& section : reference.sections) {
        if (section.palette.size() > 1) reference.bones[section.palette[1]].name_index = fit.name_index("SamEye");
      }
    }
    const std::vector<std::uint8_t> body = testkit::skeletal_mesh_body(reference).body;
    ASSERT_TRUE(fit.run(body));
    // Without this the loop below could pass without checking a single binding.
    ASSERT_GT(fit.marked(), 0u);
    for (const auto& binding : fit.model.template_lip_bindings) {
      if (!binding) continue;
      if (renamed) {
        ASSERT_EQ(binding->size(), 1u) << influence_list_debug(*binding);
        // 100 of 200 is unmapped, so the mapped 100 is scaled by 200 / 100 = 2 and the total is
        // kept.
        EXPECT_EQ(binding->front().weight, 200);
      } else {
        ASSERT_EQ(binding->size(), 2u) << influence_list_debug(*binding);
        EXPECT_EQ((*binding)[0].weight, 100);
        EXPECT_EQ((*binding)[1].weight, 100);
      }
    }
  }
}

}  // namespace
}  // namespace bs
