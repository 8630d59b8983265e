#pragma once
// What the drawing tests share: a paint at the reference size with a font of 8 x 16 pixels, the
// recorded calls they expect, and the regions a paint registered.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ui/draw_kit.h"
#include "ui/recording_canvas.h"
#include "ui/ui_state.h"

namespace bs::ui {

// The reference client of 880 x 800 at unit 96, where design pixels are pixels.
struct ReferencePaint {
  RecordingCanvas canvas{{8, 16}};
  CutList cuts;
  UiState state;
  PaintContext ctx{canvas, cuts, 8, 16, 880, 800, 96};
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

}  // namespace bs::ui
