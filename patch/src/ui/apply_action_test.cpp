/*
 * Sends action ids through apply_action with fake services and checks both the resulting state and
 * the calls the services received. Most tests are tables: a case adjusts a base state, one id is
 * applied, and a snapshot of the state must equal the earlier snapshot plus the expected change,
 * so an unexpected side change fails as well. Effects that the snapshot does not hold, such as
 * saves, status gathers and admin probes, are read from the fake world afterwards. The last tests
 * check which choices are available and what a click on a closed one reports.
 */
#include "ui/apply_action.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "auswahl/selection_pick_test.h"
#include "bsini/settings_table.h"
#include "ui/availability.h"
#include "ui/item_tables.h"
#include "ui/linked_double_agent_test.h"
#include "ui/ui_fakes_test.h"

namespace bs::ui {
namespace {

using auswahl_test::pick;
using ui_test::FakeWorld;

// Serves as a value to compare: a saved setting must arrive with exactly this folder.
const std::filesystem::path kGame = "/games/sccT";

// The parts of the state that actions change.
struct Observed {
  std::size_t tab = 0;
  std::size_t settings_page = 0;
  std::optional<std::size_t> gallery;
  std::size_t preview_index = 0;
  ActionId selected_item = 0;
  ActionId previewed_item = 0;
  Selection selection{};
  SettingValues settings;
  std::string status;
  StatusKind status_kind = StatusKind::note;
  bool install_overlay = false;
  bool uninstall_overlay = false;
  bool needs_admin = false;
  bool preview_green = false;
  bool has_install_status = false;

