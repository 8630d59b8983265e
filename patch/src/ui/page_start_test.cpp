#include <gtest/gtest.h>

#include <fmt/format.h>

#include <functional>
#include <string>
#include <vector>

#include "text/sentence.h"
#include "text/utf8.h"
#include "ui/availability.h"
#include "ui/colours.h"
#include "ui/da_files_check.h"
#include "ui/pages.h"
#include "ui/paint_fixture_test.h"
#include "ui/linked_double_agent_test.h"
#include "ui/selection_summary.h"
#include "ui/painter.h"
#include "ui/painter_bars.h"

namespace bs::ui {
namespace {


// The START page alone at the reference size (design pixels are pixels) with a font of 8 x 16:
// the left column ends at 430, the right column runs from 442 to 866; lamp row i stands at
// 160 + 18 i with its lamp at x 24 and its text at x 40.
struct StartPage : ReferencePaint {
  void paint() {
    canvas.clear();
    state.regions.clear();
    paint_start_page(ctx, state);
  }
  // Every text the last paint drew, joined by blanks.
  std::string shown_text() const {
    std::string all;
    for (const DrawCall& call : canvas.texts()) all += call.text + " ";
    return all;
  }
  // The bottom bar as it stands for this state offers UNINSTALL but neither INSTALL nor PLAY.
  void expect_only_uninstall_offered() {
    canvas.clear();
    state.regions.clear();
    paint_bottom_bar(ctx, state);
    EXPECT_FALSE(region(action::kInstall).has_value());
    EXPECT_FALSE(region(action::kPlay).has_value());
    EXPECT_TRUE(region(action::kUninstall).has_value());
  }
};

struct LampRow {
  std::string text;
  Colour colour;
  bool filled;
};

// The recorded text of lamp row i and whether its lamp stands there filled or outlined as wanted;
// the rows below the content lamp stand `below_content` lower (its note's lines).
void expect_lamp_row(const StartPage& page, std::size_t i, const LampRow& row, const char* name,
                     std::int32_t below_content = 0) {
  const auto y = static_cast<std::int32_t>(160 + 18 * i) + (i > 2 ? below_content : 0);
  const Colour text_colour = row.filled ? row.colour : colour::kGreen;
  EXPECT_EQ(page.texts_in({0, y, 430, y + 14}), (std::vector{text_at(40, y, row.text, text_colour)}))
      << name << ", row " << i;
  const DrawCall lamp = row.filled ? fill_at({24, y + 4, 32, y + 12}, row.colour)
                                   : line_at(24, y + 4, 31, y + 4, row.colour);
  EXPECT_TRUE(page.has_call(lamp)) << name << ", lamp of row " << i;
}

InstallStatus status_with(std::uint8_t loader_mode, std::optional<std::string> kind, std::string version = {}) {
  InstallStatus status;
  status.loader_mode = loader_mode;
  if (kind) status.enhanced_version = EnhancedVersionFact{*kind, std::move(version)};
  return status;
}

TEST(StartPage, LampRowsSayWhatIsKnownOfTheGame) {
  struct Case {
    const char* name;
    std::function<void(UiState&)> set_up;
    std::vector<LampRow> rows;
  };
  const Case cases[] = {
      {"no game", [](UiState&) {},
       {{"Splinter Cell Chaos Theory was not found", colour::kAmber, true},
        {"Spindle: -", colour::kGreen, false},
        {"Content: -", colour::kGreen, false},
        {"Game is not running", colour::kGreen, false},
        {"No older SCCT Lanthorn install", colour::kGreen, false},
        {"Made for Enhanced SCCT 1.0", colour::kGreen, false}}},
      {"a clean game", [](UiState& s) { s.install_status = InstallStatus{}; },
       {{"Splinter Cell Chaos Theory found", colour::kLightGreen, true},
        {"Spindle not installed", colour::kGreen, false},
        {"Content: none installed", colour::kGreen, false},
        {"Game is not running", colour::kGreen, false},
        {"No older SCCT Lanthorn install", colour::kGreen, false},
        {"Made for Enhanced SCCT 1.0 - not in this game", colour::kGreen, false}}},
      {"installed with content, running, the older tool's leftovers, Enhanced SCCT displacing the spindle",
       [](UiState& s) {
         InstallStatus status = status_with(2, "supported");
         status.installed_version = "2.01";
         status.spindle_files = {"System\\d3d9.dll"};
         status.content = {"ESam.ukx", "ESam_TEX.utx", "HUD.dds"};
         status.running = true;
         status.legacy = {"SCCTLanthorn.ini"};
         s.install_status = status;
       },
       {{"Splinter Cell Chaos Theory found", colour::kLightGreen, true},
        {"Spindle v2.01 installed", colour::kLightGreen, true},
        {"Content: 3 file(s) installed", colour::kLightGreen, true},
        {"The game is running - close it first", colour::kAmber, true},
        {"Older SCCT Lanthorn install found", colour::kAmber, true},
        {"Enhanced SCCT detected - APPLY makes both work", colour::kAmber, true}}},
      {"an older spindle", [](UiState& s) {
         s.install_status = InstallStatus{};
         s.install_status->installed_version = "1.50";
         s.install_status->spindle_files = {"System\\d3d9.dll"};
       },
       {{"Splinter Cell Chaos Theory found", colour::kLightGreen, true},
        {"Spindle v1.50 installed - APPLY brings v2.01", colour::kAmber, true},
        {"Content: none installed", colour::kGreen, false},
        {"Game is not running", colour::kGreen, false},
        {"No older SCCT Lanthorn install", colour::kGreen, false},
        {"Made for Enhanced SCCT 1.0 - not in this game", colour::kGreen, false}}},
  };
  for (const Case& c : cases) {
    StartPage page;
    c.set_up(page.state);
    page.paint();
    ASSERT_EQ(c.rows.size(), 6u);
    // Installed content is followed by the three lines saying that the game does not load it.
    const bool content = page.state.install_status && !page.state.install_status->content.empty();
    for (std::size_t i = 0; i < c.rows.size(); ++i) expect_lamp_row(page, i, c.rows[i], c.name, content ? 48 : 0);
    if (content) {
      EXPECT_EQ(page.texts_in({0, 212, 430, 260}),
                (std::vector{text_at(40, 212, "The content is in System\\BriscaSpindle\\content;", colour::kAmber),
                             text_at(40, 228, "this version of the spindle does not load it", colour::kAmber),
                             text_at(40, 244, "into the game yet.", colour::kAmber)}))
          << c.name;
    }
    EXPECT_TRUE(page.cuts.empty()) << c.name;
  }
}

TEST(StartPage, EnhancedScctRowFollowsTheLoaderModeThenThePluginVersion) {
  // A row holds (420 - 40) / 8 = 47 characters here; the removal's text is cut to them.
  const LampRow removed{"Enhanced SCCT was removed - APPLY repairs th...", colour::kAmber, true};
  struct Case {
    const char* name;
    InstallStatus status;
    LampRow row;
  };
  const Case cases[] = {
      {"none, whatever the plugin says", status_with(0, "supported"),
       {"Made for Enhanced SCCT 1.0 - not in this game", colour::kGreen, false}},
      {"removed, with no version left to read", status_with(4, std::nullopt), removed},
      {"removed", status_with(4, "other", "0.9"), removed},
      {"beside, without a version", status_with(1, std::nullopt),
       {"Made for Enhanced SCCT 1.0 - not in this game", colour::kGreen, false}},
      {"beside, the supported release", status_with(1, "supported"),
       {"Enhanced SCCT 1.0 detected - supported", colour::kPale, true}},
      {"beside, another release of 16 characters shows ten", status_with(1, "other", "1.2.3-beta.45678"),
       {"Enhanced SCCT 1.2.3-beta found - made for 1.0", colour::kAmber, true}},
      {"beside, an unknown release", status_with(1, "unknown"),
       {"Enhanced SCCT, unknown version - made for 1.0", colour::kAmber, true}},
      {"displaced", status_with(2, "unknown"), {"Enhanced SCCT detected - APPLY makes both work", colour::kAmber, true}},
      {"overwritten", status_with(3, "other", "2.0"),
       {"Enhanced SCCT detected - APPLY makes both work", colour::kAmber, true}},
      {"overwritten, without a version", status_with(3, std::nullopt),
       {"Made for Enhanced SCCT 1.0 - not in this game", colour::kGreen, false}},
  };
  for (const Case& c : cases) {
    StartPage page;
    page.state.install_status = c.status;
    page.paint();
    expect_lamp_row(page, 5, c.row, c.name);
  }
  StartPage page;
  page.state.install_status = status_with(4, std::nullopt);
  page.paint();
  EXPECT_EQ(page.cuts, (CutList{"Enhanced SCCT was removed - APPLY repairs the spindle"}));
}

TEST(StartPage, GameFolderLineAndButtons) {
  // BROWSE is 10 characters + 12 wide and ends at 420: (328, 128, 420, 150); the folder's line
  // is at (128 + 150 - 16) / 2 = 131 and holds (328 - 10 - 24) / 8 = 36 characters.
  struct Case {
    const char* name;
    std::function<void(UiState&)> set_up;
    DrawCall folder;
    Colour browse_caption;
    Colour select_caption;
    std::vector<ActionId> regions;
  };
  const Case cases[] = {
      {"no folder", [](UiState&) {}, text_at(24, 131, "no game folder selected", colour::kAmber),
       colour::kLightGreen, colour::kAmber, {906, 907}},
      {"a folder that fits", [](UiState& s) { s.game_folder = "C:\\Games\\SCCT"; },
       text_at(24, 131, "C:\\Games\\SCCT", colour::kPale), colour::kLightGreen, colour::kAmber, {906, 907}},
      {"a long folder keeps its start and most of its end",
       [](UiState& s) { s.game_folder = "D:\\Games\\Ubisoft\\Tom Clancy's Splinter Cell Chaos Theory"; },
       text_at(24, 131, "D:\\Games\\Ub...nter Cell Chaos Theory", colour::kPale), colour::kLightGreen, colour::kAmber,
       {906, 907}},
      {"busy: both buttons disabled", [](UiState& s) { s.busy = true; },
       text_at(24, 131, "no game folder selected", colour::kAmber), colour::kDarkGreen, colour::kDarkGreen, {}},
  };
  for (const Case& c : cases) {
    StartPage page;
    c.set_up(page.state);
    page.paint();
    EXPECT_EQ(page.texts_in({0, 120, 330, 150}), (std::vector{c.folder})) << c.name;
    EXPECT_EQ(page.ids(), c.regions) << c.name;
    if (!c.regions.empty()) {
      EXPECT_EQ(page.region(906), (Rect{328, 128, 420, 150})) << c.name;
    }
    EXPECT_EQ(page.texts_equal("[ BROWSE ]").at(0).colour, c.browse_caption) << c.name;
    EXPECT_EQ(page.texts_equal("[ SELECT SplinterCell4.exe ]").at(0).colour, c.select_caption) << c.name;
    // A shortened folder is listed whole as cut, as every text that does not show whole is.
    const std::string folder = path_to_utf8(page.state.game_folder.value_or(""));
    if (c.folder.text.find("...") != std::string::npos) {
      EXPECT_EQ(page.cuts, (CutList{folder})) << c.name;
    } else {
      EXPECT_TRUE(page.cuts.empty()) << c.name;
    }
  }
}

TEST(StartPage, DoubleAgentFrameGrowsWithItsLinesWhileTheCommonBottomStays) {
  // 50 characters a line: (866 - 20 - 442) / 8. The two fixed texts take 3 + 2 lines from 126 on,
  // 16 apart; the link's line or lines follow. The frames below end at the common bottom 563:
  // the summary's room for 17 lines is more than HOW IT WORKS needs.
  const std::vector<DrawCall> fixed = {
      text_at(452, 126, "Some content is converted from Splinter Cell:", colour::kLightGreen),
      text_at(452, 142, "Double Agent, so it needs your own copy of that", colour::kLightGreen),
      text_at(452, 158, "game. Select your SplinterCell4.exe once.", colour::kLightGreen),
      text_at(452, 174, "It is only checked - never copied, and nothing", colour::kGreen),
      text_at(452, 190, "leaves your computer.", colour::kGreen),
  };
  struct Case {
    const char* name;
    std::optional<std::string> linked;
    std::vector<DrawCall> link_lines;
    std::string caption;
    std::int32_t frame_bottom;  // 114 + 62 + 16 N
  };
  const Case cases[] = {
      {"not linked", std::nullopt, {text_at(452, 206, "not linked - that content stays closed", colour::kAmber)},
       "[ SELECT SplinterCell4.exe ]", 272},
      {"linked", std::string(kLinkedDoubleAgent),
       {text_at(452, 206, "linked: Splinter Cell: Double Agent --", colour::kPale),
        text_at(452, 222, "SplinterCell4.exe", colour::kPale),
        text_at(452, 238, "Common.lin: found", colour::kLightGreen),
        text_at(452, 254, "CommonTex.lin: found", colour::kLightGreen)},
       "[ SELECT ANOTHER SplinterCell4.exe ]", 320},
      {"linked with a long name",
       "Splinter Cell Double Agent Deluxe Collector Edition With A Very Long Name -- SplinterCell4.exe",
       {text_at(452, 206, "linked: Splinter Cell Double Agent Deluxe", colour::kPale),
        text_at(452, 222, "Collector Edition With A Very Long Name --", colour::kPale),
        text_at(452, 238, "SplinterCell4.exe", colour::kPale),
        text_at(452, 254, "Common.lin: found", colour::kLightGreen),
        text_at(452, 270, "CommonTex.lin: found", colour::kLightGreen)},
       "[ SELECT ANOTHER SplinterCell4.exe ]", 336},
  };
  for (const Case& c : cases) {
    StartPage page;
    if (c.linked) link_double_agent(page.state, *c.linked);
    page.paint();
    std::vector<DrawCall> lines = fixed;
    lines.insert(lines.end(), c.link_lines.begin(), c.link_lines.end());
    EXPECT_EQ(page.texts_in({443, 120, 866, c.frame_bottom - 50}), lines) << c.name;

    EXPECT_EQ(page.texts_equal(" DOUBLE AGENT "), (std::vector{text_at(458, 106, " DOUBLE AGENT ", colour::kAmber)}));
    EXPECT_TRUE(page.has_call(line_at(442, c.frame_bottom - 1, 866, c.frame_bottom - 1, colour::kDarkGreen))) << c.name;
    // The button stands 8 below the last line and is 310 wide.
    const std::int32_t after = c.frame_bottom - 50;
    EXPECT_EQ(page.region(907), (Rect{452, after + 8, 762, after + 36})) << c.name;
    EXPECT_EQ(page.texts_equal(c.caption).size(), 1u) << c.name;

    // HOW IT WORKS starts 14 below and moves down with the frame; both columns end at 563.
    const std::int32_t how_top = c.frame_bottom + 14;
    EXPECT_EQ(page.texts_equal(" HOW IT WORKS "), (std::vector{text_at(458, how_top - 8, " HOW IT WORKS ", colour::kAmber)}))
        << c.name;
    EXPECT_EQ(page.texts_equal("1  check the game on the left, set up RENDERER"),
              (std::vector{text_at(452, how_top + 12, "1  check the game on the left, set up RENDERER", colour::kLightGreen)}))
        << c.name;
    // The line about the settings takes two lines at 50 characters.
    EXPECT_EQ(page.texts_equal("A tab with a * carries a choice of yours."),
              (std::vector{text_at(452, how_top + 12 + 7 * 16, "A tab with a * carries a choice of yours.", colour::kGreen)}))
        << c.name;
    EXPECT_TRUE(page.has_call(line_at(442, 562, 866, 562, colour::kDarkGreen))) << c.name;
    EXPECT_TRUE(page.has_call(line_at(14, 562, 430, 562, colour::kDarkGreen))) << c.name;
    EXPECT_TRUE(page.cuts.empty()) << c.name;
  }
}

// What was found of the linked Double Agent's Common.lin and CommonTex.lin: one line each, and
// where they are looked for when one is not there. The lines are wrapped at 50 characters;
// joined again they give the sentences.
TEST(StartPage, DoubleAgentBoxSaysWhichFilesWereFound) {
  constexpr std::string_view kLookedFor =
      "They are looked for beside SplinterCell4.exe and in its System, SCDA-Offline and SCDA-Offline\\System "
      "folders.";
  constexpr std::string_view kWeaponsClosed = "the Double Agent pistol, rifle, knife and goggles stay closed";
  constexpr std::string_view kSheetsClosed = "the Double Agent goggles and rifle skins stay closed";
  const DaFileState found = DaFileState::found;
  const DaFileState missing = DaFileState::missing;
  const DaFileState unreadable = DaFileState::unreadable;
  struct Case {
    const char* name;
    DaFileState common, tex;
    std::string text;  // the lines after "linked: ...", joined by spaces
    std::vector<Colour> colours;
    bool checking = false;  // the files are being checked
  };
  const Case cases[] = {
      {"both files", found, found, "Common.lin: found CommonTex.lin: found",
       {colour::kLightGreen, colour::kLightGreen}},
      {"CommonTex.lin missing", found, missing,
       fmt::format("Common.lin: found CommonTex.lin: not found - {} {}", kSheetsClosed, kLookedFor),
       {colour::kLightGreen, colour::kAmber, colour::kAmber, colour::kGreen, colour::kGreen, colour::kGreen}},
      // Each choice is named once: the goggles go with CommonTex.lin.
      {"neither", missing, missing,
       fmt::format("Common.lin: not found - the Double Agent pistol, rifle and knife stay closed CommonTex.lin: not "
                   "found - {} {}",
                   kSheetsClosed, kLookedFor),
       {colour::kAmber, colour::kAmber, colour::kAmber, colour::kAmber, colour::kGreen, colour::kGreen,
        colour::kGreen}},
      {"Common.lin damaged", unreadable, found,
       fmt::format("Common.lin: D:\\DA\\Common.lin does not read as Double Agent's Common.lin; replace it with a "
                   "good copy (verify Double Agent's files in your store, or copy it again from an installation that "
                   "works). {}. CommonTex.lin: found",
                   capitalised(kWeaponsClosed)),
       {colour::kAmber, colour::kAmber, colour::kAmber, colour::kAmber, colour::kAmber, colour::kAmber,
        colour::kLightGreen}},
      // Until the check's verdict is in, nothing is said of either file.
      {"being checked", found, found, "checking your Double Agent files...", {colour::kGreen}, true},
  };
  for (const Case& c : cases) {
    StartPage page;
    page.state.double_agent = "DA -- SplinterCell4.exe";
    page.state.double_agent_files = {c.common, c.tex, c.common == unreadable ? "D:\\DA\\Common.lin" : "", "", {}};
    if (c.checking) page.state.double_agent_files_check.wanted = DoubleAgentFilesStamp{};
    page.paint();
    // The frame's lines from the one after "linked: ..." (at 206) down to the button.
    const Rect button = page.region(907).value();
    std::string text;
    std::vector<Colour> colours;
    for (const DrawCall& call : page.texts_in({443, 222, 866, button.top})) {
      text += (text.empty() ? "" : " ") + call.text;
      colours.push_back(call.colour);
    }
    EXPECT_EQ(text, c.text) << c.name;
    EXPECT_EQ(colours, c.colours) << c.name;
    EXPECT_TRUE(page.cuts.empty()) << c.name;
  }
}

// A Common.lin whose package holds all but the knife's blade: START, the link's status line and
// the knife's own note say that the knife alone stays closed, with the object; the other Double
// Agent choices are open.
TEST(StartPage, ACommonLinLackingAnObjectClosesOnlyTheChoicesMadeFromIt) {
  StartPage page;
  page.state.double_agent = "DA -- SplinterCell4.exe";
  page.state.double_agent_files = both_double_agent_files_found();
  page.state.double_agent_files.common_lin_path = "D:\\DA\\Common.lin";
  page.state.double_agent_files.common_lin_faults = {{"Knife_SAM_01", "Knife_SAM_01 steckt nicht in Common.lin"}};
  const std::string lacking =
      "D:\\DA\\Common.lin does not hold Double Agent's Knife_SAM_01 as the build reads it (detail: Knife_SAM_01 is "
      "not in Common.lin); replace it with a good copy (verify Double Agent's files in your store, or copy it again "
      "from an installation that works).";

  page.paint();
  const Rect button = page.region(907).value();
  std::string text;
  for (const DrawCall& call : page.texts_in({443, 222, 866, button.top})) text += (text.empty() ? "" : " ") + call.text;
  EXPECT_EQ(text, fmt::format("Common.lin: found, but {} Knife (Double Agent) stays closed. CommonTex.lin: found",
                              lacking));

  EXPECT_EQ(linked_double_agent_status("DA", page.state.double_agent_files),
            fmt::format("Double Agent linked: DA, but its Common.lin lacks what Knife (Double Agent) is made from, so "
                        "it stays closed. {}",
                        lacking));

  for (const auto& [row, choice] : {std::pair{kRowKnife, kWeaponDoubleAgent}, {kRowPistol, kWeaponDoubleAgent},
                                    {kRowRifle, kWeaponDoubleAgent}, {kRowGoggles, kWeaponDoubleAgent}}) {
    const bool knife = row == kRowKnife;
    EXPECT_EQ(item_availability(page.state, row, choice),
              knife ? UnavailableReason::double_agent_file_missing : UnavailableReason::available)
        << row;
  }
  EXPECT_EQ(unavailable_choice_text(page.state, UnavailableReason::double_agent_file_missing, kRowKnife,
                                    kWeaponDoubleAgent),
            "This is made from files of your Double Agent. " + lacking);
}

// A stored program that was not taken is said in the box with why and what to do.
TEST(StartPage, ARejectedDoubleAgentLinkIsSaidInTheBox) {
  StartPage page;
  const DoubleAgentLinkProblem problem{"D:\\Tools\\notepad.exe",
                                       "is not the program file of Splinter Cell: Double Agent (SplinterCell4.exe)"};
  page.state.launcher.double_agent_rejected = problem;
  page.paint();
  const Rect button = page.region(907).value();
  std::string text;
  for (const DrawCall& call : page.texts_in({443, 190, 866, button.top})) text += (text.empty() ? "" : " ") + call.text;
  // In the window's words: its own buttons, not the script's key in the per-user launcher.ini.
  EXPECT_NE(text.find("D:\\Tools\\notepad.exe is not the program file of Splinter Cell: Double Agent "
                      "(SplinterCell4.exe), so Double Agent is not linked: select your SplinterCell4.exe again "
                      "(SELECT SplinterCell4.exe on the START page, or LINK YOUR DOUBLE AGENT in the header). not "
                      "linked - that content stays closed"),
            std::string::npos)
      << text;
  EXPECT_EQ(text.find("double-agent-exe"), std::string::npos) << text;
  EXPECT_TRUE(page.cuts.empty());
}

// On a container that builds no content, START says so first, as the install's plan does: the
// summary opens with it, the Double Agent box names no file found and gives no advice on the link,
// and the bottom bar's badge says it. Without content asked for, the summary is as it was.
TEST(StartPage, AContainerThatBuildsNoContentIsSaidFirst) {
  StartPage page;
  page.state.install_status = InstallStatus{};
  page.state.double_agent = "DA -- SplinterCell4.exe";
  page.state.double_agent_files = {DaFileState::found, DaFileState::found, "", "", {}};
  page.state.selection[kRowRifle] = kWeaponDoubleAgent;
  page.state.container_builds_none = "System\\dynamic-pc.umd is not the known original.";
  page.paint();
  const std::vector<DrawCall> lines = page.texts_in({0, 295, 430, 562});
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].text, "> CONTENT ..... none: not built on this container");
  EXPECT_EQ(lines[0].colour, colour::kAmber);
  EXPECT_EQ(lines[1].text, ">   System\\dynamic-pc.umd: not the known original");
  // The choices follow as not built.
  EXPECT_EQ(lines[2].text, "> PISTOL .......... STANDARD");
  EXPECT_EQ(lines[3], text_at(24, lines[3].rect.top, "> RIFLE ........... STANDARD, not DOUBLE AGENT", colour::kAmber));
  std::string box;
  for (const DrawCall& call : page.texts_in({443, 114, 866, page.region(907).value().top})) box += call.text + " ";
  EXPECT_EQ(box.find("Common.lin: found"), std::string::npos) << box;
  EXPECT_NE(box.find("Not used in this game: no content is built on its container"), std::string::npos) << box;
  EXPECT_TRUE(page.cuts.empty());
  EXPECT_EQ(status_badge(page.state)->text, "NO CONTENT ON THIS CONTAINER");

