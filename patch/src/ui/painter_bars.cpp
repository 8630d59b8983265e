/*
 * Draws the strips of the window from the UI state: tabs, buttons with the badge, status line,
 * scroller and footer, placed mostly by design-pixel distances from the client's bottom edge.
 * Drawing and registering click regions happen in one pass, so the order of calls is also the
 * order of the regions. The painting functions expect the normal font to be selected, and those
 * that switch to the small one switch back before they return. The status line is laid out before
 * the scroller's turn, because its result tells the caller whether the scroller still has its
 * room. What the badge and the tab marks say is worked out apart from the drawing, from the state
 * alone.
 */
#include "ui/painter_bars.h"

#include <algorithm>
#include <array>
#include <string>

#include <fmt/format.h>

#include "auswahl/catalogue.h"
#include "spindel/install.h"
#include "spindel/spindle_verdict.h"
#include "ui/colours.h"
#include "ui/item_tables.h"
#include "ui/maker.h"
#include "ui/painter.h"
#include "ui/result_text.h"

namespace bs::ui {

namespace {

// The geometry of the bottom bar, shared by its buttons and the badge.
struct BottomBar {
  std::int32_t top;
  std::int32_t bottom;
  std::int32_t button_width;
  std::int32_t gap;     // from one button's left edge to the next one's
  std::int32_t second;  // left edge of the second button

