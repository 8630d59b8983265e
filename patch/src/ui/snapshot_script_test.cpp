/*
 * Checks the text side of a snapshot run first (numbers, tab names, key letters and the wording of
 * a refusal), then what applying a script does to a window state. The second group shares a
 * fixture whose fake world supplies the services and whose job runner only records requests. State
 * and script belong to the fixture and outlive a single apply call, so later calls in a test start
 * from what the earlier ones left. Refusing and applying are tested apart: applying clamps or
 * ignores many values that the refusal check turns away.
 */
#include "ui/snapshot_script.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ui/item_tables.h"
#include "ui/ui_fakes_test.h"

namespace bs::ui {
namespace {

// The whole text must be a number or it counts as 0: "1a" gives 0 and not 1, and spaces on either
// side are not trimmed. Leading zeros stay decimal, so "007" is 7, and "0x10" is not read as
// hexadecimal.
TEST(SnapshotScript, NumbersAreUnsignedDecimalsAndAnythingElseIsZero) {
  const struct {
    const char* text;
    std::uint64_t number;
  } cases[] = {
      {"12", 12},  {"+7", 7}, {"007", 7}, {"+", 0},   {"-3", 0},  {"", 0},   {"1a", 0},
      {" 5", 0},   {"5 ", 0}, {"++5", 0}, {"0x10", 0}, {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", 0},  // beyond the type
  };
  for (const auto& c : cases) EXPECT_EQ(script_number(c.text), c.number) << c.text;
  // The largest signed 32-bit value passes, and one more gives 0 instead of wrapping to a negative
  // size.
  EXPECT_EQ(script_size("2147483647"), 2147483647);
  EXPECT_EQ(script_size("2147483648"), 0);
}

// Every item the script knows passes, with the values it takes; an unknown item or value is named
// with what its key takes.
TEST(SnapshotScript, RefusesAnUnknownItemOrValueNamingIt) {
  // The script's items begin at args[2], so a tab and a picture path go in front of them here.
  const auto refusal = [](std::vector<std::string> items) {
    items.insert(items.begin(), {"start", "x.png"});
    return snapshot_script_refusal(items);
  };
  // Holds the upper limits that still pass, such as page=5, gallery=51 and outfit-a:6, each one
  // below a value refused in the table further down. An empty value is fine for da-files, keys and
  // error, and a status text may contain further "=" signs.
  EXPECT_EQ(refusal({"w=outfit-a:6", "w=hud:+1", "da", "da-files=", "da-files=common,tex-unreadable", "do=remove-all",
                     "size=660x600", "plan", "remove", "message", "admin", "busy", "closing", "view=green",
                     "view=color", "gallery=51", "page=5", "click=930", "hover=1031", "focus=+952", "keys=TBUDLREX",
                     "keys=", "error=", "status=any text = at all"}),
            std::nullopt);
  // The check is stricter than the number parser: page= and gallery=-1 are refused, although
  // script_number would turn both values into 0. A trailing comma in da-files also counts as an
  // unknown, empty name.
  const struct {
    const char* item;
    const char* why;
  } cases[] = {
      {"page=6", "the script item page=6 is not understood: it takes a RENDERER page from 0 to 5"},
      {"page=", "the script item page= is not understood: it takes a RENDERER page from 0 to 5"},
      {"gallery=-1", "the script item gallery=-1 is not understood: it takes a picture from 0 to 51"},
      {"da-files=x", "the script item da-files=x is not understood: it takes common, tex, common-unreadable and "
                     "tex-unreadable, joined by commas"},
      {"da-files=common,", "the script item da-files=common, is not understood: it takes common, tex, "
                           "common-unreadable and tex-unreadable, joined by commas"},
      {"w=outfit-a:7", "the script item w=outfit-a:7 is not understood: it takes a choice of outfit-a from 0 to 6"},
      {"w=outfits:1", "the script item w=outfits:1 is not understood: it takes a selection row and a choice, as "
                      "w=rifle:2"},
      {"do=instal", "the script item do=instal is not understood: it takes install, remove or remove-all"},
      {"size=1000", "the script item size=1000 is not understood: it takes a width and a height, as size=1920x1040"},
      {"view=grey", "the script item view=grey is not understood: it takes green or color"},
      {"hover=abc", "the script item hover=abc is not understood: it takes an action id"},
      {"keys=TTEx", "the script item keys=TTEx is not understood: it takes the key letters T, B, U, D, L, R, E and X"},
      {"da=1", "the script item da=1 is not understood: it takes no value"},
      {"bogus=1", "the script item bogus=1 is not understood: there is no such item"},
  };
  for (const auto& c : cases) {
    // The first refused item is named, whatever follows it.
    EXPECT_EQ(refusal({"plan", c.item, "page=9"}), std::optional<std::string>(c.why)) << c.item;
  }
}

// The argument has to match from the first character, spaces included: "weapons&" fails at the
// space before the "&", and "starts" is longer than the name it resembles. "s" fits both START and
// SAM, and the earlier tab wins.
TEST(SnapshotScript, TabIsTheFirstWhoseNameBeginsWithTheArgument) {
  const struct {
    const char* argument;
    std::optional<std::size_t> tab;
  } cases[] = {
      {"", kTabStart},          {"weap", kTabWeapons},         {"WEAPONS & GEAR", kTabWeapons},
      {"Sam", kTabSam},         {"renderer", kTabRenderer},    {"t", kTabTextures},
      {"s", kTabStart},         {"weapons&", std::nullopt},    {"starts", std::nullopt},
      {" start", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(find_snapshot_tab(c.argument), c.tab) << c.argument;
}

// The expected numbers are Windows virtual-key codes. T and B share the Tab code 0x09, so only the
// shift flag tells them apart. The arrow codes run left, up, right, down from 0x25, which is not
// the order of the letters here.
TEST(SnapshotScript, KeyLettersAreUpperCaseOnly) {
  EXPECT_EQ(script_key('T'), (ScriptKey{0x09, false}));
  EXPECT_EQ(script_key('B'), (ScriptKey{0x09, true}));
  EXPECT_EQ(script_key('U'), (ScriptKey{0x26, false}));
  EXPECT_EQ(script_key('D'), (ScriptKey{0x28, false}));
  EXPECT_EQ(script_key('L'), (ScriptKey{0x25, false}));
  EXPECT_EQ(script_key('R'), (ScriptKey{0x27, false}));
  EXPECT_EQ(script_key('E'), (ScriptKey{0x0D, false}));
  EXPECT_EQ(script_key('X'), (ScriptKey{0x1B, false}));
  for (const char other : std::string("tbudlrex ZQ1")) EXPECT_EQ(script_key(other), std::nullopt) << other;
}

// A state with a game folder and a job runner that records what it is asked and answers with a
// fixed text.
struct ScriptFixture : ::testing::Test {
  ui_test::FakeWorld world;
  // Has to stay below world: members are initialised in declaration order, and this initialiser
  // calls it.
  UiServices services = world.services();
  UiState state;
  SnapshotScript script;
  // Holds copies of the requests as they were at the call, so a test can still compare them after
  // the job's end has changed the state.
  std::vector<std::pair<JobRequest, JobMode>> jobs_run;
  JobLauncher jobs;

  // Animation starts switched on so that a test can see apply switch it off, and a game folder is
  // set because a do item runs nothing without one.
  ScriptFixture() {
    state.game_folder = std::filesystem::path("/games/scct");
    state.animate = true;
    jobs.run = [this](const JobRequest& request, JobMode mode) -> JobResult {
      jobs_run.emplace_back(request, mode);
      return std::string("Job done.");
    };
  }

  // Passes the same state and script on each call, so a size or hover target set by one call is
  // still there in the next unless an item replaces it.
  bool apply(std::vector<std::string> args) {
    return apply_snapshot_script(state, args, script, services, jobs);
  }
};

TEST_F(ScriptFixture, TabStartsFreshAndWithoutAnimation) {
  // Leftovers of an earlier use are planted here, since fresh defaults would hide a missing reset.
  // The SAM choice is the exception: it must survive, and the selected item is expected to follow
  // it.
  state.gallery = 4;
  state.preview_index = 3;
  state.previewed_item = item_choice_id(kGroupPistol, 1);
  state.selection[kRowSam] = 1;
  ASSERT_TRUE(apply({"sam", "x.png"}));
  EXPECT_EQ(state.tab, kTabSam);
  EXPECT_EQ(state.gallery, std::nullopt);
  EXPECT_EQ(state.preview_index, 0u);
  EXPECT_EQ(state.previewed_item, action::kNone);
  EXPECT_FALSE(state.animate);
  EXPECT_EQ(state.selected_item, item_choice_id(kGroupSam, 1));  // the SAM tab's first group, as chosen
  EXPECT_EQ(script.width, 880);
  EXPECT_EQ(script.height, 800);
}

TEST_F(ScriptFixture, UnknownTabChangesNothing) {
  state.tab = kTabSam;
  // Both page=3 and busy are valid items, so their absence from the state shows that the tab is
  // looked up before any item is applied.
  EXPECT_FALSE(apply({"nope", "x.png", "page=3", "busy"}));
  EXPECT_EQ(state.tab, kTabSam);
  EXPECT_EQ(state.settings_page, 0u);
  EXPECT_FALSE(state.busy);
  EXPECT_TRUE(state.animate);
}

TEST_F(ScriptFixture, SelectionRowsTakeTheirChoiceAtMostTheLast) {
  // Taken from the table so that the clamped result of outfit-a:99 follows the number of choices
  // if that changes.
  const std::size_t last_outfit = selection_rows()[kRowOutfitA].choices.size() - 1;
  const struct {
    const char* item;
    std::size_t row;
    std::uint8_t choice;
  } cases[] = {
      {"w=outfit-a:99", kRowOutfitA, static_cast<std::uint8_t>(last_outfit)},
      {"w=outfit-a:-2", kRowOutfitA, 0},  // a negative number counts as 0
      {"w=hud:1", kRowHud, 1},
      {"w=hud:+1", kRowHud, 1},
      {"w=rifle:2", kRowRifle, 2},
  };
  for (const auto& c : cases) {
    state.selection = {};
    // Starts at 3 so that the -2 case proves a 0 was written; an untouched row would otherwise
    // look the same.
    state.selection[kRowOutfitA] = 3;
    ASSERT_TRUE(apply({"start", "x.png", c.item}));
    EXPECT_EQ(state.selection[c.row], c.choice) << c.item;
  }
  // No row before a ":" (or no ":" at all) changes nothing.
  for (const char* item : {"w=outfits:1", "w=hud", "w=:1", "w="}) {
    state.selection = {};
    ASSERT_TRUE(apply({"start", "x.png", item}));
    EXPECT_EQ(state.selection, Selection{}) << item;
  }
}

TEST_F(ScriptFixture, ItemsApplyInOrderAndLaterOnesWin) {
  ASSERT_TRUE(apply({"renderer", "x.png", "size=1920x1040", "page=2", "view=green", "plan", "remove", "admin",
                     "gallery=7", "hover=951", "focus=+952", "keys=TTEx", "da", "bogus=1", "status=Ready (os error 5)."}));
  EXPECT_EQ(script.width, 1920);
  EXPECT_EQ(script.height, 1040);
  EXPECT_EQ(state.settings_page, 2u);
  EXPECT_TRUE(state.launcher.preview_green);
  EXPECT_TRUE(state.install_overlay);
  EXPECT_TRUE(state.uninstall_overlay);
  EXPECT_TRUE(state.needs_admin);
  EXPECT_EQ(state.gallery, 7u);
  EXPECT_EQ(script.hover, 951u);
  EXPECT_EQ(script.focus, 952u);
  EXPECT_EQ(script.keys, "TTEx");
  EXPECT_EQ(state.double_agent, "Double Agent -- SplinterCell4.exe");
  // The "(os error 5)" part of the item's text is dropped before it reaches the status line.
  EXPECT_EQ(state.status, "Ready.");
  EXPECT_EQ(state.status_kind, StatusKind::note);

  // Runs on the state and script of the call above. Values past the end are clamped here, page=9
  // to 5 and gallery=99 to the last picture, while snapshot_script_refusal would reject them.
  ASSERT_TRUE(apply({"renderer", "x.png", "page=9", "gallery=99", "view=color", "size=640x480", "size=1000",
                     "error=Broken.", "hover=abc"}));
  EXPECT_EQ(state.settings_page, 5u);  // the last page
  EXPECT_EQ(state.gallery, kGalleryCount - 1);
  EXPECT_FALSE(state.launcher.preview_green);
  EXPECT_EQ(script.width, 640);  // a size without "x" keeps the one before
  EXPECT_EQ(script.height, 480);
  EXPECT_EQ(state.status, "Broken.");
  EXPECT_EQ(state.status_kind, StatusKind::error);
  // "abc" counts as the number 0, so the hover target is set and holds 0; it is not left empty.
  EXPECT_EQ(script.hover, 0u);
}

// "da" links a Double Agent with both of its files; "da-files" says what was found of them.
TEST_F(ScriptFixture, DoubleAgentFilesAsTheScriptSays) {
  ASSERT_TRUE(apply({"start", "x.png", "da"}));
  EXPECT_EQ(state.double_agent_files, both_double_agent_files_found());
  // The da item first marks both files as found, and da-files then replaces that result, so it has
  // to come after da.
  ASSERT_TRUE(apply({"start", "x.png", "da", "da-files=common,tex-unreadable"}));
  EXPECT_EQ(state.double_agent_files,
            (DoubleAgentFiles{DaFileState::found, DaFileState::unreadable, "", "CommonTex.lin", {}}));
  ASSERT_TRUE(apply({"start", "x.png", "da", "da-files="}));
  EXPECT_EQ(state.double_agent_files, DoubleAgentFiles{});
}

TEST_F(ScriptFixture, ClickChangesStateOnlyWhileNotBusy) {
  ASSERT_TRUE(apply({"start", "x.png", "click=953", "click=" + std::to_string(item_choice_id(kGroupSam, 1))}));
  EXPECT_EQ(state.tab, kTabSam);
  EXPECT_EQ(state.selection[kRowSam], 1);
  EXPECT_TRUE(world.launcher_saves.empty());

  // The closing item sets busy before the click is reached, so the click is dropped and the tab
  // stays at START, which this call's first argument chose.
  ASSERT_TRUE(apply({"start", "x.png", "closing", "click=953"}));
  EXPECT_TRUE(state.busy);
  EXPECT_TRUE(state.close_requested);
  EXPECT_EQ(state.tab, kTabStart);
}

TEST_F(ScriptFixture, DoRunsTheJobHereAndAppliesItsResult) {
  state.selection[kRowSam] = kWeaponHighDetail;
  // Gives the request a setting that differs from an untouched state, so that the comparison below
  // means something.
  state.settings[0] = 1;
  // After the job the state is read from the disk again, so what went with it is kept here.
  const Selection selection = effective_selection(state);
  const SettingValues settings = state.settings;
  ASSERT_TRUE(apply({"start", "x.png", "do=install"}));
  ASSERT_EQ(jobs_run.size(), 1u);
  EXPECT_EQ(jobs_run[0].first.root, std::filesystem::path("/games/scct"));
  // The request carries the effective selection, not the raw rows of the state.
  EXPECT_EQ(jobs_run[0].first.selection, selection);
  EXPECT_EQ(jobs_run[0].first.settings, settings);
  EXPECT_EQ(jobs_run[0].second, JobMode::install);
  EXPECT_FALSE(state.settings_removed);
  EXPECT_EQ(state.status, "Job done.");
  EXPECT_FALSE(state.busy);

  ASSERT_TRUE(apply({"start", "x.png", "do=remove"}));
  EXPECT_EQ(jobs_run.back().second, JobMode::remove_keep_settings);
  // Only remove-all marks the settings as removed; a plain remove keeps them and leaves the flag
  // false.
  EXPECT_FALSE(state.settings_removed);
  ASSERT_TRUE(apply({"start", "x.png", "do=remove-all"}));
  EXPECT_EQ(jobs_run.back().second, JobMode::remove_everything);
  EXPECT_TRUE(state.settings_removed);
  EXPECT_EQ(jobs_run.size(), 3u);

  // A recognised Double Agent goes with the job as it does from the window.
  EXPECT_EQ(jobs_run[0].first.double_agent_exe, std::nullopt);
  state.launcher.double_agent_exe = std::filesystem::path("/games/scda/SplinterCell4.exe");
  // The da item stands before do because a job runs as soon as its item is reached, with what the
  // earlier items have set up. The path in the request is the launcher's.
  ASSERT_TRUE(apply({"start", "x.png", "da", "do=install"}));
  EXPECT_EQ(jobs_run.back().first.double_agent_exe, std::filesystem::path("/games/scda/SplinterCell4.exe"));
}

TEST_F(ScriptFixture, DoRunsNothingWithoutAGameOrForAnUnknownValue) {
  // A misspelt value must not remove the spindle with the user's settings.
  for (const char* item : {"do=instal", "do=", "do", "do=Remove"}) {
    ASSERT_TRUE(apply({"start", "x.png", item}));
  }
  // Cleared only after the loop, so that the misspelt values above are turned away for their
  // spelling and not for a missing folder. The single check on jobs_run then covers all five
  // calls.
  state.game_folder.reset();
  ASSERT_TRUE(apply({"start", "x.png", "do=install"}));
  EXPECT_TRUE(jobs_run.empty());
  EXPECT_FALSE(state.settings_removed);
}

TEST_F(ScriptFixture, JobThatThrowsEndsWithItsErrorInTheStatusLine) {
  // Replaces the fixture's recording runner. The exception must not leave apply, which still
  // returns true, and its text has to appear somewhere in the status line.
  jobs.run = [](const JobRequest&, JobMode) -> JobResult { throw std::runtime_error("disk gone"); };
  ASSERT_TRUE(apply({"start", "x.png", "do=remove"}));
  EXPECT_EQ(state.status_kind, StatusKind::error);
  EXPECT_NE(state.status.find("disk gone"), std::string::npos) << state.status;
}

}  // namespace
}  // namespace bs::ui
