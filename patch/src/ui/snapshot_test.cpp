#include "ui/snapshot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bild/png.h"
#include "testkit/temp_dir.h"
#include "ui/item_tables.h"
#include "ui/overlays.h"
#include "ui/recording_canvas.h"
#include "ui/snapshot_sizes.h"
#include "ui/ui_fakes_test.h"

namespace bs::ui {
namespace {

std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A snapshot run over fakes: a game found by the search, and an "off-screen bitmap" that is a
// DIB section painted through a recording canvas whose characters are `char_width` wide. The
// first pixel gets known colour bytes, so the channel order of the PNG shows.
struct SnapshotFixture : ::testing::Test {
  testkit::TempDir dir{"snapshot"};
  ui_test::FakeWorld world;
  ui_test::FakeShell shell;
  SnapshotEnvironment env;
  std::int32_t char_width = 8;
  bool refuse_bitmap = false;
  int paints_offscreen = 0;
  std::unique_ptr<RecordingCanvas> canvas;
  std::vector<FontHandle> deleted_fonts;

  SnapshotFixture() {
    world.games = {"/games/scct"};
    world.found_game = "/games/scct";
    world.status = InstallStatus{};
    env.ui = world.services();
    env.shell = shell.services();
    env.jobs.run = [](const JobRequest&, JobMode) -> JobResult { return std::string("done"); };
    env.paint_offscreen = [this](std::int32_t width, std::int32_t height,
                                 const std::function<void(Canvas&)>& paint) -> std::unique_ptr<platform::Bitmap> {
      ++paints_offscreen;
      if (refuse_bitmap) return nullptr;
      auto bitmap = platform::create_dib_section(width, height);
      canvas = std::make_unique<RecordingCanvas>(FontMetrics{char_width, 16}, FontMetrics{char_width, 14},
                                                 FontMetrics{char_width, 16});
      paint(*canvas);
      const std::uint8_t first[] = {0x30, 0x20, 0x10, 0x00};  // blue, green, red, unused
      std::copy(std::begin(first), std::end(first), bitmap->bits().begin());
      return bitmap;
    };
    env.this_pc = [] { return platform::MonitorFacts{{0, 0, 2560, 1400}, 120, {20, 49}}; };
    env.frame_at = [](std::int32_t dpi) { return FrameSize{16 * dpi / 96, 39 * dpi / 96}; };
    env.delete_font = [this](FontHandle font) { deleted_fonts.push_back(font); };
  }

  std::string path(std::string_view name) const { return (dir.path() / name).string(); }

  int run(std::vector<std::string> args) { return snapshot_main(args, env); }
};

TEST_F(SnapshotFixture, ArgumentsThatCannotRenderEndWithOneBeforeAnyPaint) {
  const std::string png = path("x.png");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"sizes"},
      {"start"},
      {"nope", png},
      {"start", png, "size=99x800"},
      {"start", png, "size=880x99"},
      {"start", png, "size=-880x800"},
      // An item or value the script does not know is refused before anything runs.
      {"renderer", png, "page=6"},
      {"start", png, "da", "da-files=x"},
      {"start", png, "bogus"},
      {"start", png, "plan=1"},
      {"start", png, "w=rifle:9"},
      {"start", png, "do=instal"},
      {"start", png, "keys=Tx"},
  };
  for (const auto& args : cases) {
    EXPECT_EQ(run(args), 1) << ::testing::PrintToString(args);
  }
  EXPECT_EQ(paints_offscreen, 0);
  EXPECT_FALSE(std::filesystem::exists(png));
}

TEST_F(SnapshotFixture, SizesFileHoldsTheFiveLinesAndReplacesAnOldOne) {
  const std::string file = path("sizes.txt");
  std::ofstream(file) << "an older, longer table\r\n\r\n\r\n\r\n\r\n\r\n";
  ASSERT_EQ(run({"sizes", file}), 0);
  const std::string table = read_text(file);
  EXPECT_EQ(table, sizes_table(reference_screens({0, 0, 2560, 1400}, 120, env.frame_at)));
  EXPECT_TRUE(table.starts_with("this PC, primary monitor: work area 2560 x 1400, scaling 125 %")) << table;
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 4);
  EXPECT_FALSE(table.ends_with("\n"));

  EXPECT_EQ(run({"sizes", path("missing/sizes.txt")}), 1);
  EXPECT_EQ(paints_offscreen, 0);
}