  // The members are initialised in the order they are declared, and gap needs button_width while
  // second needs gap, so the declarations must keep their order. Each term is scaled and truncated
  // on its own: at unit 96 gap is 160 and second 174, at unit 124 they are 193 + 12 = 205 and 205
  // + 18 = 223.
  explicit BottomBar(const PaintContext& ctx)
      : top(ctx.client_height - ctx.px(144)),
        bottom(ctx.client_height - ctx.px(110)),
        button_width(ctx.px(150)),
        gap(button_width + ctx.px(10)),
        second(gap + ctx.px(14)) {}
};

// With one outfit for all, the row of suit A alone decides, and choices left in the other suits'
// rows do not count: outfit B at 2 with the switch at 1 gives false. Otherwise a nonzero choice in
// the rows from A to D is enough, which relies on these rows lying next to each other in the
// selection.
bool outfit_chosen(const Selection& selection) {
  if (selection[kRowOneOutfit] == 1) return selection[kRowOutfitA] != 0;
  return std::any_of(selection.begin() + kRowOutfitA, selection.begin() + kRowOutfitD + 1,
                     [](std::uint8_t choice) { return choice != 0; });
}

void paint_status_badge(const PaintContext& ctx, const UiState& state, const BottomBar& bar) {
  const std::optional<StatusBadge> badge = status_badge(state);
  if (!badge) return;
  // The text is set from the right margin leftwards: at a client width of 880 a text 184 wide
  // starts at 880 - 14 - 184 = 682, and its lamp at 666.
  const std::int32_t text_x = ctx.client_width - ctx.px(kOuterMargin) - ctx.canvas.text_width(badge->text);
  const std::int32_t y = (bar.top + bar.bottom - ctx.line_height) / 2;
  // The limit is PLAY's right edge plus the space between buttons: with second at 174 and gap at
  // 160 it is 494, while PLAY ends at 484. A lamp at exactly 494 still drops the whole badge, text
  // included.
  const std::int32_t lamp_left = text_x - ctx.px(16);
  // Left out rather than drawn over the PLAY button when the bar is too narrow.
  if (lamp_left <= bar.second + 2 * bar.gap) return;
  draw_lamp(ctx, lamp_left, y, badge->colour, badge->lamp_filled);
  ctx.canvas.draw_text(text_x, y, badge->text, badge->colour);
}

std::string scroller_text() {
  // The array's size is written out, so it has to change with the list: a size larger than the
  // list would leave empty segments between separators.
  const std::array<std::string, 8> segments = {
      "*** BRISCA SPINDLE ***",
      "no, this is not a keygen - the game is already yours",
      "the content goes in as loose files, never into the game's container - uninstall takes it out again",
      "your settings wait in BriscaSpindle.ini - this version does not apply them in the game yet",
      "42 52 49 53 43 41 - read it as ASCII",
      fmt::format("new versions appear on {} first", kMakerWebAddress),
      "found something odd? a screenshot helps, feedback is welcome",
      "greetz to everyone still sneaking through Chaos Theory",
  };
  std::string text = "   ";
  for (std::size_t i = 0; i < segments.size(); ++i) {
    if (i > 0) text += "   ...   ";
    text += segments[i];
  }
  // The closing separator stands between the last segment and the first one of the copy that
  // paint_scroller draws right behind.
  return text + "   ...   ";
}

}  // namespace

Colour status_colour(StatusKind kind) {
  switch (kind) {
    case StatusKind::hint:
      return colour::kAmber;
    case StatusKind::error:
      return colour::kRed;
    // Leaves the switch for the pale colour below, which also serves a value that matches no case.
    case StatusKind::note:
      break;
  }
  return colour::kPale;
}

bool tab_carries_choice(const UiState& state, std::size_t tab) {
  if (tab >= kTabCount) return false;
  const TabDef& def = tab_defs()[tab];
  if (def.kind != PageKind::option_groups) return false;
  // A row at 0 stands for the default. Rows that belong to no group of the tab are not looked at,
  // so a rifle finish alone marks nothing. The outfit rows are checked in addition to the SAM
  // group's own row.
  for (const std::size_t group : def.groups) {
    if (state.selection[item_groups()[group].selection_row] != 0) return true;
    if (group == kGroupSam && outfit_chosen(state.selection)) return true;
  }
  return false;
}

// The first condition that holds gives the badge, so the order of the checks is their ranking. A
// running game with leftovers and an overwritten loader shows only that it is running.
std::optional<StatusBadge> status_badge(const UiState& state) {
  // An incomplete game is named only while there is no install status; once there is one, the
  // checks below decide.
  if (!state.install_status && state.incomplete_game) {
    return StatusBadge{state.incomplete_game->uninstalled ? "GAME UNINSTALLED" : "GAME FILE MISSING", colour::kAmber,
                       true};
  }
  if (!state.install_status) return StatusBadge{"NO GAME SELECTED", colour::kAmber, true};
  const InstallStatus& status = *state.install_status;
  // The number may lie outside the named modes. A value such as 9 matches none of the comparisons
  // below and ends in an empty badge, unless an earlier check has already answered.
  const auto mode = static_cast<LoaderMode>(status.loader_mode);
  if (status.running) return StatusBadge{"THE GAME IS RUNNING", colour::kAmber, true};
  // What of the spindle is there, in START's verdict, where it asks for a step.
  const SpindleVerdict verdict = spindle_verdict(status);
  if (verdict.step) return StatusBadge{verdict.badge, colour::kAmber, true};
  if (!status.content_out_of_reach.empty()) return StatusBadge{"CONTENT OUT OF REACH", colour::kAmber, true};
  if (!status.legacy.empty()) return StatusBadge{"OLD SCCT LANTHORN INSTALL FOUND", colour::kAmber, true};
  if (container_verdict_first(state)) return StatusBadge{"NO CONTENT ON THIS CONTAINER", colour::kAmber, true};
  // Checked before the spindle's presence, so these modes ask for APPLY whether or not a spindle
  // is installed.
  if (mode == LoaderMode::displaced || mode == LoaderMode::overwritten || mode == LoaderMode::removed) {
    return StatusBadge{"ENHANCED SCCT - APPLY NEEDED", colour::kAmber, true};
  }
  // Without an installed spindle the lamp is drawn unfilled; the badges above and below this
  // branch fill it.
  if (verdict.presence != SpindlePresence::installed) {
    if (mode == LoaderMode::beside) return StatusBadge{"ENHANCED SCCT DETECTED", colour::kLightGreen, false};
    if (mode == LoaderMode::none) return StatusBadge{verdict.badge, colour::kGreen, false};
    return std::nullopt;
  }
  if (mode == LoaderMode::none) return StatusBadge{verdict.badge, colour::kLightGreen, true};
  if (mode == LoaderMode::beside) {
    return StatusBadge{fmt::format("SPINDLE v{} + ENHANCED SCCT", verdict.version.value_or("")), colour::kLightGreen,
                       true};
  }
  return std::nullopt;
}

void paint_tab_bar(const PaintContext& ctx, UiState& state) {
  Canvas& canvas = ctx.canvas;
  const std::int32_t top = ctx.px(82);
  const std::int32_t bottom = ctx.px(106);
  // Room for the mark is kept on both sides of the name, so the name stays centred and the tab
  // keeps its width when a mark comes or goes. START, 40 wide, gets 40 + 8 + 2 * 16 = 88 - 8 = 80
  // pixels with 8-pixel characters, where the mark is 16 wide.
  const std::int32_t pad = ctx.px(8) + 2 * canvas.text_width(" *");
  const std::int32_t label_y = (top + bottom - ctx.line_height) / 2;
  std::int32_t x = ctx.px(kOuterMargin);
  for (std::size_t index = 0; index < kTabCount; ++index) {
    const std::string_view name = tab_defs()[index].name;
    const ActionId id = tab_id(index);
    const std::int32_t name_width = canvas.text_width(name);
    const Rect tab{x, top, x + name_width + pad, bottom};
    // While busy no tab can be clicked, though the tabs are still drawn.
    if (!state.busy) state.regions.push_back({tab, id});
    Colour label = colour::kGreen;
    if (index == state.tab) {
      canvas.fill_rect(tab, colour::kFillSelected);
      draw_rect_outline(canvas, tab, colour::kAmber);
      // Opens the outline's bottom edge into the page below.
      canvas.fill_rect({tab.left + 1, tab.bottom - 1, tab.right - 1, tab.bottom}, colour::kFillSelected);
      label = colour::kPale;
    } else {
      // The fill covers the whole rectangle, edges included, so it has to come before the outline.
      // Busy suppresses this fill but not the lighter label below.
      if (state.hover == id && !state.busy) canvas.fill_rect(tab, colour::kFillHover);
      draw_rect_outline(canvas, tab, colour::kDarkGreen);
      if (state.hover == id) label = colour::kLightGreen;
    }
    draw_text_centered(ctx, tab, name, label);
    if (tab_carries_choice(state, index)) {
      // The centred name ends at half of left + right + name width: for a tab from 438 to 542 with
      // a name 64 wide, the mark starts at 522.
      canvas.draw_text((tab.left + tab.right + name_width) / 2, label_y, " *", label);
    }
    x = tab.right + ctx.px(6);
  }
  // The rule lies on the row just below the tabs, as a rectangle's bottom is exclusive, so it does
  // not close the opened edge of the selected tab.
  canvas.draw_line(ctx.px(kOuterMargin), bottom, ctx.client_width - ctx.px(kOuterMargin), bottom,
                   colour::kDarkGreen);
}

void paint_bottom_bar(const PaintContext& ctx, UiState& state) {
  const BottomBar bar(ctx);
  // UNINSTALL needs only a game folder and an idle window; INSTALL and PLAY also need a complete
  // game, which is what `whole` adds.
  const bool enabled = !state.busy && state.game_folder.has_value();
  // A game whose container or program is missing can only have the spindle removed.
  const bool whole = enabled && !state.incomplete_game;
  const std::int32_t first = ctx.px(kOuterMargin);
  draw_button(ctx, state, {first, bar.top, first + bar.button_width, bar.bottom},
              fmt::format("[ {} ]", install_button(state)), action::kInstall, whole, colour::kPale);
  draw_button(ctx, state, {bar.second, bar.top, bar.second + bar.button_width, bar.bottom}, "[ UNINSTALL ]",
              action::kUninstall, enabled, colour::kLightGreen);
  const std::int32_t third = bar.second + bar.gap;
  draw_button(ctx, state, {third, bar.top, third + bar.button_width, bar.bottom}, "[ PLAY ]", action::kPlay,
              whole, colour::kLightGreen);
  paint_status_badge(ctx, state, bar);
}

namespace {

// The status line's lines set in the font that is selected: wrapped to the room between the
// margins, at `pitch` apart from the console line's top, as many as end above `bottom`.
struct StatusLayout {
  std::vector<std::string> lines;
  std::size_t characters = 0;  // per line
  std::size_t room = 0;        // how many lines fit
  std::int32_t pitch = 1;

