#pragma once
// Texture records in memory: the body of a `Texture` export (or of a DDS file) as mip levels,
// and the one-byte texture format code.

#include <cstdint>
#include <string>
#include <vector>

namespace bs {

// The format code of a texture. Codes 0 to 12 are known; any other byte is carried along
// unchanged, and the raw byte is what is written back.
enum class TextureFormatTag : std::uint8_t {
  P8 = 0,
  RGBA7 = 1,
  RGB16 = 2,
  DXT1 = 3,
  RGB8 = 4,
  RGBA8 = 5,
  NODATA = 6,
  DXT3 = 7,
  DXT5 = 8,
  L8 = 9,
  G16 = 10,
  RRRGGGBBB = 11,
  V8U8 = 12,
  Other = 13,
};

struct TextureFormat {
  TextureFormatTag tag = TextureFormatTag::Other;
  std::uint8_t raw = 0;

  static TextureFormat from_byte(std::uint8_t code) {
    return {code <= 12 ? static_cast<TextureFormatTag>(code) : TextureFormatTag::Other, code};
  }
  static TextureFormat of(TextureFormatTag tag) { return {tag, static_cast<std::uint8_t>(tag)}; }

  friend bool operator==(const TextureFormat&, const TextureFormat&) = default;
};

// "P8", "DXT1", … for the known codes; "Format {}" with the byte for any other.
std::string texture_format_name(TextureFormat format);

struct TextureMip {
  std::vector<std::uint8_t> data;
  std::uint32_t usize = 0;
  std::uint32_t vsize = 0;
  std::uint32_t jump_mark = 0;  // absolute offset just past `data` in the package; 0 when not yet written

  friend bool operator==(const TextureMip&, const TextureMip&) = default;
};

struct TextureRecord {
  std::vector<TextureMip> mips;  // largest first
  std::int64_t palette = 0;      // object reference of the Palette property; 0 when none
  std::int32_t usize = 0;
  std::int32_t vsize = 0;
  TextureFormat format;

  friend bool operator==(const TextureRecord&, const TextureRecord&) = default;
};

}  // namespace bs
