// The linked Double Agent's files as the window meets them. The check reads Common.lin and
// CommonTex.lin whole and looks at what the content build reads of them; it runs on a thread of
// its own, never on the window's. Its rows stand beside the build's own loading of the same files
// (`load_da_packages`) and a plain read of their bytes, each with a Common.lin of 512 MB, about the
// size of the real one, and with the test kit's small one; each row counts the bytes it read per
// byte of the two files (the check and the load read each once). What the window's thread spends
// is measured beside them: the stamp of places, sizes and times that every activation takes, the
// start (the state built and the first frame of START painted) and INSTALL after Common.lin
// changed (the overlay opened and painted): the window's thread takes as long with either file.
// The large file's package stands at its end, behind noise over the letters of path names, so the
// scan meets many partial matches; the noise is one random mebibyte written over and over.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <expected>
#include <fstream>
#include <optional>
#include <random>
#include <span>
#include <string_view>
#include <system_error>
#include <vector>

#include "auswahl/launcher_settings.h"
#include "bausatz/build_context.h"
#include "dagent/da_sources.h"
#include "einbau/da_file_check.h"
#include "loose/file_ops.h"
#include "testkit/da_content_game.h"
#include "testkit/game_folder.h"
#include "testkit/temp_dir.h"
#include "ui/apply_action.h"
#include "ui/painter.h"
#include "ui/recording_canvas.h"
#include "ui/ui_services.h"
#include "ui/ui_state.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kCommonLinBytes = std::size_t{512} << 20;

// A game and a linked Double Agent beside it, whose Common.lin is the small one of the test kit
// or, with `large`, 512 MB.
struct LinkedDoubleAgent {
  bs::testkit::TempDir dir{"da-files-bench"};
  fs::path game;
  fs::path exe;

  explicit LinkedDoubleAgent(bool large) {
    game = bs::testkit::make_game_folder(dir.path() / "game");
    exe = bs::testkit::write_double_agent(dir.path() / "da");
    if (!large) return;
    const auto tail = bs::testkit::da_common_lin(bs::testkit::da_common_parts());
    const std::string_view alphabet = "._\\Ingredients_objTexusx0123456789ABCDEFX";
    constexpr std::size_t kBlock = std::size_t{1} << 20;
    std::vector<char> block(kBlock);
    std::mt19937 random(512);
    for (char& c : block) c = alphabet[random() % alphabet.size()];
    std::ofstream out(exe.parent_path() / "Common.lin", std::ios::binary | std::ios::trunc);
    for (std::size_t left = kCommonLinBytes - tail.size(); left > 0;) {
      const std::size_t n = std::min(left, kBlock);
      out.write(block.data(), static_cast<std::streamsize>(n));
      left -= n;
    }
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
  }

  std::uintmax_t file_bytes() const {
    const fs::path folder = exe.parent_path();
    return fs::file_size(folder / "Common.lin") + fs::file_size(folder / "CommonTex.lin");
  }

  // The program's own services, with this game and this Double Agent as the per-user settings
  // name them, and no game search.
  bs::ui::UiServices services() const {
    bs::ui::UiServices services = bs::ui::default_ui_services();
    services.get_env = [](std::string_view) { return std::optional<std::string>(); };
    services.load_launcher_settings = [this](std::int32_t, std::int32_t) {
      bs::LauncherSettings launcher;
      launcher.game = game;
      launcher.double_agent_exe = exe;
      return launcher;
    };
    services.first_found_game = [] { return std::optional<fs::path>(); };
    return services;
  }
};

LinkedDoubleAgent& linked(bool large) {
  static LinkedDoubleAgent small_one(false);
  static LinkedDoubleAgent large_one(true);
  return large ? large_one : small_one;
}

void paint(bs::ui::UiState& state) {
  bs::ui::RecordingCanvas canvas;
  bs::ui::CutList cuts;
  bs::ui::paint_ui(canvas, cuts, 880, 800, state);
  benchmark::DoNotOptimize(canvas.calls().size());
}

const char* size_label(bool large) { return large ? "Common.lin 512 MB" : "Common.lin small"; }

// The file system itself, counting the bytes read.
class CountingReads final : public bs::FileOps {
 public:
  std::uint64_t bytes_read = 0;

  std::error_code create_folders(const fs::path& p) override { return real().create_folders(p); }
  std::error_code create_directory(const fs::path& p) override { return real().create_directory(p); }
  std::error_code write_new_file(const fs::path& p, std::span<const std::uint8_t> b) override {
    return real().write_new_file(p, b);
  }
  std::error_code remove_file(const fs::path& p) override { return real().remove_file(p); }
  std::error_code remove_empty_folder(const fs::path& p) override { return real().remove_empty_folder(p); }
  std::error_code rename_file(const fs::path& from, const fs::path& to) override { return real().rename_file(from, to); }
  std::error_code write_at(const fs::path& p, std::uint64_t offset, std::span<const std::uint8_t> b) override {
    return real().write_at(p, offset, b);
  }
  std::expected<std::vector<std::uint8_t>, std::error_code> read_file(const fs::path& p) override {
    auto bytes = real().read_file(p);
    if (bytes) bytes_read += bytes->size();
    return bytes;
  }
  std::error_code copy_file(const fs::path& from, const fs::path& to) override { return real().copy_file(from, to); }
  std::optional<std::uint64_t> free_space(const fs::path& folder) override { return real().free_space(folder); }

