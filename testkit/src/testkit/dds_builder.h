#pragma once
// Writes DDS files from the format rules, for tests and fuzz seeds: the 128-byte header the way
// common tools write it, then each level's bytes, largest first, either filled with a pattern
// that tells levels apart or encoded from a picture by the program's own mip encoder.

#include <cstdint>
#include <optional>

#include "bild/rgba_image.h"
#include "testkit/files.h"

namespace bs::testkit {

enum class DdsForm { DXT1, DXT3, DXT5, RGBA8 };

// Bytes of one level of w x h (sides of 0 count as 1).
std::size_t dds_form_level_size(DdsForm form, std::uint32_t width, std::uint32_t height);

// The pattern bytes of level `level` of w x h.
Bytes dds_level_pattern(DdsForm form, std::uint32_t width, std::uint32_t height, std::uint32_t level);

// A DDS file with `levels` levels (each side halved per level, never below 1). The header's
// level count is `levels` unless `header_levels` says otherwise (files may claim more or fewer).
Bytes make_dds(DdsForm form, std::uint32_t width, std::uint32_t height, std::uint32_t levels = 1,
               std::optional<std::uint32_t> header_levels = std::nullopt);

// A DDS file of real texture data: `image` encoded in `form`, halved and encoded again while both
// sides are greater than `min_side` (the program's mip chain).
Bytes make_dds_from_image(DdsForm form, const RgbaImage& image, std::uint32_t min_side = 1);

}  // namespace bs::testkit