  page.state.selection = Selection{};
  page.paint();
  EXPECT_EQ(page.texts_in({0, 295, 430, 562}).front().text, "> PISTOL .......... STANDARD");
  EXPECT_EQ(status_badge(page.state)->text, "SPINDLE NOT INSTALLED");
}

// A tool folder copied from another game lists that game's content: none of it is installed here,
// and the content lamp says whose it is.
TEST(StartPage, ACopiedToolFoldersContentIsNotCalledInstalled) {
  StartPage page;
  InstallStatus status;
  status.manifest = ManifestState::other_game;
  status.installed_version = "2.01";
  status.content = {"a.usx", "b.utx", "c.ukx", "d.utx"};
  page.state.install_status = status;
  page.paint();
  EXPECT_FALSE(page.texts_equal("Content: 4 file(s) of the copied folder").empty());
  EXPECT_TRUE(page.texts_equal("Content: 4 file(s) installed").empty());
  EXPECT_TRUE(page.cuts.empty());
}

// Content that a game moved to a longer path puts out of reach is not called none: the content
// lamp counts it, the note under it gives the length the path may have, and the badge agrees.
TEST(StartPage, ContentOutOfReachOfALongPathIsSaidWithTheStep) {
  StartPage page;
  InstallStatus status;
  status.root = "/games/" + std::string(200, 'x');
  status.manifest = ManifestState::this_game;
  status.installed_version = "2.01";
  status.spindle_files = status.listed_files = {"System\\d3d9.dll"};
  status.content_out_of_reach = {"System\\BriscaSpindle\\content\\a.usx", "System\\BriscaSpindle\\content\\b.utx"};
  status.room_for_content = 172;
  page.state.install_status = status;
  page.paint();
  EXPECT_FALSE(page.texts_equal("Content: 2 file(s) out of reach").empty());
  EXPECT_TRUE(page.texts_equal("Content: none installed").empty());
  std::string note;
  for (const DrawCall& call : page.texts_in({0, 197, 430, 280})) note += call.text + " ";
  EXPECT_NE(note.find("move the game to a folder whose path has at most 172 characters (this one has 207)"),
            std::string::npos)
      << note;
  EXPECT_EQ(status_badge(page.state)->text, "CONTENT OUT OF REACH");
  EXPECT_TRUE(page.cuts.empty());
}

