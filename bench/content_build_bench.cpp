// The whole content build on a real-size synthetic container: about 20,000 entries and 400 MB,
// of which two packages (of a quarter and of the whole changed size) are changed by prebuilt
// stages, beside the HUD sheet. The container is written to a temporary folder and deleted again.
//
// ContentBuild/<MB> runs the build with the larger changed package at 10, 25 and 50 MB and
// reports the bytes the process read and wrote (/proc/self/io) over the bytes of the changed
// packages (goal: at most 2 each: every changed entry is read once and read back once, and
// written once), the resident-set peak and the time per changed megabyte, which stays flat when
// no step is quadratic in the package size. ContentBuildStep/* times the steps one by one on the
// 50 MB package: the container directory, one entry read, one stage, writing, reading back.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "bausatz/container_entries.h"
#include "einbau/einbau.h"
#include "loose/loose_check.h"
#include "loose/loose_files.h"
#include "reader/byte_writer.h"
#include "sha256/sha256.h"
#include "stages/prebuilt_delta.h"
#include "stages/prebuilt_install.h"
#include "testkit/content_game.h"
#include "testkit/prebuilt_writer.h"
#include "testkit/sheet_assets.h"
#include "testkit/temp_dir.h"
#include "testkit/umd_builder.h"
#include "umd/umd_archive.h"

#include "peak_memory.h"

namespace {

namespace fs = std::filesystem;
namespace tk = bs::testkit;
using tk::Bytes;

constexpr std::size_t kEntries = 20'000;
constexpr std::uint64_t kContainerBytes = 400'000'000;
constexpr std::string_view kBigPackage = "Data\\Sounds\\Big_Snd.uax";
constexpr std::string_view kSmallPackage = "Data\\Sounds\\Small_Snd.uax";

// Bytes that look like package data without repeating in short runs.
Bytes package_bytes(std::size_t size, std::uint32_t seed) {
  Bytes out(size);
  std::uint32_t x = seed * 2654435761u + 1;
  for (std::uint8_t& b : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    b = static_cast<std::uint8_t>(x);
  }
  return out;
}

// Writes the container entry by entry (data on 16-byte steps, the directory, the footer), so that
// making it holds one entry in memory at a time.
class ContainerWriter {
 public:
  explicit ContainerWriter(const fs::path& path) : out_(path, std::ios::binary) {}

  void add(std::string name, const Bytes& data) {
    const std::uint64_t offset = (position_ + 15) / 16 * 16;
    const std::string pad(offset - position_, '\0');
    out_.write(pad.data(), static_cast<std::streamsize>(pad.size()));
    out_.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    position_ = offset + data.size();
    entries_.push_back({std::move(name), static_cast<std::uint32_t>(offset), static_cast<std::uint32_t>(data.size())});
  }

  void finish() {
    Bytes directory;
    bs::write_compact_index(static_cast<std::int64_t>(entries_.size()), directory);
    for (const Entry& e : entries_) {
      bs::write_compact_index(static_cast<std::int64_t>(e.name.size() + 1), directory);
      directory.insert(directory.end(), e.name.begin(), e.name.end());
      directory.push_back(0);
      for (std::uint32_t word : {e.offset, e.size, 0u}) {
        for (int i = 0; i < 4; ++i) directory.push_back(static_cast<std::uint8_t>(word >> (8 * i)));
      }
    }
    const auto dir_offset = static_cast<std::uint32_t>(position_);
    const Bytes footer =
        tk::umd_footer(dir_offset, static_cast<std::uint32_t>(position_ + directory.size() + bs::kUmdFooterSize));
    out_.write(reinterpret_cast<const char*>(directory.data()), static_cast<std::streamsize>(directory.size()));
    out_.write(reinterpret_cast<const char*>(footer.data()), static_cast<std::streamsize>(footer.size()));
    out_.close();
  }

