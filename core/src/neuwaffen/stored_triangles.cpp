/*
 * Checks and decodes the parts that stored triangle data share, returning an empty optional for
 * whatever does not fit and leaving the error text to the caller. The header check works on the
 * raw span, while the list helpers advance a ByteReader. A list is read by taking its count first,
 * then 101 bytes for each triangle, which the decoder turns into a PartTriangle.
 */
#include "neuwaffen/stored_triangles.h"

#include <bit>
#include <cstring>

#include "skelett/body_bytes.h"

namespace bs {

namespace {

using skelett::f32_at;
using skelett::u32_at;

constexpr std::size_t kHeaderBytes = 16;
constexpr std::uint32_t kSmallestSheet = 256;
constexpr std::uint32_t kLargestSheet = 4096;
// The bit patterns of the positive finite floats, subnormals included: 0, negative numbers,
// infinities and NaNs all lie outside.
constexpr std::uint32_t kSmallestScaleBits = 1;
constexpr std::uint32_t kLargestScaleBits = 0x7F7FFFFF;
// Eight f32 values per corner, so the three corners fill bytes 0 to 95, the group word starts at
// 96 and the kind is byte 100.
constexpr std::size_t kCornerBytes = 32;

}  // namespace

std::optional<StoredSheetHeader> read_stored_sheet_header(std::span<const std::uint8_t> data, std::string_view magic) {
  if (data.size() < kHeaderBytes || std::memcmp(data.data(), magic.data(), magic.size()) != 0) return std::nullopt;
  const std::uint32_t size = u32_at(data, 8);
  if (!std::has_single_bit(size) || size < kSmallestSheet || size > kLargestSheet) return std::nullopt;
  const std::uint32_t scale_bits = u32_at(data, 12);
  if (scale_bits < kSmallestScaleBits || scale_bits > kLargestScaleBits) return std::nullopt;
  return StoredSheetHeader{size, std::bit_cast<float>(scale_bits)};
}

std::optional<std::span<const std::uint8_t>> take_stored_bytes(ByteReader& reader, std::uint64_t n) {
  // Compared in 64 bits before the cast below, which could otherwise cut n down where size_t is
  // narrower.
  if (n > reader.remaining()) return std::nullopt;
  auto bytes = reader.read_bytes(static_cast<std::size_t>(n));
  if (!bytes) return std::nullopt;
  return *bytes;
}

std::optional<std::uint32_t> take_stored_count(ByteReader& reader) {
  const auto word = take_stored_bytes(reader, 4);
  if (!word) return std::nullopt;
  // A count of 3 needs 303 bytes after these four. When the count is refused, the reader already
  // stands behind it.
  const std::uint32_t count = u32_at(*word, 0);
  // In 64 bits: at most 2^20 · 101, so the product cannot wrap.
  if (count > kMaxStoredTriangles || std::uint64_t{count} * kStoredTriangleBytes > reader.remaining()) {
    return std::nullopt;
  }
  return count;
}

PartTriangle decode_stored_triangle(std::span<const std::uint8_t> stored) {
  PartTriangle triangle;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto f = [&](std::size_t field) { return f32_at(stored, k * kCornerBytes + 4 * field); };
    triangle.position[k] = {f(0), f(1), f(2)};
    triangle.normal[k] = {f(3), f(4), f(5)};
    triangle.uv[k] = {f(6), f(7)};
  }
  triangle.group = u32_at(stored, 96);
  triangle.kind = stored[100];
  return triangle;
}

}  // namespace bs
