/*
 * Converts between DDS bytes and texture records through fixed byte offsets in the 128-byte
 * header, with the mip levels packed directly behind it. read_dds takes size, level count and
 * format from the header, then walks the levels and sizes each with dds_level_size. write_dds
 * builds a header field by field, while write_dds_from_template copies an existing one and patches
 * it, handing over to write_dds when the template or the format rules that out. Both writers share
 * the helpers for linear size, level count and level data.
 */
#include "dds/dds.h"

#include <fmt/format.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include "reader/byte_writer.h"
#include "text/utf8.h"

namespace bs {

namespace {

constexpr std::uint32_t kFlagsBase = 0x81007;  // caps, height, width, pixel format, linear size
constexpr std::uint32_t kFlagMipCount = 0x20000;
constexpr std::uint32_t kCapsTexture = 0x1000;
// Two bits that are set and cleared as a pair; with the texture bit a chain of levels has caps
// 0x401008.
constexpr std::uint32_t kCapsComplexMipmap = 0x400008;
constexpr std::uint32_t kPixelFourCc = 0x4;
constexpr std::uint32_t kPixelRgbAlpha = 0x41;

// Offsets count from the start of the file, magic included. The four masks fill 92 to 107, so the
// caps follow at 108.
constexpr std::size_t kAtFlags = 8, kAtHeight = 12, kAtWidth = 16, kAtLinearSize = 20, kAtMipCount = 28,
                      kAtPixelSize = 76, kAtPixelFlags = 80, kAtFourCc = 84, kAtBitCount = 88, kAtMasks = 92,
                      kAtCaps = 108;

// Little-endian on whatever machine runs this. The caller must make sure that at + 4 bytes exist.
std::uint32_t u32_at(std::span<const std::uint8_t> bytes, std::size_t at) {
  return static_cast<std::uint32_t>(bytes[at]) | (static_cast<std::uint32_t>(bytes[at + 1]) << 8) |
         (static_cast<std::uint32_t>(bytes[at + 2]) << 16) | (static_cast<std::uint32_t>(bytes[at + 3]) << 24);
}

// Demands the whole header along with the magic, so after a true result the kAt offsets can be
// read without further length checks.
bool has_magic(std::span<const std::uint8_t> bytes) {
  return bytes.size() >= kDdsHeaderSize && std::memcmp(bytes.data(), "DDS ", 4) == 0;
}

// An overflow gives the largest 64-bit value, so read_dds sees a level that cannot fit instead of
// a small wrapped size.
std::uint64_t saturating_mul(std::uint64_t a, std::uint64_t b) {
  std::uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product)) return std::numeric_limits<std::uint64_t>::max();
  return product;
}

// The null result doubles as the "not DXT" answer for is_dxt and write_dds.
const char* fourcc_of(TextureFormatTag tag) {
  switch (tag) {
    case TextureFormatTag::DXT1: return "DXT1";
    case TextureFormatTag::DXT3: return "DXT3";
    case TextureFormatTag::DXT5: return "DXT5";
    default: return nullptr;
  }
}

bool is_dxt(TextureFormat format) { return fourcc_of(format.tag) != nullptr; }

// NODATA, RRRGGGBBB and codes without a name are formats nobody can write.
bool is_unknown(TextureFormat format) {
  return format.tag == TextureFormatTag::NODATA || format.tag == TextureFormatTag::RRRGGGBBB ||
         format.tag == TextureFormatTag::Other;
}

// A single level is written as 0, which read_dds takes as 1 again.
std::uint32_t mip_count_field(std::size_t levels) { return levels > 1 ? static_cast<std::uint32_t>(levels) : 0; }

std::uint32_t top_level_size(const TextureRecord& texture) {
  // The header's linear-size field has 32 bits; larger sizes cannot be described anyway.
  return static_cast<std::uint32_t>(dds_level_size(texture.format, static_cast<std::uint32_t>(texture.usize),
                                                   static_cast<std::uint32_t>(texture.vsize)));
}

void append_levels(std::vector<std::uint8_t>& out, const TextureRecord& texture) {
  for (const TextureMip& mip : texture.mips) append_bytes(out, mip.data);
}

}  // namespace

