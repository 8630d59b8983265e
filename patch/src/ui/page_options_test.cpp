#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "ui/apply_action.h"
#include "ui/availability.h"
#include "ui/colours.h"
#include "ui/help_box.h"
#include "ui/input.h"
#include "ui/item_tables.h"
#include "ui/pages.h"
#include "ui/paint_fixture_test.h"
#include "ui/painter.h"
#include "ui/picture_tables.h"
#include "ui/preview_items.h"
#include "ui/preview_pictures.h"
#include "ui/recording_canvas.h"
#include "ui/ui_fakes_test.h"
#include "ui/linked_double_agent_test.h"

namespace bs::ui {
namespace {

using Kind = DrawCall::Kind;


// Every preview picture is in the cache as a bitmap 50 high whose width is 100 + its place in
// the table, so a test knows which picture was drawn, and no test depends on the pictures the
// build made.
void cache_pictures(UiState& state) {
  const auto names = picture_names(PictureTable::png_previews);
  for (std::size_t i = 0; i < names.size(); ++i) {
    state.picture_cache.push_back({names[i], picture_colour_flag(state, names[i]),
                                   platform::create_dib_section(100 + static_cast<std::int32_t>(i), 50)});
  }
}

std::int32_t picture_width(std::string_view name) {
  const auto names = picture_names(PictureTable::png_previews);
  return 100 + static_cast<std::int32_t>(std::find(names.begin(), names.end(), name) - names.begin());
}

// The page alone at the reference size (design pixels are pixels) with a font of 8 x 16: the
// group frames' right edge C is 430, E 418, the line x 26, the pitch 21, a line's region 19 high
// and its text 1 below its top; the right column runs from 442 to 866 and ends at 642.
struct Page : ReferencePaint {
  Page() { cache_pictures(state); }

