/*
 * These tests draw with the kit on a recording canvas and compare the recorded calls, the
 * registered regions and the cut list with exact values. The numbers rest on the fixture's font, 8
 * pixels per character and 16 per line, and on a UI unit at which a design pixel is one pixel
 * unless a test sets another. Most expectations include the order of the calls, since a fill drawn
 * after its text would hide it. Cases get a fixture or canvas of their own because regions, cuts
 * and calls pile up from one draw to the next.
 */
#include "ui/draw_kit.h"

#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "ui/colours.h"
#include "ui/paint_fixture_test.h"
#include "ui/recording_canvas.h"

namespace bs::ui {
namespace {

using Kind = DrawCall::Kind;

using Paint = ReferencePaint;

// The pixels that the recorded horizontal and vertical lines set, end points left out.
std::set<std::pair<int, int>> line_pixels(const std::vector<DrawCall>& calls) {
  std::set<std::pair<int, int>> pixels;
  for (const DrawCall& c : calls) {
    if (c.kind != Kind::line) continue;
    const int x0 = c.rect.left, y0 = c.rect.top, x1 = c.rect.right, y1 = c.rect.bottom;
    EXPECT_TRUE(x0 == x1 || y0 == y1) << "only straight lines are expected";
    // The direction of each axis as -1, 0 or 1. A straight line has 0 on one axis, so the walk
    // below meets its end point exactly.
    const int dx = (x1 > x0) - (x1 < x0), dy = (y1 > y0) - (y1 < y0);
    // A line from x = 2 to x = 6 gives the pixels 2 to 5, and one of no length gives none. The set
    // swallows pixels that two lines share.
    for (int x = x0, y = y0; x != x1 || y != y1; x += dx, y += dy) pixels.insert({x, y});
  }
  return pixels;
}

TEST(DrawKit, OutlineCoversExactlyTheEdgePixels) {
  // The last two rectangles are one pixel wide and one pixel high, where some of the four lines
  // have no length. In {4, 1, 9, 2} both upright lines vanish and the top line ends at column 7,
  // so the bottom line alone sets column 8.
  for (const Rect r : {Rect{2, 3, 7, 9}, Rect{0, 0, 2, 2}, Rect{5, 5, 6, 8}, Rect{4, 1, 9, 2}}) {
    RecordingCanvas canvas;
    draw_rect_outline(canvas, r, colour::kAmber);
    std::set<std::pair<int, int>> edge;
    for (int y = r.top; y < r.bottom; ++y) {
      for (int x = r.left; x < r.right; ++x) {
        // Right and bottom lie outside the rectangle, so its last column and row are one less.
        // Comparing whole sets finds stray pixels as well as missing ones.
        if (x == r.left || x == r.right - 1 || y == r.top || y == r.bottom - 1) edge.insert({x, y});
      }
    }
    EXPECT_EQ(line_pixels(canvas.calls()), edge) << r.left << "," << r.top << "," << r.right << "," << r.bottom;
  }
}

TEST(DrawKit, ClippedTextIsShortenedToTheRoomAndRecordedOnce) {
  struct Case {
    std::int32_t char_width;
    std::int32_t right;
    std::string drawn;
    bool recorded;
  };
  // "abcdef" is 48 pixels wide at 8 pixels per character, drawn from x = 10.
  const Case cases[] = {
      {8, 58, "abcdef", false},  // exactly fits
      {8, 57, "ab...", true},    // one pixel too wide: room for 5 characters
      {8, 13, "", true},         // room for no character
      {8, 4, "", true},          // right edge left of the text
      {1, 14, "a...", true},     // a character width below 2 counts as 1 pixel per character
  };
  for (const Case& c : cases) {
    Paint p;
    p.ctx.char_width = c.char_width;
    // Three draws into the same cut list stand for repeated paints: the text must still be listed
    // once.
    for (int paint = 0; paint < 3; ++paint) draw_text_clipped(p.ctx, 10, 20, "abcdef", colour::kPale, c.right);
    // A draw call is expected even where no character fits; its text is then empty. For {1, 14}
    // the room is (14 - 10) / 1 = 4 characters, one letter and three dots.
    EXPECT_EQ(p.canvas.texts().back(), text_at(10, 20, c.drawn, colour::kPale)) << c.right;
    EXPECT_EQ(p.cuts, c.recorded ? CutList{"abcdef"} : CutList{}) << c.right;
  }
}

TEST(DrawKit, CenteredTextCentresWhenItFitsAndClipsFromTheLeftWhenNot) {
  Paint p;
  draw_text_centered(p.ctx, {100, 40, 148, 70}, "abcdef", colour::kGreen);  // exactly as wide
  draw_text_centered(p.ctx, {100, 40, 200, 70}, "abcd", colour::kGreen);
  draw_text_centered(p.ctx, {100, 40, 147, 70}, "abcdef", colour::kGreen);  // one pixel too narrow
  // The second text is 32 pixels wide, so x = (100 + 200 - 32) / 2 = 134; y = (40 + 70 - 16) / 2 =
  // 47 for all three. The third has room for 47 / 8 = 5 characters.
  EXPECT_EQ(p.canvas.texts(), (std::vector<DrawCall>{text_at(100, 47, "abcdef", colour::kGreen),
                                                      text_at(134, 47, "abcd", colour::kGreen),
                                                      text_at(100, 47, "ab...", colour::kGreen)}));
  EXPECT_EQ(p.cuts, CutList{"abcdef"});
}

TEST(DrawKit, TitledFrameCutsItsTopEdgeBehindTheTitle) {
  Paint p;
  draw_titled_frame(p.ctx, {10, 120, 300, 200}, "GAME", colour::kDarkGreen);
  const auto& calls = p.canvas.calls();
  // Four outline lines, then the fill that cuts the edge, then the label; the indexes below depend
  // on this order.
  ASSERT_EQ(calls.size(), 6u);
  // " GAME " is 48 pixels wide and starts two characters in.
  EXPECT_EQ(calls[4], fill_at({26, 120, 74, 121}, colour::kBackground));
  EXPECT_EQ(calls[5], text_at(26, 112, " GAME ", colour::kAmber));

  Paint untitled;
  draw_titled_frame(untitled.ctx, {10, 120, 300, 200}, "", colour::kDarkGreen);
  // Just the outline: without a title nothing may cut a gap into the top edge.
  EXPECT_EQ(untitled.canvas.calls().size(), 4u);
}

TEST(DrawKit, ButtonsRegisterWhenEnabledAndLightUpUnderTheMouse) {
  struct Case {
    bool enabled;
    ActionId hover;
    bool registered;
    bool filled;
    Colour outline;
    Colour caption;
  };
  const Rect rect{20, 30, 180, 60};
  // Hover 901 belongs to another button and must change nothing. The last case hovers the button's
  // own id while it is disabled, and it must stay dark and unregistered.
  const Case cases[] = {
      {true, 0, true, false, colour::kGreen, colour::kLightGreen},
      {true, 902, true, true, colour::kPale, colour::kPale},
      {true, 901, true, false, colour::kGreen, colour::kLightGreen},
      {false, 902, false, false, colour::kDarkGreen, colour::kDarkGreen},
  };
  for (const Case& c : cases) {
    Paint p;
    p.state.hover = c.hover;
    // A region from earlier in the paint, to show that the button adds its own behind it and
    // leaves the first one alone.
    p.state.regions = {{{0, 0, 5, 5}, 950}};
    draw_button(p.ctx, p.state, rect, "[ PLAY ]", 902, c.enabled, colour::kLightGreen);
    std::vector<HitRegion> regions{{{0, 0, 5, 5}, 950}};
    if (c.registered) regions.push_back({rect, 902});
    EXPECT_EQ(p.state.regions, regions);
    const auto& calls = p.canvas.calls();
    EXPECT_EQ(calls.front() == fill_at(rect, colour::kFillSelected), c.filled);
    // A hovered button's fill is call 0, which moves the first outline line to call 1.
    EXPECT_EQ(calls[c.filled ? 1 : 0].colour, c.outline);
    // "[ PLAY ]" is 64 pixels wide, centred in the 160 x 30 button.
    EXPECT_EQ(p.canvas.texts(), std::vector<DrawCall>{text_at(68, 37, "[ PLAY ]", c.caption)});
  }
}

TEST(DrawKit, PanelButtonScanlinesSitOnMultiplesOfTheStepInClientRows) {
  struct Case {
    std::int32_t ui_unit;
    Rect rect;
    std::vector<std::int32_t> rows;
  };
  // With top 4 and step 3 the first row is 6, not 4, because rows count from the client's top and
  // not from the rectangle's. With top -5 they start at 0, and row 3 is the last above the bottom
  // at 4.
  const Case cases[] = {
      {96, {10, 4, 50, 13}, {6, 9, 12}},    // step 3
      {72, {10, 4, 50, 11}, {4, 6, 8, 10}},  // 3 design px is 2 at u = 72
      {96, {10, -5, 50, 4}, {0, 3}},         // nothing above the client's top
  };
  for (const Case& c : cases) {
    Paint p;
    p.ctx.ui_unit = c.ui_unit;
    draw_panel_button(p.ctx, p.state, c.rect, "[ WEBSITE ]", 903, true, colour::kLightGreen);
    const auto& calls = p.canvas.calls();
    EXPECT_EQ(calls[0], fill_at(c.rect, colour::kBackground));
    std::vector<std::int32_t> rows;
    // Call 0 is the background. The scanlines follow without a break, and the button's outline
    // ends the run by its different colour.
    for (std::size_t i = 1; i < calls.size() && calls[i].colour == colour::kScanline; ++i) {
      EXPECT_EQ(calls[i], fill_at({c.rect.left, calls[i].rect.top, c.rect.right, calls[i].rect.top + 1},
                                    colour::kScanline));
      rows.push_back(calls[i].rect.top);
    }
    EXPECT_EQ(rows, c.rows);
    // The region is the whole rectangle, including the parts between the scanlines.
    EXPECT_EQ(p.state.regions, (std::vector<HitRegion>{{c.rect, 903}}));
  }
}

TEST(DrawKit, LinkRegionIsPaddedAndHoverFillsIt) {
  // Hover 0 differs from the link's id and gives the plain look; 910 is the link itself.
  for (const ActionId hover : {ActionId{0}, ActionId{910}}) {
    Paint p;
    p.ctx.ui_unit = 192;  // design pixels doubled
    p.state.hover = hover;
    draw_link_text(p.ctx, p.state, 100, 50, "[ GALLERY ]", 910);
    // 11 characters, 88 pixels; 3 and 2 design px of padding are 6 and 4 pixels.
    const Rect region{94, 46, 194, 70};
    // The region is the same with and without hover, so lighting up does not move the clickable
    // area.
    EXPECT_EQ(p.state.regions, (std::vector<HitRegion>{{region, 910}}));
    if (hover == 910) {
      EXPECT_EQ(p.canvas.calls(), (std::vector<DrawCall>{fill_at(region, colour::kFillHover),
                                                          text_at(100, 50, "[ GALLERY ]", colour::kPale)}));
    } else {
      EXPECT_EQ(p.canvas.calls(), std::vector<DrawCall>{text_at(100, 50, "[ GALLERY ]", colour::kAmber)});
    }
  }
}

TEST(DrawKit, OptionRowMarkersFollowTheReason) {
  struct Case {
    UnavailableReason reason;
    bool selected;
    ActionId hover;
    std::string marker;
    Colour marker_colour;
    Colour label_colour;
  };
  using R = UnavailableReason;
  // The hover id lightens a label just when the row is available and not selected; 202 is another
  // row's id. In the coming_soon case being selected shows neither in the marker nor in the label.
  const Case cases[] = {
      {R::available, true, 0, "(*)", colour::kAmber, colour::kPale},
      {R::available, false, 0, "( )", colour::kDarkGreen, colour::kGreen},
      {R::available, false, 201, "( )", colour::kDarkGreen, colour::kLightGreen},
      {R::available, false, 202, "( )", colour::kDarkGreen, colour::kGreen},
      // A stored choice that needs the Double Agent stays chosen: its label shows it.
      {R::needs_double_agent, true, 201, "[!]", colour::kAmber, colour::kPale},
      {R::needs_double_agent, false, 0, "[!]", colour::kAmber, colour::kMutedGreen},
      {R::coming_soon, true, 201, "( )", colour::kDarkGreen, colour::kMutedGreen},
      {R::sam_needs_goggles, false, 201, "( )", colour::kDarkGreen, colour::kMutedGreen},
  };
  for (const Case& c : cases) {
    Paint p;
    const std::int32_t width = draw_option_row(p.ctx, c.hover, 40, 60, "HIGH DETAIL", c.selected, c.reason, 201);
    // Four columns of 8 pixels for the marker and its gap, then 11 characters of 8 pixels.
    EXPECT_EQ(width, 32 + 88);
    EXPECT_EQ(p.canvas.texts(), (std::vector<DrawCall>{text_at(40, 60, c.marker, c.marker_colour),
                                                        text_at(72, 60, "HIGH DETAIL", c.label_colour)}))
        << static_cast<int>(c.reason) << " " << c.selected << " " << c.hover;
    // A caller that wants the row clickable has to register a region itself; the id is used here
    // for the hover colour.
    EXPECT_TRUE(p.state.regions.empty());
  }
}

TEST(DrawKit, ViewToggleSitsOnTheFrameEdgeWithId918) {
  for (const bool green : {true, false}) {
    Paint p;
    p.state.launcher.preview_green = green;
    draw_view_toggle(p.ctx, p.state, 500, 114);
    const std::string text = green ? "[ VIEW: GREEN ]" : "[ VIEW: COLOR ]";  // 120 pixels
    // The text starts at 500 - 120 = 380, and the cleared strip reaches 4 pixels past it on both
    // sides, from 376 to 504. Half a line of 16 pixels above 114 puts the text at 106.
    EXPECT_EQ(p.canvas.calls(), (std::vector<DrawCall>{fill_at({376, 114, 504, 115}, colour::kBackground),
                                                        text_at(380, 106, text, colour::kAmber)}));
    // The link's padding around the text: 380 - 3, 106 - 2, 500 + 3 and 106 + 16 + 2.
    EXPECT_EQ(p.state.regions, (std::vector<HitRegion>{{{377, 104, 503, 124}, action::kViewToggle}}));
  }
}

TEST(DrawKit, ViewerFrameLaysOutFromTheRightAndRegistersPreviousNextClose) {
  Paint p;
  // Index 0 is shown as 1, since the counter starts at one.
  const std::int32_t title_end = draw_viewer_frame(p.ctx, p.state, 800, 700, 0, 52, action::kGalleryPrevious,
                                                   action::kGalleryNext, action::kGalleryClose);
  // "[ CLOSE ]" 72 px ends at 800; "[>]" ends two characters before it; the counter "1/52" and
  // "[<]" one character apart further left.
  EXPECT_EQ(p.canvas.texts(), (std::vector<DrawCall>{text_at(648, 700, "1/52", colour::kGreen),
                                                      text_at(616, 700, "[<]", colour::kAmber),
                                                      text_at(688, 700, "[>]", colour::kAmber),
                                                      text_at(728, 700, "[ CLOSE ]", colour::kAmber)}));
  std::vector<ActionId> ids;
  for (const HitRegion& r : p.state.regions) ids.push_back(r.id);
  // Three regions for four texts: the counter is not clickable. The order is that of the drawing,
  // previous before next before close.
  EXPECT_EQ(ids, (std::vector<ActionId>{913, 912, 911}));
  // \"[<]\" starts at 616, and 10 design pixels are kept free between it and a title.
  EXPECT_EQ(title_end, 606);
}

}  // namespace
}  // namespace bs::ui
