#pragma once
// The parts of the PNG file format that the reader and the writer share: the signature, the
// chunk frame with its CRC, the colour types and the geometry of the seven Adam7 passes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace bs::png {

inline constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

// The largest chunk length (and width, height) the format allows: 2^31 - 1.
inline constexpr std::uint32_t kMaxUint31 = 0x7FFFFFFFu;

enum class ColourType : std::uint8_t { Grayscale = 0, Rgb = 2, Indexed = 3, GrayscaleAlpha = 4, Rgba = 6 };

// Samples per pixel of a colour type; 0 for a byte that names none.
unsigned channels_of(std::uint8_t colour_type);

// Whether the bit depth is allowed for the colour type.
bool valid_depth(std::uint8_t colour_type, std::uint8_t depth);

// Bytes of one row of `width` pixels (low depths are packed, rounded up to whole bytes).
std::uint64_t row_bytes(std::uint64_t width, unsigned bits_per_pixel);

// CRC-32 of a chunk: over the four type bytes and the data.
std::uint32_t chunk_crc(std::span<const std::uint8_t> type_and_data);

std::uint32_t load_be32(const std::uint8_t* p);
void store_be32(std::uint8_t* p, std::uint32_t value);

// Appends length, type, data and CRC of one chunk.
void append_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data);

// One Adam7 pass: its first pixel and its steps. A non-interlaced picture is one pass of
// origin (0, 0) and steps (1, 1).
struct Pass {
  std::uint32_t x0, y0, dx, dy;

  // Columns and rows of the pass in a picture of the given size (0 when the pass is empty).
  std::uint32_t columns(std::uint32_t width) const { return width > x0 ? (width - x0 + dx - 1) / dx : 0; }
  std::uint32_t rows(std::uint32_t height) const { return height > y0 ? (height - y0 + dy - 1) / dy : 0; }
};

inline constexpr Pass kWholePicture = {0, 0, 1, 1};
inline constexpr std::array<Pass, 7> kAdam7 = {{
    {0, 0, 8, 8}, {4, 0, 8, 8}, {0, 4, 4, 8}, {2, 0, 4, 4}, {0, 2, 2, 4}, {1, 0, 2, 2}, {0, 1, 1, 2},
}};

}  // namespace bs::png