  void paint(std::size_t tab) {
    canvas.clear();
    state.regions.clear();
    state.tab = tab;
    paint_option_group_page(ctx, state, tab_defs()[tab].groups);
  }
};

std::vector<ActionId> range(ActionId first, ActionId last, ActionId step = 1) {
  std::vector<ActionId> out;
  for (ActionId id = first; id <= last; id += step) out.push_back(id);
  return out;
}

std::vector<ActionId> join(std::initializer_list<std::vector<ActionId>> parts) {
  std::vector<ActionId> out;
  for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

TEST(OptionPages, RegisterEveryChoiceInPageOrder) {
  struct Case {
    const char* name;
    std::size_t tab;
    std::function<void(UiState&)> set_up;
    std::vector<ActionId> expected;
  };
  const Case cases[] = {
      {"weapons on their defaults: a hint region per option row that does not apply", kTabWeapons,
       [](UiState&) {},
       join({range(100, 103), {1080}, range(200, 202), {1000, 1010, 1020, 1030}, range(300, 302), {1090},
             {910, 918}})},
      {"high-detail weapons: every option cell", kTabWeapons,
       [](UiState& s) {
         link_double_agent(s);
         s.selection[kRowPistol] = s.selection[kRowRifle] = s.selection[kRowKnife] = 1;
       },
       join({range(100, 103), range(1080, 1084), range(200, 202), range(1040, 1042), range(1050, 1051),
             range(1060, 1061), range(1070, 1074), range(300, 302), range(1090, 1092), {910, 918}})},
      {"the Double Agent rifle's cells, even without Double Agent", kTabWeapons,
       [](UiState& s) { s.selection[kRowRifle] = 2; },
       join({range(100, 103), {1080}, range(200, 202), range(1000, 1001), range(1010, 1011), range(1020, 1021),
             range(1030, 1033), range(300, 302), {1090}, {910, 918}})},
      {"SAM without Double Agent: one region per outfit line", kTabSam, [](UiState& s) { s.selected_item = 400; },
       join({{400, 401, 917}, range(1100, 1120, 4), {916}, range(500, 502), {910, 918, 915, 914}})},
      {"SAM with Double Agent: a cell per outfit and suit", kTabSam,
       [](UiState& s) { link_double_agent(s); s.selected_item = 400; },
       join({{400, 401, 917}, range(1100, 1123), {916}, range(500, 502), {910, 918, 915, 914}})},
      {"one outfit for all missions: one cell per outfit", kTabSam,
       [](UiState& s) {
         link_double_agent(s);
         s.selection[kRowOneOutfit] = 1;
         s.selected_item = 400;
       },
       join({{400, 401, 917}, range(1100, 1120, 4), {916}, range(500, 502), {910, 918, 915, 914}})},
      {"busy: choices and cells stay, the switch and SHOW ORIGINALS go", kTabSam,
       [](UiState& s) {
         link_double_agent(s);
         s.busy = true;
         s.selected_item = 400;
       },
       join({{400, 401}, range(1100, 1123), range(500, 502), {910, 918, 915, 914}})},
      {"an outfit previewed: its two pictures", kTabSam, [](UiState& s) { s.previewed_item = 1105; },
       join({{400, 401, 917}, range(1100, 1120, 4), {916}, range(500, 502), {910, 918, 915, 914}})},
      {"textures", kTabTextures, [](UiState& s) { s.selected_item = 600; },
       join({{600, 601}, {700, 701}, {800, 801}, {910, 918}})},
  };
  for (const Case& c : cases) {
    Page page;
    c.set_up(page.state);
    page.paint(c.tab);
    EXPECT_EQ(page.ids(), c.expected) << c.name;
  }
}

TEST(OptionPages, ChoiceLinesShowSelectionHoverAndWhatCannotBeHad) {
  // The PISTOL frame's lines stand at 124, 145, 166 and 187; a line's fill is (20, y, 424, y + 19).
  struct Case {
    const char* name;
    std::function<void(UiState&)> set_up;
    std::vector<DrawCall> fills;
    std::vector<DrawCall> texts;
  };
  const Case cases[] = {
      {"defaults", [](UiState&) {}, {fill_at({20, 124, 424, 143}, colour::kFillSelected)},
       {text_at(26, 125, "(*)", colour::kAmber), text_at(58, 125, "STANDARD", colour::kPale),
        text_at(26, 146, "( )", colour::kDarkGreen), text_at(58, 146, "HIGH DETAIL", colour::kGreen),
        text_at(26, 167, "[!]", colour::kAmber), text_at(58, 167, "DOUBLE AGENT", colour::kMutedGreen),
        text_at(26, 188, "( )", colour::kDarkGreen), text_at(58, 188, "CUSTOM HIGH POLY", colour::kGreen)}},
      {"hovered", [](UiState& s) { s.hover = 101; s.selection[kRowPistol] = 3; },
       {fill_at({20, 145, 424, 164}, colour::kFillHover), fill_at({20, 187, 424, 206}, colour::kFillSelected)},
       {text_at(26, 125, "( )", colour::kDarkGreen), text_at(58, 125, "STANDARD", colour::kGreen),
        text_at(26, 146, "( )", colour::kDarkGreen), text_at(58, 146, "HIGH DETAIL", colour::kLightGreen),
        text_at(26, 167, "[!]", colour::kAmber), text_at(58, 167, "DOUBLE AGENT", colour::kMutedGreen),
        text_at(26, 188, "(*)", colour::kAmber), text_at(58, 188, "CUSTOM HIGH POLY", colour::kPale)}},
      {"hovered while busy: no fill", [](UiState& s) { s.hover = 101; s.busy = true; },
       {fill_at({20, 124, 424, 143}, colour::kFillSelected)},
       {text_at(26, 125, "(*)", colour::kAmber), text_at(58, 125, "STANDARD", colour::kPale),
        text_at(26, 146, "( )", colour::kDarkGreen), text_at(58, 146, "HIGH DETAIL", colour::kLightGreen),
        text_at(26, 167, "[!]", colour::kAmber), text_at(58, 167, "DOUBLE AGENT", colour::kMutedGreen),
        text_at(26, 188, "( )", colour::kDarkGreen), text_at(58, 188, "CUSTOM HIGH POLY", colour::kGreen)}},
      {"a choice that needs Double Agent takes no hover", [](UiState& s) { s.hover = 102; },
       {fill_at({20, 124, 424, 143}, colour::kFillSelected)},
       {text_at(26, 125, "(*)", colour::kAmber), text_at(58, 125, "STANDARD", colour::kPale),
        text_at(26, 146, "( )", colour::kDarkGreen), text_at(58, 146, "HIGH DETAIL", colour::kGreen),
        text_at(26, 167, "[!]", colour::kAmber), text_at(58, 167, "DOUBLE AGENT", colour::kMutedGreen),
        text_at(26, 188, "( )", colour::kDarkGreen), text_at(58, 188, "CUSTOM HIGH POLY", colour::kGreen)}},
      {"with Double Agent linked", [](UiState& s) { s.hover = 102; link_double_agent(s); },
       {fill_at({20, 124, 424, 143}, colour::kFillSelected), fill_at({20, 166, 424, 185}, colour::kFillHover)},
       {text_at(26, 125, "(*)", colour::kAmber), text_at(58, 125, "STANDARD", colour::kPale),
        text_at(26, 146, "( )", colour::kDarkGreen), text_at(58, 146, "HIGH DETAIL", colour::kGreen),
        text_at(26, 167, "( )", colour::kDarkGreen), text_at(58, 167, "DOUBLE AGENT", colour::kLightGreen),
        text_at(26, 188, "( )", colour::kDarkGreen), text_at(58, 188, "CUSTOM HIGH POLY", colour::kGreen)}},
      {"coming soon: marked at the badge end, no hover",
       [](UiState& s) {
         s.hover = 101;
         link_double_agent(s);
         s.coming_soon.mark(kRowPistol, 1);
         s.coming_soon.mark(kRowPistol, 3);
       },
       {fill_at({20, 124, 424, 143}, colour::kFillSelected)},
       {text_at(26, 125, "(*)", colour::kAmber), text_at(58, 125, "STANDARD", colour::kPale),
        text_at(26, 146, "( )", colour::kDarkGreen), text_at(58, 146, "HIGH DETAIL", colour::kMutedGreen),
        text_at(330, 146, "COMING SOON", colour::kMutedGreen), text_at(26, 167, "( )", colour::kDarkGreen),
        text_at(58, 167, "DOUBLE AGENT", colour::kGreen), text_at(26, 188, "( )", colour::kDarkGreen),
        text_at(58, 188, "CUSTOM HIGH POLY", colour::kMutedGreen),
        text_at(330, 188, "COMING SOON", colour::kMutedGreen)}},
  };
  const Rect choices{0, 120, 430, 207};
  for (const Case& c : cases) {
    Page page;
    c.set_up(page.state);
    page.paint(kTabWeapons);
    EXPECT_EQ(page.fills_in(choices), c.fills) << c.name;
    EXPECT_EQ(page.texts_in(choices), c.texts) << c.name;
    for (ActionId k = 0; k < 4; ++k) {
      const auto y = static_cast<std::int32_t>(124 + 21 * k);
      EXPECT_EQ(page.region(100 + k), (Rect{20, y, 424, y + 19})) << c.name;
    }
  }
  // The frame: the title set into its top edge, its bottom after 4 + 2 lines.
  Page page;
  page.paint(kTabWeapons);
  EXPECT_EQ(page.texts_equal(" PISTOL "), (std::vector{text_at(30, 106, " PISTOL ", colour::kAmber)}));
  EXPECT_TRUE(page.has_call(line_at(14, 114 + 16 + 6 * 21 - 1, 430, 114 + 16 + 6 * 21 - 1, colour::kDarkGreen)));
}

TEST(OptionPages, RifleOptionRowsSwapWhileItsFrameKeepsItsHeight) {
  // The RIFLE frame is (14, 270, 430, 475) for every rifle; its option rows start on line 3 (343),
  // and a line under them says what closed options need.
  const Rect options{0, 340, 430, 452};
  const auto rifle_frame_unchanged = [](const Page& page) {
    EXPECT_EQ(page.texts_equal(" RIFLE "), (std::vector{text_at(30, 262, " RIFLE ", colour::kAmber)}));
    EXPECT_TRUE(page.has_call(line_at(14, 474, 430, 474, colour::kDarkGreen)));
    EXPECT_EQ(page.texts_equal(" KNIFE "), (std::vector{text_at(30, 481, " KNIFE ", colour::kAmber)}));
  };

  // The standard rifle: four DOUBLE AGENT rows, each its muted title and hint; the RIFLE SKIN
  // row's two lines stay free.
  Page standard;
  standard.paint(kTabWeapons);
  rifle_frame_unchanged(standard);
  std::vector<DrawCall> expected;
  for (const auto& [title, y] : {std::pair{"SIGHT SLOT", 343}, std::pair{"MAGAZINE", 364},
                                 std::pair{"SILENCER", 385}, std::pair{"RIFLE SKIN", 406}}) {
    expected.push_back(text_at(26, y + 1, title, colour::kMutedGreen));
    expected.push_back(text_at(146, y + 1, "-- not for the standard rifle", colour::kMutedGreen));
  }
  EXPECT_EQ(standard.texts_in(options), expected);
  EXPECT_EQ(standard.region(1000), (Rect{143, 343, 418, 362}));
  EXPECT_EQ(standard.region(1030), (Rect{143, 406, 418, 425}));
  EXPECT_TRUE(standard.fills_in(options).empty());

  // The high-detail rifle: SIGHT SLOT's three cells on one line, FINISH's five on two (three
  // and two). A cell is its label + 4 characters wide, 3 pixels more on each side, and the next
  // begins 2 characters after it.
  Page high_detail;
  link_double_agent(high_detail.state);
  high_detail.state.selection[kRowRifle] = 1;
  high_detail.state.selection[kRowRifleFinish] = 3;
  high_detail.state.hover = 1071;
  high_detail.paint(kTabWeapons);
  rifle_frame_unchanged(high_detail);
  const std::vector<std::pair<ActionId, Rect>> cells = {
      {1040, {143, 343, 229, 362}}, {1041, {239, 343, 317, 362}}, {1042, {327, 343, 397, 362}},
      {1050, {143, 364, 245, 383}}, {1051, {255, 364, 333, 383}},
      {1060, {143, 385, 261, 404}}, {1061, {271, 385, 397, 404}},
      {1070, {143, 406, 245, 425}}, {1071, {255, 406, 325, 425}}, {1072, {335, 406, 405, 425}},
      {1073, {143, 427, 229, 446}}, {1074, {239, 427, 341, 446}},
  };
  for (const auto& [id, rect] : cells) EXPECT_EQ(high_detail.region(id), rect) << id;
  EXPECT_EQ(high_detail.fills_in(options),
            (std::vector{fill_at({143, 343, 229, 362}, colour::kFillSelected), fill_at({143, 364, 245, 383}, colour::kFillSelected),
                         fill_at({143, 385, 261, 404}, colour::kFillSelected), fill_at({255, 406, 325, 425}, colour::kFillHover),
                         fill_at({143, 427, 229, 446}, colour::kFillSelected)}));
  const std::vector<DrawCall> finish = high_detail.texts_in({0, 404, 430, 450});
  EXPECT_EQ(finish, (std::vector{text_at(26, 407, "FINISH", colour::kGreen),
                                 text_at(146, 407, "( )", colour::kDarkGreen), text_at(178, 407, "STANDARD", colour::kGreen),
                                 text_at(258, 407, "( )", colour::kDarkGreen), text_at(290, 407, "GREY", colour::kLightGreen),
                                 text_at(338, 407, "( )", colour::kDarkGreen), text_at(370, 407, "SAND", colour::kGreen),
                                 text_at(146, 428, "(*)", colour::kAmber), text_at(178, 428, "ARCTIC", colour::kPale),
                                 text_at(242, 428, "( )", colour::kDarkGreen), text_at(274, 428, "WOODLAND", colour::kGreen)}));

  // The Double Agent rifle without Double Agent linked: its parts that need it carry "[!]".
  Page da;
  da.state.selection[kRowRifle] = 2;
  da.paint(kTabWeapons);
  rifle_frame_unchanged(da);
  EXPECT_EQ(da.texts_in({0, 340, 430, 362}),
            (std::vector{text_at(26, 344, "SIGHT SLOT", colour::kGreen), text_at(146, 344, "(*)", colour::kAmber),
                         text_at(178, 344, "REFLEX", colour::kPale), text_at(242, 344, "[!]", colour::kAmber),
                         text_at(274, 344, "SCOPE MK2", colour::kMutedGreen)}));
}

TEST(OptionPages, SamShowsTheOutfitSwitchTheGridAndItsLinks) {
  // SAM's frame is (14, 114, 430, 340): the switch on line 2 (166), outfit o on line 3 + o
  // (187 + 21 o), the note on line 9 (313). Suit cells begin at 26 + 24 * 8 = 218.
  struct Case {
    const char* name;
    std::function<void(UiState&)> set_up;
    std::vector<DrawCall> switch_line;
    std::vector<DrawCall> light_line;    // outfit 0
    std::vector<DrawCall> cozumel_line;  // outfit 4
    std::vector<std::pair<ActionId, Rect>> regions;
  };
  const Case cases[] = {
      {"four suits, suit A wears COZUMEL, LIGHT on suit B hovered",
       [](UiState& s) {
         link_double_agent(s);
         s.selection[kRowOutfitA] = 5;
         s.hover = 1101;
       },
       {text_at(26, 167, "[ ] ONE OUTFIT FOR ALL MISSIONS", colour::kGreen)},
       {text_at(26, 188, "OUTFITS", colour::kGreen), text_at(122, 188, "LIGHT", colour::kGreen),
        text_at(218, 188, "[ ] A", colour::kGreen), fill_at({263, 187, 309, 206}, colour::kFillHover),
        text_at(266, 188, "[ ] B", colour::kLightGreen), text_at(314, 188, "[ ] C", colour::kGreen),
        text_at(362, 188, "[ ] D", colour::kGreen)},
       {text_at(122, 272, "COZUMEL", colour::kGreen), fill_at({215, 271, 261, 290}, colour::kFillSelected),
        text_at(218, 272, "[X] A", colour::kPale), text_at(266, 272, "[ ] B", colour::kGreen),
        text_at(314, 272, "[ ] C", colour::kGreen), text_at(362, 272, "[ ] D", colour::kGreen)},
       {{917, {23, 166, 277, 185}}, {1100, {215, 187, 261, 206}}, {1101, {263, 187, 309, 206}},
        {1103, {359, 187, 405, 206}}, {1116, {215, 271, 261, 290}}}},
      {"one outfit for all missions",
       [](UiState& s) {
         link_double_agent(s);
         s.selection[kRowOneOutfit] = 1;
         s.selection[kRowOutfitA] = 5;
       },
       {fill_at({23, 166, 277, 185}, colour::kFillSelected),
        text_at(26, 167, "[X] ONE OUTFIT FOR ALL MISSIONS", colour::kPale)},
       {text_at(26, 188, "OUTFITS", colour::kGreen), text_at(122, 188, "LIGHT", colour::kGreen),
        text_at(218, 188, "[ ] ALL FOUR SUITS", colour::kGreen)},
       {text_at(122, 272, "COZUMEL", colour::kGreen), fill_at({215, 271, 365, 290}, colour::kFillSelected),
        text_at(218, 272, "[X] ALL FOUR SUITS", colour::kPale)},
       {{917, {23, 166, 277, 185}}, {1100, {215, 187, 365, 206}}, {1116, {215, 271, 365, 290}}}},
      {"without Double Agent: a warning and one region per line", [](UiState& s) { s.hover = 917; },
       {fill_at({23, 166, 277, 185}, colour::kFillHover),
        text_at(26, 167, "[ ] ONE OUTFIT FOR ALL MISSIONS", colour::kLightGreen)},
       {text_at(26, 188, "OUTFITS", colour::kGreen), text_at(122, 188, "LIGHT", colour::kMutedGreen),
        text_at(90, 188, "[!]", colour::kAmber)},
       {text_at(122, 272, "COZUMEL", colour::kMutedGreen), text_at(90, 272, "[!]", colour::kAmber)},
       {{1100, {119, 187, 418, 206}}, {1116, {119, 271, 418, 290}}}},
      {"busy: a hovered cell lights its text without a fill",
       [](UiState& s) {
         link_double_agent(s);
         s.busy = true;
         s.hover = 1100;
       },
       {text_at(26, 167, "[ ] ONE OUTFIT FOR ALL MISSIONS", colour::kGreen)},
       {text_at(26, 188, "OUTFITS", colour::kGreen), text_at(122, 188, "LIGHT", colour::kGreen),
        text_at(218, 188, "[ ] A", colour::kLightGreen), text_at(266, 188, "[ ] B", colour::kGreen),
        text_at(314, 188, "[ ] C", colour::kGreen), text_at(362, 188, "[ ] D", colour::kGreen)},
       {text_at(122, 272, "COZUMEL", colour::kGreen), text_at(218, 272, "[ ] A", colour::kGreen),
        text_at(266, 272, "[ ] B", colour::kGreen), text_at(314, 272, "[ ] C", colour::kGreen),
        text_at(362, 272, "[ ] D", colour::kGreen)},
       {{1100, {215, 187, 261, 206}}}},
  };
  const auto calls_in = [](const Page& page, const Rect& area) {
    std::vector<DrawCall> out;
    for (const DrawCall& call : page.canvas.calls()) {
      if ((call.kind == Kind::fill || call.kind == Kind::text) && area.contains(call.rect.left, call.rect.top)) {
        out.push_back(call);
      }
    }
    return out;
  };
  for (const Case& c : cases) {
    Page page;
    c.set_up(page.state);
    page.paint(kTabSam);
    EXPECT_EQ(calls_in(page, {0, 166, 430, 186}), c.switch_line) << c.name;
    EXPECT_EQ(calls_in(page, {0, 187, 430, 207}), c.light_line) << c.name;
    EXPECT_EQ(calls_in(page, {0, 271, 430, 291}), c.cozumel_line) << c.name;
    for (const auto& [id, rect] : c.regions) EXPECT_EQ(page.region(id), rect) << c.name << " " << id;
    EXPECT_EQ(page.texts_equal("A-D = Sam's four suits"),
              (std::vector{text_at(26, 314, "A-D = Sam's four suits", colour::kMutedGreen)}));
    const DrawCall link = page.texts_equal("[ SHOW ORIGINALS ]").at(0);
    EXPECT_EQ(link.rect, (Rect{218, 314, 218, 314})) << c.name;
    EXPECT_EQ(link.colour, page.state.busy ? colour::kDarkGreen : colour::kAmber) << c.name;
    EXPECT_EQ(page.region(916), page.state.busy ? std::nullopt : std::optional<Rect>({215, 312, 365, 332}));
  }
}

TEST(OptionPages, GogglesNoteFollowsSamAndTheOutfits) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint8_t>> rows;
    std::vector<DrawCall> note;
  };
  // GOGGLES' frame starts at 354; its note line is line 3 (427).
  const Case cases[] = {
      {"defaults", {}, {}},
      {"Sam in high detail", {{kRowSam, 1}, {kRowGoggles, 1}},
       {text_at(26, 428, "-- SAM HIGH DETAIL rebuilds his goggles", colour::kMutedGreen)}},
      {"Sam in high detail with ORIGINAL goggles", {{kRowSam, 1}},
       {text_at(26, 428, "-- SAM HIGH DETAIL rebuilds his goggles", colour::kMutedGreen)}},
      {"rebuilt goggles and Spy 03 on suit C", {{kRowGoggles, 1}, {kRowOutfitC, 6}},
       {text_at(26, 428, "-- outfits keep theirs; Spy 03's sit in his hood", colour::kMutedGreen)}},
      {"Double Agent goggles and an outfit, Sam in high detail", {{kRowGoggles, 2}, {kRowOutfitB, 1}, {kRowSam, 1}},
       {text_at(26, 428, "-- outfits keep their own goggles", colour::kMutedGreen)}},
  };
  for (const Case& c : cases) {
    Page page;
    link_double_agent(page.state);
    for (const auto& [row, choice] : c.rows) page.state.selection[row] = choice;
    page.paint(kTabSam);
    EXPECT_EQ(page.texts_in({0, 426, 430, 446}), c.note) << c.name;
    EXPECT_EQ(page.texts_equal(" GOGGLES "), (std::vector{text_at(30, 346, " GOGGLES ", colour::kAmber)}));
  }
}

TEST(OptionPages, PreviewColumnShowsThePictureItsCaptionAndArrows) {
  const std::int32_t help = help_box_height(8, 96, false, 866 - 442);
  const std::int32_t bottom = 642 - help - 14;  // of the PREVIEW frame
  const std::int32_t caption_y = bottom - 24;
  const Rect picture_box{450, 126, 858, bottom - 26};

  // One picture: no arrows; the caption may run to 858. A preview index beyond the pictures
  // is taken back to the first.
  Page pistol;
  pistol.state.preview_index = 5;
  pistol.paint(kTabWeapons);
  EXPECT_EQ(pistol.state.preview_index, 0u);
  EXPECT_EQ(pistol.texts_equal(" PREVIEW "), (std::vector{text_at(458, 106, " PREVIEW ", colour::kAmber)}));
  EXPECT_TRUE(pistol.has_call(line_at(442, bottom - 1, 866, bottom - 1, colour::kDarkGreen)));
  EXPECT_TRUE(pistol.has_call(fill_at({764, 114, 860, 115}, colour::kBackground)));
  EXPECT_EQ(pistol.texts_equal("[ GALLERY ]"), (std::vector{text_at(768, 106, "[ GALLERY ]", colour::kAmber)}));
  EXPECT_EQ(pistol.region(910), (Rect{765, 104, 859, 124}));
  EXPECT_EQ(pistol.region(918), (Rect{631, 104, 757, 124}));  // "[ VIEW: COLOR ]" ends at 768 - 14
  const std::int32_t width = picture_width("pistole_original");
  const auto pictures = [](const Page& page) {
    std::vector<DrawCall> out;
    for (const DrawCall& call : page.canvas.calls()) {
      if (call.kind == Kind::picture) out.push_back(call);
    }
    return out;
  };
  EXPECT_EQ(pictures(pistol), (std::vector{DrawCall{.kind = Kind::picture,
                                                    .rect = fitted_picture_rect(width, 50, picture_box),
                                                    .picture_width = width,
                                                    .picture_height = 50}}));
  EXPECT_EQ(pistol.texts_in({442, caption_y, 866, caption_y + 1}),
            (std::vector{text_at(452, caption_y, "STANDARD", colour::kLightGreen)}));

  // Sam's eight pictures: the counter ends 4 characters before R - 10, "[<]" 4 characters left
  // of it and "[>]" 3 characters before R - 10; the caption runs to 8 pixels before "[<]".
  Page sam;
  sam.state.selected_item = 400;
  sam.state.preview_index = 5;
  sam.paint(kTabSam);
  EXPECT_EQ(sam.state.preview_index, 5u);
  const std::vector<PreviewEntry> entries = picture_names_for_item(sam.state);
  ASSERT_EQ(entries.size(), 8u);
  EXPECT_EQ(sam.texts_in({442, caption_y, 866, caption_y + 1}),
            (std::vector{text_at(800, caption_y, "6/8", colour::kGreen), text_at(768, caption_y, "[<]", colour::kAmber),
                         text_at(832, caption_y, "[>]", colour::kAmber),
                         text_at(452, caption_y, entries[5].caption, colour::kLightGreen)}));
  EXPECT_EQ(sam.region(915), (Rect{765, caption_y - 2, 795, caption_y + 18}));
  EXPECT_EQ(sam.region(914), (Rect{829, caption_y - 2, 859, caption_y + 18}));
  EXPECT_EQ(pictures(sam).at(0).picture_width, picture_width(entries[5].picture));

  // A caption too long for its room is shortened there and recorded. At 660 wide the column
  // ends at 646, the counter "1/8" starts at 580 and "[<]" at 548: the caption has 88 pixels.
  Page narrow;
  narrow.ctx.client_width = 660;
  narrow.state.selected_item = 400;
  narrow.paint(kTabSam);
  const std::int32_t narrow_caption_y = 642 - help_box_height(8, 96, false, 646 - 442) - 14 - 24;
  EXPECT_EQ(narrow.texts_in({442, narrow_caption_y, 646, narrow_caption_y + 1}),
            (std::vector{text_at(580, narrow_caption_y, "1/8", colour::kGreen),
                         text_at(548, narrow_caption_y, "[<]", colour::kAmber),
                         text_at(612, narrow_caption_y, "[>]", colour::kAmber),
                         text_at(452, narrow_caption_y, "SAM ORIG...", colour::kLightGreen)}));
  EXPECT_EQ(narrow.cuts, (CutList{"SAM ORIGINAL \u2014 suit A, front"}));
}

// The whole window at the reference size, driven the way the window drives it: the mouse at the
// centre of a region, the action applied, and a repaint.
struct Window {
  Window() {
    cache_pictures(state);
    state.game_folder = "C:\\Games\\SCCT";
    state.install_status = InstallStatus{};
  }

