// The device-bone steps of the outfit fitting when many donor points lose their binding at once:
// a donor whose 2,500 to 20,000 points over a target device bone hang on wide-ranging bones
// (step 15 drops the bone from all of them, step 16 finds no counterpart and frees them), and one
// whose stiff points hang on the jaw (step 18 frees them all). Every such point with nothing left
// takes the list of the nearest untouched point, of which there are about as many as points
// lost; the time per lost point stays flat as the donor grows when that search is not a scan.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "dasam/device_bones.h"
#include "dasam/fit_steps.h"
#include "testkit/device_bones_kit.h"

namespace {

bs::testkit::DeviceSceneOptions options_for(std::size_t points, bs::testkit::DonorDevice donor, const char* name) {
  bs::testkit::DeviceSceneOptions options;
  options.donor = donor;
  options.device_name = name;
  options.device_points = points;
  options.donor_body_side = static_cast<std::size_t>(std::sqrt(static_cast<double>(points)));
  return options;
}

void run_device_step(benchmark::State& state, bs::FitStepFunction step, bs::testkit::DonorDevice donor,
                     const char* name) {
  const auto points = static_cast<std::size_t>(state.range(0));
  const bs::FitModel scene = bs::testkit::device_scene(options_for(points, donor, name));
  const std::vector<bs::LightMaterial> light{{bs::testkit::kSceneLightKind, "Glow"}};
  bs::FitInputs inputs;
  inputs.light_materials = light;
  for (auto _ : state) {
    state.PauseTiming();
    bs::FitModel model = scene;
    state.ResumeTiming();
    bs::FitContext context{inputs, model, {}};
    if (!step(context) || model.report.empty()) state.SkipWithError("the step changed nothing");
    benchmark::DoNotOptimize(model.binding.data());
  }
  state.SetComplexityN(static_cast<std::int64_t>(points));
  state.counters["per_lost_point"] =
      benchmark::Counter(static_cast<double>(points), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DeviceBonesDrop(benchmark::State& state) {
  run_device_step(state, bs::drop_device_bones, bs::testkit::DonorDevice::none, "BF Radio");
}
void BM_DeviceBonesNoCounterpart(benchmark::State& state) {
  run_device_step(state, bs::rigid_devices, bs::testkit::DonorDevice::none, "BF Radio");
}
void BM_DeviceBonesJaw(benchmark::State& state) {
  run_device_step(state, bs::free_stiff_parts_from_jaw, bs::testkit::DonorDevice::rigid_part, "BF Jaw");
}

BENCHMARK(BM_DeviceBonesDrop)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceBonesNoCounterpart)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DeviceBonesJaw)->Arg(2500)->Arg(5000)->Arg(10000)->Arg(20000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

}  // namespace
