/*
 * Decodes a skin block into points and triangles, checking each size against the byte count before
 * reading what it covers; the first mismatch ends the read with an error text.
 */
#include "dasam/hautblock.h"

#include "skelett/body_bytes.h"

namespace bs {

namespace {

constexpr std::uint32_t kMagic = 0x54484144;  // "DAHT"
constexpr std::uint64_t kHeaderBytes = 8;
constexpr std::uint64_t kTriangleBytes = 8;

}  // namespace

std::expected<ParsedHautblock, std::string> read_hautblock(std::span<const std::uint8_t> bytes) {
  using namespace skelett;
  const std::uint64_t length = bytes.size();
  // The length test comes first, so the magic is not read from too short a buffer.
  if (length < kHeaderBytes || u32_at(bytes, 0) != kMagic) return std::unexpected("kein Hautblock");
  // 64-bit sizes: 36 times a u32 count cannot overflow them.
  const std::uint64_t point_count = u32_at(bytes, 4);
  const std::uint64_t triangles_at = kHeaderBytes + kSkinVertexBytes * point_count;
  // The extra 4 bytes make the triangle count readable: 2 points end at 80, so 84 bytes are
  // needed.
  if (triangles_at + 4 > length) return std::unexpected("Hautblock zu kurz");
  const std::uint64_t triangle_count = u32_at(bytes, static_cast<std::size_t>(triangles_at));
  if (triangles_at + 4 + kTriangleBytes * triangle_count > length) return std::unexpected("Dreiecksliste zu kurz");

  ParsedHautblock block;
  // The checks above guarantee room for all points, so the result is taken without a test.
  block.points = *read_skin_block_vertices(bytes, 0, static_cast<std::size_t>(point_count));
  block.triangles.reserve(static_cast<std::size_t>(triangle_count));
  for (std::uint64_t t = 0; t < triangle_count; ++t) {
    const auto at = static_cast<std::size_t>(triangles_at + 4 + kTriangleBytes * t);
    block.triangles.push_back({{u16_at(bytes, at), u16_at(bytes, at + 2), u16_at(bytes, at + 4)}, u16_at(bytes, at + 6)});
  }
  return block;
}

}  // namespace bs
