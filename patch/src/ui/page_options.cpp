// The option-group pages WEAPONS & GEAR, SAM and TEXTURES: in the left column one titled frame
// per item group with a line per choice, followed by the option rows of the chosen weapon, Sam's
// outfit grid or a note; in the right column the preview of the item under the mouse with the
// gallery link, the view toggle and the picture arrows, and under it the help box.
#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "auswahl/double_agent_needs.h"
#include "auswahl/selection_rules.h"
#include "ui/colours.h"
#include "ui/draw_kit.h"
#include "ui/help_box.h"
#include "ui/item_tables.h"
#include "ui/pages.h"
#include "ui/painter.h"
#include "ui/preview_items.h"
#include "ui/preview_pictures.h"

namespace bs::ui {

namespace {

// The lines a group's frame holds below its choices: the option rows of the chosen weapon (both
// rifles' lists take five, and a line for what the Double Agent rifle's closed options need),
// Sam's outfit switch, six outfits and a note, the goggles' note. The frame keeps this height
// whatever is chosen, so the page does not jump.
constexpr std::array<std::int32_t, kItemGroupCount> kExtraLines = {2, 6, 2, 8, 1, 0, 0, 0};

struct SuitColumn {
  std::string_view label;
  std::size_t row;  // the catalogue row of the suit's outfit
};

constexpr SuitColumn kSuitColumns[] = {{"A", kRowOutfitA}, {"B", kRowOutfitB}, {"C", kRowOutfitC}, {"D", kRowOutfitD}};
constexpr SuitColumn kAllFourSuits[] = {{"ALL FOUR SUITS", kRowOutfitA}};

class OptionPage {
 public:
  OptionPage(const PaintContext& ctx, UiState& state)
      : ctx_(ctx),
        state_(state),
        column_right_(ctx.px(416) + ctx.px(kOuterMargin)),
        badge_end_(column_right_ - ctx.px(12)),
        line_x_(ctx.px(kOuterMargin) + ctx.px(12)),
        pitch_(ctx.px(21)),
        line_height_(ctx.px(19)),
        text_offset_((ctx.px(19) - ctx.line_height) / 2) {}

  // The group's frame from `top` down; gives where the next frame starts.
  std::int32_t paint_group(std::size_t g, std::int32_t top) {
    const ItemGroup& group = item_groups()[g];
    const auto lines = static_cast<std::int32_t>(group.choices.size()) + kExtraLines[g];
    const Rect frame{ctx_.px(kOuterMargin), top, column_right_, top + ctx_.px(10) + ctx_.px(6) + lines * pitch_};
    draw_titled_frame(ctx_, frame, group.title, colour::kDarkGreen);
    frame_top_ = top;
    paint_choices(g);
    const std::size_t below = group.choices.size();
    switch (g) {
      case kGroupPistol:
      case kGroupRifle:
      case kGroupKnife:
        paint_option_rows(option_rows_of_group(g, state_.selection), below);
        break;
      case kGroupSam:
        paint_outfits(below);
        break;
      case kGroupGoggles:
        paint_goggles_note(below);
        break;
      default:
        break;
    }
    return frame.bottom + ctx_.px(14);
  }

  void paint_right_column() {
    const std::int32_t left = column_right_ + ctx_.px(12);
    const std::int32_t right = ctx_.client_width - ctx_.px(kOuterMargin);
    const std::int32_t limit = content_bottom_limit(ctx_);
    const std::int32_t help_height = help_box_height(ctx_.char_width, ctx_.ui_unit, false, right - left);
    const std::int32_t preview_bottom = limit - help_height - ctx_.px(14);
    paint_preview(left, right, preview_bottom);
    draw_help_box(ctx_, state_, {left, limit - help_height, right, limit}, "WHAT IT IS");
  }

 private:
  std::int32_t line_top(std::size_t line) const {
    return frame_top_ + ctx_.px(10) + static_cast<std::int32_t>(line) * pitch_;
  }

  bool double_agent_linked() const { return state_.double_agent.has_value(); }

  UnavailableReason availability(std::size_t row, std::size_t choice) const {
    return item_availability(state_, row, choice);
  }

