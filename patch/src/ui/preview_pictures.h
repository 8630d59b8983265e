#pragma once
// The pictures of the window, looked up by name: previews of the items, the model gallery, the
// header band and the emblem. A picture is decoded once per name and view and kept in UiState's
// picture cache as a ready bitmap, so that a paint only stretches bitmaps; one that fails to
// decode is kept as missing and never tried again. PNG previews go through our own PNG decoder
// into a DIB section, scaled down to 840 pixels across when wider, and in the green view
// tinted to the window's console green; JPEGs (and the PNGs GDI+ reads) go through GDI+, which
// only the Windows build has.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string_view>

#include "platform/bitmap.h"
#include "ui/canvas.h"
#include "ui/geometry.h"
#include "ui/picture_tables.h"
#include "ui/ui_state.h"

namespace bs::ui {

// A decoded picture; null for none.
using Picture = std::shared_ptr<const platform::Bitmap>;

// Where the pictures' bytes come from: the pack built into the program, or a test's own.
// Nothing when the table has no such picture.
using PictureSource =
    std::function<std::optional<std::span<const std::uint8_t>>(PictureTable table, std::string_view name)>;

// The pack of pictures that the build made and linked into the program.
std::span<const std::uint8_t> embedded_picture_pack();
PictureSource embedded_pictures();

// Previews wider than this are scaled down to it when they are decoded.
inline constexpr std::uint32_t kPreviewMaxWidth = 840;

// The cache key's colour flag: set for a PNG preview in the colour view, clear in the green
// view and for every other name.
bool picture_colour_flag(const UiState& state, std::string_view name);

// The named picture from the cache, decoded and cached on first use. Nothing for a picture that
// failed to decode, and nothing (with nothing cached) for a name that is in no table.
Picture load_picture(UiState& state, std::string_view name, const PictureSource& source);
Picture load_picture(UiState& state, std::string_view name);

// PNG bytes through our PNG decoder into a DIB section, 840 pixels across at most; tinted, only
// the green channel counts and becomes the console green (#38E84C at full brightness, black at
// 26 and below); untinted, the picture's own colours. Alpha is 255 either way. Nothing when the
// bytes do not decode or the section cannot be made.
std::unique_ptr<platform::Bitmap> decode_png_to_dib(std::span<const std::uint8_t> bytes, bool tint);

// Where a picture of that size lands fitted into the box: scaled by the smaller of the box's
// and the picture's width and height ratios, but by no more than 3 and no less than 0.02, and
// centred. Both picture sides must be positive.
Rect fitted_picture_rect(std::int32_t picture_width, std::int32_t picture_height, const Rect& box);

// Draws the named picture fitted into the box and gives the rectangle it covers; four zeros
// when there is no picture or the box has no width or height.
Rect draw_picture_fitted(Canvas& canvas, UiState& state, std::string_view name, const Rect& box,
                         const PictureSource& source);
Rect draw_picture_fitted(Canvas& canvas, UiState& state, std::string_view name, const Rect& box);

}  // namespace bs::ui
