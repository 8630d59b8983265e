#include "ui/painter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/bitmap.h"
#include "auswahl/catalogue.h"
#include "ui/apply_action.h"
#include "ui/colours.h"
#include "ui/item_tables.h"
#include "ui/paint_fixture_test.h"
#include "ui/painter_bars.h"
#include "ui/picture_tables.h"
#include "ui/recording_canvas.h"
#include "ui/linked_double_agent_test.h"

namespace bs::ui {
namespace {

using Kind = DrawCall::Kind;

constexpr Colour kUnpainted = 0xFFFFFFFF;

// The fills and straight lines of a recording set onto a pixel grid, clip rectangles honoured,
// so that tests can ask which colour a pixel ends up with.
class Raster {
 public:
  Raster(const std::vector<DrawCall>& calls, std::int32_t width, std::int32_t height)
      : width_(width), height_(height), pixels_(static_cast<std::size_t>(width) * height, kUnpainted) {
    Rect clip;  // the clip rectangle, while `clipped`
    bool clipped = false;
    for (const DrawCall& c : calls) {
      switch (c.kind) {
        case Kind::fill:
          for (std::int32_t y = c.rect.top; y < c.rect.bottom; ++y) {
            for (std::int32_t x = c.rect.left; x < c.rect.right; ++x) set(x, y, c.colour, clipped ? &clip : nullptr);
          }
          break;
        case Kind::line: {
          const std::int32_t dx = (c.rect.right > c.rect.left) - (c.rect.right < c.rect.left);
          const std::int32_t dy = (c.rect.bottom > c.rect.top) - (c.rect.bottom < c.rect.top);
          for (std::int32_t x = c.rect.left, y = c.rect.top; x != c.rect.right || y != c.rect.bottom;
               x += dx, y += dy) {
            set(x, y, c.colour, clipped ? &clip : nullptr);
          }
          break;
        }
        case Kind::clip:
          clip = c.rect;
          clipped = true;
          break;
        case Kind::unclip:
          clipped = false;
          break;
        case Kind::text:
        case Kind::picture:
          break;
      }
    }
  }

  Colour at(std::int32_t x, std::int32_t y) const { return pixels_[static_cast<std::size_t>(y) * width_ + x]; }

 private:
  void set(std::int32_t x, std::int32_t y, Colour colour, const Rect* clip) {
    if (x < 0 || y < 0 || x >= width_ || y >= height_) return;
    if (clip && !clip->contains(x, y)) return;
    pixels_[static_cast<std::size_t>(y) * width_ + x] = colour;
  }

  std::int32_t width_;
  std::int32_t height_;
  std::vector<Colour> pixels_;
};

std::shared_ptr<const platform::Bitmap> bitmap(std::int32_t width, std::int32_t height) {
  return platform::create_dib_section(width, height);
}

// A paint of the frame with fonts of fixed metrics: normal 8 x 16, small 7 x 12, bold 14 x 24.
// The header band and the emblem are pictures of known sizes, so the layout does not depend on
// the pictures the build made.
struct Frame {
  explicit Frame(std::int32_t char_width = 8) : canvas({char_width, 16}, {7, 12}, {14, 24}) {
    state.game_folder = "C:\\Games\\SCCT";
    state.install_status = InstallStatus{};
    state.animate = false;
    state.picture_cache.push_back({std::string(kHeaderBandPicture), false, bitmap(1760, 152)});
    state.picture_cache.push_back({std::string(kEmblemPicture), false, bitmap(116, 116)});
  }

  void paint(std::int32_t w = 880, std::int32_t h = 800) {
    width = w;
    height = h;
    canvas.clear();
    paint_ui(canvas, cuts, w, h, state);
  }

  std::vector<ActionId> ids() const { return region_ids(state); }
  std::optional<Rect> region(ActionId id) const { return find_region(state, id); }

  std::vector<DrawCall> texts_equal(std::string_view text) const {
    std::vector<DrawCall> out;
    for (const DrawCall& call : canvas.texts()) {
      if (call.text == text) out.push_back(call);
    }
    return out;
  }

  std::vector<DrawCall> texts_starting(std::string_view prefix) const {
    std::vector<DrawCall> out;
    for (const DrawCall& call : canvas.texts()) {
      if (call.text.starts_with(prefix)) out.push_back(call);
    }
    return out;
  }

  Raster raster() const { return Raster(canvas.calls(), width, height); }

