/*
 * Checks how a UiState is built from its sources, changed and read, and how sizes become whole
 * pixels. FakeWorld stands in for what lies outside the state: the environment variable, the
 * stored launcher and selection data, the folder search and the admin probe. A test fills the
 * world, takes its services, runs one state function and compares the state's fields. The world
 * also counts calls, so a source that was never asked can be told from one that had no answer. The
 * table tests of the state build a new state for each row, so no row sees what an earlier one left
 * behind.
 */
#include "ui/ui_state.h"

#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>

#include "auswahl/selection_pick_test.h"
#include "ui/ui_fakes_test.h"
#include "ui/linked_double_agent_test.h"

namespace bs::ui {
namespace {

namespace fs = std::filesystem;
using auswahl_test::pick;
using ui_test::FakeWorld;

TEST(UiStateNew, GameFolderComesFromTheFirstSourceThatApplies) {
  struct Case {
    const char* name;
    // Unset and empty are separate inputs: nullopt leaves the variable out of the world, while ""
    // sets it to an empty text. Both must lead on to the stored folder.
    std::optional<std::string> env;
    std::optional<fs::path> stored;
    std::optional<fs::path> found;
    std::optional<fs::path> folder;
    // The search comes last, so it is expected only where neither a variable with text nor a
    // stored folder is given.
    bool searched;
  };
  const fs::path env_game = "/games/from-env", stored = "/games/stored", found = "/games/found";
  const Case cases[] = {
      {"variable wins", env_game.string(), stored, found, env_game, false},
      // A variable that names no game gives no folder; the other sources are not asked.
      {"variable without a game", "/games/none", stored, found, std::nullopt, false},
      {"empty variable counts as unset", "", stored, found, stored, false},
      {"stored folder", std::nullopt, stored, found, stored, false},
      {"search", std::nullopt, std::nullopt, found, found, true},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt, true},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    // All three folders count as games, so the order of the sources alone decides the result.
    // "/games/none" is not in the list, which makes it the variable without a game.
    world.games = {env_game, stored, found};
    if (c.env) world.env["BRISCA_SPINDLE_GAME"] = *c.env;
    world.launcher.game = c.stored;
    world.found_game = c.found;
    // With a status to hand out, a missing install_status below can only come from a missing
    // folder, not from a failed gathering.
    world.status = InstallStatus{};
    const UiState state = ui_state_new(world.services());
    EXPECT_EQ(state.game_folder, c.folder) << c.name;
    EXPECT_EQ(world.searches > 0, c.searched) << c.name;
    EXPECT_EQ(state.install_status.has_value(), c.folder.has_value()) << c.name;
    if (state.install_status) {
      EXPECT_EQ(state.install_status->root, *c.folder) << c.name;
    }
  }
}

TEST(UiStateNew, TakesTheGamesSelectionAndSettingsWithTheLinkedDoubleAgent) {
  const fs::path game = "/games/sccT";
  SettingValues stored_settings = default_setting_values();
  stored_settings[3] = 150;
  const Selection stored = pick({{"knife", "double-agent"}, {"hud", "modernized"}, {"sam", "high-detail"}});
  struct Case {
    std::optional<std::string> da_display_name;  // none: the program file is not recognised
    DoubleAgentFiles da_files;                    // beside the program
    std::optional<std::string> double_agent;
    Selection selection;
    std::size_t lookups;  // of the Double Agent files
  };
  // The stored selection stays whole, also a choice that cannot be built now: the page marks
  // it, and the plan and the job say it is not built and why.
  const Case cases[] = {
      {"Splinter Cell: Double Agent", both_double_agent_files_found(),
       "Splinter Cell: Double Agent -- SplinterCell4.exe", stored, 1},
      // Without its Common.lin the Double Agent knife cannot be built; it stays chosen.
      {"Splinter Cell: Double Agent", DoubleAgentFiles{}, "Splinter Cell: Double Agent -- SplinterCell4.exe", stored,
       1},
      // Without a linked program no file is looked for; the knife stays chosen.
      {std::nullopt, both_double_agent_files_found(), std::nullopt, stored, 0},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.games = {game};
    world.launcher.game = game;
    // The expected label joins the display name, " -- " and the file name alone; the folder
    // "/da/System" does not show in it.
    world.launcher.double_agent_exe = fs::path("/da/System") / "SplinterCell4.exe";
    world.launcher.preview_green = true;
    world.da_display_name = c.da_display_name;
    world.da_files = c.da_files;
    world.stored_selection[game] = stored;
    world.stored_settings[game] = stored_settings;
    const UiServices services = world.services();
    UiState state = ui_state_new(services);
    EXPECT_EQ(state.double_agent, c.double_agent);
    // The files are not read at the start: their check is wanted, for the window to start it on
    // a thread of its own.
    EXPECT_TRUE(world.da_file_lookups.empty());
    // A check is wanted just where a lookup is expected: in the two rows with a recognised
    // program, not in the third.
    EXPECT_EQ(double_agent_files_checking(state), c.lookups > 0);
    finish_double_agent_files_check(state, services);
    EXPECT_EQ(world.da_file_lookups.size(), c.lookups);
    // In the third row the world would report both files as found, yet the state must keep the
    // empty value, because without a link nothing may be taken over.
    EXPECT_EQ(state.double_agent_files, c.double_agent ? c.da_files : DoubleAgentFiles{});
    EXPECT_EQ(state.selection, c.selection);
    EXPECT_EQ(state.settings, stored_settings);
    EXPECT_TRUE(state.launcher.preview_green);
    EXPECT_FALSE(state.install_status.has_value()) << "gathering fails in this world";
    EXPECT_EQ(state.tab, 0u);
    EXPECT_EQ(state.selected_item, 100u);
    EXPECT_TRUE(state.animate);
  }
}

TEST(UiState, SetGameFolderToNoneGivesDefaults) {
  FakeWorld world;
  // The world could deliver a status, so the empty install_status and the count of 0 at the end
  // show that no gathering was tried without a folder.
  world.status = InstallStatus{};
  UiState state;
  // Folder, selection, setting and status are filled first, so that values left over from the old
  // folder would be noticed.
  state.game_folder = "/games/old";
  state.selection = pick({{"hud", "modernized"}});
  state.settings[4] = 0;
  state.install_status = InstallStatus{};
  set_game_folder(state, std::nullopt, world.services());
  EXPECT_EQ(state.game_folder, std::nullopt);
  EXPECT_EQ(state.selection, Selection{});
  EXPECT_EQ(state.settings, default_setting_values());
  EXPECT_FALSE(state.install_status.has_value());
  EXPECT_EQ(world.status_gathers, 0);
}

// A part to drop starts at the blank before "(os error" and ends with its closing bracket, so
// "Access denied (os error 5) at X" keeps a single blank before "at". Without a closing bracket
// the cut runs to the end of the text, and without the leading blank nothing is cut.
TEST(UiState, StatusLineDropsEveryOsErrorPart) {
  const std::pair<std::string, std::string> cases[] = {
      {"Access denied (os error 5) at X (os error 32).", "Access denied at X."},
      {"Failed (os error 5", "Failed"},
      {"(os error 5) needs the leading blank", "(os error 5) needs the leading blank"},
      {"one (os error 1) (os error 2)", "one"},
      {"Game folder selected.", "Game folder selected."},
      {"", ""},
  };
  for (const auto& [text, shown] : cases) {
    UiState state;
    set_status(state, text, StatusKind::error);
    EXPECT_EQ(state.status, shown) << text;
    EXPECT_EQ(state.status_kind, StatusKind::error);
  }
}

// A build's selection can gain and lose choices against the stored one: the high-detail sam brings
// the high-detail goggles unless other goggles are chosen, and a scope on the standard rifle is
// dropped. That row is linked, so the missing rifle, not a missing Double Agent, is the reason.
TEST(UiState, EffectiveSelectionIsWhatABuildCanHave) {
  struct Case {
    Selection selection;
    bool linked;
    Selection effective;
  };
  const Case cases[] = {
      {pick({{"sam", "high-detail"}}), false, pick({{"sam", "high-detail"}, {"goggles", "high-detail"}})},
      {pick({{"sam", "high-detail"}, {"goggles", "double-agent"}}), true,
       pick({{"sam", "high-detail"}, {"goggles", "double-agent"}})},
      {pick({{"rifle", "standard"}, {"sight", "scope-mk2"}}), true, pick({})},
      // The high-detail rifle needs Double Agent; once it is dropped, its own parts go too.
      {pick({{"rifle", "high-detail"}, {"rifle-hd-sight", "none"}}), false, pick({})},
      {pick({{"rifle", "high-detail"}, {"rifle-hd-sight", "none"}}), true,
       pick({{"rifle", "high-detail"}, {"rifle-hd-sight", "none"}})},
  };
  for (const Case& c : cases) {
    UiState state;
    state.selection = c.selection;
    if (c.linked) link_double_agent(state, "Double Agent -- SplinterCell4.exe");
    EXPECT_EQ(effective_selection(state), c.effective);
    EXPECT_EQ(state.selection, c.selection) << "the state's own selection stays";
  }
}

TEST(UiState, NeedsAdminFollowsTheProbeForTheJobsKind) {
  struct Case {
    bool folder;
    std::optional<std::string> probe_error;
    bool for_removal;
    bool needs_admin;
  };
  // The fake probe answers "needed" exactly for removals.
  const Case cases[] = {
      {true, std::nullopt, true, true},
      {true, std::nullopt, false, false},
      {true, "The folder could not be probed.", true, false},
      {false, std::nullopt, true, false},
  };
  for (const Case& c : cases) {
    FakeWorld world;
    world.probe_error = c.probe_error;
    UiState state;
    // Starts from the opposite of the expected answer, so the call has to write the field in each
    // row, also where the probe fails or there is no folder and the answer is false.
    state.needs_admin = !c.needs_admin;
    if (c.folder) state.game_folder = "/games/sccT";
    update_needs_admin(state, c.for_removal, world.services());
    EXPECT_EQ(state.needs_admin, c.needs_admin);
    // A failed probe still counts as one; without a folder there is nothing to probe.
    EXPECT_EQ(world.probes.size(), c.folder ? 1u : 0u);
  }
}

// Fractions are cut towards zero, 2.9 to 2 and -2.9 to -2, and values outside the 32-bit range
// stop at its ends. A plain cast of NaN or 3e9 to an integer would be undefined in C++.
TEST(Geometry, FloatSizesSaturateAndNaNIsZero) {
  constexpr auto kMax = std::numeric_limits<std::int32_t>::max();
  constexpr auto kMin = std::numeric_limits<std::int32_t>::min();
  const std::pair<double, std::int32_t> cases[] = {
      {std::numeric_limits<double>::quiet_NaN(), 0},
      {std::numeric_limits<double>::infinity(), kMax},
      {-std::numeric_limits<double>::infinity(), kMin},
      {3e9, kMax},
      {-3e9, kMin},
      {2147483647.0, kMax},
      {-2147483648.0, kMin},
      {2.9, 2},
      {-2.9, -2},
      {0.0, 0},
  };
  for (const auto& [value, pixels] : cases) EXPECT_EQ(saturate_to_i32(value), pixels) << value;
  // Design sizes hold at unit 96 and scale by unit / 96, then lose their fraction: 3 * 72 / 96 =
  // 2.25 gives 2, and 800 * 480 / 96 gives 4000.
  EXPECT_EQ(design_px(14, 96), 14);
  EXPECT_EQ(design_px(3, 72), 2);
  // -1 * 72 / 96 = -0.75 gives 0; rounding to the nearest number would give -1.
  EXPECT_EQ(design_px(-1, 72), 0);
  EXPECT_EQ(design_px(800, 480), 4000);
}

}  // namespace
}  // namespace bs::ui
