// The linked Double Agent's files as the window meets them. The full check reads Common.lin and
// CommonTex.lin whole and finds the package in each; it runs on a thread of its own, never on the
// window's. What the window's thread spends is measured beside it: the stamp of places, sizes and
// times that every activation takes, the start (the state built and the first frame of START
// painted) and INSTALL after Common.lin changed (the overlay opened and painted), each with a
// Common.lin of 512 MB, about the size of the real one, and with a small one: the window's thread
// takes as long with either. The large file's package stands at its end, behind noise over the
// letters of path names, so the scan meets many partial matches.
#include <benchmark/benchmark.h>

#include <chrono>
#include <fstream>
#include <random>
#include <string_view>
#include <vector>

#include "auswahl/launcher_settings.h"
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
    std::vector<char> noise(kCommonLinBytes - tail.size());
    std::mt19937 random(512);
    for (char& c : noise) c = alphabet[random() % alphabet.size()];
    std::ofstream out(exe.parent_path() / "Common.lin", std::ios::binary | std::ios::trunc);
    out.write(noise.data(), static_cast<std::streamsize>(noise.size()));
    out.write(reinterpret_cast<const char*>(tail.data()), static_cast<std::streamsize>(tail.size()));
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

void BM_DaFilesFullCheck512MB(benchmark::State& state) {
  const fs::path& exe = linked(true).exe;
  for (auto _ : state) {
    const bs::DoubleAgentFiles files = bs::find_double_agent_files(exe);
    if (files.common_lin != bs::DaFileState::found) state.SkipWithError("Common.lin was not found readable");
    benchmark::DoNotOptimize(files);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(kCommonLinBytes) * state.iterations());
}
BENCHMARK(BM_DaFilesFullCheck512MB)->Iterations(3)->Unit(benchmark::kMillisecond);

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
