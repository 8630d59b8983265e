// Rebuilding the content container is a streaming copy: a 1 GiB container with 20,000 entries,
// 50 of them replaced, should be written at no less than 0.8x the speed of `cp` of the same file
// in the same run, and the rewrite's peak memory stays flat (its one 8 MiB copy buffer) whatever
// the container's size. Both ways of writing are measured: the spliced one (Linux moves the kept
// entries itself) and the copy buffer (reads and writes through the program's buffer, the way
// the Windows program always writes), each beside cp.
//
// Both sides are timed until their output is on the disk (fsync of the written file), not only in
// the page cache, which takes a gigabyte faster than the disk can; a third side writes the same
// number of bytes from memory and flushes them, the disk's own rate, which bounds the other two.
//
// Counters: the medians of the rewrite's, cp's and the plain write's throughput (MiB/s) and the
// rewrite's ratio to cp and to the disk (medians, since single runs on a shared machine now and
// then stall for a second in the system's writes); the rewrite's resident-set growth, and cp's own
// resident-set peak, read from its /proc/<pid>/status while it runs (a child's rusage would count
// the pages it shared with this process). Every run starts after a sync, so that no side waits for
// the system writing back what another wrote, and the sides take turns in going first.
//
// Run alone (each variant writes about 27 GiB under the temporary folder):
//   build/bench/bench/bs_bench --benchmark_filter=UmdRewrite1GiB
// The Windows program's side under Wine, beside CopyFileExW: bench/umd_rewrite_wine.sh.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "peak_memory.h"
#include "testkit/bench_container.h"
#include "testkit/temp_dir.h"
#include "umd/umd_archive.h"
#include "umd/umd_rewrite.h"

namespace {

constexpr std::uint64_t kContainerBytes = std::uint64_t{1} << 30;
constexpr std::size_t kEntries = 20000;
constexpr std::size_t kReplaced = 50;

using bs::bench::current_rss_mib;
using bs::bench::peak_rss_mib;
using bs::bench::reset_peak_rss;
using bs::bench::status_mib;

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

struct ChildRun {
  bool ok = false;
  double seconds = 0;
  double peak_mib = 0;  // the child's own, sampled every millisecond while it ran
};

// Runs `cp source target` as a child and watches its own peak memory. posix_spawn returns only
// once the child runs cp, so every sample is of cp's own memory, never of this process's copy.
ChildRun run_cp(const std::filesystem::path& source, const std::filesystem::path& target) {
  ChildRun run;
  std::string cp = "cp", from = source.string(), to = target.string();
  char* const argv[] = {cp.data(), from.data(), to.data(), nullptr};
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "cp", nullptr, nullptr, argv, environ) != 0) return run;
  const std::string status_path = "/proc/" + std::to_string(pid) + "/status";
  int status = 0;
  for (;;) {
    run.peak_mib = std::max(run.peak_mib, status_mib(status_path, "VmHWM:"));
    const pid_t done = waitpid(pid, &status, WNOHANG);
    if (done == pid) break;
    if (done < 0) return run;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  run.seconds = seconds_since(start);
  run.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  return run;
}

// Waits until the file's written bytes are on the disk; false when it cannot.
bool flush_to_disk(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool flushed = ::fsync(fd) == 0;
  ::close(fd);
  return flushed;
}