  // Counts the empty line that layout_for may append for the link, so a link on its own line needs
  // room like a line of text.
  bool fits() const { return lines.size() <= room; }
};

// Measures with the font selected at the time of the call, so a caller that wants another font
// must select it first and lay out again.
StatusLayout status_layout(const PaintContext& ctx, std::string_view text, std::int32_t pitch, std::int32_t bottom) {
  const TextSize m = ctx.canvas.measure_text("M");
  const std::int32_t top = ctx.client_height - ctx.px(105);
  StatusLayout layout;
  layout.pitch = std::max(pitch, 1);
  // The width of one M stands for every character, which holds for a fixed-width font: (880 - 28)
  // / 8 gives 106 characters a line.
  layout.characters = line_characters((ctx.client_width - 2 * ctx.px(kOuterMargin)) / std::max(m.width, 1));
  layout.lines = wrap_text_breaking(text, layout.characters);
  // The first line needs its full height and each further one a pitch. At a height of 800 with
  // 16-pixel text and pitch, above the scroller this is 744 - 695 - 16 = 33, so 33 / 16 + 1 = 3
  // lines; down to the footer it is 65, so 5 lines.
  const std::int32_t room = bottom - top - std::max(m.height, 1);
  // A negative room is caught before the division, which truncates towards zero: -5 / 16 + 1 would
  // count one line where none fits.
  layout.room = room < 0 ? 0 : static_cast<std::size_t>(room / layout.pitch) + 1;
  return layout;
}

}  // namespace

bool paint_console_line(const PaintContext& ctx, UiState& state) {
  const std::int32_t x = ctx.px(kOuterMargin);
  const std::int32_t y = ctx.client_height - ctx.px(105);
  const std::int32_t right = ctx.client_width - ctx.px(kOuterMargin);
  if (state.busy) {
    constexpr std::array<std::string_view, 4> kSpinner = {"|", "/", "-", "\\"};
    // Each sign stays for three ticks of the counter: frame 5 gives index 1, frame 9 index 3, and
    // frame 14 is back at index 0.
    const std::string_view spinner = kSpinner[(state.frame_counter / 3) % 4];
    const std::string text = state.close_requested
                                 ? fmt::format("{} Still working - the window closes when it is done.", spinner)
                                 : fmt::format("{} working - this can take a moment", spinner);
    ctx.canvas.draw_text(x, y, text, colour::kAmber);
    return false;
  }
  if (state.status.empty()) {
    ctx.canvas.draw_text(x, y, "> ready. \u2588", colour::kGreen);
    return false;
  }
  // The line tells the message's first sentence; the whole message is in the message view that
  // the link behind it opens. The sentence is shown whole: in three lines above the scroller;
  // when it needs more, down to the footer in place of the scroller; when it needs more still,
  // in the small font. A first sentence longer than a headline, or than all of that room, gives
  // way to a line that says by its kind whether it went through and points at the view.
  const std::string_view generic = state.status_kind == StatusKind::error  ? kSeeWhyInMessage
                                   : state.status_kind == StatusKind::hint ? kSeeStepInMessage
                                                                           : kSeeWhatInMessage;
  bool more = has_more_than_first_sentence(state.status);
  std::string text = fmt::format("> {}", first_sentence(state.status));
  if (first_sentence(state.status).size() > kHeadlineCharacters) {
    more = true;
    text = std::string(generic);
  }
  const std::int32_t above_scroller = ctx.client_height - ctx.px(56);
  const std::int32_t above_footer = ctx.client_height - ctx.px(24);
  // The link's 17 characters and one blank before it: on a line of 106 characters the text may
  // take up to 88 for the link to follow it.
  const std::size_t link_chars = kWholeMessageLink.size() + 1;
  // The link stands behind the last line when it has room there, else on a line of its own.
  const auto layout_for = [&](std::int32_t pitch, std::int32_t bottom) {
    // Text and `more` are captured by reference, so changes made to them between the attempts
    // reach the next layout.
    StatusLayout layout = status_layout(ctx, text, pitch, bottom);
    if (more && (layout.lines.empty() || layout.lines.back().size() + link_chars > layout.characters)) {
      // An empty last line marks the link's own line: the drawing loop skips it and the link
      // starts at the margin there. It also ensures that there is a last line whenever a link is
      // drawn.
      layout.lines.emplace_back();
    }
    return layout;
  };
  StatusLayout layout = layout_for(ctx.px(16), above_scroller);
  bool scroller_room = false;
  if (!layout.fits()) {
    scroller_room = true;
    layout = layout_for(ctx.px(16), above_footer);
  }
  if (!layout.fits()) {
    // Selected before the layout is made, because both the pitch and the characters per line are
    // measured from it.
    ctx.canvas.select_font(Font::small);
    layout = layout_for(std::max(ctx.canvas.measure_text("M").height, ctx.px(13)), above_footer);
  }
  if (!layout.fits()) {
    ctx.canvas.select_font(Font::normal);
    more = true;
    text = std::string(generic);
    scroller_room = false;
    layout = layout_for(ctx.px(16), above_scroller);
  }
  const Colour colour = status_colour(state.status_kind);
  for (std::size_t k = 0; k < layout.lines.size(); ++k) {
    if (layout.lines[k].empty()) continue;  // the link's own line
    draw_text_clipped(ctx, x, y + static_cast<std::int32_t>(k) * layout.pitch, layout.lines[k], colour, right);
  }
  ctx.canvas.select_font(Font::normal);
  if (more) {
    const std::string& last = layout.lines.back();
    const std::int32_t link_x = last.empty() ? x : x + ctx.canvas.text_width(last) + ctx.char_width;
    const std::int32_t link_y = y + static_cast<std::int32_t>(layout.lines.size() - 1) * layout.pitch;
    draw_link_text(ctx, state, link_x, link_y, kWholeMessageLink, action::kShowMessage);
  }
  return scroller_room;
}

void paint_scroller(const PaintContext& ctx, const UiState& state) {
  Canvas& canvas = ctx.canvas;
  const std::int32_t left = ctx.px(kOuterMargin);
  const std::int32_t right = ctx.client_width - ctx.px(kOuterMargin);
  const std::int32_t top = ctx.client_height - ctx.px(54);
  const std::int32_t bottom = ctx.client_height - ctx.px(30);
  draw_rect_outline(canvas, {left, top, right, bottom}, colour::kDarkGreen);
  const std::string text = scroller_text();
  // At least 1, as the width is the divisor of the remainder below.
  const std::int64_t width = std::max(canvas.text_width(text), 1);
  // Computed in 64 bits so that a large frame counter does not overflow the product. The remainder
  // keeps the offset below the text's width: at 2 pixels a tick, frame 40 gives 80, and one full
  // width starts again at 0.
  const std::int64_t offset = state.animate ? std::int64_t{ctx.px(2)} * state.frame_counter % width : 0;
  const std::int32_t y = (bottom + top - ctx.line_height) / 2;
  // Keeps the running text off the outline; it has to be cleared afterwards, or later drawing
  // would be cut to this box.
  canvas.set_clip({left + 1, top + 1, right - 1, bottom - 1});
  // Twice, one text width apart, so that the text runs on without a gap.
  canvas.draw_text(static_cast<std::int32_t>(left - offset), y, text, colour::kGreen);
  canvas.draw_text(static_cast<std::int32_t>(left + width - offset), y, text, colour::kGreen);
  canvas.clear_clip();
}

void paint_footer(const PaintContext& ctx) {
  ctx.canvas.select_font(Font::small);
  // Starts 22 design pixels above the bottom, just under the limit of 24 at which a long status
  // line has to end.
  ctx.canvas.draw_text(ctx.px(kOuterMargin), ctx.client_height - ctx.px(22),
                       fmt::format("{}  \u2014  {}  \u2014  {}", kMakerName, kMakerWebAddress, kMakerEmail),
                       colour::kGreen);
  ctx.canvas.select_font(Font::normal);
}

}  // namespace bs::ui