  void paint() {
    canvas.clear();
    paint_ui(canvas, cuts, 880, 800, state);
  }

  void click(ActionId id) {
    const std::optional<Rect> rect = find_region(state, id);
    ASSERT_TRUE(rect) << id;
    const std::int32_t x = (rect->left + rect->right) / 2;
    const std::int32_t y = (rect->top + rect->bottom) / 2;
    on_mouse_move(state, hit_test(state, x, y), x, y);
    ASSERT_EQ(state.hover, id);
    paint();
    apply_action(state, hit_test(state, x, y), services);
    paint();
  }

  std::vector<DrawCall> texts_equal(std::string_view text) const {
    std::vector<DrawCall> out;
    for (const DrawCall& call : canvas.texts()) {
      if (call.text == text) out.push_back(call);
    }
    return out;
  }

  std::vector<DrawCall> help_lines() const {
    std::vector<DrawCall> out;
    for (const DrawCall& call : canvas.texts()) {
      if (call.rect.left == 450 && call.rect.top > 400 && call.rect.top < 642) out.push_back(call);
    }
    return out;
  }

  ui_test::FakeWorld world;
  UiServices services = world.services();
  RecordingCanvas canvas{{8, 16}, {7, 12}, {14, 24}};
  CutList cuts;
  UiState state;
};

TEST(OptionPages, EveryChoiceCanBeClickedAndFocused) {
  for (const bool linked : {false, true}) {
    for (const std::size_t tab : {kTabWeapons, kTabSam, kTabTextures}) {
      for (const std::uint8_t rifle : {0, 1, 2}) {
        Window window;
        if (linked) link_double_agent(window.state);
        window.state.tab = tab;
        window.state.selection[kRowRifle] = rifle;
        window.paint();
        // No region hides behind another: the centre of each finds its own id.
        for (const HitRegion& region : window.state.regions) {
          EXPECT_EQ(hit_test(window.state, (region.rect.left + region.rect.right) / 2,
                             (region.rect.top + region.rect.bottom) / 2),
                    region.id)
              << "tab " << tab << " rifle " << int{rifle};
        }
        // The focus walks onto every region, the page repainted after each step as the window does.
        std::set<ActionId> painted;
        for (const HitRegion& region : window.state.regions) painted.insert(region.id);
        std::set<ActionId> focused;
        for (std::size_t step = 0; step < 2 * painted.size(); ++step) {
          move_focus(window.state, 1);
          window.paint();
          focused.insert(window.state.focus->id);
        }
        for (const ActionId id : painted) {
          EXPECT_TRUE(focused.contains(id)) << "tab " << tab << " id " << id;
        }
      }
    }
  }
}

TEST(OptionPages, ClicksChooseAndAnUnavailableChoiceSaysWhy) {
  Window window;
  link_double_agent(window.state);
  window.state.tab = kTabWeapons;
  window.paint();
  window.click(201);  // the high-detail rifle
  EXPECT_EQ(window.state.selection[kRowRifle], 1);
  window.click(1074);  // its WOODLAND finish, on the second line of FINISH
  EXPECT_EQ(window.state.selection[kRowRifleFinish], 4);
  EXPECT_FALSE(window.state.regions.empty());
  for (const HitRegion& region : window.state.regions) {
    EXPECT_FALSE(region.id >= 1000 && region.id < 1040) << "the Double Agent rifle's parts are gone";
  }

  window.state.tab = kTabSam;
  window.paint();
  window.click(1118);  // COZUMEL on suit C
  EXPECT_EQ(window.state.selection[kRowOutfitC], 5);
  window.click(917);
  EXPECT_EQ(window.state.selection[kRowOneOutfit], 1);

  // Without Double Agent: the rifle that needs it is refused with its reason on the status
  // line, and the help box warns while the mouse is on it.
  Window plain;
  plain.state.tab = kTabWeapons;
  plain.paint();
  plain.click(202);
  EXPECT_EQ(plain.state.selection[kRowRifle], 0);
  EXPECT_EQ(plain.state.status, unavailable_reason_text(UnavailableReason::needs_double_agent));
  const std::vector<DrawCall> help = plain.help_lines();
  ASSERT_GE(help.size(), 3u);
  EXPECT_EQ(help[0].text, "NEEDS YOUR DOUBLE AGENT - select your");
  EXPECT_EQ(help[0].colour, colour::kAmber);
  EXPECT_EQ(help[2].colour, colour::kLightGreen);
  // A row that does not apply answers with its note.
  plain.click(1000);
  EXPECT_EQ(plain.state.status, option_rows()[0].note);

  Window sam;
  sam.state.tab = kTabSam;
  sam.paint();
  sam.click(1112);  // SHANGHAI's line
  EXPECT_EQ(sam.state.selection[kRowOutfitA], 0);
  EXPECT_EQ(sam.state.status, unavailable_reason_text(UnavailableReason::needs_double_agent));
}

// What this build cannot make is never chosen, linked or not: the choice says why, and an outfit
// that is coming soon is one line with one region, like one that waits for Double Agent.
TEST(OptionPages, AComingSoonChoiceIsNeverChosen) {
  Window window;
  link_double_agent(window.state);
  for (std::size_t c = 1; c <= 6; ++c) {
    for (const std::size_t row : {kRowOutfitA, kRowOutfitB, kRowOutfitC, kRowOutfitD}) {
      window.state.coming_soon.mark(row, c);
    }
  }
  window.state.coming_soon.mark(kRowKnife, kWeaponHighDetail);
  window.state.tab = kTabWeapons;
  window.paint();
  window.click(301);  // the high-detail knife
  EXPECT_EQ(window.state.selection[kRowKnife], 0);
  EXPECT_EQ(window.state.status, unavailable_reason_text(UnavailableReason::coming_soon));
  std::vector<DrawCall> help = window.help_lines();
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help[0].text, "COMING SOON - not part of this version yet.");
  window.click(302);  // the Double Agent knife is there once linked
  EXPECT_EQ(window.state.selection[kRowKnife], kWeaponDoubleAgent);