// A stored game whose container is missing: START names the folder, what is missing and the
// store's repair, the bottom bar offers only UNINSTALL (the removal reads neither file), and the
// badge agrees.
TEST(StartPage, AGameWithAMissingFileSaysWhatBringsItBack) {
  StartPage page;
  page.state.game_folder = "C:\\Games\\SCCT";
  page.state.install_status.reset();
  page.state.incomplete_game = IncompleteGame{"C:\\Games\\SCCT", "C:\\Games\\SCCT\\System\\dynamic-pc.umd", false,
                                              "The container is missing.", true};
  page.paint();
  expect_lamp_row(page, 0, {"Game found, dynamic-pc.umd missing", colour::kAmber, true}, "missing");
  std::string all = page.shown_text();
  EXPECT_NE(all.find("C:\\Games\\SCCT"), std::string::npos) << all;
  EXPECT_NE(all.find("Verify integrity of game files"), std::string::npos) << all;
  EXPECT_NE(all.find("only UNINSTALL works here"), std::string::npos) << all;
  EXPECT_EQ(all.find("no game folder selected"), std::string::npos) << all;
  EXPECT_EQ(status_badge(page.state)->text, "GAME FILE MISSING");
  EXPECT_TRUE(page.cuts.empty());

  page.expect_only_uninstall_offered();

  // Without an install manifest a removal touches nothing in such a folder, and START says so.
  page.canvas.clear();
  page.state.incomplete_game->recorded = false;
  page.paint();
  all = page.shown_text();
  EXPECT_EQ(all.find("only UNINSTALL works here"), std::string::npos) << all;
  EXPECT_NE(all.find("Until then the tool changes nothing here."), std::string::npos) << all;
}

