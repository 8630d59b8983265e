/*
 * Turns a picture name into a ready bitmap and draws it fitted into a box. The draw functions call
 * load_picture, which looks in the cache of the UiState first and otherwise lets decode_named
 * choose the table, the decoder and the tint from the name and the view. The bytes come through a
 * PictureSource, so the same path serves the embedded pack and pictures supplied by a caller.
 * Failures are cached like successes; only unknown names leave no trace.
 */
#include "ui/preview_pictures.h"

#include <algorithm>
#include <array>
#include <limits>

#include "bild/image_filters.h"
#include "bild/png.h"
#include "ui/picture_pack.h"

// Start and end of the picture pack, placed by the assembler file the build generates.
extern "C" const std::uint8_t bs_preview_pictures_begin[];
// Both symbols are declared as arrays so that their names give the addresses themselves. As
// pointers they would be read from memory, and the first bytes of the pack would be taken for an
// address.
extern "C" const std::uint8_t bs_preview_pictures_end[];

namespace bs::ui {

namespace {

// The HUD previews are pictures of green console graphics: they stay green in either view.
bool always_green(std::string_view name) { return name == "hud_modern" || name == "hud_original"; }

// Previews without a colour JPEG that show skins, finishes, the game's screens or the gallery
// keep their own colours in the colour view; the rest are shown green.
bool keeps_own_colours(std::string_view name) {
  // The test is on the beginning of the name only. decode_named asks it last, after the HUD
  // pictures and the names with a colour JPEG are dealt with.
  constexpr std::string_view kPrefixes[] = {"blatt_", "gh_lack_", "pn_lack_", "mn_", "maps_", "genload_", "gal_"};
  return std::any_of(std::begin(kPrefixes), std::end(kPrefixes),
                     [&](std::string_view prefix) { return name.starts_with(prefix); });
}

// One source pixel of a tinted picture: its green value as the brightness of the console green.
std::array<std::uint8_t, 3> tinted_rgb(std::uint8_t green) {
  // The clamp to 26 comes first because the subtraction is unsigned and would wrap for darker
  // pixels. The rest stretches 26..255 to 0..255: green 140 gives 114 * 255 / 229 = 126, and from
  // that the colour 27, 114, 37.
  const std::uint32_t t = (std::max<std::uint32_t>(green, 26) - 26) * 255 / 229;
  return {static_cast<std::uint8_t>(t * 56 / 255), static_cast<std::uint8_t>(t * 232 / 255),
          static_cast<std::uint8_t>(t * 76 / 255)};
}

// Null stands both for bytes the source lacks and for bytes that do not decode; load_picture
// caches the two alike.
Picture png_picture(const PictureSource& source, PictureTable table, std::string_view name, bool tint) {
  const auto bytes = source(table, name);
  if (!bytes) return nullptr;
  return decode_png_to_dib(*bytes, tint);
}

Picture gdip_picture(const PictureSource& source, PictureTable table, std::string_view name) {
  const auto bytes = source(table, name);
  if (!bytes) return nullptr;
  return platform::decode_picture_gdip(*bytes);
}

// How the named picture is decoded in the view the colour flag says; nothing for a name that is
// in no table.
std::optional<Picture> decode_named(std::string_view name, bool colour, const PictureSource& source) {
  // The two singles are handled before the preview check, which would reject their names. Neither
  // depends on the colour flag.
  if (name == kEmblemPicture) return png_picture(source, PictureTable::singles, name, false);
  if (name == kHeaderBandPicture) return gdip_picture(source, PictureTable::singles, name);
  // An empty optional means an unknown name and is not cached, while an optional holding a null
  // picture means a known picture that failed and is. Mixing them up would either cache arbitrary
  // names or retry failures on each paint.
  if (!is_png_preview(name)) return std::nullopt;
  if (!colour || always_green(name)) return png_picture(source, PictureTable::png_previews, name, true);
  if (has_colour_jpeg(name)) {
    // If the JPEG cannot be decoded, the PNG stands in, tinted green even though the colour view
    // is on.
    if (Picture picture = gdip_picture(source, PictureTable::colour_jpegs, name)) return picture;
    return png_picture(source, PictureTable::png_previews, name, true);
  }
  return png_picture(source, PictureTable::png_previews, name, !keeps_own_colours(name));
}

}  // namespace

std::span<const std::uint8_t> embedded_picture_pack() {
  return {bs_preview_pictures_begin, static_cast<std::size_t>(bs_preview_pictures_end - bs_preview_pictures_begin)};
}

PictureSource embedded_pictures() {
  return [](PictureTable table, std::string_view name) {
    return find_packed_picture(embedded_picture_pack(), table, name);
  };
}

// A name outside the PNG table gives false in both views, so the emblem and the header band each
// need only one cache entry.
bool picture_colour_flag(const UiState& state, std::string_view name) {
  return !state.launcher.preview_green && is_png_preview(name);
}

// A hit may be a null picture, which is returned at once and so spares a second attempt. Nothing
// is evicted here, but the key limits the growth: two entries for each of the 152 previews and one
// for each single, 306 at most.
Picture load_picture(UiState& state, std::string_view name, const PictureSource& source) {
  const bool colour = picture_colour_flag(state, name);
  for (const PictureCacheEntry& entry : state.picture_cache) {
    if (entry.name == name && entry.colour == colour) return entry.picture;
  }
  std::optional<Picture> decoded = decode_named(name, colour, source);
  if (!decoded) return nullptr;
  state.picture_cache.push_back({std::string(name), colour, *decoded});
  return *decoded;
}

Picture load_picture(UiState& state, std::string_view name) { return load_picture(state, name, embedded_pictures()); }

std::unique_ptr<platform::Bitmap> decode_png_to_dib(std::span<const std::uint8_t> bytes, bool tint) {
  auto decoded = decode_png(bytes);
  if (!decoded) return nullptr;
  RgbaImage image = std::move(*decoded);
  if (image.width > kPreviewMaxWidth) {
    // The product is taken in 64 bits because height * 840 can exceed 32 bits. A very flat picture
    // such as 1680 x 1 would come out 0 high, hence the minimum of 1.
    const std::uint64_t height = std::uint64_t{image.height} * kPreviewMaxWidth / image.width;
    image = resize_image(image, kPreviewMaxWidth, static_cast<std::uint32_t>(std::max<std::uint64_t>(height, 1)));
  }
  // The bitmap takes signed sizes, so both sides must fit before the casts. The height can still
  // be large here, as only the width is narrowed.
  constexpr auto kMaxSide = static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
  if (image.width > kMaxSide || image.height > kMaxSide) return nullptr;
  auto dib = platform::create_dib_section(static_cast<std::int32_t>(image.width),
                                          static_cast<std::int32_t>(image.height));
  if (!dib) return nullptr;
  const std::span<std::uint8_t> bits = dib->bits();
  const std::size_t pixels = std::size_t{image.width} * image.height;
  // One running index serves both buffers, which relies on the bitmap having its rows in the
  // image's order with no padding between them.
  for (std::size_t i = 0; i < pixels; ++i) {
    const std::uint8_t* rgba = &image.pixels[4 * i];
    std::uint8_t* bgra = &bits[4 * i];
    const std::array<std::uint8_t, 3> rgb = tint ? tinted_rgb(rgba[1]) : std::array{rgba[0], rgba[1], rgba[2]};
    // The bitmap stores blue first, so red and blue change places.
    bgra[0] = rgb[2];
    bgra[1] = rgb[1];
    bgra[2] = rgb[0];
    bgra[3] = 255;
  }
  return dib;
}

Rect fitted_picture_rect(std::int32_t picture_width, std::int32_t picture_height, const Rect& box) {
  const float scale_x = static_cast<float>(box.width()) / static_cast<float>(picture_width);
  const float scale_y = static_cast<float>(box.height()) / static_cast<float>(picture_height);
  // The lower limit is applied last and wins over the fit, so a huge picture can stick out of its
  // box: 10000 wide in a box of 100 becomes 200 wide and starts at -50.
  const float scale = std::max(std::min(std::min(scale_x, scale_y), 3.0f), 0.02f);
  const std::int32_t width = saturate_to_i32(static_cast<float>(picture_width) * scale);
  const std::int32_t height = saturate_to_i32(static_cast<float>(picture_height) * scale);
  // The edges are added in 64 bits because left + right may overflow 32. For a 2000 x 1000 picture
  // in a 400 x 300 box the scale is 0.2, the height 200 and the top (0 + 300 - 200) / 2 = 50.
  const std::int64_t x = (std::int64_t{box.left} + box.right - width) / 2;
  const std::int64_t y = (std::int64_t{box.top} + box.bottom - height) / 2;
  return {saturate_to_i32(static_cast<double>(x)), saturate_to_i32(static_cast<double>(y)),
          saturate_to_i32(static_cast<double>(x + width)), saturate_to_i32(static_cast<double>(y + height))};
}

Rect draw_picture_fitted(Canvas& canvas, UiState& state, std::string_view name, const Rect& box,
                         const PictureSource& source) {
  // Loading comes before the check of the box, so a box without room still fills the cache.
  const Picture picture = load_picture(state, name, source);
  if (!picture || box.width() <= 0 || box.height() <= 0) return {};
  const Rect covered = fitted_picture_rect(picture->width(), picture->height(), box);
  canvas.draw_picture(*picture, covered);
  return covered;
}

Rect draw_picture_fitted(Canvas& canvas, UiState& state, std::string_view name, const Rect& box) {
  return draw_picture_fitted(canvas, state, name, box, embedded_pictures());
}

}  // namespace bs::ui