  // A badge with its right edge at the badge end.
  void draw_badge(std::int32_t text_y, std::string_view text, Colour colour) {
    ctx_.canvas.draw_text(badge_end_ - ctx_.canvas.text_width(text), text_y, text, colour);
  }

  static constexpr std::string_view kComingSoon = "COMING SOON";
  static constexpr std::string_view kNotOnThisContainer = "NOT BUILT ON THIS CONTAINER";

  void draw_coming_soon(std::int32_t text_y) { draw_badge(text_y, kComingSoon, colour::kMutedGreen); }

  // What a choice of the linked Double Agent lacks: which of its files.
  void draw_missing_files(std::int32_t text_y, std::size_t row, std::size_t choice) {
    draw_badge(text_y, missing_files_badge(missing_double_agent_files(row, choice, state_.double_agent_files)),
               colour::kAmber);
  }

  static std::string_view missing_files_badge(const DaFileSet& missing) {
    return missing.common_lin && missing.common_tex_lin ? "NEEDS BOTH .lin FILES"
           : missing.common_lin                          ? "NEEDS Common.lin"
                                                         : "NEEDS CommonTex.lin";
  }

  // The fill behind a choice: selected, or under the mouse while it can be had and no job runs.
  void fill_choice(const Rect& rect, ActionId id, bool selected, UnavailableReason reason) {
    if (selected) {
      ctx_.canvas.fill_rect(rect, colour::kFillSelected);
    } else if (reason == UnavailableReason::available && state_.hover == id && !state_.busy) {
      ctx_.canvas.fill_rect(rect, colour::kFillHover);
    }
  }

  void paint_choices(std::size_t g) {
    const ItemGroup& group = item_groups()[g];
    for (std::size_t k = 0; k < group.choices.size(); ++k) {
      const std::int32_t y = line_top(k);
      const ActionId id = item_choice_id(g, k);
      const UnavailableReason reason = availability(group.selection_row, k);
      const bool selected = k == state_.selection[group.selection_row];
      const Rect row{ctx_.px(kOuterMargin) + ctx_.px(6), y, column_right_ - ctx_.px(6), y + line_height_};
      fill_choice(row, id, selected, reason);
      draw_option_row(ctx_, state_.hover, line_x_, y + text_offset_, group.choices[k].label, selected, reason, id);
      if (reason == UnavailableReason::coming_soon) draw_coming_soon(y + text_offset_);
      if (reason == UnavailableReason::double_agent_file_missing) {
        draw_missing_files(y + text_offset_, group.selection_row, k);
      }
      // A stored choice that waits for a linked Double Agent stays chosen and says what it needs.
      if (reason == UnavailableReason::needs_double_agent && selected) {
        draw_badge(y + text_offset_, "NEEDS DOUBLE AGENT", colour::kAmber);
      }
      // One that the game's container builds nothing of says so, as START's summary does.
      if (reason == UnavailableReason::available && selected && k != 0 && container_verdict_first(state_)) {
        draw_badge(y + text_offset_, kNotOnThisContainer, colour::kAmber);
      }
      // Registered while a job runs too: the action itself is refused then.
      register_region(state_, row, id);
    }
  }

  void paint_option_rows(std::span<const std::size_t> rows, std::size_t first_line) {
    std::size_t line = first_line;
    DaFileSet missing;
    for (const std::size_t r : rows) {
      line += paint_option_row(r, line);
      missing = missing_files_of_row(r, missing);
    }
    // The cells marked [!] are explained once under the rows, as a choice's badge is.
    if (missing.any()) {
      ctx_.canvas.draw_text(line_x_, line_top(line) + text_offset_,
                            fmt::format("[!] {}", missing_files_badge(missing)), colour::kAmber);
    }
  }