 private:
  static bs::FileOps& real() { return bs::real_file_ops(); }
};

// The bytes each row read per byte of the two files, and their throughput.
void count_reads(benchmark::State& state, const LinkedDoubleAgent& da, const CountingReads& files) {
  const auto bytes = static_cast<double>(da.file_bytes());
  state.counters["reads_per_byte"] = static_cast<double>(files.bytes_read) / (bytes * static_cast<double>(state.iterations()));
  state.SetBytesProcessed(static_cast<std::int64_t>(da.file_bytes()) * state.iterations());
}

// The check the window runs off its thread (`find_double_agent_files`): both files where the
// build finds them, each read once and looked at for what the build reads of it.
void BM_DaFilesCheck(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  const LinkedDoubleAgent& da = linked(large);
  const fs::path folder = da.exe.parent_path();
  CountingReads files;
  for (auto _ : state) {
    for (const std::string_view name : {"Common.lin", "CommonTex.lin"}) {
      const auto place = bs::find_da_file(folder, name);
      if (!place || !bs::check_da_file_for_build(*place, name, files)) state.SkipWithError("a file was not found usable");
    }
  }
  count_reads(state, da, files);
  state.SetLabel(size_label(large));
}
BENCHMARK(BM_DaFilesCheck)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The build's own loading of the same files: both read whole and their packages taken out.
void BM_DaFilesBuildLoad(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  const LinkedDoubleAgent& da = linked(large);
  CountingReads files;
  for (auto _ : state) {
    bs::BuildContext context;
    context.da_ordner = da.exe.parent_path();
    const auto lines = bs::load_da_packages(context, files);
    if (!lines || !context.da_daten || !context.da_texture_package) state.SkipWithError("the packages were not loaded");
    benchmark::DoNotOptimize(context);
  }
  count_reads(state, da, files);
  state.SetLabel(size_label(large));
}
BENCHMARK(BM_DaFilesBuildLoad)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// A plain read of the two files' bytes, the floor of both rows above.
void BM_DaFilesPlainRead(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  const LinkedDoubleAgent& da = linked(large);
  const fs::path folder = da.exe.parent_path();
  CountingReads files;
  for (auto _ : state) {
    for (const char* name : {"Common.lin", "CommonTex.lin"}) {
      auto bytes = files.read_file(folder / name);
      if (!bytes) state.SkipWithError("a file could not be read");
      benchmark::DoNotOptimize(bytes);
    }
  }
  count_reads(state, da, files);
  state.SetLabel(size_label(large));
}
BENCHMARK(BM_DaFilesPlainRead)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DaFilesActivationStamp(benchmark::State& state) {
  const fs::path& exe = linked(true).exe;
  for (auto _ : state) {
    const bs::DoubleAgentFilesStamp stamp = bs::double_agent_files_stamp(exe);
    benchmark::DoNotOptimize(stamp);
  }
}
BENCHMARK(BM_DaFilesActivationStamp)->Unit(benchmark::kMicrosecond);

// The window's start: its state, then the first frame of START, which says that the files are
// being checked.
void BM_DaFilesWindowStart(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  const bs::ui::UiServices services = linked(large).services();
  for (auto _ : state) {
    bs::ui::UiState ui = bs::ui::ui_state_new(services);
    paint(ui);
    if (!bs::ui::double_agent_files_checking(ui)) state.SkipWithError("no check of the files was wanted");
    state.PauseTiming();
    bs::ui::free_fonts(ui, [](bs::ui::FontHandle) {});
    state.ResumeTiming();
  }
  state.SetLabel(size_label(large));
}
BENCHMARK(BM_DaFilesWindowStart)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// INSTALL after Common.lin changed: the overlay opens and paints, saying that the files are
// being checked, while the check itself would run on its own thread.
void BM_DaFilesInstallOverlay(benchmark::State& state) {
  const bool large = state.range(0) != 0;
  const LinkedDoubleAgent& da = linked(large);
  const bs::ui::UiServices services = da.services();
  bs::ui::UiState ui = bs::ui::ui_state_new(services);
  bs::ui::finish_double_agent_files_check(ui, services);  // the verdict of the start is in
  const fs::path common_lin = da.exe.parent_path() / "Common.lin";
  for (auto _ : state) {
    state.PauseTiming();
    fs::last_write_time(common_lin, fs::last_write_time(common_lin) + std::chrono::seconds(1));
    state.ResumeTiming();
    bs::ui::apply_action(ui, bs::ui::action::kInstall, services);
    paint(ui);
    if (!ui.install_overlay || !bs::ui::double_agent_files_checking(ui)) {
      state.SkipWithError("the overlay did not open while the files were checked");
    }
    state.PauseTiming();
    bs::ui::apply_action(ui, bs::ui::action::kInstallCancel, services);
    state.ResumeTiming();
  }
  state.SetLabel(size_label(large));
  bs::ui::free_fonts(ui, [](bs::ui::FontHandle) {});
}
BENCHMARK(BM_DaFilesInstallOverlay)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
