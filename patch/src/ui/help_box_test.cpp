/*
 * Checks the help box from three sides: which warning and text help_text picks for a state, where
 * draw_help_box puts the wrapped lines and what it records when they do not fit, and whether
 * help_box_height leaves room for what is drawn. The painting tests build a Paint, set its state,
 * draw into its recording canvas and read back the calls and the cuts. The last test ties
 * measuring to drawing by painting a long list of subjects into boxes of the computed height.
 */
#include "ui/help_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "bsini/settings_table.h"
#include "ui/colours.h"
#include "ui/item_tables.h"
#include "ui/paint_fixture_test.h"
#include "ui/recording_canvas.h"
#include "ui/linked_double_agent_test.h"

namespace bs::ui {
namespace {

using Kind = DrawCall::Kind;

// The wording is repeated here because the constants in help_box.cpp are local to that file, so a
// change of a text has to be made in both places.
constexpr std::string_view kNeedsDa = "NEEDS YOUR DOUBLE AGENT - select your SplinterCell4.exe.";
constexpr std::string_view kSamGoggles = "NOT WITH SAM IN HIGH DETAIL - he is rebuilt with his goggles.";
constexpr std::string_view kOutfitText =
    "Full outfits from Double Agent. A-D are Sam's four Chaos Theory suits - the game picks one per mission. "
    "Example: tick COZUMEL under A and C, and those two suits become Cozumel in the game; B and D stay untouched. "
    "Faces stay fully animated.";
constexpr std::string_view kRendererText =
    "Point at a setting to read what it is for. Changes are saved with INSTALL or APPLY - at once if the spindle "
    "is already installed. This version of the spindle does not apply them in the game yet.";
constexpr std::string_view kEnhancedText =
    "Provided by Enhanced SCCT in this game. Change it in the game's own settings menu.";
constexpr std::string_view kRifleNote =
    "These options belong to the rifle in HIGH DETAIL and to the DOUBLE AGENT rifle - each has its own. Pick one of "
    "the two in the RIFLE row first.";

// Expected descriptions are read from the same tables that help_text uses, so these cases check
// which entry is picked and leave its wording free to change.
std::string_view item_text(std::size_t group, std::size_t choice) {
  return item_groups()[group].choices[choice].description;
}

std::string_view option_text(std::size_t row, std::size_t choice) {
  return option_rows()[row].choices[choice].description;
}

// Finds a setting by its kind so that the cases hold no fixed index. When none matches, the test
// is marked as failed and 0 is returned, because the function must still give its caller an index.
std::size_t first_setting(bool enhanced) {
  for (std::size_t s = 0; s < kSettingCount; ++s) {
    if (is_enhanced_setting(s) == enhanced) return s;
  }
  ADD_FAILURE() << "no such setting";
  return 0;
}

// A status in which the loader mode is the one field set; the others keep their defaults.
InstallStatus loader(std::uint8_t mode) {
  InstallStatus status;
  status.loader_mode = mode;
  return status;
}

TEST(HelpBox, SaysWhatIsHoveredElseFocusedElseTheItemLastClicked) {
  const std::size_t enhanced = first_setting(true);
  const std::size_t plain = first_setting(false);
  // One state and the answer expected of it. set_up changes just the fields that matter to the
  // case, and name is printed when it fails.
  struct Case {
    const char* name;
    std::function<void(UiState&)> set_up;
    HelpText expected;
  };
  // Item ids carry the group in the hundreds and the choice in the rest: 101 is choice 1 of the
  // pistol, 202 choice 2 of the rifle. Option ids start at 1000 with ten to a row, so 1042 is
  // choice 2 of option row 4. Numbers past the choices of their group or row, such as 104 and
  // 1095, test the fallback to the item last clicked.
  const Case cases[] = {
      {"nothing: the pistol's first choice", [](UiState&) {}, {{}, item_text(kGroupPistol, 0)}},
      {"nothing: the item last clicked, with its warning", [](UiState& s) { s.selected_item = 202; },
       {kNeedsDa, item_text(kGroupRifle, 2)}},
      {"a command's own text", [](UiState& s) { s.hover = action::kInstall; },
       {{},
        "Installs the spindle into the selected game, saves the settings (not applied by this version yet) and "
        "builds your selection. A file it "
        "replaces is backed up first; undoing an older SCCT Lanthorn install rewrites System\\dynamic-pc.umd. Run it "
        "again to apply changes or to repair an install."}},
      {"commands come first on RENDERER too", [](UiState& s) { s.tab = kTabRenderer; s.hover = action::kPlay; },
       {{}, "Starts the game."}},
      {"the focus when nothing is hovered", [](UiState& s) { s.focus = UiFocus{9, action::kShowOriginals}; },
       {{},
        "Opens the gallery at the original A-D suits, so you can see which letter is which suit before you assign "
        "anything."}},
      {"the hover before the focus",
       [](UiState& s) { s.hover = 101; s.focus = UiFocus{9, action::kShowOriginals}; },
       {{}, item_text(kGroupPistol, 1)}},
      {"a button without a text of its own: the item last clicked",
       [](UiState& s) { s.hover = action::kBrowseGame; s.selected_item = 301; }, {{}, item_text(kGroupKnife, 1)}},
      {"GET TRESTLE says what it opens and no more", [](UiState& s) { s.hover = action::kGetTrestle; },
       {{},
        "Opens the maker's web page about Trestle, a launcher of its own, in your browser. This program neither "
        "downloads nor installs it."}},
      {"a tab: the item last clicked", [](UiState& s) { s.tab = kTabSam; s.hover = 950; s.selected_item = 401; },
       {{}, item_text(kGroupSam, 1)}},
      {"an id beyond a group's choices counts as none", [](UiState& s) { s.hover = 104; s.selected_item = 701; },
       {{}, item_text(kGroupMapImages, 1)}},
      {"an outfit needing Double Agent", [](UiState& s) { s.tab = kTabSam; s.hover = 1104; },
       {kNeedsDa, kOutfitText}},
      {"an outfit with Double Agent linked",
       [](UiState& s) { s.tab = kTabSam; s.hover = 1123; link_double_agent(s, "DA -- SplinterCell4.exe"); },
       {{}, kOutfitText}},
      {"a Double Agent rifle option while the high-detail rifle is chosen",
       [](UiState& s) { s.hover = 1001; s.selection[kRowRifle] = 1; }, {{}, kRifleNote}},
      {"a Double Agent rifle option on its rifle, no Double Agent linked",
       [](UiState& s) { s.hover = 1001; s.selection[kRowRifle] = 2; }, {kNeedsDa, option_text(0, 1)}},
      {"a high-detail rifle option on its rifle", [](UiState& s) { s.hover = 1042; s.selection[kRowRifle] = 1; },
       {{}, option_text(4, 2)}},
      {"a pistol finish on the standard pistol", [](UiState& s) { s.hover = 1083; },
       {{}, "The finishes belong to the pistol in HIGH DETAIL. Pick HIGH DETAIL in the PISTOL row first."}},
      {"an option id beyond its row's choices: the item last clicked",
       [](UiState& s) { s.hover = 1095; s.selection[kRowKnife] = 1; s.selected_item = 302; },
       {kNeedsDa, item_text(kGroupKnife, 2)}},
      {"ORIGINAL goggles with Sam in high detail", [](UiState& s) { s.hover = 500; s.selection[kRowSam] = 1; },
       {kSamGoggles, item_text(kGroupGoggles, 0)}},
      {"RENDERER without a setting", [](UiState& s) { s.tab = kTabRenderer; s.hover = 101; }, {{}, kRendererText}},
      {"RENDERER with nothing at all", [](UiState& s) { s.tab = kTabRenderer; }, {{}, kRendererText}},
      {"a setting's arrow", [=](UiState& s) { s.tab = kTabRenderer; s.hover = setting_id(plain, SettingOp::up); },
       {{}, setting_rows()[plain].help}},
      {"a focused setting row", [=](UiState& s) { s.tab = kTabRenderer; s.focus = UiFocus{3, setting_id(plain, SettingOp::row)}; },
       {{}, setting_rows()[plain].help}},
      {"Enhanced SCCT's setting without an install status",
       [=](UiState& s) { s.tab = kTabRenderer; s.hover = setting_id(enhanced, SettingOp::row); },
       {{}, setting_rows()[enhanced].help}},
  };
  for (const Case& c : cases) {
    // A fresh state keeps one case's settings out of the next. The tab is set before set_up runs,
    // so a case can still choose another page.
    UiState state;
    state.tab = kTabWeapons;
    c.set_up(state);
    EXPECT_EQ(help_text(state), c.expected) << c.name;
  }

  // Enhanced SCCT's own settings are its business only while it is in the game.
  for (const auto& [mode, provided] : {std::pair{0, false}, std::pair{1, true}, std::pair{2, true},
                                       std::pair{3, true}, std::pair{4, false}}) {
    // Modes 1 to 3 count as Enhanced SCCT being in the game, 0 and 4 do not.
    UiState state;
    state.tab = kTabRenderer;
    state.install_status = loader(static_cast<std::uint8_t>(mode));
    state.hover = setting_id(enhanced, SettingOp::down);
    EXPECT_EQ(help_text(state).text, provided ? kEnhancedText : setting_rows()[enhanced].help) << int{mode};
    // The plain setting is the control: its own help must stay whatever the mode.
    state.hover = setting_id(plain, SettingOp::down);
    EXPECT_EQ(help_text(state).text, setting_rows()[plain].help) << int{mode};
  }
}

struct Paint : ReferencePaint {
  std::vector<DrawCall> texts() const { return canvas.texts(); }
};

// Outfit 1104 without a linked game brings a warning, a long text and the closing line together,
// so their order, colours and places show in one painting.
TEST(HelpBox, DrawsTheWarningThenTheTextInLinesOfTheBoxWidth) {
  Paint paint;
  paint.state.tab = kTabSam;
  paint.state.hover = 1104;
  // 424 wide: (424 - 16) / 8 = 51 characters a line.
  draw_help_box(paint.ctx, paint.state, {442, 400, 866, 642}, "WHAT IT IS");
  const std::vector<DrawCall> texts = paint.texts();
  // The first four entries are read by index below, so a shorter list has to stop the test here.
  ASSERT_GE(texts.size(), 4u);
  EXPECT_EQ(texts[0], text_at(442 + 16, 400 - 8, " WHAT IT IS ", colour::kAmber));
  // The first line stands 10 below the top and 8 in from the left: 400 + 10 = 410 and 442 + 8 =
  // 450. The warning breaks after 37 characters because the next word, 18 long, would bring the
  // line to 56, over the 51.
  EXPECT_EQ(texts[1], text_at(450, 410, "NEEDS YOUR DOUBLE AGENT - select your", colour::kAmber));
  EXPECT_EQ(texts[2], text_at(450, 426, "SplinterCell4.exe.", colour::kAmber));
  EXPECT_EQ(texts[3], text_at(450, 442, "Full outfits from Double Agent. A-D are Sam's four", colour::kLightGreen));
  std::string joined;
  for (std::size_t i = 3; i < texts.size(); ++i) {
    // Entry 0 is the title, so entry i is line i - 1 of the box counted from 0: entry 3 stands at
    // 410 + 16 * 2 = 442.
    EXPECT_EQ(texts[i].rect.top, 410 + 16 * static_cast<std::int32_t>(i - 1));
    EXPECT_LE(texts[i].text.size(), 51u);
    // The last two entries are the closing line about the content and stay out of the joined text.
    // Wrapping drops the space at each break, so putting one back between the lines must give the
    // whole text again.
    if (i + 2 < texts.size()) joined += (i > 3 ? " " : "") + texts[i].text;
  }
  EXPECT_EQ(joined, kOutfitText);
  // Under every text of the pages where content is chosen, once: the game does not load it yet.
  EXPECT_EQ(texts[texts.size() - 2], text_at(450, texts[texts.size() - 2].rect.top,
                                              "This version does not load the content into the", colour::kGreen));
  // With the word "game" the line before would be 52 characters long, one too many, so the
  // sentence takes two lines.
  EXPECT_EQ(texts.back().text, "game yet.");
  EXPECT_TRUE(paint.cuts.empty());
  // The outline in the dark green of frames.
  for (const DrawCall& call : paint.canvas.calls()) {
    if (call.kind == Kind::line) {
      EXPECT_EQ(call.colour, colour::kDarkGreen);
    }
  }
}

TEST(HelpBox, LeavesOutTheLinesBelowTheBoxAndRecordsEachOfThem) {
  // Lines stand at 410, 426 and 442: each ends by 458 = bottom - 2; the fourth would not.
  for (const auto& [bottom, drawn] : {std::pair{460, 3u}, std::pair{459, 2u}, std::pair{476, 4u}}) {
    Paint paint;
    // With the game linked there is no warning, so the box starts with the outfit text and its
    // lines can be compared directly with the wrapped text.
    link_double_agent(paint.state, "DA -- SplinterCell4.exe");
    paint.state.hover = 1104;
    draw_help_box(paint.ctx, paint.state, {442, 400, 866, bottom}, "WHAT IT IS");
    const std::vector<DrawCall> texts = paint.texts();
    // The title is a text call as well, hence the 1.
    ASSERT_EQ(texts.size(), 1 + drawn) << bottom;
    const std::vector<std::string> lines = wrap_text(kOutfitText, 51);
    // lines[drawn] is read below, so there must be a line beyond those drawn.
    ASSERT_GT(lines.size(), drawn);
    EXPECT_EQ(texts.back().text, lines[drawn - 1]) << bottom;
    // Every line left out is named, from the first that did not fit, the text's last among them.
    ASSERT_FALSE(paint.cuts.empty()) << bottom;
    EXPECT_EQ(paint.cuts.front(), "(line dropped) " + lines[drawn]) << bottom;
    // The closing line about the content is dropped too and follows the text in the list, so the
    // text's last line is searched for and not expected at the back.
    EXPECT_NE(std::find(paint.cuts.begin(), paint.cuts.end(), "(line dropped) " + lines.back()), paint.cuts.end())
        << bottom;
    EXPECT_TRUE(std::all_of(paint.cuts.begin(), paint.cuts.end(),
                            [](const std::string& cut) { return cut.starts_with("(line dropped) "); }))
        << bottom;
  }
}

TEST(HelpBox, NarrowBoxesWrapToFourCharactersAndShortenLongWords) {
  Paint paint;
  // Nothing is hovered, so the focused switch is the subject. The box is 2000 high to leave room
  // for the many short lines.
  paint.state.focus = UiFocus{0, action::kAllFourSuits};
  // 47 wide: (47 - 16) / 8 = 3 characters, raised to 4. Lines start at x = 8 and end by
  // 47 - 6 = 41, so 4 characters fit and a longer word is shortened and recorded.
  draw_help_box(paint.ctx, paint.state, {0, 0, 47, 2000}, "");
  std::vector<std::string> lines;
  for (const DrawCall& call : paint.texts()) lines.push_back(call.text);
  ASSERT_GE(lines.size(), 3u);
  // "On: one" would need 7 characters, so the two words stand apart. "outfit" needs 6 * 8 = 48
  // pixels where 41 - 8 = 33 are free; "o..." takes 32.
  EXPECT_EQ(lines[0], "On:");
  EXPECT_EQ(lines[1], "one");
  EXPECT_EQ(lines[2], "o...");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "A to"), lines.end()) << "two short words share a line";
  // The record holds the full word and not its shortened form, so it tells what was lost.
  EXPECT_EQ(paint.cuts.front(), "outfit");
}