  RecordingCanvas canvas;
  CutList cuts;
  UiState state;
  std::int32_t width = 0;
  std::int32_t height = 0;
};

std::vector<ActionId> ids(std::initializer_list<ActionId> list) { return list; }

TEST(PainterFrame, RegistersTheRegionsInPaintOrder) {
  const std::vector<ActionId> tabs = {950, 951, 952, 953, 954};
  struct Case {
    const char* name;
    void (*set_up)(UiState&);
    std::vector<ActionId> expected;
  };
  const Case cases[] = {
      {"the START page's BROWSE and SELECT between the tabs and the bottom bar", [](UiState&) {},
       ids({903, 904, 907, 950, 951, 952, 953, 954, 906, 907, 900, 901, 902})},
      {"without a game folder", [](UiState& s) { s.game_folder.reset(); },
       ids({903, 904, 907, 950, 951, 952, 953, 954, 906, 907})},
      {"busy: no tabs, the Double Agent button and the bottom bar disabled", [](UiState& s) { s.busy = true; },
       ids({903, 904})},
      {"gallery open: its navigation in place of the page, no bottom bar", [](UiState& s) { s.gallery = 0; },
       ids({903, 904, 907, 950, 951, 952, 953, 954, 918, 913, 912, 911})},
      {"the SAM page's regions between the tabs and the bottom bar", [](UiState& s) { s.tab = 3; },
       ids({903, 904, 907, 950, 951, 952, 953, 954, 400, 401, 917, 1100, 1104, 1108, 1112, 1116, 1120, 916, 500, 501,
            502, 910, 918, 900, 901, 902})},
      {"install overlay: only its own buttons",
       [](UiState& s) { s.install_overlay = true, s.plan_facts = JobPlanFacts{}; }, ids({930, 931})},
      {"remove overlay: only its own buttons",
       [](UiState& s) { s.uninstall_overlay = true, s.plan_facts = JobPlanFacts{}; }, ids({932, 933, 934})},
  };
  for (const Case& c : cases) {
    Frame frame;
    c.set_up(frame.state);
    frame.paint();
    EXPECT_EQ(frame.ids(), c.expected) << c.name;
  }
}

TEST(PainterFrame, LaysOutHeaderTabsAndBottomBarInDesignPixels) {
  Frame frame;
  frame.paint();
  // The reference client: design pixels are pixels.
  EXPECT_EQ(frame.region(903), (Rect{626, 10, 726, 32}));
  EXPECT_EQ(frame.region(904), (Rect{734, 10, 866, 32}));
  EXPECT_EQ(frame.region(907), (Rect{646, 38, 866, 60}));
  // Tabs: the name + 8 + twice " *", 6 apart.
  EXPECT_EQ(frame.region(950), (Rect{14, 82, 94, 106}));
  EXPECT_EQ(frame.region(951), (Rect{100, 82, 204, 106}));
  EXPECT_EQ(frame.region(952), (Rect{210, 82, 362, 106}));
  EXPECT_EQ(frame.region(953), (Rect{368, 82, 432, 106}));
  EXPECT_EQ(frame.region(954), (Rect{438, 82, 542, 106}));
  EXPECT_EQ(frame.region(900), (Rect{14, 656, 164, 690}));
  EXPECT_EQ(frame.region(901), (Rect{174, 656, 324, 690}));
  EXPECT_EQ(frame.region(902), (Rect{334, 656, 484, 690}));
  // The header's texts stand in the column right of the emblem.
  EXPECT_EQ(frame.texts_equal("BRISCA SPINDLE"), (std::vector{text_at(84, 8, "BRISCA SPINDLE", colour::kPale, Font::bold)}));
  EXPECT_EQ(frame.texts_equal("v2.01 - BY OAKVANE"),
            (std::vector{text_at(84, 59, "v2.01 - BY OAKVANE", colour::kGreen, Font::small)}));
  // Each of them stands on a patch of the band cleared for it (4 pixels to either side), painted
  // after the band's picture: the picture's dotted lines, which the window's width moves, never
  // run through them.
  const auto cleared_before = [&](std::string_view text) {
    const std::vector<DrawCall>& calls = frame.canvas.calls();
    const auto drawn = std::find_if(calls.begin(), calls.end(), [&](const DrawCall& c) {
      return c.kind == DrawCall::Kind::text && c.text == text;
    });
    const auto picture = std::find_if(calls.begin(), calls.end(),
                                      [](const DrawCall& c) { return c.kind == DrawCall::Kind::picture; });
    if (picture == calls.end() || drawn == calls.end() || picture > drawn) return false;
    return std::any_of(picture, drawn, [&](const DrawCall& c) {
      return c.kind == DrawCall::Kind::fill && c.colour == colour::kBackground && c.rect.left == drawn->rect.left - 4 &&
             c.rect.top == drawn->rect.top;
    });
  };
  for (const std::string_view text :
       {"BRISCA SPINDLE", "MODERNISATION FOR SPLINTER CELL CHAOS THEORY", "v2.01 - BY OAKVANE"}) {
    EXPECT_TRUE(cleared_before(text)) << text;
  }

  // Small type taller than the design's (a font that stands in for the window's own) keeps the
  // version line above the band's rule at 76.
  RecordingCanvas tall({8, 16}, {7, 22}, {14, 24});
  CutList tall_cuts;
  paint_ui(tall, tall_cuts, 880, 800, frame.state);
  std::vector<DrawCall> version;
  for (const DrawCall& call : tall.texts()) {
    if (call.text == "v2.01 - BY OAKVANE") version.push_back(call);
  }
  EXPECT_EQ(version, (std::vector{text_at(84, 76 - 2 - 22, "v2.01 - BY OAKVANE", colour::kGreen, Font::small)}));

  // At 1920 x 1040 the unit is 124 and every term is truncated on its own: the second button
  // starts at (150 + 10) + 14 design pixels = 193 + 12 + 18, not at 174 * 124 / 96 = 224.
  frame.paint(1920, 1040);
  EXPECT_EQ(frame.region(900), (Rect{18, 854, 211, 898}));
  EXPECT_EQ(frame.region(901), (Rect{223, 854, 416, 898}));
  EXPECT_EQ(frame.region(902), (Rect{428, 854, 621, 898}));
  EXPECT_EQ(frame.region(904), (Rect{1902 - 135, 12, 1902, 41}));
}

TEST(PainterFrame, MakesTheFontsOnlyWhenTheUnitChanges) {
  Frame frame;
  frame.canvas = RecordingCanvas::proportional(0.55);  // as narrow as Consolas: every font fits
  frame.paint();
  frame.paint(881, 801);  // still unit 96
  const std::vector<FontSpec> at96 = {{"Consolas", -14, 400}, {"Consolas", -12, 400}, {"Consolas", -25, 700}};
  EXPECT_EQ(frame.canvas.fonts_made(), at96);
  EXPECT_TRUE(frame.canvas.fonts_deleted().empty());
  EXPECT_EQ(frame.state.font_unit, 96);
  EXPECT_EQ(frame.canvas.fonts_in_use().bold, 3u);

  frame.paint(440, 400);  // unit 72: three new fonts, then the three old ones go
  std::vector<FontSpec> expected = at96;
  expected.insert(expected.end(), {{"Consolas", -11, 400}, {"Consolas", -9, 400}, {"Consolas", -19, 700}});
  EXPECT_EQ(frame.canvas.fonts_made(), expected);
  EXPECT_EQ(frame.canvas.fonts_deleted(), (std::vector<FontHandle>{1, 2, 3}));
  EXPECT_EQ(frame.state.font_normal, 4u);
  EXPECT_EQ(frame.state.font_unit, 72);

  std::vector<FontHandle> freed;
  free_fonts(frame.state, [&](FontHandle font) { freed.push_back(font); });
  EXPECT_EQ(freed, (std::vector<FontHandle>{4, 5, 6}));
  EXPECT_EQ(frame.state.font_normal, 0u);
  frame.paint(440, 400);  // made again after they were freed
  EXPECT_EQ(frame.canvas.fonts_made().size(), 9u);
}

// A face wider than Consolas (as Wine's stand-in is) would make every full line of the layout
// too long: the normal font is made smaller until a character fits 8 design pixels.
TEST(PainterFrame, NormalFontIsFittedToEightDesignPixelsACharacter) {
  struct Case {
    double em_width;
    std::int32_t width, height;
    std::vector<std::int32_t> normal_heights;  // of the normal fonts tried, the last one kept
    std::int32_t char_width;
  };
  const Case cases[] = {
      {0.55, 660, 600, {-11}, 6},        // Consolas at the smallest window: 6 pixels, 8 design pixels
      {0.602, 660, 600, {-11, -10}, 6},  // a wider face: 7 pixels at 11, so 10
      {0.602, 880, 800, {-14}, 8},       // 8.4 rounds to 8: it fits
      {0.602, 1920, 1040, {-18, -17}, 10},
      {1.5, 660, 600, {-11, -10, -9}, 14},  // never below 9/72 of the unit, however wide
  };
  for (const Case& c : cases) {
    Frame frame;
    frame.canvas = RecordingCanvas::proportional(c.em_width);
    frame.paint(c.width, c.height);
    // The normal fonts are made first, then the small and the bold one.
    const std::vector<FontSpec>& made = frame.canvas.fonts_made();
    std::vector<std::int32_t> normal;
    for (std::size_t i = 0; i + 2 < made.size(); ++i) normal.push_back(made[i].height);
    EXPECT_EQ(normal, c.normal_heights) << c.em_width << " at " << c.width;
    // The tried fonts are deleted again; the kept one is in use.
    EXPECT_EQ(frame.canvas.fonts_deleted().size(), c.normal_heights.size() - 1);
    EXPECT_EQ(frame.canvas.fonts_in_use().normal, frame.state.font_normal);
    frame.canvas.select_font(Font::normal);
    EXPECT_EQ(frame.canvas.text_width("M"), c.char_width);
  }
}

TEST(PainterFrame, DrawsTheBackgroundWithScanlinesAtTheUnitsStep) {
  for (const auto& [width, height, step] : {std::tuple{440, 400, 2}, std::tuple{880, 800, 3}, std::tuple{1920, 1600, 6}}) {
    Frame frame;
    frame.paint(width, height);
    EXPECT_EQ(frame.canvas.calls().front(),
              (DrawCall{.kind = Kind::fill, .rect = {0, 0, width, height}, .colour = colour::kBackground}));
    // A column through the left margin, beside the page's frames.
    const Raster raster = frame.raster();
    for (std::int32_t y = height / 2; y < height / 2 + 12; ++y) {
      EXPECT_EQ(raster.at(5, y), y % step == 0 ? colour::kScanline : colour::kBackground)
          << width << " x " << height << " row " << y;
    }
  }
}

TEST(PainterFrame, HeaderPictureCoversTheBandFromItsBottomRightCorner) {
  Frame frame;
  frame.paint();
  // At 880 x 800 both ratios are 0.5: the picture fills the band exactly.
  const std::vector<DrawCall>& calls = frame.canvas.calls();
  const auto picture = std::find_if(calls.begin(), calls.end(), [](const DrawCall& c) {
    return c.kind == Kind::picture && c.picture_width == 1760;
  });
  ASSERT_NE(picture, calls.end());
  EXPECT_EQ(picture->rect, (Rect{0, 0, 880, 76}));
  EXPECT_EQ(*(picture - 1), (DrawCall{.kind = Kind::clip, .rect = {0, 0, 880, 76}}));
  EXPECT_EQ((picture + 1)->kind, Kind::unclip);
  // The band's scanlines run over the picture again.
  EXPECT_EQ(*(picture + 2), (DrawCall{.kind = Kind::fill, .rect = {0, 0, 880, 1}, .colour = colour::kScanline}));

  // At 1920 x 1040 the band is 98 high and the width decides: 1920 / 1760 scales the height to
  // 165, which reaches above the band and is clipped.
  frame.paint(1920, 1040);
  const std::vector<DrawCall>& wide = frame.canvas.calls();
  const auto wide_picture = std::find_if(wide.begin(), wide.end(), [](const DrawCall& c) {
    return c.kind == Kind::picture && c.picture_width == 1760;
  });
  ASSERT_NE(wide_picture, wide.end());
  EXPECT_EQ(wide_picture->rect, (Rect{0, 98 - 165, 1920, 98}));
}

TEST(PainterFrame, WithoutAnEmblemTheHeaderTextStartsAtTheMargin) {
  Frame frame;
  frame.state.picture_cache[1].picture = nullptr;  // the emblem failed to decode
  frame.state.picture_cache[0].picture = nullptr;  // and so did the band
  frame.paint();
  EXPECT_EQ(frame.texts_equal("BRISCA SPINDLE").at(0).rect.left, 14);
  EXPECT_EQ(frame.texts_equal("MODERNISATION FOR SPLINTER CELL CHAOS THEORY").at(0).rect.left, 14);
  for (const DrawCall& call : frame.canvas.calls()) EXPECT_NE(call.kind, Kind::picture);
}

TEST(PainterFrame, DoubleAgentButtonGivesWayToTheSubtitle) {
  // With 10-pixel characters the subtitle is 440 wide. At 880 x 800 the button's left edge is
  // 866 - 272 = 594, clear of 84 + 440 + 16; at 800 x 800 (unit 87) it is 518, and the subtitle
  // ends with its gap at 74 + 440 + 14 = 528.
  Frame wide(10);
  wide.paint(880, 800);
  EXPECT_EQ(wide.region(907), (Rect{594, 38, 866, 60}));
  EXPECT_EQ(wide.texts_equal("[ LINK YOUR DOUBLE AGENT ]").at(0).colour, colour::kAmber);

  Frame narrow(10);
  narrow.paint(800, 800);
  // Only the START page's SELECT button, below the header, is left with the id.
  EXPECT_GE(narrow.region(907)->top, 100);
  EXPECT_TRUE(narrow.texts_equal("[ LINK YOUR DOUBLE AGENT ]").empty());
  EXPECT_EQ(narrow.ids().front(), 903u);

  Frame linked;
  link_double_agent(linked.state, "Double Agent -- SplinterCell4.exe");
  linked.paint();
  EXPECT_EQ(linked.texts_equal("[ DOUBLE AGENT: LINKED ]").at(0).colour, colour::kLightGreen);
}

TEST(PainterFrame, SelectedTabOpensItsBottomEdgeAndHoveredTabsLightUp) {
  Frame frame;
  frame.state.tab = 2;
  frame.state.hover = 953;
  frame.paint();
  const Raster raster = frame.raster();
  const Rect selected = *frame.region(952);  // (210, 82, 362, 106)
  EXPECT_EQ(raster.at(selected.left, selected.top), colour::kAmber);
  EXPECT_EQ(raster.at(selected.right - 1, selected.bottom - 1), colour::kAmber);
  EXPECT_EQ(raster.at(selected.left, selected.bottom - 1), colour::kAmber);
  for (std::int32_t x = selected.left + 1; x < selected.right - 1; ++x) {
    ASSERT_EQ(raster.at(x, selected.bottom - 1), colour::kFillSelected) << x;
  }
  const Rect hovered = *frame.region(953);
  EXPECT_EQ(raster.at(hovered.left + 3, hovered.top + 3), colour::kFillHover);
  EXPECT_EQ(raster.at(hovered.left, hovered.top), colour::kDarkGreen);
  const Rect plain = *frame.region(950);
  EXPECT_EQ(raster.at(plain.left + 3, plain.top + 3), colour::kBackground);

  EXPECT_EQ(frame.texts_equal("WEAPONS & GEAR").at(0).colour, colour::kPale);
  EXPECT_EQ(frame.texts_equal("SAM").at(0).colour, colour::kLightGreen);
  EXPECT_EQ(frame.texts_equal("START").at(0).colour, colour::kGreen);
  // The tab bar's rule.
  EXPECT_EQ(raster.at(14, 106), colour::kDarkGreen);
  EXPECT_EQ(raster.at(865, 106), colour::kDarkGreen);

  // While busy a hovered tab is not filled.
  frame.state.busy = true;
  frame.paint();
  EXPECT_EQ(frame.raster().at(hovered.left + 3, hovered.top + 3), colour::kBackground);
}

TEST(PainterFrame, TabsMarkTheUsersChoices) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::size_t, std::uint8_t>> rows;  // selection row, choice
    std::vector<std::size_t> marked;
  };
  const Case cases[] = {
      {"defaults", {}, {}},
      {"a pistol", {{kRowPistol, 1}}, {2}},
      {"a knife and goggles", {{kRowKnife, 2}, {kRowGoggles, 1}}, {2, 3}},
      {"an outfit of suit B", {{kRowOutfitB, 2}}, {3}},
      {"one outfit for all: only suit A counts", {{kRowOneOutfit, 1}, {kRowOutfitB, 2}}, {}},
      {"one outfit for all with suit A", {{kRowOneOutfit, 1}, {kRowOutfitA, 3}}, {3}},
      {"the HUD", {{kRowHud, 1}}, {4}},
      // Rows that no tab's groups choose do not mark a tab.
      {"a rifle option alone", {{kRowSight, 1}, {kRowRifleFinish, 2}}, {}},
  };
  for (const Case& c : cases) {
    Frame frame;
    for (const auto& [row, choice] : c.rows) frame.state.selection[row] = choice;
    std::vector<std::size_t> marked;
    for (std::size_t tab = 0; tab < kTabCount; ++tab) {
      if (tab_carries_choice(frame.state, tab)) marked.push_back(tab);
    }
    EXPECT_EQ(marked, c.marked) << c.name;
    frame.paint();
    EXPECT_EQ(frame.texts_equal(" *").size(), c.marked.size()) << c.name;
  }
  // The mark stands right behind the centred name, in the label's colour.
  Frame frame;
  frame.state.selection[kRowHud] = 1;
  frame.paint();
  EXPECT_EQ(frame.texts_equal(" *"), (std::vector{text_at((438 + 542 + 64) / 2, 86, " *", colour::kGreen)}));
}