// A stored game its store uninstalled, with the tool's files left under its own manifest: START
// keeps it (no "no game folder selected"), says the game was uninstalled and that reinstalling it
// brings it back, and the bottom bar offers only UNINSTALL.
TEST(StartPage, AnUninstalledGameOffersOnlyItsRemoval) {
  StartPage page;
  page.state.game_folder = "C:\\Games\\SCCT";
  page.state.install_status.reset();
  IncompleteGame uninstalled{"C:\\Games\\SCCT", "C:\\Games\\SCCT\\System\\splintercell3.exe", true,
                             "The game was uninstalled.", true};
  uninstalled.uninstalled = true;
  page.state.incomplete_game = uninstalled;
  page.paint();
  expect_lamp_row(page, 0, {"Game uninstalled, the tool's files are left", colour::kAmber, true}, "uninstalled");
  std::string all = page.shown_text();
  EXPECT_NE(all.find("C:\\Games\\SCCT"), std::string::npos) << all;
  EXPECT_NE(all.find("reinstall the game"), std::string::npos) << all;
  EXPECT_EQ(all.find("Verify integrity of game files"), std::string::npos) << all;
  EXPECT_EQ(all.find("no game folder selected"), std::string::npos) << all;
  EXPECT_EQ(status_badge(page.state)->text, "GAME UNINSTALLED");
  EXPECT_TRUE(page.cuts.empty());

  page.expect_only_uninstall_offered();
}

