// The new weapons' sheet packing: render jobs whose renderer only copies prepared noise pictures,
// so that packing dominates, at sheet edges 2048 and 4096, with the process held to 1, 2, 4 and
// all processors (affinity; the worker count follows), with the default memory budget and without
// one, and with 1, 2 or 6 jobs (fewer jobs than processors, as at the end of every run or when the
// budget admits only some of the jobs, shows whether the jobs that run keep every processor
// busy). Goals: a speed-up of at least 0.8·k over one processor at k processors (busy_share tells
// a run that leaves processors idle from a machine that others share), and a resident-set peak no
// higher than the budget plus one job plus a fixed margin. On one processor the jobs run one at a
// time, so rss_growth_MiB there is the peak of one job, to set beside job_estimate_MiB.
//
// Beside it: one 4096² level of the colour-true DXT1 compressor (hue measure on and off) on 1, 6
// and all hardware threads, and its speed-up over one thread from runs taken in turns with the
// least, median and greatest ratio (SheetDxt1SpeedUp); and the sheet baker at 1024 and 4096 with
// its peak bytes per texel, which checks the estimate the budget plans with (kBakerBytesPerTexel).
//
//   build/bench/bench/bs_bench --benchmark_filter='SheetPacking|SheetBake|SheetDxt1'
#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <sched.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <thread>
#include <tuple>
#include <vector>

#include "neuwaffen/mesh_sheet_baker.h"
#include "neuwaffen/sheet_packing.h"
#include "peak_memory.h"
#include "textur/dxt1_colour_true.h"

namespace {

using namespace bs;
using bs::bench::current_rss_mib;
using bs::bench::peak_rss_mib;
using bs::bench::reset_peak_rss;

RgbaImage noise(std::uint32_t edge, std::uint32_t seed) {
  RgbaImage image{std::vector<std::uint8_t>(std::size_t{edge} * edge * 4), edge, edge};
  std::uint32_t state = seed * 2654435761u + 1;
  for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
    state = state * 1664525u + 1013904223u;
    image.pixels[i] = static_cast<std::uint8_t>(state >> 24);
    image.pixels[i + 1] = static_cast<std::uint8_t>(state >> 16);
    image.pixels[i + 2] = static_cast<std::uint8_t>(state >> 8);
    image.pixels[i + 3] = 255;
  }
  return image;
}

// Holds the calling thread, and every thread it starts, to the first `count` processors it may
// use (0: all of them); restores the old set when it goes.
class Affinity {
 public:
  explicit Affinity(int count) {
    sched_getaffinity(0, sizeof(old_), &old_);
    if (count == 0) return;
    cpu_set_t set;
    CPU_ZERO(&set);
    for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < count; ++cpu)
      if (CPU_ISSET(cpu, &old_)) CPU_SET(cpu, &set), ++taken;
    sched_setaffinity(0, sizeof(set), &set);
  }
  ~Affinity() { sched_setaffinity(0, sizeof(old_), &old_); }
  int processors() const {
    cpu_set_t now;
    sched_getaffinity(0, sizeof(now), &now);
    return CPU_COUNT(&now);
  }

 private:
  cpu_set_t old_;
};

// How well a run keeps its processors busy, whatever else shares them: every 10 ms it counts the
// process's threads that run or wait for a processor (state R in /proc), itself left out, and
// averages min(count, processors) / processors. A shared machine lowers the speed-up but not
// this share, which falls only while the run has fewer threads ready than processors.
class BusyShare {
 public:
  explicit BusyShare(int processors)
      : processors_(processors), sampler_([this](std::stop_token stop) { sample(stop); }) {}

  double share() {
    sampler_.request_stop();
    sampler_.join();
    return samples_ == 0 ? 0 : ready_sum_ / (static_cast<double>(samples_) * processors_);
  }

 private:
  // Whether the thread's state in /proc/self/task/<tid>/stat is R. A thread that ends between the
  // listing and the reading leaves no file, or one whose read fails (ESRCH): it is not ready.
  static bool running(const char* tid) {
    const std::string path = std::string("/proc/self/task/") + tid + "/stat";
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    char buffer[512];
    const ssize_t got = read(fd, buffer, sizeof(buffer));
    close(fd);
    if (got <= 0) return false;
    const std::string_view stat(buffer, static_cast<std::size_t>(got));
    const std::size_t name_end = stat.rfind(')');
    return name_end != std::string_view::npos && name_end + 2 < stat.size() && stat[name_end + 2] == 'R';
  }