TEST(PainterFrame, BadgeFollowsTheInstallStatus) {
  struct Case {
    const char* name;
    std::optional<InstallStatus> status;
    std::optional<StatusBadge> badge;
  };
  const auto status = [](bool running, bool legacy, std::optional<std::string> version, std::uint8_t mode) {
    InstallStatus s;
    s.running = running;
    if (legacy) s.legacy = {"SCCT_Lanthorn.ini"};
    // An installed spindle stands whole in the game.
    if (version) s.spindle_files = {"System\\d3d9.dll"};
    s.installed_version = std::move(version);
    s.loader_mode = mode;
    return s;
  };
  InstallStatus incomplete = status(false, false, "2.01", 0);
  incomplete.listed_files = {"System\\d3d9.dll", "System\\dsound.dll"};
  incomplete.listed_taken = {"System\\dsound.dll"};
  const Case cases[] = {
      {"no game", std::nullopt, StatusBadge{"NO GAME SELECTED", colour::kAmber, true}},
      {"running beats everything", status(true, true, "2.01", 3), StatusBadge{"THE GAME IS RUNNING", colour::kAmber, true}},
      {"leftovers", status(false, true, "2.01", 2),
       StatusBadge{"OLD SCCT LANTHORN INSTALL FOUND", colour::kAmber, true}},
      {"displaced", status(false, false, "2.01", 2), StatusBadge{"ENHANCED SCCT - APPLY NEEDED", colour::kAmber, true}},
      {"overwritten", status(false, false, std::nullopt, 3),
       StatusBadge{"ENHANCED SCCT - APPLY NEEDED", colour::kAmber, true}},
      {"removed", status(false, false, "2.01", 4), StatusBadge{"ENHANCED SCCT - APPLY NEEDED", colour::kAmber, true}},
      {"Enhanced SCCT alone", status(false, false, std::nullopt, 1),
       StatusBadge{"ENHANCED SCCT DETECTED", colour::kLightGreen, false}},
      {"nothing installed", status(false, false, std::nullopt, 0),
       StatusBadge{"SPINDLE NOT INSTALLED", colour::kGreen, false}},
      {"installed", status(false, false, "2.00", 0), StatusBadge{"SPINDLE v2.00 INSTALLED", colour::kLightGreen, true}},
      {"incomplete", incomplete, StatusBadge{"SPINDLE v2.01 INCOMPLETE", colour::kAmber, true}},
      {"installed beside", status(false, false, "2.01", 1),
       StatusBadge{"SPINDLE v2.01 + ENHANCED SCCT", colour::kLightGreen, true}},
      {"an unknown loader mode", status(false, false, "2.01", 9), std::nullopt},
  };
  for (const Case& c : cases) {
    UiState state;
    state.install_status = c.status;
    EXPECT_EQ(status_badge(state), c.badge) << c.name;
  }
}

