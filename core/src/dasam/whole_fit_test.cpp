// The whole fit: a donor with every feature the steps look for fitted onto the synthetic Sam
// through all 42 steps; any error fails it.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "dasam/fit_testing.h"
#include "dasam/target_surface.h"
#include "skelett/lod_mesh.h"
#include "skelett/skin_stream.h"
#include "testkit/whole_fit_kit.h"

namespace bs {
namespace {

using fit_testing::SamFit;

struct WholeFit : SamFit {
  std::vector<std::string> body_materials{"SamBody"};
  std::vector<LightMaterial> light_materials{{1, "SamGoggleGlow"}};
  std::vector<std::uint8_t> reference = with_bone("B Spine1", {0, 0, 1.5f});

  explicit WholeFit(std::uint8_t rounding, testkit::DonorFace face = testkit::DonorFace::open_mouth) {
    donor = read_hautblock(testkit::hautblock_bytes(testkit::whole_fit_donor(0.6, face))).value();
    donor.rounding = rounding;
  }

  FitInputs full_inputs() const {
    FitInputs in = inputs();
    in.body_materials = body_materials;
    in.light_materials = light_materials;
    in.reference_mesh = std::span<const std::uint8_t>(reference);
    in.env = fit_testing::env_of({});
    return in;
  }