// The older tool's game where its undo gives the known original back: START reads the content as
// built from that original (the Double Agent box names the files, the summary the choices) and says
// so under the older tool's lamp.
TEST(StartPage, TheOlderToolsGameIsReadAsItsUndoLeavesIt) {
  StartPage page;
  page.state.install_status = InstallStatus{};
  page.state.install_status->legacy = {"scct-torvel.txt", "ESam.ukx.original"};
  page.state.original_after_undo = true;
  page.state.double_agent = "DA -- SplinterCell4.exe";
  page.state.double_agent_files = {DaFileState::found, DaFileState::found, "", "", {}};
  page.state.selection[kRowRifle] = kWeaponDoubleAgent;
  page.paint();
  expect_lamp_row(page, 4, {"Older SCCT Lanthorn install found", colour::kAmber, true}, "older tool");
  std::string all = page.shown_text();
  EXPECT_NE(all.find("INSTALL takes it out first: System\\dynamic-pc.umd is the original then, and the content is "
                     "built from it."),
            std::string::npos)
      << all;
  EXPECT_NE(all.find("Common.lin: found"), std::string::npos) << all;
  EXPECT_NE(all.find("> RIFLE ........... DOUBLE AGENT"), std::string::npos) << all;
  EXPECT_EQ(all.find("not built on this container"), std::string::npos) << all;
  EXPECT_TRUE(page.cuts.empty());
}

