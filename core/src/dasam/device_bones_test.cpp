/*
 * Runs steps 15 to 18 of the outfit fit on small built scenes and pins the exact point lists,
 * report lines and diagnostic lines they leave behind. A test builds a SectionModel, overwrites
 * single points or lists, runs one step through h.run and reads the result from h.model. Steps 15
 * and 16 work on a scene with a device cluster of 27 points beside a body, step 17 on a small fan
 * of triangles, step 18 on loose points. The fan and jaw scenes fill in by hand what earlier steps
 * would have left, such as rigid_device_bones or solid_twins, so each step is tested apart from
 * the others.
 */
#include "dasam/device_bones.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "dasam/bone_statistics.h"
#include "dasam/section_testing.h"
#include "dasam/fit_outfit.h"
#include "testkit/device_bones_kit.h"
#include "testkit/synthetic_sam.h"

namespace bs {
namespace {

using fit_testing::at;
using fit_testing::SectionModel;
using fit_testing::with_bytes;
using testkit::device_scene;
using testkit::DeviceSceneOptions;
using testkit::DonorDevice;

// The BFSTAT lines are compared whole, so this run of blanks between the taugt field and the
// distances has to match to the character.
const std::string kBlanks(22, ' ');

// The device scene in a runner that collects the diagnostic lines; the light material of kind 1
// is given unless a test clears it.
SectionModel scene(const DeviceSceneOptions& options = {}) {
  SectionModel h;
  h.model = device_scene(options);
  h.light_materials = {{testkit::kSceneLightKind, "Glow"}};
  return h;
}

// The body point nearest the device cluster: (0, 0, 100).
std::size_t body_centre(const DeviceSceneOptions& options) { return testkit::device_scene_body_start(options) + 5 * 11 + 5; }

// Covers the figures that steps 15 and 16 rest on: the contribution count, how many of them are
// rigid, the mean position and the spread around it.
TEST(BoneStatisticsTest, CountsRigidContributionsMeanAndSpreadPerBone) {
  const std::vector<SkinVertex> vertices = {at(0, 0, 0), at(2, 0, 0), at(9, 9, 9), at(9, 9, 9)};
  // 230 of 255 holds 90 % (2300 >= 2295), 229 does not; an empty list and a zero weight add nothing.
  const std::vector<InfluenceList> binding = {{{1, 230}, {2, 25}}, {{1, 229}, {2, 26}}, {}, {{3, 0}}};
  // Bone 3 gets no entry because its only weight is 0. Bone 1 is met at x 0 and x 2, so its mean
  // is (1, 0, 0) and each point lies 1.0 from it; the points at (9, 9, 9) have no part in that.
  const std::vector<BoneStat> stats = bone_statistics(target_contributions(vertices, binding));
  ASSERT_EQ(stats.size(), 2u);
  EXPECT_EQ(stats[0], (BoneStat{1, 2, 1, {1, 0, 0}, 1.0}));
  EXPECT_EQ(stats[1], (BoneStat{2, 2, 0, {1, 0, 0}, 1.0}));

  // The donor's own bytes: the slot's bone byte, a point without weight gives nothing.
  const std::vector<SkinVertex> points = {with_bytes(at(0, 0, 0), {7, 3, 0, 0}, {200, 55, 0, 0}),
                                          with_bytes(at(4, 0, 0), {7, 0, 0, 0}, {0, 0, 0, 0})};
  // Entries come in ascending bone number, not slot order: bone 3 sits in the second slot with 55
  // and still comes first. Bone 7 counts once and not as rigid, since 200 of 255 stays below 90 %.
  const std::vector<BoneStat> donor = bone_statistics(donor_contributions(points));
  ASSERT_EQ(donor.size(), 2u);
  EXPECT_EQ(donor[0].bone, 3);
  EXPECT_EQ(donor[1], (BoneStat{7, 1, 0, {0, 0, 0}, 0.0}));

  struct Case {
    std::uint64_t count, rigid;
    double spread;
    bool usable;
  };
  // Each row sits on one limit. 20 contributions are enough and 19 are not; 12 rigid of 20 (60 %)
  // pass and 11 (55 %) fail; the spread has to stay below 8, so 8.0 itself fails.
  for (const Case& c : {Case{20, 12, 7.99, true}, Case{19, 19, 1.0, false}, Case{20, 11, 1.0, false},
                        Case{20, 20, 8.0, false}}) {
    EXPECT_EQ(usable(BoneStat{0, c.count, c.rigid, {}, c.spread}), c.usable) << c.count << " " << c.rigid << " " << c.spread;
  }
}

TEST(DropDeviceBonesTest, ADeviceBoneWhereTheDonorIsGlobalIsDroppedAndItsLosersTakeTheNearestList) {
  const DeviceSceneOptions options{.donor = DonorDevice::none};
  SectionModel h = scene(options);
  // A second device bone over half of the cluster: both are dropped, lines by ascending bone.
  h.model.bones[testkit::kSceneEye].name = "BF Clip";
  // The odd vertices 1 to 25 move to the second bone, 13 of them, which leaves 14 on the first.
  // The vertex bytes, the target's list and the inherited list change together so that all three
  // name the same bone.
  for (std::size_t v = 1; v < 27; v += 2) {
    h.model.target_vertices[v].bones[0] = testkit::kSceneEye;
    h.model.target_binding[v] = {{testkit::kSceneEye, 255}};
    h.model.binding[v] = {{testkit::kSceneEye, 255}};
  }
  // This point has other bones besides the dropped one, so it keeps its remaining entries and
  // takes no neighbour's list. The two equal weights of 30 set up the tie checked below.
  h.model.binding[0] = {{testkit::kSceneDevice, 200}, {1, 30}, {0, 30}};
  // A list found nowhere else in the scene, so that finding it on the cluster afterwards proves
  // which point it was copied from.
  h.model.binding[body_centre(options)] = {{0, 200}, {1, 55}};
  ASSERT_TRUE(h.run(drop_device_bones));
  // The count is 26 and not 27 because point 0 kept part of its own list and is no full loser.
  EXPECT_EQ(h.model.report,
            (std::vector<std::string>{
                "  Geraeteknochen [2] BF Radio abgeworfen: CT-Streuung 0.7, DA dort nur globale Knochen (Streumass 40.0)",
                "  Geraeteknochen [4] BF Clip abgeworfen: CT-Streuung 0.7, DA dort nur globale Knochen (Streumass 40.0)",
                "  26 Vollverlierer an den naechsten unbeteiligten Nachbarn umgehaengt"}));
  // The last of the equally heaviest remaining entries takes the dropped weight.
  EXPECT_EQ(h.model.binding[0], (InfluenceList{{1, 30}, {0, 230}}));
  for (std::size_t i = 1; i < 27; ++i) EXPECT_EQ(h.model.binding[i], (InfluenceList{{0, 200}, {1, 55}})) << i;

  // Without a candidate a loser keeps its weight on bone 0; eyeball-marked points stay alone.
  h = scene(options);
  // Marking the whole body as eyeball takes away every candidate from which a loser could copy a
  // list.
  for (std::size_t i = testkit::device_scene_body_start(options); i < h.model.points.size(); ++i) h.model.eyeball_marks[i] = 1;
  // A list that sums to 140 shows that the fallback moves the weight as it is and does not fill it
  // up to 255.
  h.model.binding[3] = {{testkit::kSceneDevice, 140}};
  ASSERT_TRUE(h.run(drop_device_bones));
  EXPECT_EQ(h.model.binding[3], (InfluenceList{{0, 140}}));
  EXPECT_EQ(h.model.binding[4], (InfluenceList{{0, 255}}));
  // The last body point never used the device bone, so its list has to come through unchanged.
  EXPECT_EQ(h.model.binding.back(), (InfluenceList{{testkit::kSceneSpine, 255}}));
}

TEST(DropDeviceBonesTest, FewDonorPointsAnEyeBoneOrATightDonorKeepTheBone) {
  struct Case {
    const char* what;
    DeviceSceneOptions options;
    bool dropped;
  };
  // The first two rows enclose the lower limit of five donor points. The other two keep the bone
  // for a different reason: its name is that of an eye, or the donor has a tight part of its own
  // there.
  const Case cases[] = {
      {"W of 4", {.donor = DonorDevice::none, .device_points = 4}, false},
      {"W of 5", {.donor = DonorDevice::none, .device_points = 5}, true},
      {"an eye bone", {.donor = DonorDevice::none, .device_name = "BF R Eye"}, false},
      {"the donor's own part", {.donor = DonorDevice::rigid_part}, false},
  };
  for (const Case& c : cases) {
    SectionModel h = scene(c.options);
    // Comparing all lists with this copy shows that a kept bone leaves every point alone, which an
    // empty report would not prove by itself.
    const std::vector<InfluenceList> before = h.model.binding;
    ASSERT_TRUE(h.run(drop_device_bones));
    EXPECT_EQ(!h.model.report.empty(), c.dropped) << c.what;
    EXPECT_EQ(h.model.binding != before, c.dropped) << c.what;
  }
}

TEST(RigidDevicesTest, ACounterpartWithinReachSetsTheDonorShareElseThePointsAreFreed) {
  struct Case {
    const char* what;
    DeviceSceneOptions options;
    std::vector<std::string> report;
    InfluenceList after;
  };
  // The reach of 2.5 is inclusive: that offset still pairs, while the next larger float already
  // frees the points. The jaw is the exception among the bones without counterpart, as its points
  // keep their lists and no line is reported.
  const Case cases[] = {
      {"at the same place", {}, {"  Starres Geraet [2] BF Radio <-> DA Nr 7: 27 Punkte auf DAs Anteil gesetzt, 0 vom Streugewicht befreit"}, {{2, 255}}},
      {"exactly 2.5 away", {.donor_offset = 2.5f}, {"  Starres Geraet [2] BF Radio <-> DA Nr 7: 27 Punkte auf DAs Anteil gesetzt, 0 vom Streugewicht befreit"}, {{2, 255}}},
      {"just beyond 2.5",
       {.donor_offset = std::nextafter(2.5f, 3.0f)},
       {"  Kein Gegenstueck fuer [2] BF Radio: 27 Punkte geloest (der Spender fuehrt dort kein bewegliches Geraet), bei "
        "x 2.0..3.0, y 19.5..20.5, z 99.5..100.5"},
       {{1, 255}}},
      {"a jaw without counterpart", {.donor = DonorDevice::none, .device_name = "BF Jaw"}, {}, {{2, 128}, {1, 127}}},
  };
  for (const Case& c : cases) {
    SectionModel h = scene(c.options);
    // The half share makes both outcomes visible. A donor share of 255 turns the list into {2,
    // 255}; freeing moves the 128 onto bone 1, which gives 127 + 128 = 255.
    for (std::size_t i = 0; i < 27; ++i) h.model.binding[i] = {{2, 128}, {1, 127}};
    ASSERT_TRUE(h.run(rigid_devices));
    EXPECT_EQ(h.model.report, c.report) << c.what;
    for (std::size_t i = 0; i < 27; ++i) EXPECT_EQ(h.model.binding[i], c.after) << c.what << " " << i;
    EXPECT_EQ(h.model.binding.back(), (InfluenceList{{1, 255}})) << c.what;
    // Only a pairing may enter the bone into rigid_device_bones, which step 17 reads later. Freed
    // points or an untouched jaw must leave that list empty.
    const bool paired = c.report.size() == 1 && c.report[0].find("Starres") != std::string::npos;
    EXPECT_EQ(h.model.rigid_device_bones.size(), paired ? 1u : 0u) << c.what;
  }
}

TEST(RigidDevicesTest, PointsNearTheDonorShareStayAndFallbacksAreListsAsTheBoneBegan) {
  SectionModel h = scene();
  // The lists are read through this pointer after the run as well, which works as long as the step
  // edits them in place and does not resize the vector.
  InfluenceList* b = h.model.binding.data();
  b[1] = {{2, 254}, {1, 1}};  // t 255 lies within 2 of 254: untouched, not counted
  b[2] = {{2, 252}, {1, 3}};  // 3 away: set to 255
  // The inherited list has nothing but bone 2 to offer, so the other 127 have to come from a
  // fallback list. That gives {2, 128}, {1, 127}.
  h.model.points[3].bones = {7, 1, 0, 0};
  h.model.points[3].weights = {128, 127, 0, 0};  // the donor's share 128 of 255, only bone 2 inherited
  b[5] = {{1, 255}};  // a candidate that the donor puts on its part: set, but others fall back to its old list
  h.model.points[26].bones = {1, 0, 0, 0};  // the donor binds it elsewhere: freed
  ASSERT_TRUE(h.run(rigid_devices));
  // Points 2, 3 and 5 are set and point 26 is freed. The rest already lie within 2 of the donor's
  // share and are not counted.
  EXPECT_EQ(h.model.report, std::vector<std::string>{"  Starres Geraet [2] BF Radio <-> DA Nr 7: 3 Punkte auf DAs "
                                                     "Anteil gesetzt, 1 vom Streugewicht befreit"});
  EXPECT_EQ(b[1], (InfluenceList{{2, 254}, {1, 1}}));
  EXPECT_EQ(b[2], (InfluenceList{{2, 255}}));
  EXPECT_EQ(b[3], (InfluenceList{{2, 128}, {1, 127}}));
  EXPECT_EQ(b[5], (InfluenceList{{2, 255}}));
  EXPECT_EQ(b[26], (InfluenceList{{1, 255}}));
  EXPECT_EQ(h.model.rigid_device_bones, std::vector<std::uint8_t>{2});
}

// The pairing goes by ascending target bone and uses a donor bone once. Bone 4 lies 0.4 from donor
// bone 7 and 1.6 from donor bone 8; since bone 2 has taken 7 by then, 4 gets 8, which is still
// within the reach of 2.5.
TEST(RigidDevicesTest, TwoTargetBonesNearOneDonorBoneTheLowerTakesItTheOtherLooksAmongTheRest) {
  SectionModel h = scene();
  FitModel& m = h.model;
  m.bones[testkit::kSceneEye].name = "BF Clip";
  // Target bone 4: a second cluster 0.4 along x, nearer to donor bone 7 than to anything else.
  for (std::size_t v = 0; v < 27; ++v) {
    // The copy is taken before push_back, which may move the vector's storage and would leave a
    // reference dangling.
    SkinVertex p = m.target_vertices[v];
    p.x += 0.4f;
    p.bones[0] = 4;
    m.target_vertices.push_back(p);
    m.target_binding.push_back({{4, 255}});
  }
  // The section's range names its last vertex, so it has to grow along with the 27 vertices just
  // added.
  m.sections[0].section.max_vertex = m.target_vertices.size() - 1;
  // Donor bone 8: a rigid part 2.0 along x, 1.6 from target bone 4's mean.
  for (std::size_t i = 0; i < 27; ++i) {
    SkinVertex p = m.points[i];
    p.x += 2.0f;
    p.bones[0] = 8;
    // The per-point arrays run in parallel, so every new point needs an entry in each of them.
    m.points.push_back(p);
    m.binding.push_back({{4, 128}, {1, 127}});
    m.point_spread.push_back(1.0);
    m.eyeball_marks.push_back(0);
  }
  for (std::size_t i = 0; i < 27; ++i) m.binding[i] = {{2, 128}, {1, 127}};
  ASSERT_TRUE(h.run(rigid_devices));
  EXPECT_EQ(m.rigid_device_bones, (std::vector<std::uint8_t>{2, 4}));
  EXPECT_EQ(m.report,
            (std::vector<std::string>{
                "  Starres Geraet [2] BF Radio <-> DA Nr 7: 27 Punkte auf DAs Anteil gesetzt, 0 vom Streugewicht befreit",
                "  Starres Geraet [4] BF Clip <-> DA Nr 8: 27 Punkte auf DAs Anteil gesetzt, 0 vom Streugewicht befreit"}));
}

TEST(RigidDevicesTest, LightOnlyPointsReadTheDonorBytesOfTheirSolidTwin) {
  const DeviceSceneOptions options{.donor = DonorDevice::light_twins};
  for (const bool with_light : {true, false}) {
    SectionModel h = scene(options);
    if (!with_light) h.light_materials.clear();
    // All 54 points start with half their weight on the device bone, the 27 light ones and the 27
    // solid ones alike, so only the donor bytes that are read decide between setting and freeing.
    for (std::size_t i = 0; i < 54; ++i) h.model.binding[i] = {{2, 128}, {1, 127}};
    ASSERT_TRUE(h.run(rigid_devices));
    // Without the light material the twins read their own bytes on bone 1 and are freed.
    EXPECT_EQ(h.model.report,
              std::vector<std::string>{fmt::format("  Starres Geraet [2] BF Radio <-> DA Nr 7: {} Punkte auf DAs Anteil "
                                                   "gesetzt, {} vom Streugewicht befreit",
                                                   with_light ? 54 : 27, with_light ? 0 : 27)});
    EXPECT_EQ(h.model.binding[0], (with_light ? InfluenceList{{2, 255}} : InfluenceList{{1, 255}}));
    // Point 0 is a light point and point 1 the solid one at its position. Without a light material
    // no point is marked and point 0 stands for itself.
    EXPECT_EQ(h.model.solid_twins[0], with_light ? 1u : 0u);
  }
}

TEST(RigidDevicesTest, SolidTwinIsTheFirstUnmarkedPointAtThePosition) {
  const std::vector<SkinVertex> points = {at(1, 0, 0), at(1, 0, 0), at(1, 0, 0), at(1, 0, 0), at(2, 0, 0), at(-0.0f, 0, 0),
                                          at(0, 0, 0)};
  // Points 0 and 1 are light-only, 2 and 3 solid; 4 light-only alone; -0.0 and 0.0 differ.
  const std::vector<HautTriangle> triangles = {{{2, 3, 6}, 0}, {{0, 1, 4}, 1}, {{5, 0, 1}, 1}};
  const std::vector<LightMaterial> light = {{1, "Glow"}};
  // One point more than the triangles use is asked for: index 7 belongs to no triangle and is
  // marked for that reason.
  const std::vector<std::uint8_t> marks = light_only_marks(triangles, points.size() + 1, light);
  EXPECT_EQ(marks, (std::vector<std::uint8_t>{1, 1, 0, 0, 1, 1, 0, 1}));
  // Points 0 and 1 both read 2, the first unmarked one at their place, and not 3. Point 5 at -0.0
  // keeps itself although point 6 at 0.0 is solid, because positions are compared by their bits.
  EXPECT_EQ(solid_twins(points, marks), (std::vector<std::uint32_t>{2, 2, 2, 3, 4, 5, 6}));
}

TEST(DeviceDiagnosticsTest, BfstatAndGeraetLinesGoToTheSinkExactly) {
  SectionModel h = scene();
  h.model.binding[13] = {{2, 128}, {1, 127}};  // the cluster's centre point (0, 20, 100)
  // The probe text may carry blanks around its numbers and need not hit a point exactly. It lies
  // about 0.14 from the centre point and 0.4 or more from the others of the cluster, and only the
  // centre point is printed.
  ASSERT_TRUE(h.run(rigid_devices, {{"BFSTAT", ""}, {"GERAET", " 0.1, 20.0 ,100.1"}}));
  // All 121 spine points are rigid, yet taugt is false because the spread of 28.3 is not below 8.
  // The GERAET line shows the list as it was before the step set the share to 255.
  EXPECT_EQ(h.diagnostics,
            (std::vector<std::string>{
                "BFSTAT B Spine: n=121 starr=121 (100 %) streu=28.3 taugt=false" + kBlanks +
                    "naechster starrer 20.00 / naechster ueberhaupt 0.00",
                "BFSTAT BF Radio: n=27 starr=27 (100 %) streu=0.7 taugt=true" + kBlanks +
                    "naechster starrer 0.00 / naechster ueberhaupt 0.00",
                "GERAET V13 (0.00,20.00,100.00) am_da 255/255 am_ct 128/255 bindung [(2, 128), (1, 127)]"}));

  // A bone without a name shows "?"; without rigid donor bones the distance is the largest double.
  h = scene({.donor = DonorDevice::none});
  // Cuts the name table off before bone 2 while vertices still use it, so the lookup has to cope
  // with a bone number beyond the table.
  h.model.bones.resize(2);
  // 200 of 255 is below 90 %, so one of the 27 vertices no longer counts as rigid and the share
  // falls to 96 %.
  h.model.target_binding[0] = {{2, 200}, {1, 55}};
  ASSERT_TRUE(h.run(rigid_devices, {{"BFSTAT", ""}}));
  ASSERT_EQ(h.diagnostics.size(), 2u);
  EXPECT_EQ(h.diagnostics[1], fmt::format("BFSTAT ?: n=27 starr=26 (96 %) streu=0.7 taugt=true{}naechster starrer {:.2f} / "
                                          "naechster ueberhaupt 0.00",
                                          kBlanks, std::numeric_limits<double>::max()));
  // The nameless bone passes as usable but is not a "BF" bone, so it is neither paired nor freed.
  EXPECT_TRUE(h.model.report.empty());
}

TEST(RigidDevicesTest, TheSyntheticSamsDevicesFindTheDonorsOwnRigidParts) {
  fit_testing::SamFit fit;
  fit.donor = read_hautblock(testkit::hautblock_bytes(testkit::synthetic_donor(0.6))).value();
  FitModel model = start_fit_model(fit.donor);
  FitInputs inputs = fit.inputs();
  const std::vector<LightMaterial> light{{1, testkit::kSamMaterials[1]}};
  inputs.light_materials = light;
  FitContext context{inputs, model, {}};
  // Step 16 is run here behind earlier steps on a whole synthetic model, so it meets lists that
  // those steps have already changed.
  ASSERT_TRUE(run_fit_steps(context, chosen_fit_steps({1, 9, 12, 13, 14, 15, 16})));
  std::vector<std::string> paired;
  for (const std::uint8_t bone : model.rigid_device_bones) paired.push_back(model.bones[bone].name);
  // The eye and mouth bones carry too few vertices to count as rigid parts.
  EXPECT_EQ(paired, (std::vector<std::string>{"BF NVGoggles", "BF Radio"}));
  ASSERT_EQ(model.solid_twins.size(), model.points.size());
}

// A fan of neighbours around point 0 at the origin, on bone 1 "BF Radio".
struct Fan {
  SectionModel h;