// Every subject the pages can have: items, options, outfits, commands, tabs and settings.
std::vector<ActionId> every_subject() {
  // kNone stands for a page with nothing hovered. The range 900 to 954, which holds tabs such as
  // 950, is taken whole. The upper bound is exclusive, so an id of 1411 or more would be tried
  // only after raising it.
  std::vector<ActionId> ids = {action::kNone};
  for (ActionId id = 100; id < 1411; ++id) {
    if (is_item_id(id) || (id >= 900 && id <= 954) || as_setting(id)) ids.push_back(id);
  }
  return ids;
}

// Whether the help box drops a line in a box of that size at the reference unit.
bool drops_a_line(bool renderer, bool linked, std::uint8_t sam, ActionId subject, std::int32_t width,
                  std::int32_t height) {
  // A new Paint for each call keeps the cuts of one painting out of the next.
  Paint paint;
  paint.state.tab = renderer ? kTabRenderer : kTabWeapons;
  // Linking decides about the warning that Double Agent is needed, while Sam at 1, in high detail,
  // brings the one about the goggles.
  if (linked) link_double_agent(paint.state, "DA -- SplinterCell4.exe");
  paint.state.selection[kRowSam] = sam;
  paint.state.hover = subject;
  draw_help_box(paint.ctx, paint.state, {0, 0, width, height}, "WHAT IT IS");
  // Narrow boxes record shortened words in the same list. Those do not bear on the height, so just
  // the entries with the prefix of a dropped line count.
  return std::any_of(paint.cuts.begin(), paint.cuts.end(),
                     [](const std::string& cut) { return cut.starts_with("(line dropped)"); });
}

