/*
 * Holds the small rules of the PNG format: which colour types and depths exist, how long a row is,
 * and how a chunk is framed. append_chunk builds on store_be32 and chunk_crc to add a complete
 * chunk to a growing byte vector.
 */
#include "bild/png_format.h"

#include <algorithm>

#include <zlib.h>

namespace bs::png {

unsigned channels_of(std::uint8_t colour_type) {
  switch (colour_type) {
    case 0: return 1;
    case 2: return 3;
    case 3: return 1;
    case 4: return 2;
    case 6: return 4;
    default: return 0;
  }
}

bool valid_depth(std::uint8_t colour_type, std::uint8_t depth) {
  switch (colour_type) {
    case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
    case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
    case 2:
    case 4:
    case 6: return depth == 8 || depth == 16;
    default: return false;
  }
}

// Adding 7 rounds up: 10 pixels of 1 bit give 17 / 8 = 2 bytes.
std::uint64_t row_bytes(std::uint64_t width, unsigned bits_per_pixel) { return (width * bits_per_pixel + 7) / 8; }

std::uint32_t chunk_crc(std::span<const std::uint8_t> type_and_data) {
  // zlib's crc32 takes a 32-bit length; a chunk (type and at most 2^31 - 1 data bytes) fits.
  return static_cast<std::uint32_t>(
      crc32(crc32(0L, Z_NULL, 0), type_and_data.data(), static_cast<uInt>(type_and_data.size())));
}

std::uint32_t load_be32(const std::uint8_t* p) {
  // Each byte is widened before its shift; as a promoted int, a high byte moved by 24 could run
  // into the sign bit.
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

void store_be32(std::uint8_t* p, std::uint32_t value) {
  p[0] = static_cast<std::uint8_t>(value >> 24);
  p[1] = static_cast<std::uint8_t>(value >> 16);
  p[2] = static_cast<std::uint8_t>(value >> 8);
  p[3] = static_cast<std::uint8_t>(value);
}

void append_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
  const std::size_t start = out.size();
  // The 12 bytes are length, type and CRC, four each. Resizing may move the storage, so `data`
  // must not point into `out`.
  out.resize(start + 12 + data.size());
  std::uint8_t* p = out.data() + start;
  store_be32(p, static_cast<std::uint32_t>(data.size()));
  // Reads four characters unchecked, so `type` must have at least that many.
  for (std::size_t i = 0; i < 4; ++i) p[4 + i] = static_cast<std::uint8_t>(type[i]);
  if (!data.empty()) std::copy(data.begin(), data.end(), p + 8);
  // The CRC leaves out the length field; for an empty chunk it covers just the four type bytes.
  store_be32(p + 8 + data.size(), chunk_crc({p + 4, 4 + data.size()}));
}

}  // namespace bs::png
