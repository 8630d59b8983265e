// Editing one package many times over: a 200 MB package of 2,000 objects with 50 of them
// replaced. All 50 at once should cost no more than twice one copy of the package (counter
// at_once_over_copy, goal at most 2); the old way, one edit after another with a parse between,
// copies the package for every edit and is measured beside it. A prebuilt stage with 50 object
// parts for the package goes the same way (counter stage_over_copy).
#include <benchmark/benchmark.h>

#include <chrono>
#include <vector>

#include "stages/prebuilt_install.h"
#include "testkit/package_builder.h"
#include "testkit/prebuilt_writer.h"
#include "upkg/package.h"
#include "upkg/package_edit.h"

namespace {

constexpr std::size_t kObjects = 2'000;
constexpr std::size_t kObjectBytes = 100'000;
constexpr std::size_t kReplaced = 50;

struct BigPackage {
  std::vector<std::uint8_t> bytes;
  bs::Package package;
  std::vector<std::vector<std::uint8_t>> new_data;
  std::vector<bs::PackageEdit> edits;
};

const BigPackage& big_package() {
  static const BigPackage big = [] {
    BigPackage p;
    bs::testkit::PackageBuilder builder(bs::testkit::PackageLayout::Scx);
    for (std::size_t k = 0; k < kObjects; ++k) {
      builder.add_export("StaticMesh", "Mesh" + std::to_string(k),
                         std::vector<std::uint8_t>(kObjectBytes, static_cast<std::uint8_t>(k)));
    }
    p.bytes = builder.build();
    p.package = bs::parse_package(p.bytes).value();
    for (std::size_t k = 0; k < kReplaced; ++k) {
      p.new_data.emplace_back(kObjectBytes / 2 + 997 * k, static_cast<std::uint8_t>(0xA0 + k));
    }
    // Spread over the package, the later ones first, as a build's steps come.
    for (std::size_t k = 0; k < kReplaced; ++k) {
      p.edits.push_back(bs::ReplaceObjectData{(kReplaced - k) * (kObjects / kReplaced) - 1, p.new_data[k]});
    }
    return p;
  }();
  return big;
}

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// One plain copy of the package, the yardstick of the edits.
double seconds_to_copy(const std::vector<std::uint8_t>& bytes) {
  const auto start = std::chrono::steady_clock::now();
  std::vector<std::uint8_t> copy(bytes);
  benchmark::DoNotOptimize(copy.data());
  return seconds_since(start);
}

void BM_PackageEdits50AtOnce(benchmark::State& state) {
  const BigPackage& p = big_package();
  double copy_seconds = 0, edit_seconds = 0;
  for (auto _ : state) {
    copy_seconds += seconds_to_copy(p.bytes);

    const auto start = std::chrono::steady_clock::now();
    auto edited = bs::apply_package_edits(p.package, p.bytes, p.edits);
    const double elapsed = seconds_since(start);
    if (!edited) state.SkipWithError("edits refused");
    edit_seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  state.counters["package_MB"] = static_cast<double>(p.bytes.size()) / 1e6;
  state.counters["copy_ms"] = copy_seconds * 1e3 / static_cast<double>(state.iterations());
  state.counters["at_once_over_copy"] = edit_seconds / copy_seconds;
}
BENCHMARK(BM_PackageEdits50AtOnce)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PackageEdits50InTurn(benchmark::State& state) {
  const BigPackage& p = big_package();
  for (auto _ : state) {
    std::vector<std::uint8_t> bytes = p.bytes;
    bs::Package package = p.package;
    for (const bs::PackageEdit& edit : p.edits) {
      const auto& replace = std::get<bs::ReplaceObjectData>(edit);
      auto edited = bs::replace_object_data(package, bytes, replace.export_index, replace.data);
      if (!edited) state.SkipWithError("edit refused");
      bytes = std::move(*edited);
      package = bs::parse_package(bytes).value();
    }
    benchmark::DoNotOptimize(bytes.data());
  }
}
BENCHMARK(BM_PackageEdits50InTurn)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_PrebuiltStage50Parts(benchmark::State& state) {
  const BigPackage& p = big_package();
  bs::PrebuiltStage stage{"Bench", {}};
  for (const bs::PackageEdit& edit : p.edits) {
    const auto& replace = std::get<bs::ReplaceObjectData>(edit);
    const bs::ExportEntry& e = p.package.exports[replace.export_index];
    const std::vector<std::uint8_t> original(p.bytes.begin() + e.serial_offset,
                                             p.bytes.begin() + e.serial_offset + e.serial_size);
    const std::vector<std::uint8_t> result(replace.data.begin(), replace.data.end());
    stage.entries.push_back(bs::testkit::make_prebuilt_entry("Big.uax", e.object_name, original, result));
  }
  double copy_seconds = 0, stage_seconds = 0;
  for (auto _ : state) {
    copy_seconds += seconds_to_copy(p.bytes);

    std::vector<std::string> report;
    const auto start = std::chrono::steady_clock::now();
    auto installed = bs::install_prebuilt_stage(stage, "Big.uax", p.bytes, {}, report);
    const double elapsed = seconds_since(start);
    if (!installed) state.SkipWithError(installed.error().c_str());
    stage_seconds += elapsed;
    state.SetIterationTime(elapsed);
  }
  state.counters["stage_over_copy"] = stage_seconds / copy_seconds;
}
BENCHMARK(BM_PrebuiltStage50Parts)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
