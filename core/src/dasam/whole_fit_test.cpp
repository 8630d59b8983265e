// The whole fit: a donor with every feature the steps look for fitted onto the synthetic Sam
// through all 42 steps; any error fails it.

#include <gtest/gtest.h>

#include <algorithm>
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

  explicit WholeFit(std::uint8_t rounding) {
    donor = read_hautblock(testkit::hautblock_bytes(testkit::whole_fit_donor(0.6))).value();
    donor.rounding = rounding;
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
  FitInputs inputs = fit.inputs();
  inputs.body_materials = fit.body_materials;
  inputs.light_materials = fit.light_materials;
  inputs.reference_mesh = std::span<const std::uint8_t>(fit.reference);
  inputs.env = fit_testing::env_of({});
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

}  // namespace
}  // namespace bs