TEST(PainterFrame, BadgeStandsAtTheRightEndUnlessItWouldReachPlay) {
  Frame frame;
  frame.state.install_status->installed_version = "2.01";
  frame.state.install_status->spindle_files = {"System\\d3d9.dll"};
  frame.paint();
  // "SPINDLE v2.01 INSTALLED" is 184 wide; its line is (656 + 690 - 16) / 2.
  EXPECT_EQ(frame.texts_equal("SPINDLE v2.01 INSTALLED"),
            (std::vector{text_at(682, 665, "SPINDLE v2.01 INSTALLED", colour::kLightGreen)}));
  const Raster raster = frame.raster();
  EXPECT_EQ(raster.at(666, 669), colour::kLightGreen);  // the filled lamp, 8 square
  EXPECT_EQ(raster.at(673, 676), colour::kLightGreen);
  EXPECT_EQ(raster.at(674, 676), colour::kBackground);

  // With 12-pixel characters "OLD SCCT LANTHORN INSTALL FOUND" is 372 wide, so its lamp's left
  // edge is W - 402; it must lie beyond x2 + 2g = 174 + 320 = 494.
  for (const auto& [width, shown] : {std::pair{896, false}, std::pair{897, true}}) {
    Frame narrow(12);
    narrow.state.install_status->legacy = {"SCCT_Lanthorn.ini"};
    narrow.paint(width, 800);
    EXPECT_EQ(narrow.texts_equal("OLD SCCT LANTHORN INSTALL FOUND").size(), shown ? 1u : 0u) << width;
  }
}

