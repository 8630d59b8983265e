#pragma once
// DDS files and texture records: reading the four forms the game's HUD sheets, maps and loading
// pictures use (DXT1, DXT3, DXT5 and uncompressed 32-bit pixels) and writing them, with a fresh
// header or with the header of an original file kept as far as the new texture allows.

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "textur/texture_types.h"

namespace bs {

inline constexpr std::size_t kDdsHeaderSize = 128;  // magic and the 124-byte header

// The levels that fit, largest first, down to 1 x 1 or the header's level count; the bytes after
// the last level taken are ignored. Errors: "keine DDS-Datei", "unbekanntes FourCC {}",
// "{} Bit pro Pixel kann ich nicht lesen", "keine Bilddaten".
std::expected<TextureRecord, std::string> read_dds(std::span<const std::uint8_t> bytes);

// A DDS file with a fresh header and the record's levels as they stand.
std::expected<std::vector<std::uint8_t>, std::string> write_dds(const TextureRecord& texture);

// A DXT texture under the template file's header, changed only where the size, level count and
// format require; other formats (or a template that is no DDS file) get a fresh header.
std::expected<std::vector<std::uint8_t>, std::string> write_dds_from_template(const TextureRecord& texture,
                                                                             std::span<const std::uint8_t> original);

// Bytes of one level of w x h in a DDS format (sides of 0 count as 1); saturates instead of
// overflowing. Only DXT1, DXT3, DXT5 and RGBA8 have a size here; other formats give 0.
std::uint64_t dds_level_size(TextureFormat format, std::uint64_t width, std::uint64_t height);

}  // namespace bs