  // The vector may hold at most four weights, one for each place of the ring. The bone is entered
  // as paired by hand because step 17 looks only at bones that step 16 has listed, and the mouth
  // lies 100 away so that its exclusion zone does not interfere.
  explicit Fan(const std::vector<std::uint16_t>& neighbour_weights) {
    h.name_bones({"B Spine", "BF Radio"});
    h.model.rigid_device_bones = {1};
    h.model.mouth_centre = {0, 0, -100};
    h.point(at(0, 0, 0), {{1, 51}, {0, 204}});
    const float ring[4][2] = {{1, 0}, {0, 1}, {-1, 0}, {0, -1}};
    for (std::size_t k = 0; k < neighbour_weights.size(); ++k) {
      const std::uint16_t w = neighbour_weights[k];
      h.point(at(ring[k][0], ring[k][1], 0), {{1, w}, {0, static_cast<std::uint16_t>(255 - w)}});
    }
    // Triangles (0, a, a + 1) around the centre, closed when all four neighbours are there.
    const auto count = static_cast<std::uint16_t>(neighbour_weights.size());
    // Three neighbours give (0, 1, 2) and (0, 2, 3), four give one more plus the closing triangle.
    // Either way each ring point shares an edge with the centre.
    for (std::uint16_t a = 1; a < count; ++a) h.triangle(0, a, static_cast<std::uint16_t>(a + 1));
    if (count == 4) h.triangle(0, 4, 1);
  }
};

TEST(NeighbourhoodMedianTest, APointAloneBelowAnAgreeingNeighbourhoodIsRaisedToItsMedian) {
  struct Case {
    const char* what;
    std::vector<std::uint16_t> neighbours;
    bool near_mouth;
    bool raised;
  };
  // The last three rows each break one condition: fewer than four neighbours, too little agreement
  // (two at 0.9 against two at 0.1), or a place too close to the mouth.
  const Case cases[] = {
      {"0.9, 0.9, 0.9, 0.95 around 0.2", {230, 230, 230, 242}, false, true},
      {"three agreeing neighbours", {230, 230, 230}, false, false},
      {"half of them disagree", {230, 230, 26, 26}, false, false},
      {"within 5 of the mouth", {230, 230, 230, 242}, true, false},
  };
  for (const Case& c : cases) {
    Fan fan(c.neighbours);
    // A seam copy of the centre shares its node's neighbours.
    fan.h.point(at(0, 0, 0), {{1, 51}, {0, 204}});
    if (c.near_mouth) fan.h.model.mouth_centre = {0, 0, 4.9f};
    ASSERT_TRUE(fan.h.run(neighbourhood_median));
    // The median of 230, 230, 230 and 242 is 230. The other bone gives way from 204 to 25, so the
    // sum stays 255.
    const InfluenceList expected = c.raised ? InfluenceList{{1, 230}, {0, 25}} : InfluenceList{{1, 51}, {0, 204}};
    EXPECT_EQ(fan.h.model.binding[0], expected) << c.what;
    EXPECT_EQ(fan.h.model.binding.back(), expected) << c.what;
    EXPECT_EQ(fan.h.model.report.size(), c.raised ? 1u : 0u) << c.what;
    if (c.raised) {
      EXPECT_EQ(fan.h.model.report[0],
                "  Nachbarschaft [1] BF Radio: 2 Punkte gingen als einzige nicht mit, jetzt auf dem Median der Nachbarschaft");
    }
  }
}

TEST(NeighbourhoodMedianTest, NachbarLineGoesToTheSinkForPointsAtTheProbe) {
  Fan fan({230, 230, 230, 242});
  ASSERT_TRUE(fan.h.run(neighbourhood_median, {{"GERAET", "0,0,0"}}));
  // 51 of 255 is 0.20 and 230 of 255 is 0.90. The neighbour at 0.95 still counts as agreeing,
  // hence einig 1.00. The ring points, 1 away from the probe, get no line.
  EXPECT_EQ(fan.h.diagnostics, std::vector<std::string>{"NACHBAR V0 (0.00,0.00,0.00) selbst 0.20 med 0.90 einig 1.00 n 4"});
}

// Bones 0 "B Head", 1 "BF Jaw", 2 "BF NVGoggles"; every point stiff on donor bone 5 unless given.
struct JawScene {
  SectionModel h;