// The spindle's files without a manifest: the lamp says so with the step under it in the window's
// words, the content lamp claims nothing, and the bottom bar agrees.
TEST(StartPage, TheSpindlesFilesWithoutARecordAreSaidWithTheStep) {
  StartPage page;
  InstallStatus status;
  status.spindle_files = {"System\\d3d9.dll", "System\\dsound.dll"};
  status.dlls = {{"d3d9.dll", true}, {"dinput8.dll", false}, {"dsound.dll", true}, {"dsoal-aldrv.dll", false}};
  page.state.install_status = status;
  page.paint();
  expect_lamp_row(page, 1, {"Spindle's files are here without a record", colour::kAmber, true}, "without a record");
  std::string step;
  for (const DrawCall& call : page.texts_in({0, 179, 430, 250})) step += call.text + " ";
  EXPECT_NE(step.find("INSTALL once to record the spindle's files, then UNINSTALL to take them out"),
            std::string::npos)
      << step;
  EXPECT_EQ(step.find("--"), std::string::npos) << step;
  EXPECT_FALSE(page.texts_equal("Content: none recorded").empty());
  EXPECT_EQ(status_badge(page.state)->text, "SPINDLE FILES WITHOUT A RECORD");
  EXPECT_TRUE(page.cuts.empty());
}