TEST(HelpBox, HeightHoldsEveryTextOfItsPage) {
  // A box wide enough for any text on one line: one line of text, and on the option-group pages
  // one of warning and the one that the game does not load the content, 16 design pixels each,
  // and 22 for the frame.
  EXPECT_EQ(help_box_height(8, 96, false, 100000), 3 * 16 + 22);
  // RENDERER has neither a warning nor the closing line in its height, which leaves one line and
  // the frame: 38.
  EXPECT_EQ(help_box_height(8, 96, true, 100000), 16 + 22);
  EXPECT_EQ(help_box_height(8, 192, false, 100000), 3 * 32 + 44);
  // At unit 144 lengths grow by half: 16 * 144 / 96 = 24 and 22 * 144 / 96 = 33.
  EXPECT_EQ(help_box_height(8, 144, true, 100000), 24 + 33);

  const std::vector<ActionId> subjects = every_subject();
  for (const bool renderer : {false, true}) {
    // The widths run from (40 - 16) / 8 = 3 characters, raised to 4, up to (640 - 16) / 8 = 78.
    for (const std::int32_t width : {40, 120, 200, 424, 640}) {
      // Character width 8 and unit 96 match the fixture; with other values the height would be
      // measured for a different wrapping than the one painted.
      const std::int32_t height = help_box_height(8, 96, renderer, width);
      // Set once a box one pitch lower loses a line for some subject, which shows that the height
      // is not a full line too large.
      bool tight = false;
      for (const bool linked : {false, true}) {
        // The goggles' warning is not part of the computed height, so the run with Sam at 1 is
        // what shows that it still fits.
        for (const std::uint8_t sam : {0, 1}) {
          for (const ActionId subject : subjects) {
            ASSERT_FALSE(drops_a_line(renderer, linked, sam, subject, width, height))
                << (renderer ? "RENDERER" : "options") << " width " << width << " subject " << subject;
            // On RENDERER the longest text fills the box: one pitch less leaves out its last line.
            if (renderer && !tight) tight = drops_a_line(renderer, linked, sam, subject, width, height - 16);
          }
        }
      }
      // The option-group pages get no such check: their height adds the longest warning to the
      // longest text, and the two need not belong to one subject.
      if (renderer) {
        EXPECT_TRUE(tight) << "width " << width;
      }
    }
  }
}

}  // namespace
}  // namespace bs::ui
