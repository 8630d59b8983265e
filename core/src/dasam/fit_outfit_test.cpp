/*
 * Tests the frame around the fitting steps rather than the fitting itself: which steps run, in
 * what order, and what reaches the caller. Tiny marker steps write their number and side into the
 * report, so the report of a successful run is its execution trace. Other cases check the donor's
 * refusal, the model's starting state, the full step table and the way to variables and
 * diagnostics.
 */
#include "dasam/fit_outfit.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <fmt/format.h>

#include "dasam/fit_env.h"

namespace bs {
namespace {

// Four points and two triangles that share the edge between points 1 and 2, enough to pass
// check_donor.
ParsedHautblock small_donor() {
  ParsedHautblock donor;
  donor.points.resize(4);
  donor.triangles = {{{0, 1, 2}, 0}, {{2, 1, 3}, 1}};
  return donor;
}

// Each test step leaves its number (and the side) in the report.
template <int N>
FitStepResult mark(FitContext& context) {
  // mark<4> pushes "4L" and "4R" on the two sides, while a step run without a side pushes the bare
  // number.
  context.push_report(context.side.empty() ? fmt::format("{}", N) : fmt::format("{}{}", N, context.side));
  return {};
}

FitStepResult failing(FitContext&) { return std::unexpected(std::string("Zielmodell hat keine Dreiecke")); }

// Owns what the inputs only borrow, so a Call must outlive each FitInputs taken from it. Lights
// are held as a span over the vector: fill them first, then call inputs(), as a later assignment
// may move the storage.
struct Call {
  Package package;
  ParsedHautblock donor = small_donor();
  std::vector<LightMaterial> lights;
  FitInputs inputs() const {
    FitInputs in;
    in.target_package = &package;
    in.donor = &donor;
    in.light_materials = lights;
    return in;
  }
};

TEST(FitOutfitTest, RunnerKeepsOrderConditionsAndSides) {
  using enum FitWhen;
  // One step for each condition, with two neighbouring per-side steps to show how sides and steps
  // nest.
  const FitStep steps[] = {
      {1, "a", always, mark<1>},           {2, "b", with_reference, mark<2>}, {3, "c", with_differing_bones, mark<3>},
      {4, "d", per_side, mark<4>},         {5, "e", per_side, mark<5>},       {9, "f", always, mark<9>},
      {38, "g", with_light_materials, mark<38>}, {39, "h", with_rounding, mark<39>}, {42, "i", always, mark<42>},
  };
  Call call;
  auto plain = fit_outfit_skin_with_steps(call.inputs(), steps);
  ASSERT_TRUE(plain) << plain.error();
  // The per-side steps run as a block, 4 and 5 for L and then both for R, not 4L, 4R, 5L, 5R.
  // Steps 2, 3, 38 and 39 are absent because there is no reference, no light material and no
  // rounding flag.
  EXPECT_EQ(plain->report, (std::vector<std::string>{"1", "4L", "5L", "4R", "5R", "9", "42"}));

  // A reference runs step 2; step 3 also needs a bone that differs, which none of these steps finds.
  call.lights = {{1, "glow"}};
  call.donor.rounding = 1;
  // A single byte is enough, because the marker steps never parse the mesh; only the presence of a
  // reference counts.
  const std::uint8_t reference[] = {0};
  FitInputs with_all = call.inputs();
  with_all.reference_mesh = std::span<const std::uint8_t>(reference);
  auto all = fit_outfit_skin_with_steps(with_all, steps);
  ASSERT_TRUE(all) << all.error();
  // Now 2, 38 and 39 appear too. 3 stays out because differing_count is still 0.
  EXPECT_EQ(all->report, (std::vector<std::string>{"1", "2", "4L", "5L", "4R", "5R", "9", "38", "39", "42"}));
}

TEST(FitOutfitTest, StepThreeRunsOnlyWhenABoneDiffers) {
  using enum FitWhen;
  const FitStep steps[] = {
      {2, "compare", with_reference,
       [](FitContext& context) -> FitStepResult {
         // Stands in for a real comparison. The count changes while the steps are running, so the
         // condition of step 3 has to be looked at when its turn comes, not before the run.
         context.model.differing_count = 1;
         return {};
       }},
      {3, "repose", with_differing_bones, mark<3>},
  };
  Call call;
  const std::uint8_t reference[] = {0};
  FitInputs inputs = call.inputs();
  // Without a reference step 2 is skipped, the count stays 0 and step 3 is skipped as well.
  EXPECT_TRUE(fit_outfit_skin_with_steps(inputs, steps)->report.empty());
  inputs.reference_mesh = std::span<const std::uint8_t>(reference);
  EXPECT_EQ(fit_outfit_skin_with_steps(inputs, steps)->report, std::vector<std::string>{"3"});
}

TEST(FitOutfitTest, AFailingStepEndsTheFitWithoutReport) {
  using enum FitWhen;
  Call call;
  // A step skipped by its condition is not run.
  const FitStep skipped[] = {{1, "a", always, mark<1>}, {38, "goggle_light_spot", with_light_materials, mark<38>}};
  // 38 is missing because the call has no light materials, and a skipped step is not an error.
  EXPECT_EQ(fit_outfit_skin_with_steps(call.inputs(), skipped)->report, std::vector<std::string>{"1"});

  // Steps 1 and 4 have already pushed their lines when step 9 fails; the caller gets the error
  // text alone.
  const FitStep failing_steps[] = {{1, "a", always, mark<1>}, {4, "d", per_side, mark<4>}, {9, "f", always, failing}};
  auto result = fit_outfit_skin_with_steps(call.inputs(), failing_steps);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Zielmodell hat keine Dreiecke");
}

TEST(FitOutfitTest, TheWholeTableNamesEveryStepInOrder) {
  const std::span<const FitStep> steps = fit_steps();
  ASSERT_EQ(steps.size(), 42u);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Step n sits at index n - 1, so steps[41] below is step 42.
    EXPECT_EQ(steps[i].number, i + 1);
    EXPECT_FALSE(steps[i].name.empty());
  }
  EXPECT_EQ(steps[0].name, "read_target");
  EXPECT_EQ(steps[41].name, "write_render_part");
  // Asked for as 9, 1, 41 but returned in table order: step 1 comes first and step 41 last.
  const std::vector<FitStep> chosen = chosen_fit_steps({9, 1, 41});
  ASSERT_EQ(chosen.size(), 3u);
  EXPECT_EQ(chosen[0].number, 1);
  EXPECT_EQ(chosen[2].name, "sections_and_strips");