TEST(PainterFrame, BottomBarNamesInstallOrApplyAndDisablesWhileBusy) {
  Frame frame;
  frame.paint();
  EXPECT_EQ(frame.texts_equal("[ INSTALL ]").at(0).colour, colour::kPale);
  frame.state.install_status->installed_version = "2.01";
  frame.paint();
  EXPECT_EQ(frame.texts_equal("[ APPLY ]").at(0).colour, colour::kPale);
  frame.state.busy = true;
  frame.paint();
  EXPECT_EQ(frame.texts_equal("[ APPLY ]").at(0).colour, colour::kDarkGreen);
  EXPECT_EQ(frame.texts_equal("[ PLAY ]").at(0).colour, colour::kDarkGreen);
}

TEST(PainterFrame, ConsoleLineShowsTheSpinnerTheStatusOrReady) {
  struct Case {
    const char* name;
    void (*set_up)(UiState&);
    std::vector<DrawCall> lines;
  };
  // The console's line is at 800 - 105 = 695.
  const Case cases[] = {
      {"ready", [](UiState&) {}, {text_at(14, 695, "> ready. \u2588", colour::kGreen)}},
      {"busy, frame 0", [](UiState& s) { s.busy = true; },
       {text_at(14, 695, "| working - this can take a moment", colour::kAmber)}},
      {"busy, frame 5", [](UiState& s) { s.busy = true; s.frame_counter = 5; },
       {text_at(14, 695, "/ working - this can take a moment", colour::kAmber)}},
      {"busy, frame 9", [](UiState& s) { s.busy = true; s.frame_counter = 9; },
       {text_at(14, 695, "\\ working - this can take a moment", colour::kAmber)}},
      {"closing, frame 14", [](UiState& s) { s.busy = s.close_requested = true; s.frame_counter = 14; },
       {text_at(14, 695, "| Still working - the window closes when it is done.", colour::kAmber)}},
      {"a note", [](UiState& s) { set_status(s, "Installed.", StatusKind::note); },
       {text_at(14, 695, "> Installed.", colour::kPale)}},
      {"a hint", [](UiState& s) { set_status(s, "Pick one first.", StatusKind::hint); },
       {text_at(14, 695, "> Pick one first.", colour::kAmber)}},
      {"an error", [](UiState& s) { set_status(s, "Failed.", StatusKind::error); },
       {text_at(14, 695, "> Failed.", colour::kRed)}},
  };
  for (const Case& c : cases) {
    Frame frame;
    c.set_up(frame.state);
    frame.paint();
    std::vector<DrawCall> console;
    for (const DrawCall& call : frame.canvas.texts()) {
      if (call.rect.top >= 695 && call.rect.top < 740) console.push_back(call);
    }
    EXPECT_EQ(console, c.lines) << c.name;
  }

}