 private:
  struct Entry {
    std::string name;
    std::uint32_t offset;
    std::uint32_t size;
  };
  std::ofstream out_;
  std::uint64_t position_ = 0;
  std::vector<Entry> entries_;
};

// A stage that changes the package's last 64 bytes: a copy of the rest and the new bytes.
bs::AssetItem tail_stage(std::string_view target, const Bytes& original) {
  Bytes result = original;
  for (std::size_t i = result.size() - 64; i < result.size(); ++i) result[i] ^= 0x5A;
  bs::PrebuiltEntry entry;
  entry.target = std::string(target);
  entry.original_digest = bs::sha256(original);
  entry.result_digest = bs::sha256(result);
  entry.delta = tk::write_delta(static_cast<std::uint32_t>(original.size()), static_cast<std::uint32_t>(result.size()),
                                {tk::copy_op(0, static_cast<std::uint32_t>(original.size() - 64)),
                                 tk::insert_op(Bytes(result.end() - 64, result.end()))});
  return tk::raw_asset(entry.target, tk::write_prebuilt_stage(bs::PrebuiltStage{entry.target, {entry}}));
}

// The game of one size of the larger changed package, made once per size.
struct BenchGame {
  std::unique_ptr<tk::TempDir> dir;
  bs::BuildGame game;
  bs::BuildOptions options;
  std::uint64_t changed_bytes = 0;
};

BenchGame& bench_game(std::size_t big_mb) {
  static std::map<std::size_t, BenchGame> games;
  auto [it, made] = games.try_emplace(big_mb);
  BenchGame& g = it->second;
  if (!made) return g;
  // One game at a time on disk.
  for (auto& [size, other] : games) {
    if (size != big_mb) other.dir.reset();
  }
  g.dir = std::make_unique<tk::TempDir>("content-bench");
  const fs::path root = g.dir->path();
  fs::create_directories(root / "System" / "BriscaSpindle" / "content.bs-new");
  g.game.root = root;
  g.game.system = root / "System";
  g.game.container = g.game.system / "dynamic-pc.umd";
  g.game.staging = g.game.system / "BriscaSpindle" / "content.bs-new";

  const Bytes big = package_bytes(big_mb * 1'000'000, 1);
  const Bytes small = package_bytes(big_mb * 250'000, 2);
  ContainerWriter writer(g.game.container);
  std::uint64_t written = 0;
  for (const tk::GameFile& file : tk::content_game_entries()) {
    writer.add(file.relative, file.bytes);
    written += file.bytes.size();
  }
  writer.add(std::string(kBigPackage), big);
  writer.add(std::string(kSmallPackage), small);
  written += big.size() + small.size();
  const std::size_t fillers = kEntries - tk::content_game_entries().size() - 2;
  const std::size_t filler_size = (kContainerBytes - written) / fillers;
  const Bytes filler = package_bytes(filler_size, 3);
  for (std::size_t k = 0; k < fillers; ++k) {
    writer.add("Data\\Bench\\Folder" + std::to_string(k % 97) + "\\entry_" + std::to_string(k) + ".utx", filler);
  }
  writer.finish();

  g.options.context.prebuilt_stages = std::make_shared<const std::vector<bs::AssetItem>>(
      std::vector<bs::AssetItem>{tail_stage(kBigPackage, big), tail_stage(kSmallPackage, small)});
  g.options.context.hud_pictures = tk::content_hud_pictures();
  g.options.context.hud_soft = 1;
  g.changed_bytes = big.size() + small.size();
  return g;
}

// rchar and wchar of /proc/self/io: bytes read and written through system calls.
std::pair<double, double> io_bytes() {
  std::ifstream io("/proc/self/io");
  double read = 0, written = 0;
  for (std::string key; io >> key;) {
    double value = 0;
    io >> value;
    if (key == "rchar:") read = value;
    if (key == "wchar:") written = value;
  }
  return {read, written};
}

void clear_staging(const bs::BuildGame& game) {
  fs::remove_all(*game.staging);
  fs::create_directories(*game.staging);
}

void BM_ContentBuild(benchmark::State& state) {
  BenchGame& g = bench_game(static_cast<std::size_t>(state.range(0)));
  double read = 0, written = 0, peak = 0;
  for (auto _ : state) {
    state.PauseTiming();
    clear_staging(g.game);
    bs::bench::reset_peak_rss();
    const double rss = bs::bench::current_rss_mib();
    const auto [read_before, written_before] = io_bytes();
    state.ResumeTiming();
    auto built = bs::einbau_install(g.game, g.options);
    state.PauseTiming();
    if (!built) {
      state.SkipWithError(built.error().c_str());
      return;
    }
    const auto [read_after, written_after] = io_bytes();
    read = read_after - read_before;
    written = written_after - written_before;
    peak = bs::bench::peak_rss_mib() - rss;
    state.ResumeTiming();
  }
  const double changed = static_cast<double>(g.changed_bytes);
  state.counters["read_over_changed"] = read / changed;
  state.counters["written_over_changed"] = written / changed;
  state.counters["peak_growth_MiB"] = peak;
  state.counters["changed_MB"] = changed / 1e6;
  state.counters["s_per_changed_MB"] =
      benchmark::Counter(changed / 1e6, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_ContentBuild)->Arg(10)->Arg(25)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

// The steps on the 50 MB package, one by one.
void BM_ContentBuildStep(benchmark::State& state) {
  BenchGame& g = bench_game(50);
  const auto archive = bs::read_umd_directory(g.game.container).value();
  const Bytes big = bs::read_umd_entry_named(archive, kBigPackage).value();
  const bs::AssetItem& stage_item = (*g.options.context.prebuilt_stages)->front();
  const bs::PrebuiltStage stage = bs::parse_prebuilt_stage(*stage_item.payload).value();
  std::vector<bs::LooseFile> files = {{std::string(kBigPackage), big}};
  const std::vector<std::string> names = {std::string(kBigPackage)};
  std::vector<std::string> report;
  for (auto _ : state) {
    switch (state.range(0)) {
      case 0:
        benchmark::DoNotOptimize(bs::read_umd_directory(g.game.container));
        break;
      case 1:
        benchmark::DoNotOptimize(bs::read_container_entry(archive, kBigPackage));
        break;
      case 2:
        benchmark::DoNotOptimize(bs::install_prebuilt_stage(stage, kBigPackage, big, {}, report));
        report.clear();
        break;
      case 3:
        benchmark::DoNotOptimize(bs::write_loose_files(archive, *g.game.staging, files, report));
        report.clear();
        break;
      default:
        benchmark::DoNotOptimize(bs::check_loose_files(*g.game.staging, names, files));
        break;
    }
  }
  static const char* const kSteps[] = {"directory", "entry read", "stage", "write", "read back"};
  state.SetLabel(kSteps[state.range(0)]);
}
BENCHMARK(BM_ContentBuildStep)->DenseRange(0, 4)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
