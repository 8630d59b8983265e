#pragma once
// The size a PNG file declares in its header, read without decoding anything, so that a caller
// can refuse a picture of the wrong size before memory for its pixels is taken.

#include <cstdint>
#include <optional>
#include <span>

namespace bs {

struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Width and height from the IHDR chunk that must follow the signature; nothing when the bytes do
// not begin that way. The chunk's CRC and the rest of the file are left to the decoder.
std::optional<PngSize> read_png_size(std::span<const std::uint8_t> bytes);

}  // namespace bs
