/*
 * Each drawing function issues its canvas calls at once, and in an order that matters: a fill
 * comes before the lines and texts that lie on it. Buttons and links append their region to the
 * UiState and compare its hover id with their own to pick colours, while clipped texts go to the
 * CutList. The larger pieces build on the smaller ones: the panel button draws a button, and the
 * view toggle and viewer bar draw link texts.
 */
#include "ui/draw_kit.h"

#include <algorithm>
#include <string>

#include <fmt/format.h>

#include "ui/colours.h"

namespace bs::ui {

namespace {

// Holds a view, so the text must outlive it; draw_option_row gives it string literals.
struct Marker {
  std::string_view text;
  Colour colour;
};

}  // namespace

// Appends without looking for an equal or overlapping region. Nothing in this kit empties the
// list, so that is left to the caller.
void register_region(UiState& state, const Rect& rect, ActionId id) { state.regions.push_back({rect, id}); }

// Keeps the order of the lines and drops their colours; an empty span records nothing.
void record_dropped_lines(CutList& cuts, std::span<const TextLine> lines) {
  for (const TextLine& line : lines) record_dropped_line(cuts, line.text);
}

void draw_scanlines(Canvas& canvas, const Rect& rect, std::int32_t step) {
  const std::int64_t first = std::max(rect.top, 0);
  // Rounds the first row up to a multiple of the step, which must be positive: top 4 with step 3
  // gives (4 + 2) / 3 * 3 = 6. The 64-bit row keeps the sums from overflowing, and the cast below
  // is in range because the row is under rect.bottom.
  for (std::int64_t y = (first + step - 1) / step * step; y < rect.bottom; y += step) {
    const auto row = static_cast<std::int32_t>(y);
    canvas.fill_rect({rect.left, row, rect.right, row + 1}, colour::kScanline);
  }
}

void draw_rect_outline(Canvas& canvas, const Rect& r, Colour colour) {
  // The lines leave out their end points, so the top and bottom lines run one pixel further
  // where they must reach the last column.
  canvas.draw_line(r.left, r.top, r.right - 1, r.top, colour);
  // Sets the bottom right corner, which the right-hand line leaves out. The top right corner is
  // the other way round: the top line stops short of it and the right-hand line starts on it.
  canvas.draw_line(r.left, r.bottom - 1, r.right, r.bottom - 1, colour);
  canvas.draw_line(r.left, r.top, r.left, r.bottom - 1, colour);
  canvas.draw_line(r.right - 1, r.top, r.right - 1, r.bottom - 1, colour);
}

void draw_text_clipped(const PaintContext& ctx, std::int32_t x, std::int32_t y, std::string_view text, Colour colour,
                       std::int32_t right) {
  // Held in 64 bits so that x + width cannot overflow for a long text or a far x.
  const std::int64_t width = ctx.canvas.text_width(text);
  if (x + width <= right) {
    ctx.canvas.draw_text(x, y, text, colour);
    return;
  }
  const std::int64_t char_width = ctx.char_width >= 2 ? ctx.char_width : 1;
  // Whole characters that fit: x = 10, right = 57 and 8 pixels per character give 47 / 8 = 5. With
  // right left of x the result can be negative, so it is raised to 0 before the cast to
  // std::size_t, which would turn it into a huge length.
  const std::int64_t room = (static_cast<std::int64_t>(right) - x) / char_width;
  record_cut_text(ctx.cuts, text);
  ctx.canvas.draw_text(x, y, shorten_end(text, static_cast<std::size_t>(std::max<std::int64_t>(room, 0))), colour);
}

void draw_lamp(const PaintContext& ctx, std::int32_t x, std::int32_t y, Colour colour, bool filled) {
  // Splits the height left over evenly: a line of 16 pixels with a lamp of 8 puts the lamp 4
  // pixels below y.
  const std::int32_t top = y + (ctx.line_height - ctx.px(8)) / 2;
  const Rect lamp{x, top, x + ctx.px(8), top + ctx.px(8)};
  if (filled) {
    ctx.canvas.fill_rect(lamp, colour);
  } else {
    draw_rect_outline(ctx.canvas, lamp, colour);
  }
}

void draw_text_centered(const PaintContext& ctx, const Rect& rect, std::string_view text, Colour colour) {
  const std::int32_t width = ctx.canvas.text_width(text);
  const std::int32_t y = (rect.top + rect.bottom - ctx.line_height) / 2;
  // A text exactly as wide as the rectangle still counts as fitting and starts at rect.left.
  if (width > rect.right - rect.left) {
    draw_text_clipped(ctx, rect.left, y, text, colour, rect.right);
    return;
  }
  ctx.canvas.draw_text((rect.left + rect.right - width) / 2, y, text, colour);
}

void draw_titled_frame(const PaintContext& ctx, const Rect& rect, std::string_view title, Colour outline) {
  draw_rect_outline(ctx.canvas, rect, outline);
  if (title.empty()) return;
  // The blanks on both sides become the gap between the letters and the cut ends of the outline.
  const std::string label = fmt::format(" {} ", title);
  const std::int32_t width = ctx.canvas.text_width(label);
  const std::int32_t x = rect.left + 2 * ctx.char_width;
  // Clears the top edge behind the label.
  ctx.canvas.fill_rect({x, rect.top, x + width, rect.top + 1}, colour::kBackground);
  // Half a line above the edge, so that the outline's row runs through the middle of the label:
  // top 120 and line height 16 give y = 112.
  ctx.canvas.draw_text(x, rect.top - ctx.line_height / 2, label, colour::kAmber);
}

void draw_button(const PaintContext& ctx, UiState& state, const Rect& rect, std::string_view caption, ActionId id,
                 bool enabled, Colour caption_colour) {
  Colour outline = colour::kDarkGreen;
  Colour text = colour::kDarkGreen;
  if (enabled) {
    register_region(state, rect, id);
    // Tested inside the enabled branch, so a disabled button stays dark even when the hover id is
    // still its own.
    if (state.hover == id) {
      ctx.canvas.fill_rect(rect, colour::kFillSelected);
      outline = text = colour::kPale;
    } else {
      outline = colour::kGreen;
      text = caption_colour;
    }
  }
  draw_rect_outline(ctx.canvas, rect, outline);
  draw_text_centered(ctx, rect, caption, text);
}

void draw_panel_button(const PaintContext& ctx, UiState& state, const Rect& rect, std::string_view caption,
                       ActionId id, bool enabled, Colour caption_colour) {
  // The fill comes first because it would erase whatever was drawn before it; it also clears the
  // picture behind a disabled button.
  ctx.canvas.fill_rect(rect, colour::kBackground);
  draw_scanlines(ctx.canvas, rect, scanline_step(ctx.ui_unit));
  draw_button(ctx, state, rect, caption, id, enabled, caption_colour);
}

void draw_link_text(const PaintContext& ctx, UiState& state, std::int32_t x, std::int32_t y, std::string_view text,
                    ActionId id) {
  const std::int32_t width = ctx.canvas.text_width(text);
  const Rect region{x - ctx.px(3), y - ctx.px(2), x + width + ctx.px(3), y + ctx.line_height + ctx.px(2)};
  register_region(state, region, id);
  if (state.hover == id) {
    // Fills the same rectangle that takes the click, before the text so as not to cover it.
    ctx.canvas.fill_rect(region, colour::kFillHover);
    ctx.canvas.draw_text(x, y, text, colour::kPale);
  } else {
    ctx.canvas.draw_text(x, y, text, colour::kAmber);
  }
}

std::int32_t draw_option_row(const PaintContext& ctx, ActionId hover, std::int32_t x, std::int32_t y,
                             std::string_view label, bool selected, UnavailableReason reason, ActionId id) {
  // The starting colours are the look of a row that cannot be chosen; coming_soon and
  // sam_needs_goggles keep them, selected or not.
  Marker marker{"( )", colour::kDarkGreen};
  Colour label_colour = colour::kMutedGreen;
  switch (reason) {
    case UnavailableReason::available:
      if (selected) {
        marker = {"(*)", colour::kAmber};
        label_colour = colour::kPale;
      } else {
        label_colour = hover == id ? colour::kLightGreen : colour::kGreen;
      }
      break;
    case UnavailableReason::needs_double_agent:
    case UnavailableReason::double_agent_file_missing:
      // A stored choice that cannot be built now stays chosen: its label shows it.
      marker = {"[!]", colour::kAmber};
      if (selected) label_colour = colour::kPale;
      break;
    case UnavailableReason::coming_soon:
    case UnavailableReason::sam_needs_goggles:
      break;
  }
  ctx.canvas.draw_text(x, y, marker.text, marker.colour);
  // The markers are three characters long, which leaves one column free before the label.
  const std::int32_t label_x = x + 4 * ctx.char_width;
  ctx.canvas.draw_text(label_x, y, label, label_colour);
  return 4 * ctx.char_width + ctx.canvas.text_width(label);
}

void draw_view_toggle(const PaintContext& ctx, UiState& state, std::int32_t right, std::int32_t y) {
  const std::string_view text = state.launcher.preview_green ? "[ VIEW: GREEN ]" : "[ VIEW: COLOR ]";
  const std::int32_t x = right - ctx.canvas.text_width(text);
  // The toggle sits on a frame's top edge, like a frame title.
  ctx.canvas.fill_rect({x - ctx.px(4), y, right + ctx.px(4), y + 1}, colour::kBackground);
  // Raised by half a line so that the frame's edge meets the text at mid-height: y = 114 becomes
  // 106 at line height 16.
  draw_link_text(ctx, state, x, y - ctx.line_height / 2, text, action::kViewToggle);
}

std::int32_t draw_viewer_frame(const PaintContext& ctx, UiState& state, std::int32_t right, std::int32_t y,
                               std::size_t index, std::size_t count, ActionId previous_id, ActionId next_id,
                               ActionId close_id) {
  constexpr std::string_view kPrevious = "[<]";
  constexpr std::string_view kNext = "[>]";
  constexpr std::string_view kClose = "[ CLOSE ]";
  const std::string counter = fmt::format("{}/{}", index + 1, count);
  const std::int32_t cw = ctx.char_width;
  // Each x is worked out from the item to its right, so a longer counter moves \"[<]\" and the
  // title's end to the left while \"[>]\" and \"[ CLOSE ]\" stay in place.
  const std::int32_t close_x = right - ctx.canvas.text_width(kClose);
  const std::int32_t next_x = close_x - 2 * cw - ctx.canvas.text_width(kNext);
  const std::int32_t counter_x = next_x - cw - ctx.canvas.text_width(counter);
  const std::int32_t previous_x = counter_x - cw - ctx.canvas.text_width(kPrevious);
  ctx.canvas.draw_text(counter_x, y, counter, colour::kGreen);
  // The calls run from left to right, which makes the regions follow each other as previous, next,
  // close.
  draw_link_text(ctx, state, previous_x, y, kPrevious, previous_id);
  draw_link_text(ctx, state, next_x, y, kNext, next_id);
  draw_link_text(ctx, state, close_x, y, kClose, close_id);
  return previous_x - ctx.px(10);
}

}  // namespace bs::ui
