#pragma once
// What the drawing tests share: a paint at the reference size with a font of 8 x 16 pixels, the
// recorded calls they expect, and the regions a paint registered.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "report/reader_detail.h"
#include "ui/draw_kit.h"
#include "ui/recording_canvas.h"
#include "ui/ui_state.h"

namespace bs::ui {

// The ids of the regions in the order they were registered.
inline std::vector<ActionId> region_ids(const UiState& state) {
  std::vector<ActionId> ids;
  for (const HitRegion& region : state.regions) ids.push_back(region.id);
  return ids;
}

// The rectangle of the first region with the id.
inline std::optional<Rect> find_region(const UiState& state, ActionId id) {
  const auto found = std::find_if(state.regions.begin(), state.regions.end(),
                                  [&](const HitRegion& region) { return region.id == id; });
  if (found == state.regions.end()) return std::nullopt;
  return found->rect;
}

// The reference client of 880 x 800 at unit 96, where design pixels are pixels, and what a
// page test asks of the calls and regions it recorded.
struct ReferencePaint {
  // No paint of any test may show a system text: an error value in its debugging form or a German
  // text of the readers, the older tool's undo or the content build (a new road for one fails here).
  ~ReferencePaint() {
    for (const DrawCall& call : canvas.texts()) EXPECT_FALSE(is_system_text(call.text)) << call.text;
  }

  RecordingCanvas canvas{{8, 16}};
  CutList cuts;
  UiState state;
  PaintContext ctx{canvas, cuts, 8, 16, 880, 800, 96};

  std::vector<ActionId> ids() const { return region_ids(state); }
  std::optional<Rect> region(ActionId id) const { return find_region(state, id); }

  // The texts drawn with their top-left corner in the rectangle.
  std::vector<DrawCall> texts_in(const Rect& area) const {
    std::vector<DrawCall> out;
    for (const DrawCall& call : canvas.texts()) {
      if (area.contains(call.rect.left, call.rect.top)) out.push_back(call);
    }
    return out;
  }

  std::vector<DrawCall> texts_equal(std::string_view text) const {
    std::vector<DrawCall> out;
    for (const DrawCall& call : canvas.texts()) {
      if (call.text == text) out.push_back(call);
    }
    return out;
  }

  // The fills with their top-left corner in the rectangle.
  std::vector<DrawCall> fills_in(const Rect& area) const {
    std::vector<DrawCall> out;
    for (const DrawCall& call : canvas.calls()) {
      if (call.kind == DrawCall::Kind::fill && area.contains(call.rect.left, call.rect.top)) out.push_back(call);
    }
    return out;
  }

  bool has_call(const DrawCall& wanted) const {
    const auto& calls = canvas.calls();
    return std::find(calls.begin(), calls.end(), wanted) != calls.end();
  }
};

inline DrawCall text_at(std::int32_t x, std::int32_t y, std::string text, Colour colour, Font font = Font::normal) {
  return {.kind = DrawCall::Kind::text, .rect = {x, y, x, y}, .colour = colour, .text = std::move(text), .font = font};
}

inline DrawCall fill_at(Rect rect, Colour colour) {
  return {.kind = DrawCall::Kind::fill, .rect = rect, .colour = colour};
}

inline DrawCall line_at(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, Colour colour) {
  return {.kind = DrawCall::Kind::line, .rect = {x0, y0, x1, y1}, .colour = colour};
}

}  // namespace bs::ui