  std::expected<OutfitFitResult, std::string> fit() const {
    return fit_outfit_skin(sam.body, package, donor, body_materials, light_materials,
                           std::span<const std::uint8_t>(reference), fit_testing::env_of({}), {});
  }
};

// The index of the first report line that begins with `start`, or the report's size.
std::size_t line_starting(const std::vector<std::string>& report, std::string_view start) {
  return static_cast<std::size_t>(
      std::find_if(report.begin(), report.end(), [&](const std::string& line) { return line.starts_with(start); }) -
      report.begin());
}

TEST(WholeFitTest, FitsADonorWithEveryFeatureOntoSamTheSameWayTwice) {
  for (const FitStep& step : fit_steps()) ASSERT_NE(step.run, nullptr) << "step " << int{step.number};
  for (const std::uint8_t rounding : {std::uint8_t{0}, std::uint8_t{1}}) {
    SCOPED_TRACE(static_cast<int>(rounding));
    const WholeFit fit(rounding);
    const auto first = fit.fit();
    ASSERT_TRUE(first) << first.error();
    const auto second = fit.fit();
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, *second);

    const std::vector<std::string>& report = first->report;
    for (const std::string& line : report) EXPECT_TRUE(line.starts_with("  ")) << line;
    const auto three_d = std::count_if(report.begin(), report.end(), [](const std::string& line) {
      return line.starts_with("  3d:");
    });
    EXPECT_EQ(three_d, rounding ? 2 : 0);
    // Lines come in step order: the holster (step 28) before the rounding's (step 40 on).
    const std::size_t holster = line_starting(report, "  Holsterschale nach aussen: ");
    EXPECT_LT(holster, report.size());
    if (rounding) {
      EXPECT_LT(holster, line_starting(report, "  3d:"));
    }

    // The new bytes read back as Sam's mesh with the written skin stream, every vertex bound.
    const auto mesh = read_lod_mesh(first->mesh, fit.package.names);
    ASSERT_TRUE(mesh);
    const auto stream = find_skin_vertex_stream(first->mesh, *mesh);
    ASSERT_TRUE(stream);
    EXPECT_EQ(stream->vertices.size(), first->points);
    EXPECT_EQ(stream->indices.size(), first->strip_indices);
    for (std::size_t v = 0; v < stream->vertices.size(); ++v) {
      const auto& weights = stream->vertices[v].weights;
      EXPECT_GT(weights[0] + weights[1] + weights[2] + weights[3], 0) << v;
    }
    if (rounding) {
      EXPECT_GT(first->triangles, fit.donor.triangles.size());
    } else {
      EXPECT_EQ(first->triangles, fit.donor.triangles.size());
    }
    EXPECT_FALSE(first->eye_section_names.empty());
  }
}

// The steps this build holds, run on the same donor: what the rigid pieces and the neck region
// leave behind on a whole skin, the same on every run.
TEST(WholeFitTest, TheBuiltStepsGiveTheSameModelTwiceWithTheHolsterPushedOut) {
  const WholeFit fit(1);
  std::vector<FitStep> built;
  for (const FitStep& step : fit_steps()) {
    if (step.run) built.push_back(step);
  }
  const FitInputs inputs = fit.full_inputs();
  std::vector<FitModel> runs;
  for (int run = 0; run < 2; ++run) {
    FitModel model = start_fit_model(fit.donor);
    FitContext context{inputs, model, {}};
    ASSERT_TRUE(run_fit_steps(context, built));
    runs.push_back(std::move(model));
  }
  const FitModel& model = runs[0];
  EXPECT_EQ(model.report, runs[1].report);
  EXPECT_EQ(model.binding, runs[1].binding);
  EXPECT_EQ(model.holster_offsets, runs[1].holster_offsets);

  // The holster box is the donor's last eight points, the only ones low enough to move; the
  // rounding's new points come after the donor's.
  const std::size_t count = fit.donor.points.size();
  ASSERT_EQ(model.holster_offsets.size(), count);
  for (std::size_t i = 0; i < count; ++i) {
    if (i + 8 < count) {
      EXPECT_EQ(model.holster_offsets[i], 0.0f) << i;
    } else {
      EXPECT_LT(model.holster_offsets[i], 0.0f) << i;
      EXPECT_GE(model.holster_offsets[i], -1.0f) << i;
    }
  }
  EXPECT_LT(line_starting(model.report, "  Holsterschale nach aussen: 8 Punkte, hoechstens 1.00 bei x -22.0..-18.5"),
            model.report.size());
  EXPECT_EQ(model.binding_before_26.size(), count);
  for (std::size_t i = 0; i < count; ++i) EXPECT_FALSE(model.binding[i].empty()) << i;
}

// The steps that mend what this donor gets wrong, each with the start of the report line that
// says what it did, and the faces whose fit shows it (the mask takes the covered-face path).
struct StepMark {
  int step;
  std::string_view line;
  bool open_mouth;
  bool mask;
};

constexpr StepMark kStepMarks[] = {
    {6, "  Hand L auf die Laenge des Skeletts gebracht: ", true, true},
    {6, "  Hand R auf die Laenge des Skeletts gebracht: ", true, true},
    {7, "  Hand L: Finger laengs ihrer Knochen gedreht ", true, true},
    {7, "  Hand R: Finger laengs ihrer Knochen gedreht ", true, true},
    {8, "  Hand L: Fingerreihe lag ", true, true},
    {8, "  Hand R: Fingerreihe lag ", true, true},
    {15, "  Geraeteknochen [5] B PouchBack abgeworfen: ", true, true},
    {16, "  Starres Geraet [17] BF Radio <-> DA Nr 32: 0 Punkte auf DAs Anteil gesetzt, 1 vom Streugewicht befreit",
     true, true},
    {17, "  Nachbarschaft [17] BF Radio: 1 Punkte gingen als einzige nicht mit", true, true},
    {18, "  Steife Teile vom Kiefer geloest: ", false, true},
    {19, "  Kopfkette umgehaengt: ", true, true},
    {23, "  DAs eigener Hals wiederhergestellt (1 Spenderknochen): ", true, true},
    {24, "  2g fuer das bedeckte Gesicht zurueckgenommen: ", false, true},
    {25, "  Schaedel von der Gesichtsmechanik geloest: ", false, true},
    {29, "  Halsgebiet aus DAs eigener Bindung uebernommen: ", true, true},
    {30, "  Kinn folgt dem Kiefer: ", true, true},
    {31, "  Hand am Skelett gebunden: ", true, true},
    // Steps 34 and 35 run together in the first one's function.
    {34, "  Palette SamBody nachgezogen: BF L Eye statt B PouchBack, BF R Eye statt ", false, true},
    {37, "  0 Nahtpunkte auf eine gemeinsame Bindung gebracht, 3 Orte ohne gemeinsame Palette", true, true},
};

// Where Sam's finger tips end along the arms: 84 + 4.5 for the middle finger's extended tip bone,
// and 0.7 for its radius.
constexpr float kSamHandsEnd = 89.2f;

// The largest distance from the body's axis of a donor point, after all steps.
float arm_reach(const FitModel& model) {
  float reach = 0;
  for (const SkinVertex& p : model.points) reach = std::max(reach, std::fabs(p.x));
  return reach;
}

std::uint8_t bone_named(const FitModel& model, std::string_view name) {
  for (std::size_t b = 0; b < model.bones.size(); ++b) {
    if (model.bones[b].name == name) return static_cast<std::uint8_t>(b);
  }
  ADD_FAILURE() << name;
  return 0;
}

// The weight that a list gives `bone`.
std::uint32_t weight_of(const InfluenceList& list, std::uint8_t bone) {
  std::uint32_t w = 0;
  for (const Influence& entry : list) {
    if (entry.bone == bone) w += entry.weight;
  }
  return w;
}

// The donor points whose own bytes give Sam's bone `sam_bone`'s donor counterpart (or, for a
// number beyond Sam's skeleton, a donor bone of the donor's own) at least `least`.
std::vector<std::size_t> donor_points_on(const ParsedHautblock& donor, std::uint32_t sam_bone, int least) {
  const std::uint8_t bone = testkit::donor_bone_of(sam_bone);
  std::vector<std::size_t> found;
  for (std::size_t i = 0; i < donor.points.size(); ++i) {
    int w = 0;
    for (std::size_t s = 0; s < 4; ++s) {
      if (donor.points[i].bones[s] == bone) w += donor.points[i].weights[s];
    }
    if (w >= least) found.push_back(i);
  }
  return found;
}

bool any_bound_to(const std::vector<InfluenceList>& binding, std::uint8_t bone) {
  return std::any_of(binding.begin(), binding.end(), [&](const InfluenceList& list) {
    return std::any_of(list.begin(), list.end(), [&](const Influence& entry) { return entry.bone == bone; });
  });
}

// The donor departs from Sam where a step has something to mend (arms, hands and fingers out of
// place, the back pouch on a wide-ranging bone, a radio point on the wrong bone, its own neck and
// chin bones, a cap on the skull, a light triangle over the forehead); each of these steps must
// have acted in the fitted model, with the open mouth or with the mask.
TEST(WholeFitTest, EveryStepThatHasSomethingToMendLeavesItsMark) {
  for (const testkit::DonorFace face : {testkit::DonorFace::open_mouth, testkit::DonorFace::mask}) {
    const bool mask = face == testkit::DonorFace::mask;
    SCOPED_TRACE(mask ? "mask" : "open mouth");
    const WholeFit fit(0, face);
    const FitInputs inputs = fit.full_inputs();
    FitModel model = start_fit_model(fit.donor);
    FitContext context{inputs, model, {}};
    ASSERT_TRUE(run_fit_steps(context, fit_steps()));

    for (const StepMark& mark : kStepMarks) {
      if (mask ? !mark.mask : !mark.open_mouth) continue;
      EXPECT_LT(line_starting(model.report, mark.line), model.report.size()) << "step " << mark.step << ": " << mark.line;
    }

    // Steps 6 to 8: the hands, a fifth too long, end where Sam's do.
    EXPECT_NEAR(arm_reach(model), kSamHandsEnd, 0.5f);
    // Step 15: no point keeps the pouch bone that the donor does not move.
    EXPECT_FALSE(any_bound_to(model.binding, bone_named(model, "B PouchBack")));
    // Steps 16 and 17: the radio's one point on the upper spine hangs on the radio again, as its
    // neighbours do.
    const std::uint8_t radio = bone_named(model, "BF Radio");
    std::size_t radio_points = 0;
    for (const std::size_t i : donor_points_on(fit.donor, bone_named(model, "B Spine2"), 255)) {
      const SkinVertex& p = fit.donor.points[i];
      if (p.x < 5 || p.x > 11 || p.y < 12 || p.y > 18 || p.z < 123 || p.z > 133) continue;
      ++radio_points;
      EXPECT_GT(weight_of(model.binding[i], radio), 200u) << i;
    }
    EXPECT_EQ(radio_points, 1u);
    // Step 23: the points that the donor's own neck bone holds take the trunk's share over onto
    // Sam's neck (the inherited binding alone gives them at most 103 of 255 there).
    const std::uint8_t neck = bone_named(model, "B Neck");
    const std::vector<std::size_t> on_neck = donor_points_on(fit.donor, neck, 128);
    EXPECT_FALSE(on_neck.empty());
    for (const std::size_t i : on_neck) EXPECT_GT(weight_of(model.binding[i], neck), 120u) << i;
    // Step 30: the tube's ring on the donor's chin bone hangs on Sam's jaw alone, no longer partly
    // on the pelvis.
    const std::uint8_t jaw = bone_named(model, "BF Jaw");
    std::size_t ring = 0;
    for (const std::size_t i : donor_points_on(fit.donor, 61, 1)) {
      if (fit.donor.points[i].z > 60) continue;  // the two loose points around the jaw bone
      ++ring;
      EXPECT_EQ(weight_of(model.binding[i], jaw), 255u) << i;
    }
    EXPECT_EQ(ring, 16u);
    // Steps 29 and 30: the region below the hips is taken from the donor's own bones, the chin
    // bone mapped onto the jaw.
    const std::size_t region = line_starting(model.report, "  Halsgebiet aus DAs eigener Bindung uebernommen: ");
    ASSERT_LT(region, model.report.size());
    EXPECT_TRUE(model.report[region].ends_with("[Nr55->B Pelvis, Nr60->BF Jaw]")) << model.report[region];
    // Steps 34 and 35: with the mask the body's palette takes the eye bones in place of bones it
    // no longer needs, and the written section carries them.
    if (mask) {
      ASSERT_EQ(model.palette_patches.size(), 2u);
      const auto& palette = model.sections[0].palette;
      EXPECT_NE(std::find(palette.begin(), palette.end(), bone_named(model, "BF L Eye")), palette.end());
      EXPECT_NE(std::find(palette.begin(), palette.end(), bone_named(model, "BF R Eye")), palette.end());
    } else {
      EXPECT_TRUE(model.palette_patches.empty());
    }
  }
}

}  // namespace
}  // namespace bs
