#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "testkit/files.h"
#include "testkit/temp_dir.h"
#include "ui/colours.h"
#include "ui/help_box.h"
#include "ui/item_tables.h"
#include "ui/pages.h"
#include "ui/paint_fixture_test.h"

namespace bs::ui {
namespace {

// The RENDERER page alone at the reference size (design pixels are pixels) with a font of 8 x 16.
// The SETTINGS frame is (14, 114, 514, 452); row k of a page is (20, 162 + 21 k, 508, + 19) with
// its texts 1 lower, "[<]" at x 332, the value box from 362 to 474 and "[>]" at x 480. The right
// column runs from 526 to 866; its texts start at 536 and end at 856.
struct RendererPage : ReferencePaint {
  void paint() {
    canvas.clear();
    state.regions.clear();
    state.tab = kTabRenderer;
    paint_renderer_page(ctx, state);
  }

  std::vector<DrawCall> row_calls(std::int32_t k) const {
    const std::int32_t y = 162 + 21 * k;
    std::vector<DrawCall> out = fills_in({0, y - 1, 514, y + 19});
    for (const DrawCall& text : texts_in({0, y, 514, y + 19})) out.push_back(text);
    return out;
  }
};

InstallStatus with_loader_mode(std::uint8_t mode) {
  InstallStatus status;
  status.loader_mode = mode;
  return status;
}

std::vector<ActionId> page_buttons() { return {1200, 1201, 1202, 1203, 1204, 1205}; }

// The ids of the settings as a page registers them: arrows and row, or the row alone.
std::vector<ActionId> with_rows(std::initializer_list<std::pair<std::size_t, bool>> rows) {
  std::vector<ActionId> ids = page_buttons();
  for (const auto& [s, arrows] : rows) {
    if (arrows) {
      ids.push_back(setting_id(s, SettingOp::down));
      ids.push_back(setting_id(s, SettingOp::up));
    }
    ids.push_back(setting_id(s, SettingOp::row));
  }
  return ids;
}

TEST(RendererPage, RegistersThePageButtonsThenEachRowsArrowsAndRow) {
  // GRAPHICS holds settings 9 to 12; Enhanced SCCT provides 9 (SMAA) and 11 (shadow resolution).
  struct Case {
    const char* name;
    std::function<void(UiState&)> set_up;
    std::vector<ActionId> expected;
  };
  const Case cases[] = {
      {"DISPLAY without a game", [](UiState&) {},
       with_rows({{0, true}, {1, true}, {2, true}, {3, true}, {4, true}, {5, true}, {6, true}, {7, true}, {8, true}})},
      {"GAMEPLAY: twelve rows", [](UiState& s) { s.settings_page = 5; },
       with_rows({{25, true}, {26, true}, {27, true}, {28, true}, {29, true}, {30, true}, {31, true}, {32, true},
                  {33, true}, {34, true}, {35, true}, {36, true}})},
      {"GRAPHICS without Enhanced SCCT", [](UiState& s) { s.settings_page = 1; s.install_status = with_loader_mode(0); },
       with_rows({{9, true}, {10, true}, {11, true}, {12, true}})},
      {"GRAPHICS beside Enhanced SCCT", [](UiState& s) { s.settings_page = 1; s.install_status = with_loader_mode(1); },
       with_rows({{9, false}, {10, true}, {11, false}, {12, true}})},
      {"GRAPHICS with Enhanced SCCT overwriting", [](UiState& s) {
         s.settings_page = 1;
         s.install_status = with_loader_mode(3);
       },
       with_rows({{9, false}, {10, true}, {11, false}, {12, true}})},
      {"GRAPHICS after Enhanced SCCT was removed", [](UiState& s) {
         s.settings_page = 1;
         s.install_status = with_loader_mode(4);
       },
       with_rows({{9, true}, {10, true}, {11, true}, {12, true}})},
      {"busy: only the page buttons", [](UiState& s) { s.settings_page = 1; s.busy = true; }, page_buttons()},
      {"busy beside Enhanced SCCT: its rows keep their regions", [](UiState& s) {
         s.settings_page = 1;
         s.busy = true;
         s.install_status = with_loader_mode(2);
       },
       with_rows({{9, false}, {11, false}})},
  };
  for (const Case& c : cases) {
    RendererPage page;
    c.set_up(page.state);
    page.paint();
    EXPECT_EQ(page.ids(), c.expected) << c.name;
  }

  RendererPage page;
  page.state.settings_page = 1;
  page.paint();
  const std::vector<std::pair<ActionId, Rect>> regions = {
      {1200, {24, 128, 94, 152}},    {1201, {100, 128, 178, 152}},  {1205, {380, 128, 458, 152}},
      {1330, {20, 183, 508, 202}},   {1331, {305, 182, 335, 202}},  {1332, {477, 182, 507, 202}},
      {1336, {20, 225, 508, 244}},
  };
  for (const auto& [id, rect] : regions) EXPECT_EQ(page.region(id), rect) << id;
}

TEST(RendererPage, PageButtonsMarkTheCurrentPageAndTheHoveredOne) {
  RendererPage page;
  page.state.settings_page = 1;
  page.state.hover = 1202;
  page.paint();
  EXPECT_EQ(page.fills_in({0, 120, 514, 160}), (std::vector{fill_at({100, 128, 178, 152}, colour::kFillSelected),
                                                            fill_at({184, 128, 254, 152}, colour::kFillHover)}));
  EXPECT_TRUE(page.has_call(line_at(100, 128, 177, 128, colour::kAmber)));
  EXPECT_TRUE(page.has_call(line_at(24, 128, 93, 128, colour::kDarkGreen)));
  EXPECT_EQ(page.texts_in({0, 120, 514, 160}),
            (std::vector{text_at(31, 132, "DISPLAY", colour::kGreen), text_at(107, 132, "GRAPHICS", colour::kPale),
                         text_at(191, 132, "EFFECTS", colour::kLightGreen), text_at(267, 132, "INPUT", colour::kGreen),
                         text_at(327, 132, "SOUND", colour::kGreen), text_at(387, 132, "GAMEPLAY", colour::kGreen)}));
}

TEST(RendererPage, ValuesOffTheirDefaultStandOutInPale) {
  struct Case {
    std::size_t setting;
    std::int32_t value;
    std::int32_t k;  // the row on its page
    std::string text;
    Colour colour;
  };
  const Case cases[] = {
      {8, 60, 8, "60 fps", colour::kGreen},       // the default
      {8, 0, 8, "No limit", colour::kPale},       // a range's special value
      {3, 150, 3, "150 %", colour::kPale},        // a range with its unit
      {7, 0, 7, "Off", colour::kPale},            // a toggle
      {1, 1920, 1, "1920", colour::kPale},        // a screen size
      {1, 0, 1, "Monitor", colour::kGreen},       // its default
      {10, 4, 1, "4x", colour::kPale},            // a choice
      {30, 0, 5, "Off", colour::kPale},           // a choice on the last page
      {30, 2, 5, "Thwack with crack", colour::kPale},  // the longest value fits whole
  };
  for (const Case& c : cases) {
    RendererPage page;
    page.state.settings_page = setting_rows()[c.setting].page;
    page.state.settings[c.setting] = c.value;
    page.paint();
    const std::int32_t y = 162 + 21 * c.k + 1;
    const auto width = static_cast<std::int32_t>(8 * c.text.size());
    // The value box runs from 338 to 474: 17 characters, the longest value ("Thwack with crack").
    EXPECT_EQ(page.texts_in({338, y, 475, y + 1}), (std::vector{text_at((338 + 474 - width) / 2, y, c.text, c.colour)}))
        << c.setting << " = " << c.value;
  }
}

TEST(RendererPage, RowsLightUpUnderTheMouseOrFocusAndEnhancedRowsSayWhoProvidesThem) {
  // GRAPHICS: row 0 is SMAA (setting 9, ids 1327-1329), row 1 texture filtering (setting 10,
  // ids 1330-1332) at y 183.
  const auto plain_row = [](Colour label, bool hot, std::optional<Rect> link_fill = std::nullopt) {
    std::vector<DrawCall> calls;
    if (hot) calls.push_back(fill_at({20, 183, 508, 202}, colour::kFillHover));
    if (link_fill) calls.push_back(fill_at(*link_fill, colour::kFillHover));
    calls.push_back(text_at(308, 184, "[<]", link_fill ? colour::kPale : colour::kAmber));
    calls.push_back(text_at(480, 184, "[>]", colour::kAmber));
    calls.push_back(text_at(24, 184, "Texture filtering", label));
    calls.push_back(text_at(394, 184, "16x", colour::kGreen));
    return calls;
  };
  struct Case {
    const char* name;
    std::function<void(UiState&)> set_up;
    std::int32_t k;
    std::vector<DrawCall> calls;
  };
  const Case cases[] = {
      {"idle", [](UiState&) {}, 1, plain_row(colour::kLightGreen, false)},
      {"the mouse on its row", [](UiState& s) { s.hover = 1330; }, 1, plain_row(colour::kPale, true)},
      {"the mouse on its down arrow", [](UiState& s) { s.hover = 1331; }, 1,
       plain_row(colour::kPale, true, Rect{305, 182, 335, 202})},
      {"the focus with nothing under the mouse", [](UiState& s) { s.focus = UiFocus{8, 1330}; }, 1,
       plain_row(colour::kPale, true)},
      {"the focus while the mouse is elsewhere", [](UiState& s) { s.focus = UiFocus{8, 1330}; s.hover = 1200; }, 1,
       plain_row(colour::kLightGreen, false)},
      {"busy: dark arrows", [](UiState& s) { s.busy = true; }, 1,
       {text_at(308, 184, "[<]", colour::kDarkGreen), text_at(480, 184, "[>]", colour::kDarkGreen),
        text_at(24, 184, "Texture filtering", colour::kLightGreen), text_at(394, 184, "16x", colour::kGreen)}},
      {"provided by Enhanced SCCT", [](UiState& s) { s.install_status = with_loader_mode(1); }, 0,
       {text_at(308, 163, "[<]", colour::kDarkGreen), text_at(480, 163, "[>]", colour::kDarkGreen),
        text_at(24, 163, "Anti-aliasing (SMAA)", colour::kGreen), text_at(354, 163, "ENHANCED SCCT", colour::kGreen)}},
      {"provided by Enhanced SCCT, under the mouse", [](UiState& s) {
         s.install_status = with_loader_mode(1);
         s.hover = 1327;
       },
       0,
       {fill_at({20, 162, 508, 181}, colour::kFillHover), text_at(308, 163, "[<]", colour::kDarkGreen),
        text_at(480, 163, "[>]", colour::kDarkGreen), text_at(24, 163, "Anti-aliasing (SMAA)", colour::kGreen),
        text_at(354, 163, "ENHANCED SCCT", colour::kGreen)}},
  };
  for (const Case& c : cases) {
    RendererPage page;
    page.state.settings_page = 1;
    c.set_up(page.state);
    page.paint();
    EXPECT_EQ(page.row_calls(c.k), c.calls) << c.name;
  }
}

TEST(RendererPage, LongLabelsStopBeforeTheDownArrow) {
  // With 12-pixel characters the arrows are 36 wide: "[>]" at 468, the value box of 17
  // characters from 258, "[<]" at 216, so a label has (208 - 24) / 12 = 15 characters of room.
  RendererPage page;
  page.canvas = RecordingCanvas({12, 16});
  page.ctx.char_width = 12;
  page.paint();
  EXPECT_EQ(page.texts_in({0, 268, 216, 269}), (std::vector{text_at(24, 268, "Menus and HU...", colour::kLightGreen)}));
  EXPECT_EQ(page.texts_in({0, 247, 216, 248}), (std::vector{text_at(24, 247, "Hor+ field o...", colour::kLightGreen)}));
  EXPECT_EQ(page.texts_equal("[<]").at(0).rect.left, 216);
  EXPECT_NE(std::find(page.cuts.begin(), page.cuts.end(), "Menus and HUD keep their shape"), page.cuts.end());
}

TEST(RendererPage, SpindleFrameListsTheFilesAndTheInstalledVersion) {
  testkit::TempDir game("renderer");
  testkit::write_file(testkit::game_path(game.path(), "System\\d3d9.dll"), {1});
  // A folder where the plugin should be is not the plugin, and not missing either: it stands in its way.
  std::filesystem::create_directories(testkit::game_path(game.path(), "System\\plugins\\BriscaSpindle.asi"));
  // Enhanced SCCT's loader is there, its sound DLL is not: each row says what the folder holds.
  testkit::write_file(testkit::game_path(game.path(), "System\\dinput8.dll"), {1});

  const auto present = [](std::int32_t y, std::string name) {
    return std::vector{text_at(552, y, std::move(name), colour::kLightGreen), text_at(800, y, "present", colour::kLightGreen)};
  };
  const auto missing = [](std::int32_t y, std::string name) {
    return std::vector{text_at(552, y, std::move(name), colour::kGreen), text_at(800, y, "missing", colour::kGreen)};
  };
  // A place of the spindle's whose file the install manifest lists: amber where it is not whole.
  const auto gap = [](std::int32_t y, std::string name, std::string_view word) {
    return std::vector{text_at(552, y, std::move(name), colour::kAmber),
                       text_at(856 - 8 * static_cast<std::int32_t>(word.size()), y, std::string(word), colour::kAmber)};
  };
  const auto join = [](std::initializer_list<std::vector<DrawCall>> parts) {
    std::vector<DrawCall> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
  };
  struct Case {
    const char* name;
    std::optional<InstallStatus> status;
    std::vector<DrawCall> texts;
  };
  InstallStatus plain = with_loader_mode(0);
  plain.dlls = {{"d3d9.dll", true}, {"dinput8.dll", false}, {"dsound.dll", true}, {"dsoal-aldrv.dll", false}};
  plain.installed_version = "2.01";
  plain.spindle_files = {"System\\d3d9.dll", "System\\dsound.dll"};
  // Another program's d3d9.dll over the spindle's, and its dinput8.dll gone.
  InstallStatus incomplete = plain;
  incomplete.dlls = {{"d3d9.dll", true}, {"dinput8.dll", false}, {"dsound.dll", true}, {"dsoal-aldrv.dll", true}};
  incomplete.listed_files = {"System\\d3d9.dll", "System\\dinput8.dll", "System\\dsound.dll",
                             "System\\dsoal-aldrv.dll"};
  incomplete.listed_taken = {"System\\d3d9.dll"};
  incomplete.spindle_files = {"System\\dsound.dll", "System\\dsoal-aldrv.dll"};
  // What a removal that stopped short at that file leaves: the manifest lists it alone.
  InstallStatus stopped = plain;
  stopped.dlls = {{"d3d9.dll", true}, {"dinput8.dll", false}, {"dsound.dll", false}, {"dsoal-aldrv.dll", false}};
  stopped.listed_files = {"System\\d3d9.dll"};
  stopped.listed_taken = {"System\\d3d9.dll"};
  stopped.spindle_files.clear();
  // The game's own dsound.dll where the spindle is not installed is no file of the spindle's.
  InstallStatus not_installed = plain;
  not_installed.installed_version.reset();
  not_installed.spindle_files.clear();
  // What a removal that stopped short at a spindle's file it had to leave keeps: the record of it.
  InstallStatus partly_removed = plain;
  partly_removed.dlls = {{"d3d9.dll", false}, {"dinput8.dll", false}, {"dsound.dll", true}, {"dsoal-aldrv.dll", false}};
  partly_removed.listed_files = {"System\\dsound.dll"};
  partly_removed.spindle_files = {"System\\dsound.dll"};
  partly_removed.partly_removed = true;
  // A copy of the game whose first folder stands: the spindle is whole, its record not proven.
  InstallStatus not_proven = plain;
  not_proven.manifest = ManifestState::other_game;
  InstallStatus beside = plain;
  beside.root = game.path();
  beside.loader_mode = 1;
  beside.spindle_files = {"System\\d3d9.dll"};
  const Case cases[] = {
      {"no game", std::nullopt,
       {text_at(536, 128, "no game selected", colour::kAmber), text_at(536, 146, "BROWSE on the START tab", colour::kGreen)}},
      {"the status's own list", plain,
       join({present(128, "d3d9.dll"), missing(146, "dinput8.dll"), present(164, "dsound.dll"),
             missing(182, "dsoal-aldrv.dll"), {text_at(536, 206, "installed version: v2.01", colour::kPale)}})},
      {"incomplete", incomplete,
       join({gap(128, "d3d9.dll", "not the spindle's"), gap(146, "dinput8.dll", "missing"), present(164, "dsound.dll"),
             present(182, "dsoal-aldrv.dll"),
             {text_at(536, 206, "v2.01 incomplete: 2 of 4 files", colour::kAmber)}})},
      {"none of its files here", stopped,
       join({gap(128, "d3d9.dll", "not the spindle's"), missing(146, "dinput8.dll"), missing(164, "dsound.dll"),
             missing(182, "dsoal-aldrv.dll"), {text_at(536, 206, "v2.01: none of its files here", colour::kAmber)}})},
      {"partly removed", partly_removed,
       join({missing(128, "d3d9.dll"), missing(146, "dinput8.dll"), present(164, "dsound.dll"),
             missing(182, "dsoal-aldrv.dll"), {text_at(536, 206, "v2.01 partly removed: 1 left", colour::kAmber)}})},
      {"record not proven", not_proven,
       join({present(128, "d3d9.dll"), missing(146, "dinput8.dll"), present(164, "dsound.dll"),
             missing(182, "dsoal-aldrv.dll"), {text_at(536, 206, "v2.01, record not proven", colour::kAmber)}})},
      {"not installed", not_installed,
       join({{text_at(552, 128, "d3d9.dll", colour::kGreen), text_at(720, 128, "not the spindle's", colour::kGreen)},
             missing(146, "dinput8.dll"),
             {text_at(552, 164, "dsound.dll", colour::kGreen), text_at(720, 164, "not the spindle's", colour::kGreen)},
             missing(182, "dsoal-aldrv.dll"), {text_at(536, 206, "not installed in this game", colour::kGreen)}})},
      {"beside Enhanced SCCT: the spindle's two files, then Enhanced SCCT's loader and sound DLL looked up", beside,
       join({present(128, "d3d9.dll"),
             {text_at(552, 146, "BriscaSpindle.asi", colour::kGreen), text_at(720, 146, "not the spindle's", colour::kGreen)},
             present(164, "loader: Enhanced SCCT"),
             missing(182, "sound: Enhanced SCCT"), {text_at(536, 206, "installed version: v2.01", colour::kPale)}})},
  };
  for (const Case& c : cases) {
    RendererPage page;
    page.state.install_status = c.status;
    page.paint();
    EXPECT_EQ(page.texts_in({527, 120, 866, 231}), c.texts) << c.name;
  }

  // The lamps: filled for a file that is there, outlined where it is missing.
  RendererPage page;
  page.state.install_status = beside;
  page.paint();
  EXPECT_TRUE(page.has_call(fill_at({536, 132, 544, 140}, colour::kLightGreen)));
  EXPECT_TRUE(page.has_call(line_at(536, 150, 543, 150, colour::kGreen)));
  EXPECT_EQ(page.texts_equal(" SPINDLE "), (std::vector{text_at(542, 106, " SPINDLE ", colour::kAmber)}));
  EXPECT_TRUE(page.has_call(line_at(526, 231, 866, 231, colour::kDarkGreen)));
}

// The SOUND page's DSOAL setting is the spindle's, which this version does not apply: under it
// the page says what stands of the player's own DSOAL, in the game or in the backup folder, and
// what UNINSTALL and APPLY then do. Nothing where the install replaced no DSOAL.
TEST(RendererPage, TheSoundPageSaysWhatStandsOfThePlayersDsoal) {
  InstallStatus installed;
  installed.installed_version = "2.01";
  installed.manifest = ManifestState::this_game;
  installed.listed_files = {"System\\d3d9.dll", "System\\dinput8.dll", "System\\dsound.dll",
                            "System\\dsoal-aldrv.dll"};
  installed.spindle_files = installed.listed_files;
  struct Case {
    const char* name;
    std::function<void(InstallStatus&)> make;
    std::string said;  // the words under the rows; empty: none
  };
  const Case cases[] = {
      {"DSOAL in the backup, known by its companion",
       [](InstallStatus& s) {
         s.displaced_fixes = {{"System\\dsound.dll", "", {}}, {"System\\dsoal-aldrv.dll", "OpenAL Soft", {}}};
       },
       "The game plays without your DSOAL, and so without EAX and 3D sound, while this version of the spindle is "
       "installed: System\\dsound.dll, System\\dsoal-aldrv.dll (calls itself \"OpenAL Soft\") wait in System\\BriscaSpindle\\backup, "
       "and UNINSTALL puts them back."},
      {"DSOAL in the backup, known by its name",
       [](InstallStatus& s) { s.displaced_fixes = {{"System\\dsound.dll", "DSOAL", {}}}; },
       "The game plays without your DSOAL, and so without EAX and 3D sound, while this version of the spindle is "
       "installed: System\\dsound.dll (calls itself \"DSOAL\") waits in System\\BriscaSpindle\\backup, and UNINSTALL puts it back."},
      {"DSOAL copied back over the spindle's dsound.dll",
       [](InstallStatus& s) {
         std::erase(s.spindle_files, "System\\dsound.dll");
         s.listed_original_back = {"System\\dsound.dll"};
         s.original_back_programs = {"DSOAL"};
       },
       "The game plays with your DSOAL now: System\\dsound.dll (calls itself \"DSOAL\") is back over the spindle's files. APPLY puts "
       "the spindle's files there again; UNINSTALL leaves DSOAL in place."},
      {"the game's own dsound.dll in the backup", [](InstallStatus& s) { s.displaced_fixes = {{"System\\dsound.dll", "", {}}}; },
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RendererPage page;
    page.state.settings_page = 4;
    InstallStatus status = installed;
    c.make(status);
    page.state.install_status = status;
    page.paint();
    // Under the page's two rows, above its own note.
    std::string said;
    for (const DrawCall& call : page.texts_in({20, 205, 514, 420})) said += (said.empty() ? "" : " ") + call.text;
    EXPECT_EQ(said, c.said);
    EXPECT_TRUE(page.cuts.empty());
  }
}

TEST(RendererPage, HelpBoxReachesTheSettingsFrameAndStaysWithinThePage) {
  // WHAT IT DOES starts at 232 + 14 = 246 and is 340 wide.
  const std::int32_t wanted = 246 + help_box_height(8, 96, true, 340);
  struct Case {
    const char* name;
    std::int32_t height;
    std::int32_t bottom;
  };
  const Case cases[] = {
      {"tall window", 2000, std::max(wanted, 452)},
      {"the page limit 342", 500, 342},
      {"a limit above the box's top", 300, 246},
  };
  for (const Case& c : cases) {
    RendererPage page;
    page.ctx.client_height = c.height;
    page.paint();
    EXPECT_EQ(page.texts_equal(" WHAT IT DOES "), (std::vector{text_at(542, 238, " WHAT IT DOES ", colour::kAmber)}))
        << c.name;
    EXPECT_TRUE(page.has_call(line_at(526, c.bottom - 1, 866, c.bottom - 1, colour::kDarkGreen))) << c.name;
  }
  // The settings frame and its note do not move with the window.
  RendererPage page;
  page.paint();
  EXPECT_TRUE(page.has_call(line_at(14, 451, 514, 451, colour::kDarkGreen)));
  // Said once, in amber, under every settings page: the settings are stored, not yet applied.
  const std::string kNotApplied = "Saved for the game; not applied by this version yet.";
  EXPECT_EQ(page.texts_equal(kNotApplied), (std::vector{text_at(24, 426, kNotApplied, colour::kAmber)}));
}

}  // namespace
}  // namespace bs::ui