  // Every step of the table is built.
  for (const FitStep& step : fit_steps()) EXPECT_NE(step.run, nullptr) << step.number;
}

TEST(FitOutfitTest, DonorIsCheckedBeforeAnyStep) {
  struct Case {
    const char* name;
    std::size_t points;
    std::vector<HautTriangle> triangles;
    std::string error;
  };
  // An empty error marks a donor that must pass. The second case has both faults and shows that
  // the missing points are reported first; the third has a good triangle 0, so the check has to go
  // on to triangle 1. 65535 is the largest corner a 16-bit index can hold.
  const Case cases[] = {
      {"no points", 0, {}, "Spenderhaut hat keine Punkte"},
      {"no points but triangles", 0, {{{0, 0, 0}, 0}}, "Spenderhaut hat keine Punkte"},
      {"corner at the count", 3, {{{0, 1, 2}, 0}, {{1, 3, 2}, 0}},
       "Spenderdreieck 1 verweist auf Punkt 3, die Haut hat nur 3 Punkte"},
      {"last corner far out", 3, {{{0, 1, 65535}, 1}}, "Spenderdreieck 0 verweist auf Punkt 65535, die Haut hat nur 3 Punkte"},
      {"points without triangles", 1, {}, ""},
  };
  using enum FitWhen;
  const FitStep steps[] = {{1, "a", always, mark<1>}};
  for (const Case& c : cases) {
    Call call;
    call.donor.points.assign(c.points, SkinVertex{});
    call.donor.triangles = c.triangles;
    auto result = fit_outfit_skin_with_steps(call.inputs(), steps);
    if (c.error.empty()) {
      EXPECT_TRUE(result) << c.name;
    } else {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error(), c.error) << c.name;
    }
  }
}

TEST(FitOutfitTest, ModelStartsAsACopyOfTheDonor) {
  ParsedHautblock donor = small_donor();
  // Values other than the defaults, so that a model left unfilled could not compare equal.
  donor.points[2].x = 7.5f;
  donor.extra = {{1, 2, 3, 4, 5, 6, 7, 8}};
  donor.rounding = 1;
  const FitModel model = start_fit_model(donor);
  EXPECT_EQ(model.points, donor.points);
  EXPECT_EQ(model.triangles, donor.triangles);
  EXPECT_EQ(model.extra, donor.extra);
  EXPECT_EQ(model.rounding, 1);
  // One entry for each of the four donor points.
  EXPECT_EQ(model.binding.size(), 4u);
}

TEST(FitOutfitTest, StepsReadVariablesAndWriteDiagnosticsThroughTheCall) {
  using enum FitWhen;
  const FitStep steps[] = {{16, "probe", always, [](FitContext& context) -> FitStepResult {
                              // The step reaches the variable through the call's own lookup, so
                              // the test needs no change to the process environment.
                              if (auto probe = fit_var_point(context.inputs.env, FitVar::geraet)) {
                                context.diagnostic(fmt::format("GERAET bei {},{},{}", (*probe)[0], (*probe)[1], (*probe)[2]));
                              }
                              return {};
                            }}};
  Call call;
  std::vector<std::string> lines;
  FitInputs inputs = call.inputs();
  inputs.env = [](std::string_view name) -> std::optional<std::string> {
    if (name == "GERAET") return "1, 2,3";
    return std::nullopt;
  };
  // Captures lines by reference, so the vector must live until the fit has returned.
  inputs.diagnostics = [&](std::string_view line) { lines.emplace_back(line); };
  auto result = fit_outfit_skin_with_steps(inputs, steps);
  ASSERT_TRUE(result);
  EXPECT_TRUE(result->report.empty());  // diagnostics never reach the report
  EXPECT_EQ(lines, std::vector<std::string>{"GERAET bei 1,2,3"});
}

}  // namespace
}  // namespace bs