  window.state.tab = kTabSam;
  window.state.status.clear();
  window.paint();
  EXPECT_FALSE(find_region(window.state, 1113));  // no cell for suit B: the line is one region
  window.click(1112);  // SHANGHAI's line
  EXPECT_EQ(window.state.selection[kRowOutfitA], 0);
  EXPECT_EQ(window.state.status, unavailable_reason_text(UnavailableReason::coming_soon));
  EXPECT_EQ(std::ranges::count_if(window.canvas.texts(), [](const DrawCall& call) { return call.text == "COMING SOON"; }),
            6);
}

// A stored high-detail pistol that is coming soon keeps its FINISH row, whose finishes are coming
// soon with it: the row is one line with the stored finish and the badge, and a click on it says
// why. A row with an open choice keeps its cells.
TEST(OptionPages, OptionsOfAComingSoonWeaponAreMarkedComingSoon) {
  Window window;
  window.state.coming_soon.mark(kRowPistol, kWeaponHighDetail);
  for (std::size_t c = 1; c <= 4; ++c) window.state.coming_soon.mark(kRowPistolFinish, c);
  window.state.selection[kRowPistol] = kWeaponHighDetail;
  window.state.selection[kRowPistolFinish] = 2;
  window.state.tab = kTabWeapons;
  window.paint();
  const std::vector<DrawCall> badges = window.texts_equal("COMING SOON");
  ASSERT_EQ(badges.size(), 2u);  // HIGH DETAIL's line and the FINISH row
  const std::vector<DrawCall> sand =
      window.texts_equal(option_rows()[kOptionRowPistolFinish].choices[2].label);
  ASSERT_EQ(sand.size(), 1u);
  EXPECT_EQ(sand[0].rect.top, badges[1].rect.top);
  EXPECT_EQ(sand[0].colour, colour::kMutedGreen);
  const std::string_view grey = option_rows()[kOptionRowPistolFinish].choices[1].label;
  EXPECT_TRUE(window.texts_equal(grey).empty());
  EXPECT_FALSE(find_region(window.state, option_choice_id(kOptionRowPistolFinish, 0)));
  window.click(option_choice_id(kOptionRowPistolFinish, 2));
  EXPECT_EQ(window.state.status, unavailable_reason_text(UnavailableReason::coming_soon));
  EXPECT_EQ(window.state.selection[kRowPistolFinish], 2);
  EXPECT_TRUE(window.cuts.empty());

  window.state.coming_soon = {};
  window.state.coming_soon.mark(kRowPistolFinish, 1);
  window.paint();
  EXPECT_TRUE(window.texts_equal("COMING SOON").empty());
  EXPECT_EQ(window.texts_equal(grey).size(), 1u);
}