std::uint64_t dds_level_size(TextureFormat format, std::uint64_t width, std::uint64_t height) {
  width = std::max<std::uint64_t>(width, 1);
  height = std::max<std::uint64_t>(height, 1);
  // DXT data comes in 4 x 4 blocks, so sides round up: a 2 x 2 DXT5 level is still one block of 16
  // bytes.
  const std::uint64_t blocks = saturating_mul((width + 3) / 4, (height + 3) / 4);
  switch (format.tag) {
    case TextureFormatTag::DXT1: return saturating_mul(blocks, 8);
    case TextureFormatTag::DXT3:
    case TextureFormatTag::DXT5: return saturating_mul(blocks, 16);
    case TextureFormatTag::RGBA8: return saturating_mul(saturating_mul(width, height), 4);
    default: return 0;
  }
}

std::expected<TextureRecord, std::string> read_dds(std::span<const std::uint8_t> bytes) {
  if (!has_magic(bytes)) return std::unexpected("keine DDS-Datei");
  const std::uint32_t height = std::max<std::uint32_t>(u32_at(bytes, kAtHeight), 1);
  const std::uint32_t width = std::max<std::uint32_t>(u32_at(bytes, kAtWidth), 1);
  // A header that claims 0 levels still gives its top one.
  const std::uint32_t levels = std::max<std::uint32_t>(u32_at(bytes, kAtMipCount), 1);

  TextureRecord texture;
  if (u32_at(bytes, kAtPixelFlags) & kPixelFourCc) {
    // The code has no terminator, so the view gets its length. Its bytes may be no valid UTF-8,
    // hence utf8_lossy in the error.
    const auto fourcc = bytes.subspan(kAtFourCc, 4);
    const std::string_view code(reinterpret_cast<const char*>(fourcc.data()), 4);
    if (code == "DXT1") texture.format = TextureFormat::of(TextureFormatTag::DXT1);
    else if (code == "DXT3") texture.format = TextureFormat::of(TextureFormatTag::DXT3);
    else if (code == "DXT5") texture.format = TextureFormat::of(TextureFormatTag::DXT5);
    else return std::unexpected(fmt::format("unbekanntes FourCC {}", utf8_lossy(code)));
  } else {
    const std::uint32_t bits = u32_at(bytes, kAtBitCount);
    if (bits != 32) return std::unexpected(fmt::format("{} Bit pro Pixel kann ich nicht lesen", bits));
    texture.format = TextureFormat::of(TextureFormatTag::RGBA8);
  }

  // Each level at least halves, so the loop ends after at most 33 levels whatever the count says.
  std::size_t pos = kDdsHeaderSize;
  std::uint32_t w = width, h = height;
  for (std::uint32_t level = 0; level < levels; ++level) {
    const std::uint64_t size = dds_level_size(texture.format, w, h);
    // pos grows only by sizes checked here, so it stays within the file and the subtraction cannot
    // wrap. A level cut short is dropped with everything after it.
    if (size > bytes.size() - pos) break;
    const auto data = bytes.subspan(pos, static_cast<std::size_t>(size));
    texture.mips.push_back({{data.begin(), data.end()}, w, h, 0});
    pos += static_cast<std::size_t>(size);
    // Halving 1 x 1 gives 1 x 1 again; without this stop a level count set too high would turn
    // trailing bytes into further levels.
    if (w == 1 && h == 1) break;
    // The sides stop at 1 separately: 8 x 2 is followed by 4 x 1, 2 x 1 and 1 x 1.
    w = std::max<std::uint32_t>(w / 2, 1);
    h = std::max<std::uint32_t>(h / 2, 1);
  }
  if (texture.mips.empty()) return std::unexpected("keine Bilddaten");
  texture.palette = 0;
  texture.usize = static_cast<std::int32_t>(width);
  texture.vsize = static_cast<std::int32_t>(height);
  return texture;
}