  // Compares all members, so a field added here takes part in every table without further code,
  // provided observe() fills it.
  friend bool operator==(const Observed&, const Observed&) = default;
};

Observed observe(const UiState& s) {
  // The values are matched to the members by position, so this list must keep the order of the
  // declarations in Observed. Neighbours of the same type, such as the two overlay flags, would
  // swap without a compile error. Of the install status only its presence is taken; its content
  // needs a check of its own.
  return {s.tab,         s.settings_page,  s.gallery,        s.preview_index,     s.selected_item,
          s.previewed_item, s.selection,   s.settings,       s.status,            s.status_kind,
          s.install_overlay, s.uninstall_overlay, s.needs_admin, s.launcher.preview_green,
          s.install_status.has_value()};
}

// GoogleTest finds this function through the namespace of Observed and uses it to print both sides
// of a failed comparison.
void PrintTo(const Observed& o, std::ostream* out) {
  *out << "tab " << o.tab << ", page " << o.settings_page << ", gallery "
       << (o.gallery ? std::to_string(*o.gallery) : "closed") << ", preview " << o.preview_index << ", selected "
       << o.selected_item << ", previewed " << o.previewed_item << ", selection";
  // The cast makes the stream print a number; a std::uint8_t would come out as a character.
  for (const auto b : o.selection) *out << ' ' << int(b);
  *out << ", status \"" << o.status << "\" kind " << int(o.status_kind) << ", overlays " << o.install_overlay
       << o.uninstall_overlay << ", admin " << o.needs_admin << ", green " << o.preview_green << ", status "
       << o.has_install_status;
}

// One row of an action table: the state before (a change of the base state), the id, and the
// change the id must make to what is observed; everything else must stay.
struct Case {
  const char* name;
  // May be null, which leaves the base state as it is.
  std::function<void(UiState&)> before;
  ActionId id;
  // Called without a null check, so a case that expects no change must pass `nothing`.
  std::function<void(Observed&)> after;
};

// Leaves the expected snapshot equal to the one taken before the action, which turns the case into
// a check that the id changes nothing observed.
void nothing(Observed&) {}

// A state with a game folder whose install status is known, the spindle not installed, and the
// plan of an overlay's job worked out.
UiState base_state() {
  UiState state;
  // Without a folder INSTALL and UNINSTALL return at once, and a changed setting is not saved.
  state.game_folder = kGame;
  // A default status records no installed spindle, so setting steps on this state stay in memory
  // until a test sets installed_version.
  state.install_status = InstallStatus{};
  // CONTINUE and the REMOVE buttons close their overlay only when the plan is ready; cases that
  // test the waiting reset this again.
  state.plan_facts = JobPlanFacts{};
  return state;
}

// Each case gets a fresh state, so cases cannot influence each other through it. The world is
// shared, so the calls it records add up over the whole table and can be checked once after the
// run.
void run_table(const std::vector<Case>& cases, FakeWorld& world) {
  for (const Case& c : cases) {
    UiState state = base_state();
    if (c.before) c.before(state);
    // Taken after `before` has run and before the action, so a case describes only what the id
    // itself changes.
    Observed want = observe(state);
    c.after(want);
    apply_action(state, c.id, world.services());
    EXPECT_EQ(observe(state), want) << c.name << " (id " << c.id << ")";
  }
}

// Covers the ids from 900 to 935 except the view toggle 918, which has a test of its own because
// it saves. Ids whose work happens outside apply_action, such as PLAY, must leave the state alone.
TEST(ApplyAction, Commands) {
  FakeWorld world;
  // This is what a recheck of the install status finds; the first case clears the state's own
  // status to show that INSTALL fills it in again.
  world.status = InstallStatus{};
  // The wrapping cases follow the modulo steps: with 52 gallery pictures, next from 51 gives (51 +
  // 1) % 52 = 0 and previous from 0 gives (0 + 52 - 1) % 52 = 51. The preview divides by the
  // picture count of the item shown, so with one picture both directions stay at 0. An unknown
  // previewed item such as 1009 falls back to the selected one. Cases that open both overlays
  // prove that a button closes only its own.
  const std::vector<Case> cases = {
      {"INSTALL opens the overlay, probing for an install", [](UiState& s) { s.install_status.reset(); }, 900,
       [](Observed& o) { o.install_overlay = true, o.has_install_status = true, o.needs_admin = false; }},
      {"UNINSTALL opens its overlay, probing for a removal", nullptr, 901,
       [](Observed& o) { o.uninstall_overlay = true, o.needs_admin = true; }},
      {"INSTALL without a game folder", [](UiState& s) { s.game_folder.reset(); }, 900, nothing},
      {"UNINSTALL without a game folder", [](UiState& s) { s.game_folder.reset(); }, 901, nothing},
      {"PLAY", nullptr, 902, nothing},
      {"WEBSITE", nullptr, 903, nothing},
      {"GET TRESTLE", nullptr, 904, nothing},
      {"unused 905", nullptr, 905, nothing},
      {"BROWSE", nullptr, 906, nothing},
      {"LINK YOUR DOUBLE AGENT", nullptr, 907, nothing},
      {"MODEL GALLERY", nullptr, 910, [](Observed& o) { o.gallery = 0; }},
      {"SHOW ORIGINALS", [](UiState& s) { s.gallery = 30; }, 916, [](Observed& o) { o.gallery = 0; }},
      {"gallery close", [](UiState& s) { s.gallery = 30; }, 911, [](Observed& o) { o.gallery.reset(); }},
      {"gallery next wraps", [](UiState& s) { s.gallery = 51; }, 912, [](Observed& o) { o.gallery = 0; }},
      {"gallery next while closed", nullptr, 912, nothing},
      {"gallery previous wraps", [](UiState& s) { s.gallery = 0; }, 913, [](Observed& o) { o.gallery = 51; }},
      {"gallery previous while closed", nullptr, 913, nothing},
      {"preview next wraps over Sam's eight", [](UiState& s) { s.previewed_item = 401, s.preview_index = 7; }, 914,
       [](Observed& o) { o.preview_index = 0; }},
      {"preview previous wraps over the goggles' eight", [](UiState& s) { s.selected_item = 502; }, 915,
       [](Observed& o) { o.preview_index = 7; }},
      {"preview previous with one picture", [](UiState& s) { s.previewed_item = 1011; }, 915, nothing},
      {"preview next with one picture", [](UiState& s) { s.previewed_item = 201; }, 914, nothing},
      {"preview next over an outfit's two", [](UiState& s) { s.previewed_item = 1105; }, 914,
       [](Observed& o) { o.preview_index = 1; }},
      {"preview next of an unknown item counts the selected one",
       [](UiState& s) { s.previewed_item = 1009, s.selected_item = 400; }, 914,
       [](Observed& o) { o.preview_index = 1; }},
      {"ALL FOUR SUITS on", [](UiState& s) { s.preview_index = 3; }, 917,
       [](Observed& o) { o.selection[kRowOneOutfit] = 1, o.preview_index = 0; }},
      {"ALL FOUR SUITS off", [](UiState& s) { s.selection[kRowOneOutfit] = 1; }, 917,
       [](Observed& o) { o.selection[kRowOneOutfit] = 0; }},
      {"CONTINUE", [](UiState& s) { s.install_overlay = s.uninstall_overlay = true; }, 930,
       [](Observed& o) { o.install_overlay = false; }},
      {"CANCEL install", [](UiState& s) { s.install_overlay = true; }, 931,
       [](Observed& o) { o.install_overlay = false; }},
      {"REMOVE, KEEP MY SETTINGS", [](UiState& s) { s.install_overlay = s.uninstall_overlay = true; }, 932,
       [](Observed& o) { o.uninstall_overlay = false; }},
      {"REMOVE EVERYTHING", [](UiState& s) { s.uninstall_overlay = true; }, 933,
       [](Observed& o) { o.uninstall_overlay = false; }},
      {"CANCEL remove", [](UiState& s) { s.uninstall_overlay = true; }, 934,
       [](Observed& o) { o.uninstall_overlay = false; }},
      {"unused 935", [](UiState& s) { s.uninstall_overlay = true; }, 935, nothing},
      // The job waits for the plan of its overlay; CANCEL does not.
      {"CONTINUE while the plan is on its way",
       [](UiState& s) { s.install_overlay = true, s.plan_facts.reset(); }, 930, nothing},
      {"REMOVE EVERYTHING while the plan is on its way",
       [](UiState& s) { s.uninstall_overlay = true, s.plan_facts.reset(); }, 933, nothing},
      {"CANCEL while the plan is on its way", [](UiState& s) { s.install_overlay = true, s.plan_facts.reset(); }, 931,
       [](Observed& o) { o.install_overlay = false; }},
  };
  run_table(cases, world);
}

// The snapshot only tells whether a status exists, so this test looks at its content and at the
// calls made to get it.
TEST(ApplyAction, InstallAndRemoveGatherTheStatusAgain) {
  FakeWorld world;
  world.status = InstallStatus{};
  // The state starts without a version, so finding this one afterwards proves that the known
  // status was replaced and not kept.
  world.status->installed_version = "2.01";
  UiState state = base_state();
  apply_action(state, action::kInstall, world.services());
  EXPECT_EQ(world.status_gathers, 1);
  EXPECT_EQ(state.install_status->installed_version, std::optional<std::string>("2.01"));
  // One probe, with the removal flag false because the id is INSTALL.
  EXPECT_EQ(world.probes, std::vector<bool>{false});
}

// The view changes in each row; the rows differ in whether it is saved and what the status line
// says. Once the settings were removed, a save would create them again, so none may happen.
TEST(ApplyAction, ViewToggleSavesTheLauncherSettingsUnlessTheyWereRemoved) {
  struct Row {
    bool settings_removed;
    std::optional<std::string> save_error;
    std::size_t saves;
    std::string status;
  };
  // In the failing row the expected status is the error text without its "(os error 5)" part.
  const Row rows[] = {
      {false, std::nullopt, 1, ""},
      {true, std::nullopt, 0, ""},
      {false, "The launcher settings could not be saved to C:\\x\\launcher.ini: Access is denied. (os error 5).", 1,
       "The launcher settings could not be saved to C:\\x\\launcher.ini: Access is denied.."},
  };
  for (const Row& r : rows) {
    FakeWorld world;
    world.save_error = r.save_error;
    UiState state = base_state();
    state.settings_removed = r.settings_removed;
    apply_action(state, action::kViewToggle, world.services());
    // The flip comes before both the early return for removed settings and the save, and a failed
    // save does not undo it.
    EXPECT_TRUE(state.launcher.preview_green);
    // ASSERT ends the test on a wrong count, so the index below cannot read past the end of the
    // list.
    ASSERT_EQ(world.launcher_saves.size(), r.saves);
    if (r.saves) {
      // The saved copy must already hold the new value, which fails if the save moves ahead of the
      // flip.
      EXPECT_TRUE(world.launcher_saves[0].preview_green);
    }
    EXPECT_EQ(state.status, r.status);
    if (r.save_error) {
      EXPECT_EQ(state.status_kind, StatusKind::error);
    }
  }
}

// The busy check stands before any dispatch in apply_action, so one test covers commands, tabs,
// pages, settings, outfits, options and items together.
TEST(ApplyAction, NothingChangesWhileAJobRuns) {
  FakeWorld world;
  world.status = InstallStatus{};
  world.status->installed_version = "2.01";
  const ActionId ids[] = {900, 901, 910, 911, 912, 914, 915, 917, 918, 930, 931, 932, 933, 934, 952, 1202,
                          setting_id(4, SettingOp::row), setting_id(3, SettingOp::up), 1101, 1011, 401, 201};
  for (const ActionId id : ids) {
    UiState state = base_state();
    state.busy = true;
    // Open overlays, an open gallery and a linked Double Agent give the ids something to change:
    // without the busy check 911 would close the gallery and 931 the install overlay.
    state.install_overlay = state.uninstall_overlay = true;
    state.gallery = 5;
    link_double_agent(state);
    // With the spindle recorded, a setting step would also be saved at once, which gives the check
    // on settings_saves below its meaning.
    state.install_status->installed_version = "2.01";
    const Observed before = observe(state);
    apply_action(state, id, world.services());
    EXPECT_EQ(observe(state), before) << id;
  }
  // These calls leave no trace in the snapshot. The world is shared by all ids, so zero here holds
  // for the whole list.
  EXPECT_EQ(world.status_gathers, 0);
  EXPECT_TRUE(world.probes.empty());
  EXPECT_TRUE(world.launcher_saves.empty());
  EXPECT_TRUE(world.settings_saves.empty());
}

// A tab id is 950 plus the tab and a page id is 1200 plus the page. A tab switch resets the
// browsing state, while a page switch touches nothing but the page.
TEST(ApplyAction, TabsAndPages) {
  FakeWorld world;
  // Sets each field that a tab switch resets to something other than its reset value, so a
  // forgotten reset shows.
  const auto browsing = [](UiState& s) {
    s.gallery = 7, s.preview_index = 3, s.previewed_item = 1105, s.selected_item = 201;
    s.selection = pick({{"sam", "high-detail"}, {"goggles", "double-agent"}, {"hud", "modernized"}});
  };
  // The selection is left out because switching tabs must not alter it. `selected` is 201,
  // unchanged, on the tabs without option groups; elsewhere it is built from the first group and
  // its current choice, as Sam's choice 1 gives 401.
  const auto fresh_page = [](std::size_t tab, ActionId selected) {
    return [tab, selected](Observed& o) {
      o.tab = tab, o.gallery.reset(), o.preview_index = 0, o.previewed_item = 0, o.selected_item = selected;
    };
  };
  const std::vector<Case> cases = {
      {"START", browsing, 950, fresh_page(0, 201)},
      {"RENDERER", browsing, 951, fresh_page(1, 201)},
      {"WEAPONS & GEAR shows the pistol's choice", browsing, 952, fresh_page(2, 100)},
      {"SAM shows Sam's choice", browsing, 953, fresh_page(3, 401)},
      {"TEXTURES shows the HUD's choice", browsing, 954, fresh_page(4, 601)},
      {"no sixth tab", browsing, 955, nothing},
      {"page 2", nullptr, 1202, [](Observed& o) { o.settings_page = 2; }},
      {"page 5", nullptr, 1205, [](Observed& o) { o.settings_page = 5; }},
      {"no page 6", nullptr, 1206, nothing},
  };
  run_table(cases, world);
}

TEST(ApplyAction, SettingSteps) {
  FakeWorld world;
  constexpr std::size_t kVSync = 7;            // on/off, default on; Enhanced SCCT has it
  constexpr std::size_t kRenderScale = 3;      // 50..200 by 10, default 100; Enhanced SCCT has it
  constexpr std::size_t kShadowSoftness = 12;  // 0..100 by 5, default 25; the spindle's alone
  // The cases use fixed row numbers, so these checks stop the test with a clear cause if the
  // settings table is reordered, before the cases fail for an unrelated setting.
  ASSERT_EQ(setting_rows()[kVSync].kind, SettingKind::Toggle);
  ASSERT_EQ(setting_rows()[kRenderScale].kind, SettingKind::Range);
  ASSERT_TRUE(is_enhanced_setting(kVSync) && is_enhanced_setting(kRenderScale) && !is_enhanced_setting(kShadowSoftness));
  const auto set = [](std::size_t row, std::int32_t value) {
    return [row, value](Observed& o) { o.settings[row] = value; };
  };
  // Dereferences the install status, which base_state() always fills in.
  const auto in_loader_mode = [](std::uint8_t mode) {
    return [mode](UiState& s) { s.install_status->loader_mode = mode; };
  };
  // Not const, because the loops below append cases. Steps follow the row's own size: render scale
  // goes from 100 to 90 or 110. The last id, 1410, is an up step on an on/off row and flips it, so
  // it is written as 1 minus the old value.
  std::vector<Case> cases = {
      {"a click on an on/off row flips it", nullptr, setting_id(kVSync, SettingOp::row), set(kVSync, 0)},
      {"its arrow steps it too", nullptr, setting_id(kVSync, SettingOp::down), set(kVSync, 0)},
      {"a click on a range row does nothing", nullptr, setting_id(kRenderScale, SettingOp::row), nothing},
      {"down", nullptr, setting_id(kRenderScale, SettingOp::down), set(kRenderScale, 90)},
      {"up", nullptr, setting_id(kRenderScale, SettingOp::up), set(kRenderScale, 110)},
      {"the last id", nullptr, 1410, [](Observed& o) { o.settings[36] = 1 - o.settings[36]; }},
      {"past the last id", nullptr, 1411, nothing},
      {"without an install status", [](UiState& s) { s.install_status.reset(); }, setting_id(kVSync, SettingOp::row),
       set(kVSync, 0)},
  };
  // In these modes a setting that Enhanced SCCT provides is refused before any step is worked out,
  // while one that only the spindle has still moves, from 25 to 30.
  for (const std::uint8_t mode : {1, 2, 3}) {
    cases.push_back({"Enhanced SCCT sets it", in_loader_mode(mode), setting_id(kVSync, SettingOp::row), nothing});
    cases.push_back({"Enhanced SCCT sets it", in_loader_mode(mode), setting_id(kRenderScale, SettingOp::up), nothing});
    cases.push_back({"Enhanced SCCT leaves it", in_loader_mode(mode), setting_id(kShadowSoftness, SettingOp::up),
                     set(kShadowSoftness, 30)});
  }
  // In modes 0 and 4 the same row can be changed again.
  for (const std::uint8_t mode : {0, 4}) {
    cases.push_back({"Enhanced SCCT is not in the game", in_loader_mode(mode), setting_id(kVSync, SettingOp::row),
                     set(kVSync, 0)});
  }
  run_table(cases, world);
  // Checked once for the whole table, since all cases write to the same world.
  EXPECT_TRUE(world.settings_saves.empty()) << "the spindle is not installed";
}

// A save needs a recorded spindle and a game folder together; the second and third rows each take
// one of them away.
TEST(ApplyAction, SettingStepsAreSavedAtOnceWhenTheSpindleIsInstalled) {
  struct Row {
    bool installed;
    bool folder;
    std::optional<std::string> save_error;
    std::size_t saves;
    std::string status;
  };
  const Row rows[] = {
      {true, true, std::nullopt, 1, ""},
      {false, true, std::nullopt, 0, ""},
      {true, false, std::nullopt, 0, ""},
      {true, true, "The settings could not be saved to X: disk full (os error 112).", 1,
       "The settings could not be saved to X: disk full."},
  };
  for (const Row& r : rows) {
    FakeWorld world;
    world.save_error = r.save_error;
    UiState state = base_state();
    // A version in the status is what makes the spindle count as recorded here.
    if (r.installed) state.install_status->installed_version = "2.01";
    if (!r.folder) state.game_folder.reset();
    apply_action(state, setting_id(3, SettingOp::up), world.services());
    // Render scale goes up from 100 by 10 in each row, since the step comes before the save and a
    // failure does not take it back.
    EXPECT_EQ(state.settings[3], 110) << "the state keeps the new value";
    ASSERT_EQ(world.settings_saves.size(), r.saves);
    if (r.saves) {
      EXPECT_EQ(world.settings_saves[0].first, kGame);
      // The whole set of settings is written, not just the changed one, and it includes the new
      // value.
      EXPECT_EQ(world.settings_saves[0].second, state.settings);
    }
    EXPECT_EQ(state.status, r.status);
  }
}

// Taken from the function that supplies the text, so these tests check which reason is shown and
// not its wording.
const std::string kNeedsDa(unavailable_reason_text(UnavailableReason::needs_double_agent));

// A click on an outfit previews it even when it is refused, but only an accepted click changes the
// selection and the selected item.
TEST(ApplyAction, OutfitsPerSuit) {
  FakeWorld world;
  // Starts the preview at 1 so that the reset to 0 can be seen.
  const auto linked = [](UiState& s) { link_double_agent(s), s.preview_index = 1; };
  // The stored choice is the outfit plus one, because 0 means none: 1123 is outfit 5 of suit 3, so
  // suit D gets 6. The selected item goes back to Sam's current choice, 400 or 401. Id 1124
  // decodes to nothing, so even the preview stays at 1.
  const std::vector<Case> cases = {
      // 1105: outfit DARK (choice 2) for suit B.
      {"wear", linked, 1105,
       [](Observed& o) { o.selection[kRowOutfitB] = 2, o.previewed_item = 1105, o.preview_index = 0, o.selected_item = 400; }},
      {"the same outfit again takes it off",
       [&](UiState& s) { linked(s), s.selection[kRowOutfitB] = 2, s.selection[kRowSam] = 1; }, 1105,
       [](Observed& o) { o.selection[kRowOutfitB] = 0, o.previewed_item = 1105, o.preview_index = 0, o.selected_item = 401; }},
      {"another outfit replaces it", [&](UiState& s) { linked(s), s.selection[kRowOutfitD] = 2; }, 1123,
       [](Observed& o) { o.selection[kRowOutfitD] = 6, o.previewed_item = 1123, o.preview_index = 0, o.selected_item = 400; }},
      {"without Double Agent", [](UiState& s) { s.preview_index = 1; }, 1100,
       [](Observed& o) { o.previewed_item = 1100, o.preview_index = 0, o.status = kNeedsDa, o.status_kind = StatusKind::hint; }},
      {"past the last outfit", linked, 1124, nothing},
  };
  run_table(cases, world);
}

// An option id is 1000 + row * 10 + choice. Whether the row applies is tested before whether the
// choice is available, and the order shows: with the standard rifle and no Double Agent, 1011
// reports the row's note and not the missing Double Agent.
TEST(ApplyAction, OptionRows) {
  FakeWorld world;
  const auto da_rifle = [](bool linked) {
    return [linked](UiState& s) {
      // The magazine row applies only with a fitting rifle, so the rifle is set even when Double
      // Agent is not linked.
      s.selection[kRowRifle] = 2;
      if (linked) link_double_agent(s);
    };
  };
  const std::string note_a(option_rows()[1].note);
  const std::vector<Case> cases = {
      // 1011: row 1 MAGAZINE, choice 1 SHORT, which needs Double Agent.
      {"pick", da_rifle(true), 1011, [](Observed& o) { o.selection[kRowMagazine] = 1; }},
      {"needs Double Agent", da_rifle(false), 1011,
       [](Observed& o) { o.status = kNeedsDa, o.status_kind = StatusKind::hint; }},
      {"does not apply to the standard rifle", nullptr, 1011,
       [&](Observed& o) { o.status = note_a, o.status_kind = StatusKind::hint; }},
      {"the high-detail rifle's own sight", [](UiState& s) { s.selection[kRowRifle] = 1; }, 1042,
       [](Observed& o) { o.selection[kRowRifleHdSight] = 2; }},
      {"the pistol finish without the high-detail pistol", nullptr, 1083,
       [](Observed& o) {
         // Id 1083 is row 8, choice 3, and the hint shown is that row's own note.
         o.status = std::string(option_rows()[8].note), o.status_kind = StatusKind::hint;
       }},
      {"the pistol finish", [](UiState& s) { s.selection[kRowPistol] = 1; }, 1084,
       [](Observed& o) { o.selection[kRowPistolFinish] = 4; }},
      {"a choice beyond the row", da_rifle(true), 1002, nothing},
      {"a choice beyond the last row", [](UiState& s) { s.selection[kRowKnife] = 1; }, 1093, nothing},
  };
  run_table(cases, world);
}

// An item id is (group + 1) * 100 + choice. The clicked item becomes the selected one even when it
// is refused, so its picture and reason appear while the selection stays.
TEST(ApplyAction, ItemChoicesAndTheSamGogglesCoupling) {
  FakeWorld world;
  // Double Agent is linked so that goggles choice 2 is open and only the rule between Sam and his
  // goggles decides.
  const auto sam = [](std::uint8_t sam_choice, std::uint8_t goggles) {
    return [sam_choice, goggles](UiState& s) {
      s.selection[kRowSam] = sam_choice, s.selection[kRowGoggles] = goggles;
      link_double_agent(s);
    };
  };
  const auto chosen = [](ActionId id, std::uint8_t sam_choice, std::uint8_t goggles) {
    // Captures by copy, because the parameters are gone by the time the table calls the returned
    // function.
    return [=](Observed& o) { o.selected_item = id, o.selection[kRowSam] = sam_choice, o.selection[kRowGoggles] = goggles; };
  };
  const std::string needs_goggles(unavailable_reason_text(UnavailableReason::sam_needs_goggles));
  // Goggles come off with the original Sam only if Sam was in high detail and the goggles were
  // too. From Sam 1 and goggles 1, id 400 gives 0 and 0; from Sam 0 and goggles 1 the goggles
  // stay, since Sam did not bring them; from Sam 1 and goggles 2 they stay as well.
  const std::vector<Case> cases = {
      {"knife", nullptr, 301, [](Observed& o) { o.selected_item = 301, o.selection[kRowKnife] = 1; }},
      {"Double Agent rifle without Double Agent", nullptr, 202,
       [](Observed& o) { o.selected_item = 202, o.status = kNeedsDa, o.status_kind = StatusKind::hint; }},
      {"Sam in high detail brings his goggles", sam(0, 0), 401, chosen(401, 1, 1)},
      {"the original Sam takes them off", sam(1, 1), 400, chosen(400, 0, 0)},
      {"Double Agent goggles stay with the original Sam", sam(1, 2), 400, chosen(400, 0, 2)},
      {"Double Agent goggles stay with Sam in high detail", sam(0, 2), 401, chosen(401, 1, 2)},
      {"high-detail goggles chosen alone stay with the original Sam", sam(0, 1), 400, chosen(400, 0, 1)},
      {"original goggles refused with Sam in high detail", sam(1, 1), 500,
       [&](Observed& o) { o.selected_item = 500, o.status = needs_goggles, o.status_kind = StatusKind::hint; }},
      {"goggles", sam(0, 0), 502, chosen(502, 0, 2)},
      {"loading screens", nullptr, 801, [](Observed& o) { o.selected_item = 801, o.selection[kRowLoadingScreens] = 1; }},
      {"a choice beyond the group", nullptr, 104, nothing},
      {"beyond the last group", nullptr, 802, nothing},
      {"no action", nullptr, 0, nothing},
      {"below every range", nullptr, 99, nothing},
      {"between ranges", nullptr, 941, nothing},
      {"far beyond", nullptr, ActionId{1} << 40, nothing},
  };
  run_table(cases, world);
}

TEST(ItemAvailability, Reasons) {
  struct Case {
    bool linked;
    std::uint8_t sam;
    std::size_t row;
    std::size_t choice;
    UnavailableReason reason;
  };
  using R = UnavailableReason;
  // High detail does not always mean free of Double Agent: rifle choice 1 needs it, goggles choice
  // 1 does not. Sam in high detail rules out the original goggles whether or not Double Agent is
  // linked, but Sam's own choice 0 stays open, so the user can always go back.
  const Case cases[] = {
      {false, 0, kRowPistol, 2, R::needs_double_agent},
      {true, 0, kRowPistol, 2, R::available},
      {false, 0, kRowPistol, 3, R::available},
      {false, 0, kRowRifle, 1, R::needs_double_agent},
      {false, 0, kRowOutfitC, 6, R::needs_double_agent},
      {false, 0, kRowOutfitC, 0, R::available},
      {false, 1, kRowGoggles, 0, R::sam_needs_goggles},
      {true, 1, kRowGoggles, 0, R::sam_needs_goggles},
      {true, 0, kRowGoggles, 0, R::available},
      {false, 1, kRowGoggles, 1, R::available},
      {false, 1, kRowGoggles, 2, R::needs_double_agent},
      {false, 1, kRowSam, 0, R::available},
  };
  for (const Case& c : cases) {
    // The empty ComingSoon keeps that reason out of the results, so only the link and Sam's choice
    // decide.
    EXPECT_EQ(item_availability(ComingSoon{}, c.linked, c.sam, c.row, c.choice), c.reason)
        << c.linked << " " << int(c.sam) << " " << c.row << " " << c.choice;
  }
}

// The Double Agent folders a user may link: the choices made from a file that is not there to be
// read are closed, a click says which file and where it was looked for, and a build leaves them
// out. Choices in order: the Double Agent pistol, rifle and knife, the rifle's scope, short
// magazine and suppressor, its three skins, the Double Agent goggles (A available, F a file
// missing).
TEST(DoubleAgentFiles, ClosedChoicesFollowWhatWasFound) {
  using S = DaFileState;
  // The order matters, because each position matches one letter in the expected strings below.
  const std::pair<std::size_t, std::size_t> choices[] = {
      {kRowPistol, 2}, {kRowRifle, 2},     {kRowKnife, 2},     {kRowSight, 1},    {kRowMagazine, 1},
      {kRowSilencer, 1}, {kRowRifleSkin, 1}, {kRowRifleSkin, 2}, {kRowRifleSkin, 3}, {kRowGoggles, 2}};
  const std::string kNotFound =
      "not found beside your SplinterCell4.exe or in its System and SCDA-Offline folders.";
  struct Case {
    const char* name;
    DoubleAgentFiles files;
    std::string letters;
    std::string goggles_status;  // after a click on the Double Agent goggles
  };
  // The first six choices need only Common.lin and the last four need CommonTex.lin as well:
  // without CommonTex.lin the result is AAAAAAFFFF, without Common.lin all ten are closed. A
  // damaged file closes the same choices as a missing one, but its message names the file that was
  // found and asks for a good copy.
  const Case cases[] = {
      {"both files", both_double_agent_files_found(), "AAAAAAAAAA", ""},
      {"CommonTex.lin missing", {S::found, S::missing, "Common.lin", "", {}}, "AAAAAAFFFF",
       "This is made from files of your Double Agent. CommonTex.lin was " + kNotFound},
      {"Common.lin missing", {S::missing, S::found, "", "CommonTex.lin", {}}, "FFFFFFFFFF",
       "This is made from files of your Double Agent. Common.lin was " + kNotFound},
      {"none", {}, "FFFFFFFFFF",
       "This is made from files of your Double Agent. Common.lin and CommonTex.lin were " + kNotFound},
      {"Common.lin damaged", {S::unreadable, S::found, "D:\\DA\\Common.lin", "CommonTex.lin", {}}, "FFFFFFFFFF",
       "This is made from files of your Double Agent. D:\\DA\\Common.lin does not read as Double Agent's Common.lin; "
       "replace it with a good copy (verify Double Agent's files in your store, or copy it again from an installation "
       "that works)."},
  };
  for (const Case& c : cases) {
    UiState state = base_state();
    // Double Agent counts as linked in each case, so a closed choice must give the missing file as
    // its reason and not the missing link.
    state.double_agent = std::string(kLinkedDoubleAgent);
    state.double_agent_files = c.files;
    state.selection[kRowRifle] = kWeaponDoubleAgent;  // so that the rifle's parts apply
    std::string letters;
    for (const auto& [row, choice] : choices) {
      const UnavailableReason reason = item_availability(state, row, choice);
      // A question mark stands for any other reason and matches no expected string, so a wrong
      // reason fails too.
      letters += reason == UnavailableReason::available ? 'A' : reason == UnavailableReason::double_agent_file_missing ? 'F' : '?';
    }
    EXPECT_EQ(letters, c.letters) << c.name;

    // A stored choice of the goggles is left out of what a build gets when its files are missing.
    state.selection[kRowGoggles] = kWeaponDoubleAgent;
    // An empty expected status means that the goggles are open, so it also decides which choice
    // must remain.
    EXPECT_EQ(effective_selection(state)[kRowGoggles], c.goggles_status.empty() ? kWeaponDoubleAgent : 0) << c.name;

    // Clears the stored choice so that the value checked after the click can only come from the
    // click.
    state.selection[kRowGoggles] = 0;
    FakeWorld world;
    apply_action(state, item_choice_id(kGroupGoggles, kWeaponDoubleAgent), world.services());
    EXPECT_EQ(state.status, c.goggles_status) << c.name;
    // A refused click leaves the original goggles. Sam is at 0 here, so his rule about goggles
    // plays no part.
    EXPECT_EQ(state.selection[kRowGoggles], c.goggles_status.empty() ? kWeaponDoubleAgent : 0) << c.name;
  }
}

// While every outfit is coming soon, one outfit for all missions cannot be ticked either; it
// can still be taken off.
TEST(ApplyAction, OneOutfitForAllMissionsWaitsWithTheOutfits) {
  FakeWorld world;
  UiState state = base_state();
  // Marks only the ticked choice, 1; choice 0 stays free, which is what lets the switch be taken
  // off.
  state.coming_soon.mark(kRowOneOutfit, 1);
  apply_action(state, action::kAllFourSuits, world.services());
  EXPECT_EQ(state.selection[kRowOneOutfit], 0);
  EXPECT_EQ(state.status, unavailable_reason_text(UnavailableReason::coming_soon));
  // Set directly, because a click to tick it is refused while the mark stands.
  state.selection[kRowOneOutfit] = 1;
  apply_action(state, action::kAllFourSuits, world.services());
  // The coming-soon check applies only when the switch is not yet on, so this second click passes
  // it and clears the choice.
  EXPECT_EQ(state.selection[kRowOneOutfit], 0);
}

}  // namespace
}  // namespace bs::ui