// A linked Double Agent without CommonTex.lin: its goggles and the rifle's skins stay closed with
// that reason, on the line, in the help box and in the status line, while its knife is open.
TEST(OptionPages, AChoiceWhoseDoubleAgentFileIsMissingIsClosed) {
  Window window;
  window.state.double_agent = std::string(kLinkedDoubleAgent);
  window.state.double_agent_files = {DaFileState::found, DaFileState::missing, "D:\\DA\\Common.lin", "", {}};
  window.state.tab = kTabSam;
  window.paint();
  // The badge stands right-aligned at the badge end (418) on the DOUBLE AGENT goggles' line.
  const std::string_view badge = "NEEDS CommonTex.lin";
  const auto badges = window.texts_equal(badge);
  ASSERT_EQ(badges.size(), 1u);
  EXPECT_EQ(badges[0].rect.left, 418 - 8 * static_cast<std::int32_t>(badge.size()));
  EXPECT_EQ(badges[0].colour, colour::kAmber);
  window.click(502);
  EXPECT_EQ(window.state.selection[kRowGoggles], 0);
  EXPECT_EQ(window.state.status.rfind("This is made from files of your Double Agent. CommonTex.lin was not found", 0),
            0u);
  const std::vector<DrawCall> help = window.help_lines();
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help[0].text.rfind("NEEDS CommonTex.lin OF YOUR DOUBLE AGENT", 0), 0u);
  EXPECT_EQ(help[0].colour, colour::kAmber);

  window.state.tab = kTabWeapons;
  window.paint();
  window.click(302);  // the Double Agent knife needs only Common.lin
  EXPECT_EQ(window.state.selection[kRowKnife], kWeaponDoubleAgent);
  window.click(202);
  window.click(1031);  // CAMO, a skin of CommonTex.lin
  EXPECT_EQ(window.state.selection[kRowRifleSkin], 0);
}

