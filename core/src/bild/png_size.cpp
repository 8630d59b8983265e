#include "bild/png_size.h"

#include <algorithm>
#include <cstring>

#include "bild/png_format.h"

namespace bs {

std::optional<PngSize> read_png_size(std::span<const std::uint8_t> bytes) {
  // Signature (8), chunk length (4) and type (4), then width and height (4 each).
  constexpr std::size_t kHeaderEnd = 24;
  if (bytes.size() < kHeaderEnd || !std::equal(png::kSignature.begin(), png::kSignature.end(), bytes.begin()))
    return std::nullopt;
  if (png::load_be32(bytes.data() + 8) != 13 || std::memcmp(bytes.data() + 12, "IHDR", 4) != 0) return std::nullopt;
  return PngSize{png::load_be32(bytes.data() + 16), png::load_be32(bytes.data() + 20)};
}

}  // namespace bs
