#pragma once
// One mip level of a texture record as an RGBA picture: P8 (with a palette), DXT1, DXT3, DXT5,
// RGB8, RGBA8, L8 and V8U8. Pixels the level's data does not reach stay transparent black, and
// data beyond the picture is ignored. Pure function.

#include <cstddef>
#include <optional>

#include "bild/rgba_image.h"
#include "textur/texture_body.h"
#include "textur/texture_types.h"

namespace bs {

// Level `level` (0 the largest) of `record` as a picture of the mip's size, each side raised to
// 1 when 0. Nothing when there is no such level, when the format is none of the eight above,
// for P8 without a palette, and when the picture's byte count would not fit in 32 bits. A P8
// colour index past the palette gives (255, 0, 255, 255).
std::optional<RgbaImage> decode_texture_level(const TextureRecord& record, std::size_t level,
                                              const PaletteRecord* palette = nullptr);

}  // namespace bs