  void sample(const std::stop_token& stop) {
    const std::string self = std::to_string(gettid());
    while (!stop.stop_requested()) {
      int ready = 0;
      if (DIR* tasks = opendir("/proc/self/task")) {
        while (const dirent* task = readdir(tasks)) {
          if (task->d_name[0] == '.' || self == task->d_name) continue;
          if (running(task->d_name)) ++ready;
        }
        closedir(tasks);
      }
      ready_sum_ += std::min(ready, processors_);
      ++samples_;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }

  const int processors_;
  double ready_sum_ = 0;
  std::size_t samples_ = 0;
  std::jthread sampler_;  // last, so that it starts once the counts are set
};

// Args: sheet edge, processors (0 = all), budget (1 = default, 0 = none), jobs.
void SheetPacking(benchmark::State& state) {
  const auto edge = static_cast<std::uint32_t>(state.range(0));
  const bool budgeted = state.range(2) != 0;
  const auto job_count = static_cast<std::size_t>(state.range(3));
  const SheetImages prepared = {noise(edge, 1), noise(edge, 2), noise(edge, 3)};
  // The renderer holds nothing but the three pictures it returns (12 bytes per texel).
  const SheetRender render{[&prepared] { return prepared; }, edge, 12};
  const std::vector<SheetJob> jobs(job_count, SheetJob{{"D", "N", "S"}, render});
  const std::vector<StopSizes> stops(job_count, StopSizes{4, 4, 4});

  const Affinity affinity(static_cast<int>(state.range(1)));
  const int processors = affinity.processors();
  SheetPackingOptions options;
  options.processors = static_cast<unsigned>(processors);
  options.memory_budget = budgeted ? kDefaultSheetMemoryBudget : UINT64_MAX;
  double seconds = 0, peak_mib = 0, busy_share = 0;
  const double base_mib = current_rss_mib();
  for (auto _ : state) {
    reset_peak_rss();
    BusyShare busy(processors);
    const auto start = std::chrono::steady_clock::now();
    auto slots = pack_sheet_jobs(jobs, stops, options);
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    busy_share = busy.share();
    peak_mib = std::max(peak_mib, peak_rss_mib());
    if (!slots) state.SkipWithError(slots.error().c_str());
    benchmark::DoNotOptimize(slots);
  }
  const double ms_per_job = seconds * 1000 / static_cast<double>(state.iterations() * job_count);
  static std::map<std::tuple<std::uint32_t, bool, std::size_t>, double> one_processor_ms;
  const auto key = std::tuple(edge, budgeted, job_count);
  if (processors == 1) one_processor_ms[key] = ms_per_job;
  const auto one = one_processor_ms.find(key);
  state.counters["processors"] = processors;
  state.counters["ms/job"] = ms_per_job;
  state.counters["Mtexel/s"] = 3.0 * edge * edge / (ms_per_job * 1000);
  if (one != one_processor_ms.end()) {
    state.counters["speedup"] = one->second / ms_per_job;
    state.counters["of_ideal"] = one->second / ms_per_job / processors;
  }
  state.counters["busy_share"] = busy_share;
  state.counters["rss_peak_MiB"] = peak_mib;
  state.counters["rss_base_MiB"] = base_mib;
  state.counters["rss_growth_MiB"] = peak_mib - base_mib;
  state.counters["job_estimate_MiB"] = static_cast<double>(sheet_job_bytes(render)) / (1 << 20);
  if (budgeted) state.counters["budget_MiB"] = static_cast<double>(kDefaultSheetMemoryBudget) / (1 << 20);
}
BENCHMARK(SheetPacking)
    ->ArgNames({"edge", "cpus", "budget", "jobs"})
    ->ArgsProduct({{2048, 4096}, {1, 2, 4, 0}, {1, 0}, {1, 2, 6}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void SheetDxt1(benchmark::State& state) {
  const RgbaImage image = noise(4096, 7);
  const bool keep_hue = state.range(0) != 0;
  const auto threads = static_cast<unsigned>(state.range(1));  // 0: one per hardware thread
  for (auto _ : state) benchmark::DoNotOptimize(compress_dxt1(image, keep_hue, threads));
  state.counters["Mtexel/s"] =
      benchmark::Counter(4096.0 * 4096 * static_cast<double>(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}
BENCHMARK(SheetDxt1)->ArgNames({"hue", "threads"})->ArgsProduct({{0, 1}, {1, 6, 0}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

double median(std::vector<double> values) {
  std::ranges::sort(values);
  const std::size_t n = values.size();
  return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The speed-up of one 4096² level shared over every processor the process may use, against one
// thread. A single one-thread run varies by more than a tenth on a quiet machine, so the two are
// timed in turns, round by round (one thread first in even rounds, last in odd ones), so that a
// drift of the machine's speed falls on both alike, and each round gives its own ratio: reported
// are the least, the median and the greatest ratio, with the median times and the spread
// (greatest / least − 1) of each side.
void SheetDxt1SpeedUp(benchmark::State& state) {
  const RgbaImage image = noise(4096, 7);
  const bool keep_hue = state.range(0) != 0;
  const auto rounds = static_cast<int>(state.range(1));
  const unsigned threads = static_cast<unsigned>(Affinity(0).processors());
  const auto time_ms = [&](unsigned count) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(compress_dxt1(image, keep_hue, count));
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> one, all, ratio;
  for (auto _ : state) {
    for (int round = 0; round < rounds; ++round) {
      double single = 0, shared = 0;
      if (round % 2 == 0) {
        single = time_ms(1);
        shared = time_ms(threads);
      } else {
        shared = time_ms(threads);
        single = time_ms(1);
      }
      one.push_back(single);
      all.push_back(shared);
      ratio.push_back(single / shared);
    }
  }
  const auto spread = [](const std::vector<double>& v) { return std::ranges::max(v) / std::ranges::min(v) - 1; };
  state.counters["threads"] = threads;
  state.counters["rounds"] = static_cast<double>(ratio.size());
  state.counters["ms_1"] = median(one);
  state.counters["ms_1_spread"] = spread(one);
  state.counters["ms_all"] = median(all);
  state.counters["ms_all_spread"] = spread(all);
  state.counters["speedup_min"] = std::ranges::min(ratio);
  state.counters["speedup_median"] = median(ratio);
  state.counters["speedup_max"] = std::ranges::max(ratio);
}
BENCHMARK(SheetDxt1SpeedUp)
    ->ArgNames({"hue", "rounds"})
    ->ArgsProduct({{0, 1}, {9}})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A grid of square islands over about 60 % of the sheet, 2 × 32 × 32 triangles in eight groups.
std::vector<PartTriangle> island_grid() {
  std::vector<PartTriangle> triangles;
  const float cell = 1.0f / 32;
  for (int row = 0; row < 32; ++row)
    for (int column = 0; column < 32; ++column) {
      const float u0 = column * cell, v0 = row * cell, u1 = u0 + 0.78f * cell, v1 = v0 + 0.78f * cell;
      const auto corner = [](float u, float v) { return TexCoord{u, v}; };
      PartTriangle a;
      a.uv = {corner(u0, v0), corner(u1, v0), corner(u1, v1)};
      a.group = static_cast<std::uint32_t>((row + column) % 8);
      for (std::size_t k = 0; k < 3; ++k) {
        a.position[k] = {a.uv[k].u * 10, a.uv[k].v * 10, 0};
        a.normal[k] = {0, 0, 1};
      }
      PartTriangle b = a;
      b.uv = {corner(u0, v0), corner(u1, v1), corner(u0, v1)};
      for (std::size_t k = 0; k < 3; ++k) b.position[k] = {b.uv[k].u * 10, b.uv[k].v * 10, 0};
      triangles.push_back(a);
      triangles.push_back(b);
    }
  return triangles;
}

void SheetBake(benchmark::State& state) {
  const auto size = static_cast<std::uint32_t>(state.range(0));
  const std::vector<PartTriangle> triangles = island_grid();
  const std::vector<std::span<const PartTriangle>> lists = {triangles};
  const TexelShader shader = [](std::size_t, std::size_t, std::array<float, 3>, std::uint64_t, PartKind, Vec3 p, Vec3,
                                float) {
    return ShadedTexel{p.x * 20, p.y * 20, 90, 0.01f * (p.x - p.y), 120};
  };
  double growth_mib = 0;
  for (auto _ : state) {
    const double before = current_rss_mib();
    reset_peak_rss();
    BakedSheets sheets = bake_mesh_sheets(lists, size, static_cast<float>(size) / 10, shader);
    growth_mib = std::max(growth_mib, peak_rss_mib() - before);
    benchmark::DoNotOptimize(sheets);
  }
  const double texels = double(size) * size;
  state.counters["texels/s"] =
      benchmark::Counter(texels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_B/texel"] = growth_mib * (1 << 20) / texels;
  state.counters["estimate_B/texel"] = static_cast<double>(kBakerBytesPerTexel);
}
BENCHMARK(SheetBake)->ArgName("size")->Arg(1024)->Arg(4096)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