// The status line tells the first sentence whole, with the link to the message view behind it
// when the message says more (on the last line when it has room, else on a line of its own); a
// first sentence longer than a headline gives way to a line that says by the message's kind
// whether it went through. Nothing is cut, and the scroller keeps its room. Lines hold
// (880 - 28) / 8 = 106 characters.
TEST(PainterFrame, StatusLineTellsTheFirstSentenceAndLinksTheWholeMessage) {
  const std::string words =
      "one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen "
      "seventeen eighteen nineteen twenty twenty-one twenty-two twenty-three twenty-four twenty-five";
  // At 660 x 600 (unit 72) lines hold (660 - 20) / 8 = 80 characters, 12 pixels apart from 522:
  // a first sentence of two lines whose second leaves no room for the link.
  const std::string headline = words.substr(0, 150) + ".";
  const std::vector<std::string> wrapped = wrap_text("> " + headline, 80);
  struct Case {
    const char* name;
    std::string status;
    StatusKind kind;
    std::vector<DrawCall> lines;
  };
  const Case cases[] = {
      {"one sentence alone", "Installed.", StatusKind::note, {text_at(14, 695, "> Installed.", colour::kPale)}},
      {"more behind the first sentence", "Installed. Then more.", StatusKind::note,
       {text_at(14, 695, "> Installed.", colour::kPale), text_at(14 + 12 * 8 + 8, 695, "[ WHOLE MESSAGE ]", colour::kAmber)}},
      {"a two-line first sentence: the link on a line of its own", headline + " More.", StatusKind::note,
       {text_at(10, 522, wrapped[0], colour::kPale), text_at(10, 534, wrapped[1], colour::kPale),
        text_at(10, 546, "[ WHOLE MESSAGE ]", colour::kAmber)}},
      {"a first sentence longer than a headline", words + words + " then more.", StatusKind::note,
       {text_at(14, 695, std::string(kSeeWhatInMessage), colour::kPale),
        text_at(14 + static_cast<std::int32_t>(kSeeWhatInMessage.size()) * 8 + 8, 695, "[ WHOLE MESSAGE ]",
                colour::kAmber)}},
      {"an error's first sentence longer than a headline", words + words + ".", StatusKind::error,
       {text_at(14, 695, std::string(kSeeWhyInMessage), colour::kRed),
        text_at(14 + static_cast<std::int32_t>(kSeeWhyInMessage.size()) * 8 + 8, 695, "[ WHOLE MESSAGE ]",
                colour::kAmber)}},
      // A hint did nothing: its line says that something asks for a step, not that it is done.
      {"a hint's first sentence longer than a headline", words + words + ".", StatusKind::hint,
       {text_at(14, 695, std::string(kSeeStepInMessage), colour::kAmber),
        text_at(14 + static_cast<std::int32_t>(kSeeStepInMessage.size()) * 8 + 8, 695, "[ WHOLE MESSAGE ]",
                colour::kAmber)}},
  };
  for (const Case& c : cases) {
    Frame frame;
    set_status(frame.state, c.status, c.kind);
    const bool small = c.lines.front().rect.top == 522;
    small ? frame.paint(660, 600) : frame.paint();
    const std::int32_t top = small ? 522 : 695;
    std::vector<DrawCall> console;
    for (const DrawCall& call : frame.canvas.texts()) {
      if (call.rect.top >= top && call.rect.top < top + 60 && !call.text.starts_with("   *** BRISCA")) {
        console.push_back(call);
      }
    }
    EXPECT_EQ(console, c.lines) << c.name;
    // Three lines at 660 x 600 take the scroller's room.
    EXPECT_EQ(frame.texts_starting("   *** BRISCA").size(), small ? 0u : 2u) << c.name;
    for (const std::string& cut : frame.cuts) EXPECT_EQ(c.status.find(cut), std::string::npos) << c.name;
    const bool linked = c.lines.back().text == kWholeMessageLink;
    EXPECT_EQ(frame.region(action::kShowMessage).has_value(), linked) << c.name;
  }
}