// While every outfit is coming soon, so is ONE OUTFIT FOR ALL MISSIONS: greyed with the badge,
// refused with the reason, and the help box warns.
TEST(OptionPages, OneOutfitForAllMissionsIsComingSoonWithTheOutfits) {
  Window window;
  for (std::size_t c = 1; c <= 6; ++c) {
    for (const std::size_t row : {kRowOutfitA, kRowOutfitB, kRowOutfitC, kRowOutfitD}) {
      window.state.coming_soon.mark(row, c);
    }
  }
  window.state.coming_soon.mark(kRowOneOutfit, 1);
  window.state.tab = kTabSam;
  window.paint();
  const auto switch_text = window.texts_equal("[ ] ONE OUTFIT FOR ALL MISSIONS");
  ASSERT_EQ(switch_text.size(), 1u);
  EXPECT_EQ(switch_text[0].colour, colour::kMutedGreen);
  EXPECT_EQ(std::ranges::count_if(window.canvas.texts(), [](const DrawCall& call) { return call.text == "COMING SOON"; }),
            7);
  window.click(917);
  EXPECT_EQ(window.state.selection[kRowOneOutfit], 0);
  EXPECT_EQ(window.state.status, unavailable_reason_text(UnavailableReason::coming_soon));
  const std::vector<DrawCall> help = window.help_lines();
  ASSERT_FALSE(help.empty());
  EXPECT_EQ(help[0].text, "COMING SOON - not part of this version yet.");
}

}  // namespace
}  // namespace bs::ui