  // `so_far` with the files that the closed choices of option row r miss; nothing for a row that
  // does not apply.
  DaFileSet missing_files_of_row(std::size_t r, DaFileSet so_far) const {
    const OptionRow& option = option_rows()[r];
    const auto hint = selection_row_hint(state_.selection, option.selection_row);
    if (hint && hint->kind == HintKind::DoesNotApply) return so_far;
    for (std::size_t c = 0; c < option.choices.size(); ++c) {
      if (availability(option.selection_row, c) != UnavailableReason::double_agent_file_missing) continue;
      const DaFileSet missing = missing_double_agent_files(option.selection_row, c, state_.double_agent_files);
      so_far.common_lin = so_far.common_lin || missing.common_lin;
      so_far.common_tex_lin = so_far.common_tex_lin || missing.common_tex_lin;
    }
    return so_far;
  }

  // One option row from `line` on; gives the number of lines it took.
  std::size_t paint_option_row(std::size_t r, std::size_t line) {
    const OptionRow& option = option_rows()[r];
    const std::int32_t cw = ctx_.char_width;
    const std::int32_t cell_start = line_x_ + 15 * cw;
    const std::int32_t y = line_top(line);
    const auto hint = selection_row_hint(state_.selection, option.selection_row);
    const bool applies = !hint || hint->kind != HintKind::DoesNotApply;
    ctx_.canvas.draw_text(line_x_, y + text_offset_, option.title, applies ? colour::kGreen : colour::kMutedGreen);
    const std::size_t per_line = option.cells_per_line;
    const std::size_t lines = (option.choices.size() + per_line - 1) / per_line;
    if (!applies) {
      draw_text_clipped(ctx_, cell_start, y + text_offset_, hint->text, colour::kMutedGreen, badge_end_);
      register_region(state_, {cell_start - ctx_.px(3), y, badge_end_, y + line_height_}, option_choice_id(r, 0));
      return lines;
    }
    // Where every choice beyond the default is coming soon (the options of a weapon that is), the
    // row is one line with the stored choice, the badge and one region, as an outfit that is
    // coming soon is: a click on it says why.
    bool row_coming_soon = option.choices.size() > 1;
    for (std::size_t c = 1; c < option.choices.size(); ++c) {
      row_coming_soon = row_coming_soon && availability(option.selection_row, c) == UnavailableReason::coming_soon;
    }
    if (row_coming_soon) {
      const std::uint8_t stored = chosen_index(state_.selection, option.selection_row);
      const std::int32_t text_y = y + text_offset_;
      if (stored != 0) {
        draw_text_clipped(ctx_, cell_start, text_y, option.choices[stored].label, colour::kMutedGreen,
                          badge_end_ - ctx_.canvas.text_width(kComingSoon) - cw);
      }
      draw_coming_soon(text_y);
      register_region(state_, {cell_start - ctx_.px(3), y, badge_end_, y + line_height_},
                      option_choice_id(r, stored != 0 ? stored : 1));
      return lines;
    }
    std::int32_t x = cell_start;
    for (std::size_t c = 0; c < option.choices.size(); ++c) {
      if (c % per_line == 0) x = cell_start;
      const std::int32_t top = line_top(line + c / per_line);
      const std::string_view label = option.choices[c].label;
      const std::int32_t width = ctx_.canvas.text_width(label) + 4 * cw;
      const Rect cell{x - ctx_.px(3), top, x + ctx_.px(3) + width, top + line_height_};
      const ActionId id = option_choice_id(r, c);
      const UnavailableReason reason = availability(option.selection_row, c);
      const bool selected = c == state_.selection[option.selection_row];
      fill_choice(cell, id, selected, reason);
      draw_option_row(ctx_, state_.hover, x, top + text_offset_, label, selected, reason, id);
      register_region(state_, cell, id);
      x += width + 2 * cw;
    }
    return lines;
  }

  void paint_outfits(std::size_t first_line) {
    paint_outfit_switch(line_top(first_line));
    for (std::size_t outfit = 0; outfit < kOutfitCount; ++outfit) {
      paint_outfit_line(outfit, line_top(first_line + 1 + outfit));
    }
    const std::int32_t y = line_top(first_line + 7) + text_offset_;
    const std::int32_t x = line_x_ + 24 * ctx_.char_width;
    ctx_.canvas.draw_text(line_x_, y, "A-D = Sam's four suits", colour::kMutedGreen);
    constexpr std::string_view kShowOriginals = "[ SHOW ORIGINALS ]";
    if (state_.busy) {
      ctx_.canvas.draw_text(x, y, kShowOriginals, colour::kDarkGreen);
    } else {
      draw_link_text(ctx_, state_, x, y, kShowOriginals, action::kShowOriginals);
    }
  }