// The message view: the whole text over the window, scrolled by UP and DOWN where it is longer
// than its box, never past its last page; only its own buttons can be clicked.
TEST(PainterFrame, MessageViewShowsTheWholeTextAndScrolls) {
  std::string text = "Done.";
  for (int i = 1; i <= 60; ++i) text += " Sentence number " + std::to_string(i) + " of the message.";
  Frame frame;
  set_status(frame.state, text, StatusKind::note);
  frame.state.message_view = true;
  frame.state.message_scroll = 1000;  // beyond the end: the view stops at its last page
  frame.paint();
  EXPECT_TRUE(frame.cuts.empty());
  EXPECT_EQ(frame.texts_equal("Sentence number 60 of the message.").size(), 1u);
  EXPECT_EQ(frame.texts_equal("Done.").size(), 0u);
  EXPECT_EQ(frame.ids(), (std::vector<ActionId>{action::kMessageClose, action::kMessageUp}));
  const std::size_t last_page = frame.state.message_scroll;
  EXPECT_GT(last_page, 0u);
  frame.state.message_scroll = 0;
  frame.paint();
  EXPECT_EQ(frame.texts_equal("Done.").size(), 1u);
  EXPECT_EQ(frame.ids(), (std::vector<ActionId>{action::kMessageClose, action::kMessageDown}));
  // DOWN scrolls by a line; a new message closes the view.
  apply_action(frame.state, action::kMessageDown, UiServices{});
  EXPECT_EQ(frame.state.message_scroll, 1u);
  set_status(frame.state, "Next.", StatusKind::note);
  EXPECT_FALSE(frame.state.message_view);
}

