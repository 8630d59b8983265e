// The outfit fitting on a synthetic Sam of about 8,000 vertices with a donor of about 25,000
// points and 50,000 triangles, and with a donor of half that size: the whole fit with the steps
// this build holds (run in table order, those not built yet left out), and each built step on
// its own, timed on a copy of the model that the steps before it left. The reference pose has
// the upper spine moved, so that re-posing moves the upper body. Comparing the full and the half
// donor shows a step whose time grows faster than its input: re-posing and inheriting the
// binding answer every donor point through the triangle grid, and each smoothing round of the
// weight steps is linear in the donor's edges, the eye and mouth steps look only at the
// triangles near the eyes and the mouth, the head chain is one shortest-path search over the
// donor's places (n log n), the collar's fallback asks a grid of points, the seam pairs around
// rigid pieces come from the triangles and from a grid of 1.2 cells (never from all pairs of
// places), and the neck region walks the points a fixed number of times, so the time per donor
// point stays about the same. The donor carries a holster and the rounding flag, so that every
// step has work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "dasam/fit_outfit.h"
#include "testkit/synthetic_sam.h"
#include "testkit/whole_fit_kit.h"
#include "upkg/package.h"

namespace {

// Sam's detail for about 8,000 vertices; the donor's for about 25,000 points, and 1/sqrt(2) of
// it for half as many.
constexpr double kSamDetail = 1.3;
constexpr double kDonorDetail = 1.3;

struct Scene {
  bs::testkit::SyntheticSam sam;
  bs::Package package;
  bs::ParsedHautblock donor;
  std::vector<std::string> body_materials{bs::testkit::kSamMaterials[0]};
  std::vector<bs::LightMaterial> light_materials{{1, bs::testkit::kSamMaterials[1]}};
  std::vector<std::uint8_t> reference;

  explicit Scene(double donor_detail)
      : sam(bs::testkit::synthetic_sam(kSamDetail)),
        package(bs::parse_package(sam.package).value()),
        donor(bs::read_hautblock(bs::testkit::hautblock_bytes(bs::testkit::whole_fit_donor(donor_detail))).value()),
        reference(bs::testkit::synthetic_sam_posed(sam, "B Spine2", {0.5f, 0, 0.3f})) {
    donor.rounding = 1;
  }

  bs::FitInputs inputs() const {
    bs::FitInputs in;
    in.target_mesh = sam.body;
    in.target_package = &package;
    in.donor = &donor;
    in.body_materials = body_materials;
    in.light_materials = light_materials;
    in.reference_mesh = std::span<const std::uint8_t>(reference);
    return in;
  }
};

const Scene& scene(bool half) {
  static const Scene full(kDonorDetail);
  static const Scene halved(kDonorDetail / std::sqrt(2.0));
  return half ? halved : full;
}

std::vector<bs::FitStep> built_steps() {
  std::vector<bs::FitStep> steps;
  for (const bs::FitStep& step : bs::fit_steps()) {
    if (step.run) steps.push_back(step);
  }
  return steps;
}

void count(benchmark::State& state, const Scene& s) {
  state.counters["donor_points"] = static_cast<double>(s.donor.points.size());
  state.counters["donor_triangles"] = static_cast<double>(s.donor.triangles.size());
  state.counters["sam_vertices"] = static_cast<double>(s.sam.mesh.stream_vertices.size());
  // Seconds per donor point: the same for the full and the half donor when a step grows linearly.
  state.counters["per_donor_point"] = benchmark::Counter(static_cast<double>(s.donor.points.size()),
                                                         benchmark::Counter::kIsIterationInvariantRate |
                                                             benchmark::Counter::kInvert);
}

void BM_DasamFit(benchmark::State& state) {
  const Scene& s = scene(state.range(0) == 1);
  const std::vector<bs::FitStep> steps = built_steps();
  const bs::FitInputs inputs = s.inputs();
  for (auto _ : state) {
    auto result = bs::fit_outfit_skin_with_steps(inputs, steps);
    if (!result) state.SkipWithError(result.error().c_str());
    benchmark::DoNotOptimize(result);
  }
  state.counters["steps"] = static_cast<double>(steps.size());
  count(state, s);
}
BENCHMARK(BM_DasamFit)->ArgName("half")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// One built step: the steps before it run once outside the timing.
void run_step(benchmark::State& state, std::size_t index, bool half) {
  const Scene& s = scene(half);
  const std::vector<bs::FitStep> steps = built_steps();
  const bs::FitInputs inputs = s.inputs();
  bs::FitModel before = bs::start_fit_model(s.donor);
  bs::FitContext context{inputs, before, {}};
  if (auto done = bs::run_fit_steps(context, std::span(steps).first(index)); !done) {
    state.SkipWithError(done.error().c_str());
    return;
  }
  const std::span<const bs::FitStep> step = std::span(steps).subspan(index, 1);
  std::size_t seam_pairs = 0;
  for (auto _ : state) {
    state.PauseTiming();
    bs::FitModel model = before;
    state.ResumeTiming();
    bs::FitContext step_context{inputs, model, {}};
    auto done = bs::run_fit_steps(step_context, step);
    if (!done) state.SkipWithError(done.error().c_str());
    benchmark::DoNotOptimize(model);
    seam_pairs = model.seam_places.pairs.size();
  }
  count(state, s);
  // The seam pairs grow with the points near rigid pieces and with how densely they lie.
  if (seam_pairs > 0) state.counters["seam_pairs"] = static_cast<double>(seam_pairs);
}

const bool kStepsRegistered = [] {
  const std::vector<bs::FitStep> steps = built_steps();
  for (std::size_t i = 0; i < steps.size(); ++i) {
    for (const bool half : {false, true}) {
      const std::string name = "BM_DasamStep/" + std::to_string(steps[i].number) + "_" + std::string(steps[i].name) +
                               (half ? "/half" : "/full");
      benchmark::RegisterBenchmark(name.c_str(), [i, half](benchmark::State& state) { run_step(state, i, half); })
          ->Unit(benchmark::kMillisecond);
    }
  }
  return true;
}();

}  // namespace