  // The switch is coming soon while every outfit is: it keeps its region, so that the help box
  // and a click can say why it cannot be ticked.
  void paint_outfit_switch(std::int32_t y) {
    const bool on = state_.selection[kRowOneOutfit] == 1;
    const bool coming_soon = state_.coming_soon.contains(kRowOneOutfit, 1);
    const std::string text = fmt::format("[{}] ONE OUTFIT FOR ALL MISSIONS", on ? "X" : " ");
    const Rect rect{line_x_ - ctx_.px(3), y, line_x_ + ctx_.px(3) + ctx_.canvas.text_width(text), y + line_height_};
    if (!state_.busy) register_region(state_, rect, action::kAllFourSuits);
    Colour text_colour = colour::kGreen;
    if (coming_soon && !on) {
      text_colour = colour::kMutedGreen;
      draw_coming_soon(y + text_offset_);
    } else if (on) {
      ctx_.canvas.fill_rect(rect, colour::kFillSelected);
      text_colour = colour::kPale;
    } else if (state_.hover == action::kAllFourSuits) {
      ctx_.canvas.fill_rect(rect, colour::kFillHover);
      text_colour = colour::kLightGreen;
    }
    ctx_.canvas.draw_text(line_x_, y + text_offset_, text, text_colour);
  }

  // Outfit o's line: its name, then a cell per suit column; or, when the outfit is coming soon
  // or needs a Double Agent that is not linked, "COMING SOON" or a warning and one region for
  // the whole line.
  void paint_outfit_line(std::size_t outfit, std::int32_t y) {
    const std::int32_t cw = ctx_.char_width;
    const std::int32_t text_y = y + text_offset_;
    const auto choice = static_cast<std::uint8_t>(outfit + 1);
    const bool coming_soon = state_.coming_soon.contains(kRowOutfitA, choice);
    const bool available =
        !coming_soon && (double_agent_linked() || !selection_rows()[kRowOutfitA].choices[choice].needs_double_agent);
    if (outfit == 0) ctx_.canvas.draw_text(line_x_, text_y, "OUTFITS", colour::kGreen);
    ctx_.canvas.draw_text(line_x_ + 12 * cw, text_y, outfit_names()[outfit],
                          available ? colour::kGreen : colour::kMutedGreen);
    if (!available) {
      if (coming_soon) {
        draw_coming_soon(text_y);
      } else {
        ctx_.canvas.draw_text(line_x_ + 8 * cw, text_y, "[!]", colour::kAmber);
      }
      register_region(state_, {line_x_ + 12 * cw - ctx_.px(3), y, badge_end_, y + line_height_}, outfit_id(outfit, 0));
      return;
    }
    const bool one_outfit = state_.selection[kRowOneOutfit] == 1;
    const std::span<const SuitColumn> columns = one_outfit ? std::span<const SuitColumn>(kAllFourSuits) : kSuitColumns;
    std::int32_t x = line_x_ + 24 * cw;
    for (std::size_t k = 0; k < columns.size(); ++k) {
      const bool worn = state_.selection[columns[k].row] == choice;
      const std::string text = fmt::format("[{}] {}", worn ? "X" : " ", columns[k].label);
      const std::int32_t width = ctx_.canvas.text_width(text);
      const Rect cell{x - ctx_.px(3), y, x + ctx_.px(3) + width, y + line_height_};
      const ActionId id = outfit_id(outfit, k);
      register_region(state_, cell, id);
      const bool hovered = state_.hover == id;
      Colour text_colour = hovered ? colour::kLightGreen : colour::kGreen;
      if (worn) {
        ctx_.canvas.fill_rect(cell, colour::kFillSelected);
        text_colour = colour::kPale;
      } else if (hovered && !state_.busy) {
        ctx_.canvas.fill_rect(cell, colour::kFillHover);
      }
      ctx_.canvas.draw_text(x, text_y, text, text_colour);
      x += width + cw;
    }
  }