std::expected<std::vector<std::uint8_t>, std::string> write_dds(const TextureRecord& texture) {
  // Must come before the next check, which would catch these formats too, but with the other
  // message.
  if (is_unknown(texture.format))
    return std::unexpected(fmt::format("{} kenne ich nicht", texture_format_name(texture.format)));
  if (!is_dxt(texture.format) && texture.format.tag != TextureFormatTag::RGBA8)
    return std::unexpected(fmt::format("{} kann ich nicht als DDS schreiben", texture_format_name(texture.format)));

  const std::size_t n = texture.mips.size();
  std::vector<std::uint8_t> out;
  out.reserve(kDdsHeaderSize);
  // The length of 4 keeps the literal's terminating zero out of the file.
  append_bytes(out, std::span(reinterpret_cast<const std::uint8_t*>("DDS "), 4));
  append_u32(out, 124);
  append_u32(out, n > 1 ? kFlagsBase | kFlagMipCount : kFlagsBase);
  // The order of the appends fixes the offsets: height lands at 12, width at 16.
  append_u32(out, static_cast<std::uint32_t>(texture.vsize));
  append_u32(out, static_cast<std::uint32_t>(texture.usize));
  append_u32(out, top_level_size(texture));
  append_u32(out, 0);  // depth
  append_u32(out, mip_count_field(n));
  // Fills bytes 32 to 75, so that the pixel format's own size lands at 76.
  out.resize(kAtPixelSize, 0);  // reserved
  append_u32(out, 32);
  if (const char* fourcc = fourcc_of(texture.format.tag)) {
    append_u32(out, kPixelFourCc);
    append_bytes(out, std::span(reinterpret_cast<const std::uint8_t*>(fourcc), 4));
    // Five words, as many as the bit count and four masks of the other branch, so the caps land at
    // 108 either way.
    for (int i = 0; i < 5; ++i) append_u32(out, 0);  // bit count and masks
  } else {
    append_u32(out, kPixelRgbAlpha);
    append_u32(out, 0);
    append_u32(out, 32);
    // Red, green, blue, alpha; stored little-endian, a pixel's bytes run blue, green, red, alpha.
    for (const std::uint32_t mask : {0x00FF0000u, 0x0000FF00u, 0x000000FFu, 0xFF000000u}) append_u32(out, mask);
  }
  append_u32(out, n > 1 ? kCapsComplexMipmap | kCapsTexture : kCapsTexture);
  out.resize(kDdsHeaderSize, 0);
  append_levels(out, texture);
  return out;
}

std::expected<std::vector<std::uint8_t>, std::string> write_dds_from_template(const TextureRecord& texture,
                                                                             std::span<const std::uint8_t> original) {
  if (!has_magic(original)) return write_dds(texture);
  if (is_unknown(texture.format))
    return std::unexpected(fmt::format("{} kenne ich nicht", texture_format_name(texture.format)));
  // Past this point the format is DXT, so fourcc_of below cannot return null.
  if (!is_dxt(texture.format)) return write_dds(texture);

  const std::size_t n = texture.mips.size();
  // Takes the header alone; the template's own levels are left behind.
  std::vector<std::uint8_t> out(original.begin(), original.begin() + kDdsHeaderSize);
  put_u32(out, kAtHeight, static_cast<std::uint32_t>(texture.vsize));
  put_u32(out, kAtWidth, static_cast<std::uint32_t>(texture.usize));
  put_u32(out, kAtLinearSize, top_level_size(texture));
  put_u32(out, kAtMipCount, mip_count_field(n));
  std::uint32_t flags = u32_at(out, kAtFlags);
  // The flag follows the new level count in both directions, while the template's other flags
  // stay.
  put_u32(out, kAtFlags, n > 1 ? flags | kFlagMipCount : flags & ~kFlagMipCount);
  std::uint32_t caps = u32_at(out, kAtCaps);
  // With one level, caps of 0x40100A become 0x1002: the mipmap pair goes, the unrelated bit 0x2
  // stays.
  put_u32(out, kAtCaps, n > 1 ? caps | kCapsComplexMipmap | kCapsTexture : (caps & ~kCapsComplexMipmap) | kCapsTexture);
  const char* fourcc = fourcc_of(texture.format.tag);
  // With the same code the template's pixel flags stay as they are.
  if (std::memcmp(out.data() + kAtFourCc, fourcc, 4) != 0) {
    put_u32(out, kAtPixelFlags, kPixelFourCc);
    std::memcpy(out.data() + kAtFourCc, fourcc, 4);
  }
  append_levels(out, texture);
  return out;
}

}  // namespace bs