// Writes `bytes` 64 KiB at a time, as a plain sequential write, and flushes them to the disk.
// Larger writes would measure the file cache's large pages rather than the disk: on a virtual
// machine that hands freed memory back to its host, each of those is first faulted back in.
bool write_plainly(const std::filesystem::path& file, std::uint64_t bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  const std::vector<char> buffer(std::size_t{64} << 10, 'x');
  bool ok = true;
  for (std::uint64_t left = bytes; ok && left > 0;) {
    const auto n = ::write(fd, buffer.data(), static_cast<std::size_t>(std::min<std::uint64_t>(left, buffer.size())));
    ok = n > 0;
    if (ok) left -= static_cast<std::uint64_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ::close(fd);
  return ok;
}

// The copy buffer alone: the system is said not to splice, as on Windows.
bs::UmdOutputOpeners buffer_only() {
  bs::UmdOutputOpeners open;
  open.spliced = [](const std::filesystem::path&, const std::filesystem::path&,
                    std::uint64_t) -> std::expected<std::unique_ptr<bs::SplicedOutput>, std::error_code> {
    return std::unexpected(std::make_error_code(std::errc::operation_not_supported));
  };
  return open;
}

void rewrite_beside_cp(benchmark::State& state, bool aligned, bool spliced) {
  bs::testkit::TempDir dir("umd-bench");
  const auto source = dir.path() / "dynamic-pc.umd";
  bs::testkit::write_bench_container(source, kContainerBytes, kEntries, aligned);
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
  const bs::UmdOutputOpeners openers = spliced ? bs::UmdOutputOpeners{} : buffer_only();

  std::vector<double> cp_seconds, rewrite_seconds, disk_seconds;
  double rewrite_growth = 0, cp_peak = 0;
  std::size_t round = 0;
  for (auto _ : state) {
    const auto copy = dir.path() / "copy.umd";
    const auto rebuilt = dir.path() / "rebuilt.umd";
    const auto plain = dir.path() / "plain.bin";
    const auto run_copy = [&] {
      ::sync();
      const auto start = std::chrono::steady_clock::now();
      const ChildRun cp = run_cp(source, copy);
      const bool flushed = flush_to_disk(copy);
      const double elapsed = seconds_since(start);
      if (!cp.ok || !flushed) state.SkipWithError("cp failed");
      cp_seconds.push_back(elapsed);
      cp_peak = std::max(cp_peak, cp.peak_mib);
      std::filesystem::remove(copy);
    };
    const auto run_rewrite = [&] {
      ::sync();
      reset_peak_rss();
      const double before = current_rss_mib();
      const auto start = std::chrono::steady_clock::now();
      const auto written = bs::write_umd_container(*archive, replacements, rebuilt, openers);
      const bool flushed = written && flush_to_disk(rebuilt);
      const double elapsed = seconds_since(start);
      if (!flushed) state.SkipWithError("rewrite failed");
      rewrite_seconds.push_back(elapsed);
      rewrite_growth = std::max(rewrite_growth, peak_rss_mib() - before);
      state.SetIterationTime(elapsed);
      std::filesystem::remove(rebuilt);
    };
    const auto run_disk = [&] {
      ::sync();
      const auto start = std::chrono::steady_clock::now();
      const bool ok = write_plainly(plain, std::filesystem::file_size(source));
      disk_seconds.push_back(seconds_since(start));
      if (!ok) state.SkipWithError("plain write failed");
      std::filesystem::remove(plain);
    };
    // Each side goes first, second and last in turn.
    const std::function<void()> sides[] = {run_copy, run_rewrite, run_disk};
    for (std::size_t k = 0; k < 3; ++k) sides[(round + k) % 3]();
    ++round;
  }
  state.counters["rewrite_MiB_per_s"] = mib / median(rewrite_seconds);
  state.counters["cp_MiB_per_s"] = mib / median(cp_seconds);
  state.counters["disk_MiB_per_s"] = mib / median(disk_seconds);
  state.counters["ratio_to_cp"] = median(cp_seconds) / median(rewrite_seconds);
  state.counters["ratio_to_disk"] = median(disk_seconds) / median(rewrite_seconds);
  state.counters["rewrite_rss_growth_MiB"] = rewrite_growth;
  state.counters["cp_peak_rss_MiB"] = cp_peak;
  state.counters["container_MiB"] = mib;
}

// Entries back to back: every kept entry moves by its own distance, so each is handed to the
// system on its own, with the alignment gap before it.
void BM_UmdRewrite1GiB(benchmark::State& state) { rewrite_beside_cp(state, false, true); }
BENCHMARK(BM_UmdRewrite1GiB)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// Entries 16-aligned with zeros between, as the rewrite itself lays out a container (and so as
// the container looks that a rewrite undoes): the kept entries between two replaced ones go to
// the system as one stretch.
void BM_UmdRewrite1GiBAligned(benchmark::State& state) { rewrite_beside_cp(state, true, true); }
BENCHMARK(BM_UmdRewrite1GiBAligned)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

// The copy buffer, the one way the Windows program writes, with the splicing switched off.
void BM_UmdRewrite1GiBBuffered(benchmark::State& state) { rewrite_beside_cp(state, false, false); }
BENCHMARK(BM_UmdRewrite1GiBBuffered)->Iterations(9)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
