// Rebuilding the content container is a streaming copy: a 1 GiB container with 20,000 entries,
// 50 of them replaced, should be written at no less than 0.8x the speed of `cp` of the same file
// in the same run, and the rewrite's peak memory stays flat (at most its one 8 MiB copy buffer)
// whatever the container's size. Counters: rewrite and cp throughput (MiB/s), their ratio, and
// the resident-set peak during the rewrite and during cp. The rewrite and cp take turns in going
// first, so that neither always meets the page cache the other left behind.
//
// Run alone (each of the two variants writes about 3 GiB under the temporary folder):
//   build/bench/bench/bs_bench --benchmark_filter=UmdRewrite
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "reader/byte_writer.h"
#include "testkit/temp_dir.h"
#include "umd/umd_archive.h"
#include "umd/umd_rewrite.h"

namespace {

constexpr std::uint64_t kContainerBytes = std::uint64_t{1} << 30;
constexpr std::size_t kEntries = 20000;
constexpr std::size_t kReplaced = 50;

// Writes the synthetic container straight to disk through one small buffer, so that making it
// does not raise the process's memory peak: data in offset order, the directory in another order.
// `aligned` puts every entry on a multiple of 16 with zeros between, as the rewrite itself lays
// out a container; otherwise the entries lie back to back.
void write_synthetic_container(const std::filesystem::path& path, bool aligned) {
  std::mt19937_64 random(12345);
  std::vector<std::uint32_t> sizes(kEntries);
  const std::uint64_t average = kContainerBytes / kEntries;
  for (auto& s : sizes) s = static_cast<std::uint32_t>(average / 2 + random() % average);
  std::vector<std::uint8_t> chunk(1 << 20);
  for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<std::uint8_t>(i * 31 + 7);

  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  std::vector<std::uint32_t> offsets(kEntries);
  std::uint64_t pos = 0;
  const char zeros[16] = {};
  for (std::size_t i = 0; i < kEntries; ++i) {
    if (aligned && pos % 16 != 0) {
      out.write(zeros, static_cast<std::streamsize>(16 - pos % 16));
      pos += 16 - pos % 16;
    }
    offsets[i] = static_cast<std::uint32_t>(pos);
    for (std::uint64_t left = sizes[i]; left > 0;) {
      const auto n = std::min<std::uint64_t>(left, chunk.size());
      out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
      left -= n;
    }
    pos += sizes[i];
  }
  std::vector<std::size_t> listing(kEntries);
  for (std::size_t i = 0; i < kEntries; ++i) listing[i] = i;
  std::shuffle(listing.begin(), listing.end(), random);
  std::vector<std::uint8_t> dir;
  bs::write_compact_index(static_cast<std::int64_t>(kEntries), dir);
  for (const std::size_t i : listing) {
    const std::string name = "Data\\Bench\\Folder" + std::to_string(i % 97) + "\\entry_" + std::to_string(i) + ".utx";
    bs::write_compact_index(static_cast<std::int64_t>(name.size()) + 1, dir);
    dir.insert(dir.end(), name.begin(), name.end());
    dir.push_back(0);
    bs::append_u32(dir, offsets[i]);
    bs::append_u32(dir, sizes[i]);
    bs::append_u32(dir, 0x10);
  }
  const auto dir_offset = static_cast<std::uint32_t>(pos);
  const auto total = static_cast<std::uint32_t>(pos + dir.size() + 20);
  bs::append_u32(dir, 0x9FE3C5A3);
  bs::append_u32(dir, dir_offset);
  bs::append_u32(dir, total);
  bs::append_u32(dir, 0x11111111);
  bs::append_u32(dir, 0x22222222);
  out.write(reinterpret_cast<const char*>(dir.data()), static_cast<std::streamsize>(dir.size()));
}

// The resident-set peak since the last reset, in MiB (Linux: VmHWM, reset through clear_refs).
void reset_peak_rss() { std::ofstream("/proc/self/clear_refs") << "5"; }
double status_mib(const std::string& field) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(field, 0) == 0) return std::stod(line.substr(field.size())) / 1024.0;
  }
  return 0;
}
double peak_rss_mib() { return status_mib("VmHWM:"); }
double current_rss_mib() { return status_mib("VmRSS:"); }

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void rewrite_beside_cp(benchmark::State& state, bool aligned) {
  bs::testkit::TempDir dir("umd-bench");
  const auto source = dir.path() / "dynamic-pc.umd";
  write_synthetic_container(source, aligned);
  const auto archive = bs::read_umd_directory(source);
  if (!archive) {
    state.SkipWithError("synthetic container does not read");
    return;
  }
  const double mib = static_cast<double>(std::filesystem::file_size(source)) / (1024.0 * 1024.0);

  // 50 entries spread over the container get new bytes of another size.
  std::vector<std::vector<std::uint8_t>> new_data;
  std::vector<bs::UmdReplacement> replacements;
  for (std::size_t k = 0; k < kReplaced; ++k) {
    new_data.emplace_back(40000 + 1000 * k, static_cast<std::uint8_t>(k));
  }
  for (std::size_t k = 0; k < kReplaced; ++k) {
    replacements.push_back({archive->entries[k * (kEntries / kReplaced)].name, new_data[k]});
  }

  double cp_seconds = 0, rewrite_seconds = 0, rewrite_peak = 0, rewrite_growth = 0, cp_peak = 0;
  bool cp_first = true;
  for (auto _ : state) {
    const auto copy = dir.path() / "copy.umd";
    const auto rebuilt = dir.path() / "rebuilt.umd";
    const auto run_cp = [&] {
      const std::string command = "cp '" + source.string() + "' '" + copy.string() + "'";
      const auto start = std::chrono::steady_clock::now();
      if (std::system(command.c_str()) != 0) state.SkipWithError("cp failed");
      cp_seconds += seconds_since(start);
      rusage children{};
      getrusage(RUSAGE_CHILDREN, &children);
      cp_peak = std::max(cp_peak, static_cast<double>(children.ru_maxrss) / 1024.0);
      std::filesystem::remove(copy);
    };
    const auto run_rewrite = [&] {
      reset_peak_rss();
      const double before = current_rss_mib();
      const auto start = std::chrono::steady_clock::now();
      const auto written = bs::write_umd_container(*archive, replacements, rebuilt);
      const double elapsed = seconds_since(start);
      if (!written) state.SkipWithError("rewrite failed");
      rewrite_seconds += elapsed;
      rewrite_peak = std::max(rewrite_peak, peak_rss_mib());
      rewrite_growth = std::max(rewrite_growth, peak_rss_mib() - before);
      state.SetIterationTime(elapsed);
      std::filesystem::remove(rebuilt);
    };
    if (cp_first) {
      run_cp();
      run_rewrite();
    } else {
      run_rewrite();
      run_cp();
    }
    cp_first = !cp_first;
  }
  const auto runs = static_cast<double>(state.iterations());
  state.counters["rewrite_MiB_per_s"] = mib * runs / rewrite_seconds;
  state.counters["cp_MiB_per_s"] = mib * runs / cp_seconds;
  state.counters["ratio_to_cp"] = cp_seconds / rewrite_seconds;
  state.counters["rewrite_peak_rss_MiB"] = rewrite_peak;
  state.counters["rewrite_rss_growth_MiB"] = rewrite_growth;
  state.counters["cp_peak_rss_MiB"] = cp_peak;
  state.counters["container_MiB"] = mib;
}
// Entries back to back: every kept entry moves by its own distance, so each is handed to the
// system on its own, with the alignment gap before it.
void BM_UmdRewrite1GiB(benchmark::State& state) { rewrite_beside_cp(state, false); }
BENCHMARK(BM_UmdRewrite1GiB)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

// Entries 16-aligned with zeros between, as the rewrite itself lays out a container (and so as
// the container looks that a rewrite undoes): the kept entries between two replaced ones go to
// the system as one stretch.
void BM_UmdRewrite1GiBAligned(benchmark::State& state) { rewrite_beside_cp(state, true); }
BENCHMARK(BM_UmdRewrite1GiBAligned)->Iterations(6)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
