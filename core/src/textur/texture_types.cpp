/*
 * Gives a format code its display text: a known tag's value is the index into a table kept in enum
 * order, while Other prints the raw byte.
 */
#include "textur/texture_types.h"

#include <array>
#include <fmt/format.h>

namespace bs {

std::string texture_format_name(TextureFormat format) {
  static constexpr std::array<const char*, 13> kNames = {"P8",     "RGBA7", "RGB16", "DXT1", "RGB8",
                                                         "RGBA8",  "NODATA", "DXT3", "DXT5", "L8",
                                                         "G16",    "RRRGGGBBB", "V8U8"};
  if (format.tag != TextureFormatTag::Other) return kNames[static_cast<std::size_t>(format.tag)];
  return fmt::format("Format {}", format.raw);
}

}  // namespace bs