  void paint_goggles_note(std::size_t line) {
    std::string_view note;
    if (const auto hint = selection_row_hint(state_.selection, kRowGoggles)) {
      note = hint->text;
    } else if (state_.selection[kRowSam] == kWeaponHighDetail) {
      note = "-- SAM HIGH DETAIL rebuilds his goggles";
    }
    if (note.empty()) return;
    draw_text_clipped(ctx_, line_x_, line_top(line) + text_offset_, note, colour::kMutedGreen, badge_end_);
  }

  // The PREVIEW frame from the content top down to `bottom`, with the gallery link and the view
  // toggle set into its top edge, the previewed picture and its caption line.
  void paint_preview(std::int32_t left, std::int32_t right, std::int32_t bottom) {
    const std::int32_t top = ctx_.px(kContentTop);
    const std::int32_t cw = ctx_.char_width;
    const std::int32_t lh = ctx_.line_height;
    draw_titled_frame(ctx_, {left, top, right, bottom}, "PREVIEW", colour::kDarkGreen);

    constexpr std::string_view kGallery = "[ GALLERY ]";
    const std::int32_t gallery_width = ctx_.canvas.text_width(kGallery);
    const std::int32_t gallery_x = right - ctx_.px(10) - gallery_width;
    ctx_.canvas.fill_rect({gallery_x - ctx_.px(4), top, gallery_x + gallery_width + ctx_.px(4), top + 1},
                          colour::kBackground);
    draw_link_text(ctx_, state_, gallery_x, top - lh / 2, kGallery, action::kModelGallery);
    draw_view_toggle(ctx_, state_, gallery_x - ctx_.px(14), top);

    const std::vector<PreviewEntry> entries = picture_names_for_item(state_);
    if (state_.preview_index >= entries.size()) state_.preview_index = 0;
    const PreviewEntry& entry = entries[state_.preview_index];
    draw_picture_fitted(ctx_.canvas, state_, entry.picture,
                        {left + ctx_.px(8), top + ctx_.px(12), right - ctx_.px(8), bottom - ctx_.px(26)});

    const std::int32_t caption_y = bottom - (lh + ctx_.px(8));
    std::int32_t caption_right = right - ctx_.px(8);
    if (entries.size() > 1) {
      const std::string counter = fmt::format("{}/{}", state_.preview_index + 1, entries.size());
      const std::int32_t counter_x = right - ctx_.px(10) - 4 * cw - ctx_.canvas.text_width(counter);
      ctx_.canvas.draw_text(counter_x, caption_y, counter, colour::kGreen);
      draw_link_text(ctx_, state_, counter_x - 4 * cw, caption_y, "[<]", action::kPreviewPrevious);
      draw_link_text(ctx_, state_, right - ctx_.px(10) - 3 * cw, caption_y, "[>]", action::kPreviewNext);
      caption_right = counter_x - 4 * cw - ctx_.px(8);
    }
    draw_text_clipped(ctx_, left + ctx_.px(10), caption_y, entry.caption, colour::kLightGreen, caption_right);
  }

  const PaintContext& ctx_;
  UiState& state_;
  const std::int32_t column_right_;  // right edge of the group frames
  const std::int32_t badge_end_;     // where right-aligned texts of a line end
  const std::int32_t line_x_;        // markers of choices, titles of option rows, notes
  const std::int32_t pitch_;         // from one line of a frame to the next
  const std::int32_t line_height_;   // of a line's fill and region
  const std::int32_t text_offset_;   // from a line's top to its text
  std::int32_t frame_top_ = 0;       // of the group being drawn
};

}  // namespace

void paint_option_group_page(const PaintContext& ctx, UiState& state, std::span<const std::size_t> groups) {
  OptionPage page(ctx, state);
  std::int32_t top = ctx.px(kContentTop);
  for (const std::size_t g : groups) top = page.paint_group(g, top);
  page.paint_right_column();
}

}  // namespace bs::ui