  JawScene() {
    h.name_bones({"B Head", "BF Jaw", "BF NVGoggles"});
    h.model.mouth_centre = {0, 0, -100};
  }

  // Adds a point with its inherited list and then overwrites the donor bytes. The defaults put all
  // 255 on one donor bone, which makes the point stiff; two used slots make it loose.
  std::uint16_t add(SkinVertex p, InfluenceList binding, std::array<std::uint8_t, 4> bones = {5, 0, 0, 0},
                    std::array<std::uint8_t, 4> weights = {255, 0, 0, 0}) {
    const std::uint16_t i = h.point(p, std::move(binding));
    h.model.points[i].bones = bones;
    h.model.points[i].weights = weights;
    return i;
  }
};

TEST(FreeStiffPartsFromJawTest, StiffPlacesLoseTheJawExceptOnTheGogglesAndBackupsOnlyForACoveredFace) {
  for (const bool covered : {true, false}) {
    JawScene s;
    s.h.model.covered_face = covered;
    const auto stiff = s.add(at(1, 0, 0), {{0, 155}, {1, 100}});            // jaw share 0.39: freed
    // Its own jaw share is only 10 of 255, about 0.04. It is freed because the place is judged by
    // the largest share found there, the 0.39 of the point before.
    const auto low = s.add(at(1, 0, 0), {{0, 245}, {1, 10}});               // same place, rides on its maximum
    const auto goggles = s.add(at(2, 0, 0), {{2, 155}, {1, 100}});          // also on the goggles: kept
    const auto loose = s.add(at(3, 0, 0), {{0, 155}, {1, 100}}, {5, 6, 0, 0}, {200, 55, 0, 0});  // not stiff: kept
    const auto alone = s.add(at(4, 0, 0), {{1, 255}});                      // only the jaw: the nearest jawless list
    const auto head = s.add(at(9, 0, 0), {{0, 200}, {2, 55}});
    const auto faint = s.add(at(5, 0, 0), {{0, 230}, {1, 25}});             // jaw share below 0.25: kept
    ASSERT_TRUE(s.h.run(free_stiff_parts_from_jaw));
    const auto& b = s.h.model.binding;
    EXPECT_EQ(b[stiff], (InfluenceList{{0, 255}}));
    EXPECT_EQ(b[low], (InfluenceList{{0, 255}}));
    EXPECT_EQ(b[goggles], (InfluenceList{{2, 155}, {1, 100}}));
    EXPECT_EQ(b[loose], (InfluenceList{{0, 155}, {1, 100}}));
    // The faint point is nearer, 1 away, but its list holds the jaw. The head point, 5 away, is
    // the nearest whose list was free of the jaw when the step began.
    EXPECT_EQ(b[alone], (InfluenceList{{0, 200}, {2, 55}}));
    EXPECT_EQ(b[head], (InfluenceList{{0, 200}, {2, 55}}));
    EXPECT_EQ(b[faint], (InfluenceList{{0, 230}, {1, 25}}));
    EXPECT_EQ(s.h.model.report,
              std::vector<std::string>{"  Steife Teile vom Kiefer geloest: 3 Punkte bei x 1.0..4.0, y 0.0..0.0, z 0.0..0.0"});
    // The backups hold the lists from before the change in point order, and just for the three
    // changed points. With an uncovered face the table stays empty.
    const std::vector<JawBackup> backups = {{stiff, {{0, 155}, {1, 100}}}, {low, {{0, 245}, {1, 10}}}, {alone, {{1, 255}}}};
    EXPECT_EQ(s.h.model.jaw_backups, covered ? backups : std::vector<JawBackup>{});
  }
}

TEST(FreeStiffPartsFromJawTest, AStiffTwinMakesALightPlaceStiffAndOneLoosePointSpoilsAPlace) {
  JawScene s;
  // Its own bytes split 128 to 127 and would count as loose; only the bytes of its twin make it
  // stiff.
  const auto light = s.add(at(1, 0, 0), {{0, 155}, {1, 100}}, {5, 6, 0, 0}, {128, 127, 0, 0});
  s.add(at(7, 0, 0), {{0, 155}, {1, 100}});  // its stiff twin, elsewhere here to show the twin is read
  const auto spoiled = s.add(at(2, 0, 0), {{0, 155}, {1, 100}});
  // This point has no jaw weight to lose. It is here because a single loose point at a position
  // keeps the whole place from being freed.
  s.add(at(2, 0, 0), {{0, 255}}, {5, 6, 0, 0}, {128, 127, 0, 0});
  // Only point 0 reads another point's bytes; the other entries name themselves.
  s.h.model.solid_twins = {1, 1, 2, 3};
  ASSERT_TRUE(s.h.run(free_stiff_parts_from_jaw));
  EXPECT_EQ(s.h.model.binding[light], (InfluenceList{{0, 255}}));
  EXPECT_EQ(s.h.model.binding[spoiled], (InfluenceList{{0, 155}, {1, 100}}));

  // Without a bone named "BF Jaw" nothing happens.
  JawScene none;
  none.h.model.bones[1].name = "BF Chin";
  none.add(at(1, 0, 0), {{0, 155}, {1, 100}});
  ASSERT_TRUE(none.h.run(free_stiff_parts_from_jaw));
  EXPECT_EQ(none.h.model.binding[0], (InfluenceList{{0, 155}, {1, 100}}));
  EXPECT_TRUE(none.h.model.report.empty());
}

}  // namespace
}  // namespace bs