// Under the spindle's lamp, in the window's words: the player's fixes it stands in place of (the
// game runs without them until UNINSTALL), and the game's own file back over the spindle's with
// what APPLY and UNINSTALL then do. The rows below move down by the note's lines.
TEST(StartPage, TheSpindlesLampSaysWhatStandsInTheFixesPlacesAndWhatComesBack) {
  InstallStatus installed;
  installed.installed_version = "2.01";
  installed.manifest = ManifestState::this_game;
  installed.listed_files = {"System\\d3d9.dll", "System\\dinput8.dll", "System\\dsound.dll", "System\\dsoal-aldrv.dll"};
  installed.spindle_files = installed.listed_files;
  struct Row {
    const char* name;
    std::function<void(InstallStatus&)> make;
    LampRow lamp;
    std::vector<std::string> said;  // in the lines under the lamp, in order
  };
  const Row rows[] = {
      {"DSOAL and a d3d9 wrapper in the backup",
       [](InstallStatus& status) {
         status.displaced_fixes = {{"System\\d3d9.dll", "", {}}, {"System\\dsound.dll", "DSOAL", {}}};
       },
       {"Spindle v2.01 installed", colour::kLightGreen, true},
       {"System\\d3d9.dll; System\\dsound.dll (calls itself \"DSOAL\") - the game runs without them while this "
        "version of the spindle is installed; UNINSTALL puts them back."}},
      // The usual name of this game's widescreen plugin is broken after its folders, and stands
      // whole on a line of its own, not cut.
      {"an ASI loader as dsound.dll with the widescreen plugin in the backup",
       [](InstallStatus& status) {
         status.displaced_fixes = {{"System\\dsound.dll", "Ultimate ASI Loader",
                                    {"System\\scripts\\SplinterCellChaosTheory.WidescreenFix.asi"}}};
       },
       {"Spindle v2.01 installed", colour::kLightGreen, true},
       {"System\\dsound.dll (calls itself \"Ultimate ASI Loader\") with the plugin it loads,",
        "SplinterCellChaosTheory.WidescreenFix.asi - the game runs without it"}},
      {"the game's own dsound.dll copied back",
       [](InstallStatus& status) {
         std::erase(status.spindle_files, "System\\dsound.dll");
         status.listed_original_back = {"System\\dsound.dll"};
         status.original_back_copies = {"System\\dsound.dll"};
       },
       {"Spindle v2.01 incomplete: 3 of 4 files here", colour::kAmber, true},
       {"System\\dsound.dll: the file the install replaced is back at its place, and the backup is a copy of it.",
        "APPLY to put the spindle's file there again, or UNINSTALL: it removes the copy and leaves that file."}},
      // The player's DSOAL copied back over the spindle's file is named as what it is.
      {"DSOAL copied back",
       [](InstallStatus& status) {
         std::erase(status.spindle_files, "System\\dsound.dll");
         status.listed_original_back = {"System\\dsound.dll"};
         status.original_back_programs = {"DSOAL"};
       },
       {"Spindle v2.01 incomplete: 3 of 4 files here", colour::kAmber, true},
       {"System\\dsound.dll (calls itself \"DSOAL\"): the file the install replaced is back at its place.",
        "APPLY to put the spindle's file there again, or UNINSTALL: it leaves that file."}},
      // A copy of the game whose first folder stands: the removal asks before it puts a backup in,
      // so nothing here promises the fixes back.
      {"a copy of the game, its record not proven",
       [](InstallStatus& status) {
         status.manifest = ManifestState::other_game;
         status.displaced_fixes.clear();
       },
       {"Spindle v2.01 installed, record not proven", colour::kAmber, true},
       {"a removal (UNINSTALL) takes out the spindle's files, but for each one that replaced a file it first asks "
        "whether this folder was moved or copied whole, and an install (APPLY) changes nothing until then"}},
      // A removal that stopped short keeps the record of the one file it left.
      {"a removal stopped short",
       [](InstallStatus& status) {
         status.listed_files = {"System\\dsound.dll"};
         status.spindle_files = {"System\\dsound.dll"};
         status.partly_removed = true;
       },
       {"Spindle v2.01 partly removed: 1 file left", colour::kAmber, true},
       {"A removal stopped short here: System\\dsound.dll is left, the rest of the spindle is out. UNINSTALL again: "
        "it names what keeps it there and finishes the removal once that is dealt with."}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    StartPage page;
    InstallStatus status = installed;
    row.make(status);
    page.state.install_status = status;
    page.paint();
    expect_lamp_row(page, 1, row.lamp, row.name);
    std::string note;
    std::int32_t lines = 0;
    for (const DrawCall& call : page.texts_in({40, 192, 430, 400})) {
      if (call.text.starts_with("Content:")) break;
      note += call.text + " ";
      ++lines;
    }
    std::size_t at = 0;
    for (const std::string& words : row.said) {
      at = note.find(words, at);
      EXPECT_NE(at, std::string::npos) << words << "\nin: " << note;
    }
    EXPECT_EQ(note.find("--"), std::string::npos) << note;
    // The content lamp stands under the note.
    const std::int32_t content_y = 160 + 2 * 18 + lines * 16;
    EXPECT_FALSE(page.texts_in({40, content_y, 430, content_y + 14}).empty()) << note;
    EXPECT_TRUE(page.cuts.empty());
  }
}

TEST(StartPage, SelectionSummaryStandsUnderTheGameFrame) {
  // YOUR SELECTION is (14, 288, 430, 563): lines from 300, 15 apart.
  StartPage page;
  page.state.selection[kRowHud] = 1;
  page.paint();
  EXPECT_EQ(page.texts_equal(" YOUR SELECTION "), (std::vector{text_at(30, 280, " YOUR SELECTION ", colour::kAmber)}));
  const std::vector<DrawCall> lines = page.texts_in({0, 295, 430, 562});
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[0], text_at(24, 300, "> PISTOL .......... STANDARD", colour::kGreen));
  EXPECT_EQ(lines[5], text_at(24, 375, "> HUD ............. MODERNIZED", colour::kPale));
}