TEST(PainterFrame, ScrollerRunsTwoCopiesInsideItsBox) {
  for (const auto& [animate, frames, offset] : {std::tuple{false, 40u, 0}, std::tuple{true, 0u, 0},
                                                std::tuple{true, 40u, 80}}) {
    Frame frame;
    frame.state.animate = animate;
    frame.state.frame_counter = frames;
    frame.paint();
    const std::vector<DrawCall> copies = frame.texts_starting("   *** BRISCA SPINDLE ***   ...   no, this is not");
    ASSERT_EQ(copies.size(), 2u);
    const std::int32_t width = static_cast<std::int32_t>(copies[0].text.size()) * 8;
    EXPECT_TRUE(copies[0].text.ends_with("sneaking through Chaos Theory   ...   "));
    EXPECT_NE(copies[0].text.find("new versions appear on https://oakvane.example first"), std::string::npos);
    // The line is (770 + 746 - 16) / 2 = 750.
    EXPECT_EQ(copies[0].rect, (Rect{14 - offset, 750, 14 - offset, 750}));
    EXPECT_EQ(copies[1].rect, (Rect{14 + width - offset, 750, 14 + width - offset, 750}));
    EXPECT_EQ(copies[0].colour, colour::kGreen);
  }
  // The offset wraps at the text's width.
  Frame frame;
  frame.state.animate = true;
  frame.paint();
  const auto width = static_cast<std::uint32_t>(frame.texts_starting("   *** BRISCA").at(0).text.size() * 8);
  frame.state.frame_counter = width / 2 + 3;  // 2 pixels a tick: 6 pixels past one full turn
  frame.paint();
  EXPECT_EQ(frame.texts_starting("   *** BRISCA").at(0).rect.left, 14 - 6);
  // Drawn within the box's inside only.
  const std::vector<DrawCall>& calls = frame.canvas.calls();
  const auto text = std::find_if(calls.begin(), calls.end(),
                                 [](const DrawCall& c) { return c.text.starts_with("   *** BRISCA"); });
  EXPECT_EQ(*(text - 1), (DrawCall{.kind = Kind::clip, .rect = {15, 747, 865, 769}}));
}

TEST(PainterFrame, FooterNamesTheMakerInTheSmallFont) {
  Frame frame;
  frame.state.gallery = 2;  // also drawn with the gallery open
  frame.paint();
  EXPECT_EQ(frame.texts_starting("Oakvane"),
            (std::vector{text_at(14, 778, "Oakvane  \u2014  https://oakvane.example  \u2014  spindle@oakvane.example",
                                 colour::kGreen, Font::small)}));
  EXPECT_TRUE(frame.texts_starting("> ready.").empty());
  EXPECT_TRUE(frame.texts_starting("   *** BRISCA").empty());
}

TEST(PainterFrame, FocusRingFollowsItsIdAndIsDrawnLast) {
  Frame frame;
  frame.state.focus = UiFocus{5, 952};  // the right index: kept
  frame.paint();
  EXPECT_EQ(frame.state.focus, (UiFocus{5, 952}));
  // The ring: the region grown by 2 on every side, in amber, as the last four lines.
  const std::vector<DrawCall>& calls = frame.canvas.calls();
  ASSERT_GE(calls.size(), 4u);
  const DrawCall& top = calls[calls.size() - 4];
  EXPECT_EQ(top, (DrawCall{.kind = Kind::line, .rect = {208, 80, 363, 80}, .colour = colour::kAmber}));

  // The id moved to another index (the Double Agent button is gone while busy): the ring follows.
  frame.state.busy = true;
  frame.state.focus = UiFocus{1, 904};
  frame.paint();
  EXPECT_EQ(frame.state.focus, (UiFocus{1, 904}));
  frame.state.focus = UiFocus{7, 904};
  frame.paint();
  EXPECT_EQ(frame.state.focus, (UiFocus{1, 904}));

  // An id painted no more loses the focus, and no ring is drawn.
  frame.state.focus = UiFocus{4, 951};
  frame.paint();
  EXPECT_FALSE(frame.state.focus);
  EXPECT_NE(frame.canvas.calls().back().colour, colour::kAmber);
}

}  // namespace
}  // namespace bs::ui
