#include "ui/painter.h"

#include <algorithm>

#include <fmt/format.h>

#include "spindel/manifest.h"
#include "ui/colours.h"
#include "ui/item_tables.h"
#include "ui/pages.h"
#include "ui/painter_bars.h"
#include "ui/picture_tables.h"
#include "ui/preview_pictures.h"
#include "ui/window_rules.h"

namespace bs::ui {

namespace {

constexpr std::string_view kFontFace = "Consolas";

// The normal font, fitted to the layout. The pages count their lines in characters of 8 design
// pixels, which Consolas keeps at the unit's character height; a face that stands in for it
// (Wine has no Consolas) or the rounding at some units can make a character wider, and every
// full line would then be cut. Such a font is made a pixel smaller, and again, until a character
// fits 8 design pixels, but not below 9/72 of the unit.
FontHandle make_normal_font(Canvas& canvas, std::int32_t unit) {
  const std::int32_t widest = design_px(8, unit);
  const std::int32_t lowest = 9 * unit / 72;
  FontSpec spec = font_spec(Font::normal, unit);
  for (;;) {
    const FontHandle font = canvas.create_font(spec);
    canvas.set_fonts({font, 0, 0});
    canvas.select_font(Font::normal);
    if (font == 0 || -spec.height <= lowest || canvas.text_width("M") <= widest) return font;
    canvas.delete_font(font);
    ++spec.height;  // heights are negative: one pixel smaller
  }
}

// The three fonts are made again only when the UI unit changes (or none is made yet): the new
// ones first, then the old ones are deleted.
void ensure_fonts(Canvas& canvas, UiState& state, std::int32_t unit) {
  if (unit != state.font_unit || state.font_normal == 0) {
    const FontHandle old[] = {state.font_normal, state.font_small, state.font_bold};
    state.font_normal = make_normal_font(canvas, unit);
    state.font_small = canvas.create_font(font_spec(Font::small, unit));
    state.font_bold = canvas.create_font(font_spec(Font::bold, unit));
    for (const FontHandle font : old) {
      if (font != 0) canvas.delete_font(font);
    }
    state.font_unit = unit;
  }
  canvas.set_fonts({state.font_normal, state.font_small, state.font_bold});
}

void paint_background(const PaintContext& ctx) {
  const Rect client{0, 0, ctx.client_width, ctx.client_height};
  ctx.canvas.fill_rect(client, colour::kBackground);
  draw_scanlines(ctx.canvas, client, scanline_step(ctx.ui_unit));
}

// The header band's picture covers the band and sits at its bottom-right corner; the band's
// scanlines run over it again.
void paint_header_picture(const PaintContext& ctx, UiState& state) {
  const Picture band = load_picture(state, kHeaderBandPicture);
  if (!band || band->width() < 1 || band->height() < 1) return;
  const std::int32_t width = ctx.client_width;
  const std::int32_t height = ctx.px(76);
  const float scale = std::max(static_cast<float>(width) / static_cast<float>(band->width()),
                               static_cast<float>(height) / static_cast<float>(band->height()));
  const std::int32_t drawn_width = saturate_to_i32(static_cast<float>(band->width()) * scale);
  const std::int32_t drawn_height = saturate_to_i32(static_cast<float>(band->height()) * scale);
  ctx.canvas.set_clip({0, 0, width, height});
  ctx.canvas.draw_picture(*band, {width - drawn_width, height - drawn_height, width, height});
  ctx.canvas.clear_clip();
  draw_scanlines(ctx.canvas, {0, 0, width, height}, scanline_step(ctx.ui_unit));
}

// The emblem at the left of the header; gives where the header's text column starts.
std::int32_t paint_emblem(const PaintContext& ctx, UiState& state) {
  const Rect box{ctx.px(14), ctx.px(10), ctx.px(14) + ctx.px(58), ctx.px(10) + ctx.px(58)};
  const Rect drawn = draw_picture_fitted(ctx.canvas, state, kEmblemPicture, box);
  if (drawn.width() < 1) return ctx.px(kOuterMargin);
  draw_scanlines(ctx.canvas, drawn, scanline_step(ctx.ui_unit));
  return ctx.px(12) + ctx.px(58) + ctx.px(14);
}

// A text of the header in the font selected, on a patch of the band cleared for it: the band's
// picture (its dotted lines stand where the window's width puts them) never runs through it.
void draw_header_text(const PaintContext& ctx, std::int32_t x, std::int32_t y, std::string_view text, Colour colour) {
  const TextSize size = ctx.canvas.measure_text(text);
  const Rect patch{x - ctx.px(4), y, x + size.width + ctx.px(4), y + std::max(size.height, 1)};
  ctx.canvas.fill_rect(patch, colour::kBackground);
  draw_scanlines(ctx.canvas, patch, scanline_step(ctx.ui_unit));
  ctx.canvas.draw_text(x, y, text, colour);
}

void paint_header(const PaintContext& ctx, UiState& state) {
  Canvas& canvas = ctx.canvas;
  paint_header_picture(ctx, state);
  const std::int32_t x = paint_emblem(ctx, state);

  constexpr std::string_view kSubtitle = "MODERNISATION FOR SPLINTER CELL CHAOS THEORY";
  canvas.select_font(Font::bold);
  draw_header_text(ctx, x, ctx.px(8), "BRISCA SPINDLE", colour::kPale);
  canvas.select_font(Font::small);
  // The version line ends above the band's rule, however tall the small type comes out (a font
  // that stands in for the window's own can be taller than the design's).
  const std::int32_t version_y =
      std::min(ctx.px(59), ctx.px(76) - ctx.px(2) - std::max(canvas.measure_text("M").height, 1));
  draw_header_text(ctx, x, version_y, fmt::format("v{} - {}", kToolVersion, "BY OAKVANE"), colour::kGreen);
  canvas.select_font(Font::normal);
  draw_header_text(ctx, x, ctx.px(40), kSubtitle, colour::kGreen);

  // The buttons are laid out leftwards from the right margin, each as wide as its caption + 12.
  const std::int32_t right = ctx.client_width - ctx.px(kOuterMargin);
  const auto button_width = [&](std::string_view caption) { return canvas.text_width(caption) + ctx.px(12); };
  constexpr std::string_view kTrestle = "[ GET TRESTLE ]";
  constexpr std::string_view kWebsite = "[ WEBSITE ]";
  const std::int32_t trestle_left = right - button_width(kTrestle);
  const std::int32_t website_right = trestle_left - ctx.px(8);
  draw_panel_button(ctx, state, {website_right - button_width(kWebsite), ctx.px(10), website_right, ctx.px(32)},
                    kWebsite, action::kWebsite, true, colour::kLightGreen);
  draw_panel_button(ctx, state, {trestle_left, ctx.px(10), right, ctx.px(32)}, kTrestle, action::kGetTrestle, true,
                    colour::kLightGreen);

  const bool linked = state.double_agent.has_value();
  const std::string_view caption = linked ? "[ DOUBLE AGENT: LINKED ]" : "[ LINK YOUR DOUBLE AGENT ]";
  const std::int32_t left = right - button_width(caption);
  // Left out, region included, where it would come within 16 design pixels of the subtitle.
  if (x + canvas.text_width(kSubtitle) + ctx.px(16) < left) {
    draw_panel_button(ctx, state, {left, ctx.px(38), right, ctx.px(60)}, caption, action::kLinkDoubleAgent,
                      !state.busy, linked ? colour::kLightGreen : colour::kAmber);
  }
  canvas.draw_line(ctx.px(kOuterMargin), ctx.px(76), ctx.client_width - ctx.px(kOuterMargin), ctx.px(76),
                   colour::kDarkGreen);
}

void paint_content(const PaintContext& ctx, UiState& state) {
  if (state.gallery) {
    paint_gallery(ctx, state);
    return;
  }
  if (state.tab >= kTabCount) return;
  const TabDef& tab = tab_defs()[state.tab];
  switch (tab.kind) {
    case PageKind::start:
      paint_start_page(ctx, state);
      return;
    case PageKind::settings:
      paint_renderer_page(ctx, state);
      return;
    case PageKind::option_groups:
      paint_option_group_page(ctx, state, tab.groups);
      return;
  }
}

void paint_overlays(const PaintContext& ctx, UiState& state) {
  if (!state.install_overlay && !state.uninstall_overlay && !state.message_view) return;
  // While an overlay is open only its own buttons can be clicked or focused.
  state.regions.clear();
  if (state.install_overlay) {
    paint_install_overlay(ctx, state);
  } else if (state.uninstall_overlay) {
    paint_remove_overlay(ctx, state);
  } else {
    paint_message_view(ctx, state);
  }
}

// The focused region is found again by its id when it moved; a focus whose id is painted no
// more is cleared. The ring is drawn over everything.
void paint_focus_ring(const PaintContext& ctx, UiState& state) {
  if (!state.focus) return;
  const std::vector<HitRegion>& regions = state.regions;
  UiFocus& focus = *state.focus;
  if (focus.index >= regions.size() || regions[focus.index].id != focus.id) {
    const auto found = std::find_if(regions.begin(), regions.end(),
                                    [&](const HitRegion& region) { return region.id == focus.id; });
    if (found == regions.end()) {
      state.focus.reset();
      return;
    }
    focus.index = static_cast<std::size_t>(found - regions.begin());
  }
  const Rect& rect = regions[focus.index].rect;
  const std::int32_t grow = ctx.px(2);
  draw_rect_outline(ctx.canvas, {rect.left - grow, rect.top - grow, rect.right + grow, rect.bottom + grow},
                    colour::kAmber);
}

}  // namespace

FontSpec font_spec(Font font, std::int32_t ui_unit) {
  switch (font) {
    case Font::small:
      return {kFontFace, -(ui_unit / 8), 400};
    case Font::bold:
      return {kFontFace, -(19 * ui_unit / 72), 700};
    case Font::normal:
      break;
  }
  return {kFontFace, -(11 * ui_unit / 72), 400};
}

void paint_ui(Canvas& canvas, CutList& cuts, std::int32_t width, std::int32_t height, UiState& state) {
  const std::int32_t unit = ui_unit(width, height);
  ensure_fonts(canvas, state, unit);

  state.regions.clear();
  canvas.select_font(Font::normal);
  const TextSize m = canvas.measure_text("M");
  const PaintContext ctx{canvas, cuts, std::max(m.width, 1), std::max(m.height, 1), width, height, unit};

  paint_background(ctx);
  paint_header(ctx, state);
  paint_tab_bar(ctx, state);
  paint_content(ctx, state);
  canvas.select_font(Font::normal);
  if (!state.gallery) {
    paint_bottom_bar(ctx, state);
    if (!paint_console_line(ctx, state)) paint_scroller(ctx, state);
  }
  paint_footer(ctx);
  paint_overlays(ctx, state);
  paint_focus_ring(ctx, state);
}

void free_fonts(UiState& state, const std::function<void(FontHandle)>& delete_font) {
  for (FontHandle* font : {&state.font_normal, &state.font_small, &state.font_bold}) {
    if (*font != 0) delete_font(*font);
    *font = 0;
  }
  state.font_unit = 0;
}

}  // namespace bs::ui