TEST_F(SnapshotFixture, WritesThePaintedPixelsAsAnOpaqueRgbaPng) {
  const std::string png = path("start.png");
  char_width = 1;  // nothing is cut
  ASSERT_EQ(run({"start", png, "size=900x820"}), 0);
  const auto image = load_png_file(png);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image->width, 900u);
  EXPECT_EQ(image->height, 820u);
  EXPECT_EQ(std::vector<std::uint8_t>(image->pixels.begin(), image->pixels.begin() + 4),
            (std::vector<std::uint8_t>{0x10, 0x20, 0x30, 0xFF}));
  for (std::size_t i = 3; i < image->pixels.size(); i += 4) ASSERT_EQ(image->pixels[i], 0xFF) << i;
  EXPECT_FALSE(std::filesystem::exists(cut_file_path(png)));
  // The painter's fonts are deleted once the picture is painted.
  EXPECT_EQ(deleted_fonts.size(), canvas->fonts_made().size());
}

// The picture of START is the window's first frame: a linked Double Agent's files are being
// checked, and nothing of them is read. A script item that opens the install overlay waits for
// the check, so that the plan shows.
TEST_F(SnapshotFixture, StartDoesNotWaitForTheDoubleAgentFilesAndThePlanDoes) {
  world.launcher.double_agent_exe = "/da/SplinterCell4.exe";
  world.stored_selection["/games/scct"][kRowKnife] = kWeaponDoubleAgent;
  char_width = 1;
  const std::string png = path("start.png");
  const auto painted = [&] { return read_text(text_file_path(png)); };
  ASSERT_EQ(run({"start", png}), 0);
  EXPECT_NE(painted().find("checking your Double Agent files..."), std::string::npos) << painted();
  EXPECT_TRUE(world.da_file_lookups.empty());

  world.da_files = {};
  ASSERT_EQ(run({"start", png, "plan"}), 0);
  EXPECT_EQ(world.da_file_lookups.size(), 1u);
  EXPECT_EQ(painted().find("checking your Double Agent files..."), std::string::npos) << painted();
  EXPECT_NE(painted().find("Not built: "), std::string::npos) << painted();
}

TEST_F(SnapshotFixture, BitmapOrPngThatCannotBeMadeIsAFailure) {
  refuse_bitmap = true;
  EXPECT_EQ(run({"start", path("a.png")}), 1);
  EXPECT_FALSE(std::filesystem::exists(path("a.png")));
  refuse_bitmap = false;
  EXPECT_EQ(run({"start", path("missing/b.png")}), 1);
  EXPECT_EQ(paints_offscreen, 2);
}

TEST_F(SnapshotFixture, CutFileListsWhatTheLastPaintCutAndGoesWhenNothingIs) {
  const std::string png = path("cut.png");
  const std::string caption = gallery_entry(0).caption;
  char_width = 30;  // far too wide: many texts are cut

  // The gallery's caption is cut while the gallery is open...
  ASSERT_EQ(run({"weap", png, "gallery=0"}), 2);
  EXPECT_NE(read_text(cut_file_path(png)).find(caption), std::string::npos);

  // ...and not listed when Esc closed the gallery before the last paint.
  ASSERT_EQ(run({"weap", png, "gallery=0", "keys=X"}), 2);
  const std::string cuts = read_text(cut_file_path(png));
  EXPECT_EQ(cuts.find(caption), std::string::npos) << cuts;
  EXPECT_FALSE(cuts.ends_with("\r\n"));
  // One entry a line, each once, joined by CR LF.
  std::vector<std::string> lines;
  for (std::size_t start = 0;;) {
    const std::size_t end = cuts.find("\r\n", start);
    lines.push_back(cuts.substr(start, end - start));
    if (end == std::string::npos) break;
    start = end + 2;
  }
  EXPECT_GT(lines.size(), 1u);
  for (const std::string& line : lines) EXPECT_FALSE(line.empty() || line.find('\n') != std::string::npos) << line;
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(std::adjacent_find(lines.begin(), lines.end()), lines.end());

  // A run that cuts nothing removes the list of the earlier one.
  char_width = 1;
  ASSERT_EQ(run({"weap", png}), 0);
  EXPECT_FALSE(std::filesystem::exists(cut_file_path(png)));
}

// Beside the picture: every text of the last paint, one a line in paint order. With `message`
// after a job, the message view shows the job's result whole, and the text file holds it.
TEST_F(SnapshotFixture, TextFileListsWhatTheLastPaintDrewAndMessageShowsTheResult) {
  const std::string png = path("message.png");
  char_width = 1;
  env.jobs.run = [](const JobRequest&, JobMode) -> JobResult {
    return std::string("Uninstall: 4 spindle file(s) removed; settings removed. Your launcher.ini on this PC stays.");
  };
  ASSERT_EQ(run({"start", png, "do=remove-all", "message"}), 0);
  const std::string text = read_text(text_file_path(png));
  ASSERT_TRUE(text.ends_with("\r\n"));
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find("\r\n", start);
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  const std::vector<std::string> painted = [&] {
    std::vector<std::string> out;
    for (const DrawCall& call : canvas->texts()) out.push_back(call.text);
    return out;
  }();
  // The recording canvas saw every paint; the file holds the last one, which ends the record.
  ASSERT_LE(lines.size(), painted.size());
  EXPECT_EQ(lines, std::vector<std::string>(painted.end() - static_cast<std::ptrdiff_t>(lines.size()), painted.end()));
  const auto has = [&](std::string_view wanted) { return std::find(lines.begin(), lines.end(), wanted) != lines.end(); };
  EXPECT_TRUE(has(" MESSAGE "));
  EXPECT_TRUE(has("Uninstall: 4 spindle file(s) removed; settings removed."));
  EXPECT_TRUE(has("Your launcher.ini on this PC stays."));
  EXPECT_TRUE(has("[ CLOSE ]"));
}

