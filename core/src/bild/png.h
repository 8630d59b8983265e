#pragma once
// PNG files to pictures and back. The reader accepts every standard PNG form and hands the
// program 8-bit RGBA: palette and low-depth pictures are expanded, a tRNS chunk becomes alpha,
// pictures without alpha get an opaque one, interlaced pictures are de-interlaced and 16-bit
// samples keep their high byte; 16-bit grey is refused. The writer writes 8-bit RGBA.
// Errors are texts for the caller; nothing is logged. No state: any thread may call these.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "bild/rgba_image.h"

namespace bs {

// The reader's own working memory (row buffers) per picture. The picture it returns is not
// counted; its size is bounded by what fits in 32 bits and by what the compressed data can hold,
// and a picture larger than this limit is allocated only after its data has read to the end.
inline constexpr std::size_t kPngReaderMemoryLimit = 64u * 1024u * 1024u;

// Decodes the first image of PNG data held in memory.
std::expected<RgbaImage, std::string> decode_png(std::span<const std::uint8_t> bytes);

// Reads a whole file and decodes it. A file that cannot be read gives "<path>: <system text>".
std::expected<RgbaImage, std::string> load_png_file(const std::filesystem::path& path);

// Encodes a picture as an 8-bit RGBA PNG, not interlaced, zlib level 6 with an adaptive row filter.
std::expected<std::vector<std::uint8_t>, std::string> encode_png(const RgbaImage& image);

// Writes the picture as a PNG file, replacing one of that name. Success means the whole file
// was written and flushed to the system; a failure of any write gives "<path>: <reason>".
std::expected<void, std::string> save_png(const std::filesystem::path& path, const RgbaImage& image);

}  // namespace bs