TEST(StartPage, ShortWindowsEndTheFramesAtThePageLimitAndRecordEveryLineLeftOut) {
  struct Case {
    const char* name;
    std::int32_t height;
    std::int32_t selection_bottom;
    std::int32_t how_bottom;
    std::size_t summary_drawn;
    std::string first_how_cut;
  };
  const Case cases[] = {
      // The limit 342: two summary lines fit (300 and 315 end by 338), two of HOW IT WORKS (298
      // and 314 end by 340).
      {"limit below the common bottom", 500, 342, 342, 2,
       "(line dropped) 3  INSTALL - what it replaces is backed up first"},
      // The limit 242 is above both frames' tops: each is as high as nothing.
      {"limit above the frames' tops", 400, 288, 286, 0,
       "(line dropped) 1  check the game on the left, set up RENDERER"},
  };
  for (const Case& c : cases) {
    StartPage page;
    page.ctx.client_height = c.height;
    page.paint();
    // Each line left out is named, in order: the summary's from the first that does not fit,
    // then HOW IT WORKS's from its first that does not fit to its last.
    const std::vector<TextLine> summary = selection_summary_lines(page.state);
    CutList summary_cuts;
    for (std::size_t i = c.summary_drawn; i < summary.size(); ++i) {
      summary_cuts.push_back("(line dropped) " + summary[i].text);
    }
    ASSERT_GT(page.cuts.size(), summary_cuts.size()) << c.name;
    EXPECT_EQ(CutList(page.cuts.begin(), page.cuts.begin() + static_cast<std::ptrdiff_t>(summary_cuts.size())),
              summary_cuts)
        << c.name;
    EXPECT_EQ(page.cuts[summary_cuts.size()], c.first_how_cut) << c.name;
    EXPECT_EQ(page.cuts.back(), "(line dropped) A tab with a * carries a choice of yours.") << c.name;
    EXPECT_TRUE(page.has_call(line_at(14, c.selection_bottom - 1, 430, c.selection_bottom - 1, colour::kDarkGreen)))
        << c.name;
    EXPECT_TRUE(page.has_call(line_at(442, c.how_bottom - 1, 866, c.how_bottom - 1, colour::kDarkGreen))) << c.name;
  }
}

}  // namespace
}  // namespace bs::ui