// The paints of a run with its targets and keys, on a state with the game folder.
struct PlayFixture : SnapshotFixture {
  UiStateCell cell{UiState{}};
  SnapshotScript script;

  explicit PlayFixture() {
    cell.with_state([](UiState& state) { state.game_folder = std::filesystem::path("/games/scct"); });
  }

  template <class F>
  void set_up(F&& f) {
    cell.with_state(std::forward<F>(f));
  }

  UiState& play() {
    RecordingCanvas recording({8, 16});
    play_snapshot(cell, recording, script, env);
    return cell.with_state([this](UiState& state) -> UiState& { return state; });
  }
};

Rect region_of(const UiState& state, ActionId id) {
  const auto found = std::find_if(state.regions.begin(), state.regions.end(), [id](const HitRegion& r) { return r.id == id; });
  EXPECT_NE(found, state.regions.end()) << id;
  return found == state.regions.end() ? Rect{} : found->rect;
}

TEST_F(PlayFixture, HoverTargetTakesTheMouseAndPreviewsOnlyWhereItsRegionIs) {
  const ActionId item = item_choice_id(kGroupPistol, 2);
  set_up([](UiState& state) {
    state.tab = kTabWeapons;
    state.preview_index = 2;
  });
  script.hover = item;
  UiState& state = play();
  const Rect rect = region_of(state, item);
  EXPECT_EQ(state.hover, item);
  EXPECT_EQ(state.mouse.x, (rect.left + rect.right) / 2);
  EXPECT_EQ(state.mouse.y, (rect.top + rect.bottom) / 2);
  EXPECT_EQ(state.previewed_item, item);
  EXPECT_EQ(state.preview_index, 0u);

  // Not on the START page: nothing changes, not even the preview.
  set_up([](UiState& s) {
    s = UiState{};
    s.game_folder = std::filesystem::path("/games/scct");
  });
  UiState& start = play();
  EXPECT_EQ(start.hover, action::kNone);
  EXPECT_EQ(start.mouse.x, -1);
  EXPECT_EQ(start.previewed_item, action::kNone);
}

TEST_F(PlayFixture, FocusTargetFocusesItsFirstRegionOrNothing) {
  script.focus = tab_id(kTabSam);
  UiState& state = play();
  ASSERT_TRUE(state.focus);
  EXPECT_EQ(state.focus->id, tab_id(kTabSam));
  EXPECT_EQ(state.regions[state.focus->index].id, tab_id(kTabSam));

  // An item that the START page does not show: no focus, yet it is previewed.
  const ActionId item = item_choice_id(kGroupHud, 1);
  script.focus = item;
  UiState& again = play();
  EXPECT_EQ(again.focus, std::nullopt);
  EXPECT_EQ(again.previewed_item, item);
}

TEST_F(PlayFixture, KeyLettersPlayAfterTheFirstPaint) {
  // Tab twice from START's tab, then Enter on WEAPONS & GEAR's.
  script.focus = tab_id(kTabStart);
  script.keys = "TTE";
  EXPECT_EQ(play().tab, kTabWeapons);

  set_up([](UiState& state) { state.tab = kTabStart; });
  script.keys = "tte";  // lower case: skipped
  UiState& state = play();
  EXPECT_EQ(state.tab, kTabStart);
  ASSERT_TRUE(state.focus);
  EXPECT_EQ(state.focus->id, tab_id(kTabStart));

  // Esc closes the install overlay; Enter on it would start the install, which needs a window.
  set_up([](UiState& s) { s.install_overlay = true; });
  script.focus.reset();
  script.keys = "EX";
  const UiState& closed = play();
  EXPECT_FALSE(closed.install_overlay);
  EXPECT_FALSE(closed.busy);
  EXPECT_TRUE(shell.opened.empty());

  // Enter alone: CONTINUE needs the window, so without one the overlay stays open and no job
  // starts.
  set_up([](UiState& s) { s.install_overlay = true; });
  script.keys = "E";
  const UiState& kept = play();
  EXPECT_TRUE(kept.install_overlay);
  EXPECT_FALSE(kept.busy);
}

}  // namespace
}  // namespace bs::ui
