#pragma once
// The names of the pictures built into the program, in three tables: the PNG previews (item
// previews, Sam's suits and outfits, the model gallery, skins and finishes, HUD, map and loading
// pictures), the colour JPEGs (a picture in real colours for each preview that is a model shown
// from the outside), and the two single pictures, the header band and the emblem. Every name
// stands once in its table; a colour JPEG has the name of its PNG preview.
// This file needs only the standard library: the build-time card generator compiles it too.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace bs::ui {

enum class PictureTable : std::uint8_t { png_previews = 0, colour_jpegs = 1, singles = 2 };

inline constexpr PictureTable kAllPictureTables[] = {PictureTable::png_previews, PictureTable::colour_jpegs,
                                                     PictureTable::singles};

inline constexpr std::size_t kPngPreviewCount = 152;
inline constexpr std::size_t kColourJpegCount = 77;

// The header band (a JPEG) and the emblem (a PNG), the two rows of the single pictures.
inline constexpr std::string_view kHeaderBandPicture = "kopfband";
inline constexpr std::string_view kEmblemPicture = "emblem";

// The names of a table in table order.
std::span<const std::string> picture_names(PictureTable table);

bool is_png_preview(std::string_view name);
bool has_colour_jpeg(std::string_view name);

}  // namespace bs::ui
